// The DWARF 1 writer's hooks, directive lines, entry framing and symbol entries: the compile
// unit with its line-table header, routines with their low and high pc and first line row,
// lexical blocks, labels, variables and parameters with their location blocks, and the unit's
// end (its null entry, a filler entry that pads ".debug" to a word, the unit's sibling and the
// closing line row).
// Every group of lines written into ".debug" or ".line" is closed by ".previous" before another
// section is opened, so that ".previous" always returns to the code.
#include "debuginfo/dwarf1/dwarf1_writer.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/ir/debug_walks.h"
#include "core/ir/frame_segments.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_unit.h"
#include "core/ir/line_map.h"
#include "core/ir/symtab.h"
#include "core/ir/type_similar.h"
#include "core/md/dedicated_regs.h"
#include "core/md/md_unit_setup.h"
#include "core/md/registers.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/run/outputs.h"
#include "core/run/phase.h"
#include "core/support/paths.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "debuginfo/dwarf1/dwarf1_internal.h"
#include "debuginfo/dwarf2/dwarf2_output.h"
#include "debuginfo/hooks.h"

// Writes the DWARF 1 records of a unit into the assembler text, driven by hooks that
// Install_Dwarf1_Hooks sets. Begin-file opens the compile unit; routine, block, line and label
// hooks add to it; end-file sweeps the pending types and closes it. Sibling_Stack holds, for each
// open level, the number of a label already named as a sibling but not yet defined. Scope_Stack
// holds the entries of open routines and blocks whose high pc label is still owed. Each opening
// must therefore meet its closing, innermost first.
int32_t Dwarf1_Block_Only = 0;
// While set, Dwarf1_Symbol_Tag accepts names containing '%', so that an array bound held in such a
// variable can still be located.
int32_t Dwarf1_Keep_Percent = 0;

// Rows stand in ascending order of code. AT_sibling has none; the entry framing writes that code
// directly.
const DWARF1_ATTR_ROW Dwarf1_Attr_Rows[25] = {
    {AT_location, "AT_location"}, {AT_name, "AT_name"},
    {AT_fund_type, "AT_fund_type"}, {AT_mod_fund_type, "AT_mod_fund_type"},
    {AT_user_def_type, "AT_user_def_type"}, {AT_mod_u_d_type, "AT_mod_u_d_type"},
    {AT_ordering, "AT_ordering"}, {AT_subscr_data, "AT_subscr_data"}, {AT_byte_size, "AT_byte_size"},
    {AT_bit_offset, "AT_bit_offset"}, {AT_bit_size, "AT_bit_size"}, {AT_element_list, "AT_element_list"},
    {AT_stmt_list, "AT_stmt_list"}, {AT_low_pc, "AT_low_pc"}, {AT_high_pc, "AT_high_pc"},
    {AT_language, "AT_language"}, {AT_string_length, "AT_string_length"}, {AT_comp_dir, "AT_comp_dir"},
    {AT_containing_type, "AT_containing_type"}, {AT_private, "AT_private"}, {AT_producer, "AT_producer"},
    {AT_protected, "AT_protected"}, {AT_public, "AT_public"}, {AT_pure_virtual, "AT_pure_virtual"},
    {AT_virtual, "AT_virtual"},
};

namespace {

// Both the starting capacity of the sibling stack and its growth step.
constexpr int32_t SIBLING_STEP = 15;
constexpr int32_t SCOPE_STEP = 10;
constexpr int32_t SPECIES_NO_ROUTINE = 4;
constexpr uint32_t SF_BY_VALUE = 1u << 13;    // ST_flags: a formal passed by value
constexpr uint32_t SF_PARAMETER = 1u << 15;   // a variable that is a parameter
constexpr uint32_t MF_EXTERN_DESCRIBED = 1u << 22;  // ST_moreflags: an EXTERN that gets an entry
// Marks a frame segment whose offsets count from the far end of the frame, so that Frame_Len must
// be added.
constexpr uint32_t SEGF_FRAME_END = 0x40;
constexpr int32_t FORMAL_SEGMENT = 3;
constexpr const char *PRODUCER = "Quenmar Software -- PowerPC Alpha Release 0.1";
// The base that line_row subtracts from each address. It is also the unit's low pc.
constexpr const char *TEXT_BEGIN = "..text.b";

enum : uint32_t {
    TAG_array_type = 0x01, TAG_formal_parameter = 0x05, TAG_global_subroutine = 0x06, TAG_global_variable = 0x07,
    TAG_label = 0x0a, TAG_lexical_block = 0x0b, TAG_local_variable = 0x0c, TAG_compile_unit = 0x11,
    TAG_subroutine = 0x14,
};
enum : uint32_t { OP_REG = 0x01, OP_BASEREG = 0x02, OP_ADDR = 0x03, OP_CONST = 0x04, OP_ADD = 0x07 };

int32_t Sibling_Static[SIBLING_STEP];
int32_t Scope_Static[SCOPE_STEP];
// Starts on the static array; the last field remembers that array so that Dwarf1_Writer_Reset can
// tell it from storage obtained later.
DW2_STACK Sibling_Stack{Sibling_Static, 0, SIBLING_STEP, SIBLING_STEP, Sibling_Static};
DW2_STACK Scope_Stack{Scope_Static, 0, SCOPE_STEP, SCOPE_STEP, Scope_Static};

// One counter numbers entries, promised siblings and length labels alike, so no two "..D" labels
// of a run collide.
int32_t Entry_Counter = 0;
// Set when a level of children is opened. The next Dwarf1_Begin_Entry or Dwarf1_Close_Children
// clears it.
int32_t First_Child = 0;
// Set once the routine's entry has been written and cleared by its end hook. The line, block and
// label hooks write nothing while it is null.
ST *Cur_Routine = nullptr;
int32_t Line_Label_Counter = 0;
int32_t Language_Code = 0;
std::string Source_Name;
std::string Directory;
// The language and the paths are worked out for the first unit and kept until Dwarf1_Writer_Reset.
bool Run_Values_Set = false;
bool Unit_Open = false;        // the begin-file hook wrote the compile unit
int32_t Writing_Routine = 0;   // the routine entry hook is writing its symbol's entry

bool debug_on() { return (Symbolic_Debug_Mode & 0x7) != 0; }
// This bit is among those debug_on tests, so types_on implies debug_on.
bool types_on() { return (Symbolic_Debug_Mode & 0x2) != 0; }
bool marked(const ST *s) { return (s->ST_moreflags & STMF_NO_DEBUG) != 0; }
bool in_routine() { return Cur_Routine && !marked(Cur_Routine); }

// Leaves the current section as it was, by way of ".previous".
void put_text_label(const char *label) {
    Dwarf1_Section(Text_Section_Name ? Text_Section_Name : ".text");
    Dwarf1_Define(label);
    Dwarf1_Previous();
}

// A row of ".line": the file line, no column, the address as a distance from the unit's base.
void line_row(int32_t line, const std::string &label) {
    Dwarf1_Section(".line");
    Dwarf1_Put_Dec(".uaword", line);
    Dwarf1_Put_Hex(".uahalf", 0xffff);
    // Row 3 at label "..LN3" is written as "..LN3-..text.b", a distance the assembler resolves.
    Dwarf1_Put(".uaword", (label + "-" + TEXT_BEGIN).c_str());
    Dwarf1_Previous();
}

// Keeps the line and drops the file, since the rows of ".line" have no place for one.
int32_t file_line(int32_t ir_line) {
    const char *file = nullptr;
    int32_t line = 0, column = 0;
    Get_File_Line_Col(ir_line, &file, &line, &column);
    return line;
}

// The register row a TN is bound to, 0 when it has none.
int32_t tn_row(const TN *tn) {
    // Row 0 means "no register", so a usable row lies strictly between 0 and CRDT_ROW_COUNT.
    if (!tn || !(tn->TN_flags & TN_PARM) || tn->TN_reg <= 0 || tn->TN_reg >= CRDT_ROW_COUNT) return 0;
    return tn->TN_reg;
}
int32_t hw_of(int32_t row) { return row > 0 && row < CRDT_ROW_COUNT ? CRDT_Rows[row].CRDT_hw : 0; }
int32_t sp_hw() {
    int32_t r = tn_row(Sp_TN);
    // The register bound to the TN is preferred; without one, the dedicated stack pointer is used.
    return hw_of(r ? r : MD_Dedicated.sp);
}
int32_t fp_hw() {
    int32_t r = tn_row(FP_tn);
    return hw_of(r ? r : MD_Dedicated.fp);
}

// The register of the temporary that ST_ofst names, -1 when it has none.
int32_t temp_register(const ST *s) {
    int32_t n = s->ST_ofst;
    // The number is checked against the live count and the capacity before the table is indexed,
    // and the slot itself may be empty.
    if (n <= 0 || n >= Current_TN || !TN_Table || n > TN_Table_Capacity || !TN_Table[n]) return -1;
    int32_t row = TN_Table[n]->TN_reg;
    // Unlike hw_of, a failure gives -1, because the caller accepts hardware number 0 as a real
    // register.
    return row > 0 && row < CRDT_ROW_COUNT ? CRDT_Rows[row].CRDT_hw : -1;
}

// The length goes out even when the attribute code is held back: an array bound is a bare block
// that still starts with its length.
void location_head(uint32_t length) {
    if (!Dwarf1_Block_Only) Dwarf1_Attr(AT_location);
    Dwarf1_Put_Dec(".uahalf", int32_t(length));
}

// Register contents plus offset. The length 11 is three operator bytes and two four-byte operands.
void based(int32_t hw, int32_t offset) {
    location_head(11);
    Dwarf1_Put_Hex(".byte", OP_BASEREG);
    Dwarf1_Put_Dec(".uaword", hw);
    Dwarf1_Put_Hex(".byte", OP_CONST);
    Dwarf1_Put_Dec(".uaword", offset);
    Dwarf1_Put_Hex(".byte", OP_ADD);
}

void address(const char *name, int32_t offset) {
    location_head(5);
    Dwarf1_Put_Hex(".byte", OP_ADDR);
    std::string operand = name ? name : "0";
    // Offset 8 from "buf" gives "buf+8", while offset 0 gives the bare name.
    if (offset != 0) operand += "+" + std::to_string(offset);
    Dwarf1_Put(".uaword", operand.c_str());
}

void reg(int32_t hw) {
    location_head(5);
    Dwarf1_Put_Hex(".byte", OP_REG);
    Dwarf1_Put_Dec(".uaword", hw);
}

bool static_storage(const ST *s) {
    int32_t c = ST_Sclass(s);
    return c == SC_STATIC || c == SC_SAVED || c == SC_COMMON || c == SC_EXTERN || c == SC_DEFINED;
}

int32_t routine_tag(const ST *s) { return ST_Sclass(s) == SC_STATIC ? TAG_subroutine : TAG_global_subroutine; }

// Names "..D<n>.pchi" as the high pc before it exists; Dwarf1_Routine_End defines it. The low pc
// is the routine's own symbol.
void put_routine(ST *s, const char *name, int32_t tag) {
    int32_t n = Dwarf1_Begin_Entry(uint32_t(tag), -1);
    Dwarf1_Attr(AT_name);
    Dwarf1_Put_String(name);
    TY *result = s->ST_type;
    int32_t follow = 0;
    if (result && result->TY_fetype != FETYPE_VOID) follow = Dwarf1_Put_Type_Attr(result, 0);
    Dwarf1_Attr(AT_low_pc);
    Dwarf1_Put(".uaword", s->ST_name ? s->ST_name : "0");
    Dwarf1_Attr(AT_high_pc);
    std::string high = "..D" + std::to_string(n) + ".pchi";
    Dwarf1_Put(".uaword", high.c_str());
    Dwarf1_End_Entry(n);
    // Keeps the number for the end hook. Dwarf1_Routine_Entry also reads the stack to learn that
    // an entry was written.
    Dwarf2_Push_Word(&Scope_Stack, n);
    // First_Child is not set yet, so the result type becomes a sibling of the routine and not its
    // child.
    if (follow) Dwarf1_Emit_Type(result);
}

void put_variable(ST *s, const char *name, int32_t tag, TY *type, ST *place) {
    int32_t n = Dwarf1_Begin_Entry(uint32_t(tag), -1);
    Dwarf1_Attr(AT_name);
    Dwarf1_Put_String(name);
    // A formal not passed by value is described as a reference to its type, through the extra
    // modifier byte.
    int32_t reference = ST_Sclass(s) == SC_FORMAL && !(s->ST_flags & SF_BY_VALUE);
    int32_t follow = type ? Dwarf1_Put_Type_Attr(type, reference) : 0;
    Dwarf1_Put_Location(tag, place);
    Dwarf1_End_Entry(n);
    if (follow) Dwarf1_Emit_Type(type);
}

// The order matters: the end of the code is labelled first, the children's level is closed, the
// filler is added, and the unit's own sibling label comes last, past everything else in ".debug".
void Dwarf1_End_Unit() {
    put_text_label("..text.e");
    Dwarf1_Close_Children();
    int32_t f = Dwarf1_Fresh_Number();
    Dwarf1_Section(".debug");
    Dwarf1_Define_N("..D%d", f);
    std::string length = "..D" + std::to_string(f) + ".e-..D" + std::to_string(f);
    // The padding depends on how many bytes came before, so the filler's length is left to the
    // assembler as a difference of labels.
    Dwarf1_Put(".uaword", length.c_str());
    Dwarf1_Put_Dec(".align", 4);
    Dwarf1_Define_N("..D%d.e", f);
    Dwarf1_Previous();
    // With the children's level closed, the word on top is the one Dwarf1_Compile_Unit pushed.
    int32_t c = Dwarf2_Pop_Word(&Sibling_Stack);
    Dwarf1_Section(".debug");
    Dwarf1_Define_N("..D%d", c);
    Dwarf1_Previous();
    Dwarf1_Section(".line");
    Dwarf1_Put_Dec(".uaword", 0);
    Dwarf1_Put_Hex(".uahalf", 0xffff);
    Dwarf1_Put(".uaword", (std::string("..text.e-") + TEXT_BEGIN).c_str());
    Dwarf1_Define("..line.e");
    Dwarf1_Previous();
}

// Frames its entry by hand. Its sibling number c stays at the bottom of the stack until
// Dwarf1_End_Unit defines it, beneath the levels of children.
void Dwarf1_Compile_Unit() {
    int32_t u = ++Entry_Counter;
    int32_t c = ++Entry_Counter;
    Dwarf2_Push_Word(&Sibling_Stack, c);
    if (!Run_Values_Set) {
        Run_Values_Set = true;
        // IR_Language 1 gives 7, 3 gives 1, 2 gives 2, and other values give 4.
        Language_Code = IR_Language == 1 ? 7 : IR_Language == 3 ? 1 : IR_Language == 2 ? 2 : 4;
        const char *dir = Path_Cur_Dir("");
        Directory = dir ? Path_To_Slashes(dir) : "";
        Source_Name = Src_File_Name && *Src_File_Name ? Path_To_Slashes(Src_File_Name) : "";
    }
    // Defined before ".debug" is opened, so that the label falls in the section current at that
    // moment.
    Dwarf1_Define(TEXT_BEGIN);
    Dwarf1_Section(".debug");
    Dwarf1_Define_N("..D%d", u);
    std::string length = "..D" + std::to_string(u) + ".e-..D" + std::to_string(u);
    Dwarf1_Put(".uaword", length.c_str());
    Dwarf1_Put_Hex(".uahalf", TAG_compile_unit);
    Dwarf1_Put_Hex(".uahalf", AT_sibling);
    Dwarf1_Put(".uaword", ("..D" + std::to_string(c)).c_str());
    Dwarf1_Attr(AT_name);
    Dwarf1_Put_String(Source_Name.c_str());
    Dwarf1_Attr(AT_language);
    Dwarf1_Put_Hex(".uaword", uint32_t(Language_Code));
    Dwarf1_Attr(AT_comp_dir);
    Dwarf1_Put_String((":" + Directory).c_str());
    Dwarf1_Attr(AT_producer);
    Dwarf1_Put_String(PRODUCER);
    Dwarf1_Attr(AT_low_pc);
    Dwarf1_Put(".uaword", TEXT_BEGIN);
    Dwarf1_Attr(AT_high_pc);
    Dwarf1_Put(".uaword", "..text.e");
    Dwarf1_Attr(AT_stmt_list);
    Dwarf1_Put(".uaword", "..line.b");
    Dwarf1_End_Entry(u);
    Dwarf1_Section(".line");
    Dwarf1_Define("..line.b");
    // The table length counts itself, as "..line.b" stands before it. The base address of the code
    // follows.
    Dwarf1_Put(".uaword", "..line.e-..line.b");
    Dwarf1_Put(".uaword", TEXT_BEGIN);
    Dwarf1_Previous();
    // Makes the first entry of the unit open a new level instead of using up the unit's sibling
    // number.
    First_Child = 1;
}

}  // namespace

// ---- Directive lines ----------------------------------------------------------------------

void Dwarf1_Put(const char *directive, const char *operand) { fprintf(Asm_Out_File, "\t%s\t%s\n", directive, operand); }
void Dwarf1_Put_Hex(const char *directive, uint32_t value) { fprintf(Asm_Out_File, "\t%s\t0x%x\n", directive, value); }
void Dwarf1_Put_Dec(const char *directive, int32_t value) { fprintf(Asm_Out_File, "\t%s\t%d\n", directive, int(value)); }
void Dwarf1_Attr(uint32_t code) { Dwarf1_Put_Hex(".uahalf", code); }
void Dwarf1_Define(const char *label) { fprintf(Asm_Out_File, "%s:\n", label); }
// The format must contain exactly one integer conversion, as in "..D%d"; the colon is added here.
void Dwarf1_Define_N(const char *format, int32_t n) {
    fprintf(Asm_Out_File, format, int(n));
    fputs(":\n", Asm_Out_File);
}
void Dwarf1_Section(const char *name) { Dwarf1_Put(".section", name); }
void Dwarf1_Previous() { fputs("\t.previous\n", Asm_Out_File); }

void Dwarf1_Put_String(const char *text) {
    std::string out;
    for (const char *p = text ? text : ""; *p; p++) {
        // Unsigned, so that bytes of 0x80 and above do not compare as negative and get escaped as
        // control characters. They pass through unchanged.
        unsigned char ch = static_cast<unsigned char>(*p);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += char(ch);
        } else if (ch < 0x20 || ch == 0x7f) {
            char buf[8];
            // Always three octal digits, so a digit that follows cannot be read as part of the
            // escape: a tab and then "1" become "\0111".
            snprintf(buf, sizeof buf, "\\%03o", unsigned(ch));
            out += buf;
        } else {
            out += char(ch);
        }
    }
    fprintf(Asm_Out_File, "\t.string\t\"%s\"\n", out.c_str());
}

// ---- Entries ------------------------------------------------------------------------------

int32_t Dwarf1_Fresh_Number() { return ++Entry_Counter; }

// Takes the number its elder sibling promised and promises a fresh one. In a new unit numbered 1
// with sibling 2, the first child is 3 and names 4; the next entry pops 4, becomes "..D4" and
// names 5.
int32_t Dwarf1_Begin_Entry(uint32_t tag, int32_t type_label) {
    int32_t n;
    // A first child has no elder sibling to take a number from. Not popping leaves the parent's
    // promise on the stack below the new level.
    if (First_Child || Sibling_Stack.top == 0) {
        First_Child = 0;
        n = ++Entry_Counter;
    } else {
        n = Dwarf2_Pop_Word(&Sibling_Stack);
    }
    int32_t s = ++Entry_Counter;
    Dwarf2_Push_Word(&Sibling_Stack, s);
    Dwarf1_Section(".debug");
    Dwarf1_Define_N("..D%d", n);
    // Stands at the same address as the "..D" label, so a type reference reaches the start of the
    // entry.
    if (type_label >= 0) Dwarf1_Define_N("..T%d", type_label);
    std::string length = "..D" + std::to_string(n) + ".e-..D" + std::to_string(n);
    // The length runs from the entry's own label and so includes these four bytes.
    Dwarf1_Put(".uaword", length.c_str());
    Dwarf1_Put_Hex(".uahalf", tag);
    Dwarf1_Put_Hex(".uahalf", AT_sibling);
    Dwarf1_Put(".uaword", ("..D" + std::to_string(s)).c_str());
    return n;
}

// The end label completes the length, and ".previous" returns to the code. Code labels and further
// entries may be written only after this.
void Dwarf1_End_Entry(int32_t n) {
    Dwarf1_Define_N("..D%d.e", n);
    Dwarf1_Previous();
}

void Dwarf1_Open_Children() { First_Child = 1; }

void Dwarf1_Close_Children() {
    // No child was written, so no level was pushed, and popping here would take the parent's
    // number.
    if (First_Child) {
        First_Child = 0;
        return;
    }
    if (Sibling_Stack.top == 0) return;
    Dwarf1_Section(".debug");
    // Defines the sibling label that the last child named.
    Dwarf1_Define_N("..D%d", Dwarf2_Pop_Word(&Sibling_Stack));
    // An entry whose length is 4 consists of the length alone; it ends the sibling chain.
    Dwarf1_Put_Dec(".uaword", 4);
    Dwarf1_Previous();
}

// ---- Locations -----------------------------------------------------------------------------

void Dwarf1_Put_Location(int32_t tag, ST *s) {
    if (!s) return;
    // A global is found at its own name, whatever base or form its symbol has.
    if (tag == int32_t(TAG_global_variable)) {
        address(s->ST_name, 0);
        return;
    }
    if (ST_Form(s) == FORM_REG) {
        int32_t hw = temp_register(s);
        // With no register, a variable simply gets no location, but an array bound needs a block
        // because the format byte announced one; register 0 fills the place.
        if (hw >= 0)
            reg(hw);
        else if (Dwarf1_Block_Only)
            reg(0);
        return;
    }
    if (tag == int32_t(TAG_formal_parameter) || ST_Sclass(s) == SC_FORMAL) {
        // A symbol of this form has its place recorded in ST_cform, so base and offset are read
        // from there.
        const ST *at = ST_Form(s) == FORM_CFORM && s->ST_cform ? s->ST_cform : s;
        // The null test keeps a symbol without a base from matching a Stack_Sym that is itself
        // null.
        if (at->ST_base == Stack_Sym && Stack_Sym) {
            based(sp_hw(), at->ST_ofst);
        } else if (at->ST_base == Frame_Sym && Frame_Sym) {
            based(fp_hw(), at->ST_ofst);
        } else {
            const FRAME_SEG &seg = Frame_Segs[FORMAL_SEGMENT];
            int32_t offset = at->ST_ofst;
            // With offset 8 and a Frame_Len of 96 the result is 104. The sum is done unsigned so
            // that an overflow wraps instead of being undefined.
            if (seg.flags & SEGF_FRAME_END) offset = int32_t(uint32_t(offset) + uint32_t(Frame_Len));
            based(seg.base_sym && seg.base_sym == Stack_Sym ? sp_hw() : fp_hw(), offset);
        }
        return;
    }
    if (Stack_Sym && s->ST_base == Stack_Sym) {
        based(sp_hw(), s->ST_ofst);
    } else if (Frame_Sym && s->ST_base == Frame_Sym) {
        based(fp_hw(), s->ST_ofst);
    } else if (s->ST_base && s->ST_base != &Bour_Sym && s->ST_base->ST_name) {
        // Storage inside a named block is addressed as the block's name plus the offset.
        address(s->ST_base->ST_name, s->ST_ofst);
    } else if (static_storage(s) && s->ST_name) {
        // A file-level static without a base of its own is defined under its own name (its
        // storage is in the file's assembler text): it is found at that name.
        address(s->ST_name, 0);
    } else if (Dwarf1_Block_Only) {
        // No storage was ever given: a block must still stand where the caller counts one.
        reg(0);
    }
}

// ---- Symbols --------------------------------------------------------------------------------

int32_t Dwarf1_Symbol_Tag(ST *s) {
    // Functions are settled first. A function that is itself a formal falls through and is tagged
    // as a parameter.
    if (ST_Class(s) == CLASS_FUNC && ST_Sclass(s) != SC_FORMAL) return routine_tag(s);
    // The tag 0 tells Dwarf1_Emit_Symbol to write nothing.
    if (!Dwarf1_Keep_Percent && s->ST_name && strchr(s->ST_name, '%')) return 0;
    if (ST_Sclass(s) == SC_FORMAL || (ST_Class(s) == CLASS_VAR && (s->ST_flags & SF_PARAMETER)))
        return TAG_formal_parameter;
    int32_t sclass = ST_Sclass(s);
    // Statics get the local tag at file level too, so their location is worked out from base and
    // offset instead of taking the global shortcut.
    if (sclass == SC_LOCAL || sclass == SC_SAVED || sclass == SC_STATIC) return TAG_local_variable;
    return TAG_global_variable;
}

// Serves as the callback of the variable walks and is called directly for the routine being
// entered. With a null name it falls back to the symbol's own.
void Dwarf1_Emit_Symbol(ST *s, const char *name) {
    if (!s || marked(s)) return;
    if (ST_Sclass(s) == SC_EXTERN && !(s->ST_moreflags & MF_EXTERN_DESCRIBED)) return;
    if (!name) name = s->ST_name ? s->ST_name : "";
    if (IR_Language >= 4 && IR_Language <= 7 && strcmp(name, "__0this") == 0) name = "this";
    int32_t tag = Dwarf1_Symbol_Tag(s);
    if (tag == 0) return;
    TY *type = s->ST_type;
    // Drops routines as well as variables, which is why the entry hook must check whether an entry
    // was really written.
    if (type && Type_Has_Tmpl_Param(type)) return;
    bool routine = ST_Class(s) == CLASS_FUNC && ST_Sclass(s) != SC_FORMAL;
    if (routine) {
        // A routine's high pc is defined by its end hook: only the routine being entered gets an
        // entry, so that no entry names a label nobody defines.
        if (Cur_Routine || !Writing_Routine) return;
        put_routine(s, name, tag);
        return;
    }
    if (type && type->TY_fetype == FETYPE_ANON_UNION) {
        if (type->TY_flags & TYF_S) return;
        // Members of an anonymous union are written as separate variables. They share the union's
        // storage, so its symbol serves as the place of each.
        for (FLD *f = TY_first_fld(type); f; f = f->FLD_next) {
            if (FLD_Kind(f) != FLD_FIELD && FLD_Kind(f) != FLD_BITFIELD) continue;
            const char *member = f->FLD_username ? f->FLD_username : f->FLD_name ? f->FLD_name : "";
            put_variable(s, member, tag, f->FLD_type, s);
        }
        return;
    }
    put_variable(s, name, tag, type, s);
}

// ---- Hooks ------------------------------------------------------------------------------------

void Dwarf1_Noop(ST *, int32_t) {}

// The compile unit must be written before the types are walked, because their entries become its
// children.
void Dwarf1_Begin_File() {
    if (!debug_on()) return;
    Init_Static_Prefixes();
    Dwarf1_Compile_Unit();
    Unit_Open = true;
    if (types_on()) Walk_Global_Types(Dwarf1_Type_Callback, Dwarf1_Typedef_Callback);
}

void Dwarf1_End_File() {
    // The unit is closed whenever it was opened: its end labels are named by its entry and its
    // line header. The file-level variables still need the types-and-variables bit.
    if (types_on() && Unit_Open) Walk_Global_Vars(Dwarf1_Emit_Symbol);
    if (!Unit_Open) return;
    // Comes after the variables, which may refer to new types, and before the unit is closed,
    // while entries can still be added.
    Dwarf1_Emit_Referred_Types();
    Dwarf1_End_Unit();
    Unit_Open = false;
}

void Dwarf1_Routine_Entry(ST *s, int32_t line) {
    if (!debug_on() || !s || Cur_PU_Species == SPECIES_NO_ROUTINE || marked(s) || !Unit_Open) return;
    const char *name = s->ST_username ? s->ST_username : s->ST_name ? s->ST_name : "";
    // Raised around this one call, since Dwarf1_Emit_Symbol refuses routines otherwise.
    Writing_Routine = 1;
    Dwarf1_Emit_Symbol(s, name);
    Writing_Routine = 0;
    // Still inside another routine: Dwarf1_Emit_Symbol wrote no entry, and the current routine
    // stays in charge.
    if (Cur_Routine) return;
    // Without an entry of its own (a template-dependent type) the routine has no high pc to
    // close; it is then not made current.
    if (Scope_Stack.top == 0) return;
    Cur_Routine = s;
    std::string label = Object_Format == OFORM_WINNT ? std::string("..") + (s->ST_name ? s->ST_name : "")
                                                     : std::string(s->ST_name ? s->ST_name : "");
    // Gives the routine's first address a line row before any line hook runs.
    line_row(file_line(line), label);
    // From here on, entries are children of the routine. Parameters, variables and local types
    // depend on this being set before the walks.
    First_Child = 1;
    if (types_on()) {
        Walk_Cur_Scope_Types(Dwarf1_Type_Callback, Dwarf1_Typedef_Callback);
        Walk_PU_Vars(Dwarf1_Emit_Symbol, 1);
    }
}

void Dwarf1_Line(int32_t ir_line) {
    if (!in_routine()) return;
    int32_t m = ++Line_Label_Counter;
    // The label goes into the code at the current position, before line_row leaves for ".line" and
    // comes back.
    Dwarf1_Define_N("..LN%d", m);
    line_row(file_line(ir_line), "..LN" + std::to_string(m));
}

void Dwarf1_Routine_Finish(int32_t end_line) {
    // An end line of 0 means there is none to record.
    if (!debug_on() || end_line == 0) return;
    Dwarf1_Line(end_line);
}

void Dwarf1_Routine_End() {
    if (!debug_on() || !Cur_Routine) return;
    // The unit's own types go away with the unit: those referred to and not yet written are
    // written now, as children of the routine.
    Dwarf1_Emit_Referred_Types();
    // Closes the level after the sweep, so that the types just written still belong to the
    // routine.
    Dwarf1_Close_Children();
    // Any blocks must have been popped by now, leaving the routine's own number on top.
    int32_t r = Dwarf2_Pop_Word(&Scope_Stack);
    Dwarf1_Define_N("..D%d.pchi", r);
    Cur_Routine = nullptr;
}

void Dwarf1_Block_Begin(int32_t scope, int32_t) {
    if (!in_routine()) return;
    int32_t b = Dwarf1_Begin_Entry(TAG_lexical_block, -1);
    Dwarf1_Attr(AT_low_pc);
    Dwarf1_Put(".uaword", ("..D" + std::to_string(b) + ".pclo").c_str());
    Dwarf1_Attr(AT_high_pc);
    Dwarf1_Put(".uaword", ("..D" + std::to_string(b) + ".pchi").c_str());
    Dwarf1_End_Entry(b);
    // Written after the entry is closed and the code section is current again, so the label marks
    // the block's first instruction.
    Dwarf1_Define_N("..D%d.pclo", b);
    Dwarf2_Push_Word(&Scope_Stack, b);
    // Set before the two walks, which makes the block's types and variables its children.
    First_Child = 1;
    Walk_Scope_Types(scope, Dwarf1_Type_Callback, Dwarf1_Typedef_Callback);
    Walk_Scope_Vars(scope, Dwarf1_Emit_Symbol);
}

// Closes the innermost open block and ignores the scope it is given, so the hooks must come
// properly nested.
void Dwarf1_Block_End(int32_t, int32_t) {
    // Only a block that its begin hook wrote is on the stack: the routine's own entry is below.
    if (!in_routine() || Scope_Stack.top <= 1) return;
    int32_t b = Dwarf2_Pop_Word(&Scope_Stack);
    Dwarf1_Close_Children();
    Dwarf1_Define_N("..D%d.pchi", b);
}

// The label's address is named in the entry and defined in the code just after it. A block without
// a user label gets an empty name.
void Dwarf1_Label(BB *bb) {
    if (!debug_on() || !in_routine()) return;
    int32_t n = Dwarf1_Begin_Entry(TAG_label, -1);
    std::string low = "..D" + std::to_string(n) + ".pclo";
    Dwarf1_Attr(AT_name);
    Dwarf1_Put_String(bb && bb->BB_label && bb->BB_label->STL_uname ? bb->BB_label->STL_uname : "");
    Dwarf1_Attr(AT_low_pc);
    Dwarf1_Put(".uaword", low.c_str());
    Dwarf1_End_Entry(n);
    Dwarf1_Define(low.c_str());
}

void Install_Dwarf1_Hooks() {
    Dbg_Hooks.begin_file = Dwarf1_Begin_File;
    Dbg_Hooks.end_file = Dwarf1_End_File;
    // Nothing is written for a routine until its entry hook.
    Dbg_Hooks.routine_setup = Dwarf1_Noop;
    Dbg_Hooks.routine_start = Dwarf1_Noop;
    Dbg_Hooks.routine_entry = Dwarf1_Routine_Entry;
    Dbg_Hooks.routine_finish = Dwarf1_Routine_Finish;
    Dbg_Hooks.routine_end = Dwarf1_Routine_End;
    Dbg_Hooks.line = Dwarf1_Line;
    Dbg_Hooks.block_begin = Dwarf1_Block_Begin;
    Dbg_Hooks.block_end = Dwarf1_Block_End;
    Dbg_Hooks.label = Dwarf1_Label;
}

void Dwarf1_Writer_Reset() {
    for (DW2_STACK *s : {&Sibling_Stack, &Scope_Stack}) {
        // Only storage that replaced the static array may be freed.
        if (s->words != s->static_words) free(s->words);
        s->words = s->static_words;
        s->top = 0;
        s->capacity = s->step;
    }
    // Numbering starts again, so a later run gives the same labels as a fresh process.
    Entry_Counter = First_Child = Line_Label_Counter = Language_Code = 0;
    Cur_Routine = nullptr;
    Source_Name.clear();
    Directory.clear();
    Run_Values_Set = Unit_Open = false;
    Writing_Routine = 0;
    Dwarf1_Block_Only = Dwarf1_Keep_Percent = 0;
    Dwarf1_Types_Reset();
}
