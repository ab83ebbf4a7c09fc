// The CodeView writer's hooks and symbol records: the file's signatures, S_OBJNAME and
// S_COMPILE; a routine's S_GPROC32 or S_LPROC32 with its parameters and locals as S_REGREL32 and
// the S_ENDARG after the parameters; S_LDATA32 and S_GDATA32 for static storage; S_BLOCK32 and
// S_END for blocks and routines; ".file", ".line", ".bf" and ".ef" among the code.
#include "debuginfo/codeview/codeview_writer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ir/debug_walks.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_unit.h"
#include "core/ir/line_map.h"
#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"
#include "core/md/dedicated_regs.h"
#include "core/md/md_unit_setup.h"
#include "core/md/registers.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/run/outputs.h"
#include "core/run/phase.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "debuginfo/codeview/codeview_internal.h"
#include "debuginfo/hooks.h"

namespace {

// Writes CodeView symbol records and line directives as assembler text while the emitter runs
// through its debug hooks. For a routine, setup picks the frame register and clears the
// per-routine state, start writes the procedure record and then its variables, and entry, finish
// and end place the labels that record measures with. Types are walked before symbols, since a
// symbol record holds only a type index. Record fields are collected in a CV_RECORD first, because
// the length is printed ahead of them. File-level variables carry the current file, line, routine
// and pending parameter list from one hook to the next.
enum : uint32_t {
    S_COMPILE = 0x0001, S_END = 0x0006, S_OBJNAME = 0x0009, S_ENDARG = 0x000a, S_LDATA32 = 0x0201,
    S_GDATA32 = 0x0202, S_LPROC32 = 0x0204, S_GPROC32 = 0x0205, S_BLOCK32 = 0x0207, S_REGREL32 = 0x020c,
};
struct KIND_ROW {
    uint32_t kind;
    const char *name;
};
const KIND_ROW Kind_Rows[] = {
    {S_COMPILE, "S_COMPILE"}, {S_END, "S_END"}, {S_OBJNAME, "S_OBJNAME"}, {S_ENDARG, "S_ENDARG"},
    {S_LDATA32, "S_LDATA32"}, {S_GDATA32, "S_GDATA32"}, {S_LPROC32, "S_LPROC32"}, {S_GPROC32, "S_GPROC32"},
    {S_BLOCK32, "S_BLOCK32"}, {S_REGREL32, "S_REGREL32"},
};
constexpr int32_t SPECIES_NO_ROUTINE = 4;
constexpr int32_t ENDING_RETURN = 4;
constexpr uint32_t SF_REG_HOME = 1u << 10;   // ST_flags: a register formal with a home
constexpr uint32_t SF_RESULT = 1u << 11;     // the routine's result variable
constexpr uint32_t MF_NOT_DESCRIBED = 1u << 17;
constexpr uint32_t MF_EXTERN_USED = 1u << 22;
constexpr uint32_t MF_NO_PROC_TYPE = 1u << 4;
constexpr const char *COMPILER = "Quenmar PowerPC";
constexpr const char *VERSION = "3.5.11  ";

std::string Cur_File;
bool Have_File = false;
// The line last put in a ".line", or held back because no routine was open; 0 forces the next one
// out. CV_Routine_End also gives it to ".ef".
int32_t Last_Line = 0;
int32_t Cached_IR_Line = 0;
int32_t Cached_Line = 0;
// Part of the block labels, so that the same scope number in two routines gives different labels.
int32_t Routine_Count = 0;
// Null between routines and for a unit of species SPECIES_NO_ROUTINE; ".line" directives are
// written only while it is set.
ST *Cur_Routine = nullptr;
std::string Last_Entry_Name;  // the emitter ends the code with the last entry's "name.e"
// Index into CRDT_Rows of the register that S_REGREL32 offsets are based on; 0 means none.
int32_t Frame_Row = 0;
// True from the procedure record until S_ENDARG is written, so a routine without parameters gets
// one too.
bool Params_Pending = false;
// A private copy of the result variable, so that its type can be changed without touching the
// symbol table. Result_Copy is null until the copy is made.
ST Result_Store;
ST *Result_Copy = nullptr;
// Type indexes of the Fortran formals, filled by CV_Walk_Var_Type and taken in the same order by
// type_of. The two variable walks must therefore meet the formals in the same order.
std::vector<int32_t> Fortran_Formal_Types;
size_t Fortran_Formal_Next = 0;

bool debug_on() { return (Symbolic_Debug_Mode & 0x7) != 0; }
// Bit 0x2 is also within debug_on's mask, so types_on implies debug_on; mode 1 gives procedure
// records without the walk over types and variables.
bool types_on() { return (Symbolic_Debug_Mode & 0x2) != 0; }
bool fortran() { return IR_Language == 1; }
void out(const char *text) { fputs(text, Asm_Out_File); }

const char *kind_name(uint32_t kind) {
    for (const KIND_ROW &row : Kind_Rows)
        if (row.kind == kind) return row.name;
    return "";
}

std::string routine_label(const ST *s) {
    std::string name = s->ST_name ? s->ST_name : "";
    // With OFORM_WINNT the routine's start is labelled "..name", while the end label keeps the
    // plain name, as in "f.e-..f".
    return Object_Format == OFORM_WINNT ? ".." + name : name;
}

// Symbol records are padded so that their length (the kind, the fields and the padding) is a
// multiple of 4.
void symbol_padding(CV_RECORD &r) {
    // The 2 stands for the kind field. With 11 bytes of fields, 13 % 4 is 1 and pad is 3: one byte
    // and one short bring the fields to 14 and the length to 16.
    int32_t pad = (4 - (r.bytes + 2) % 4) % 4;
    if (pad & 1) {
        r.text += "\t.byte\t0x0\t# padding\n";
        r.bytes += 1;
    }
    if (pad & 2) {
        r.text += "\t.uashort\t0x0\t# padding\n";
        r.bytes += 2;
    }
}

// The length covers the kind and the fields but not the length field itself. The caller must have
// padded the fields already, as they are printed as they stand.
void write_symbol(uint32_t kind, const CV_RECORD &fields) {
    fprintf(Asm_Out_File, "\t.uashort\t%d,0x%x\t# %s\n", int(2 + fields.bytes), unsigned(kind), kind_name(kind));
    out(fields.text.c_str());
}

// A record with no fields has length 2 and goes out without padding.
void end_symbol(uint32_t kind) { write_symbol(kind, CV_RECORD{}); }

std::string hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "0x%x", v);
    return b;
}

// Returns 0 for a null TN, one without TN_PARM, or a register outside the table, so callers can
// use 0 as "no row".
int32_t tn_row(const TN *tn) {
    if (!tn || !(tn->TN_flags & TN_PARM) || tn->TN_reg <= 0 || tn->TN_reg >= CRDT_ROW_COUNT) return 0;
    return tn->TN_reg;
}

int32_t sp_row() {
    int32_t r = tn_row(Sp_TN);
    return r ? r : MD_Dedicated.sp;
}

// Takes the frame pointer only when it is a register distinct from the stack pointer. Must run
// before regrel and proc_symbol, which read Frame_Row.
void choose_frame_register() {
    int32_t fp = FP_tn && FP_tn != Sp_TN ? tn_row(FP_tn) : 0;
    Frame_Row = fp && fp != sp_row() ? fp : sp_row();
}

int32_t frame_register_number() {
    if (Frame_Row <= 0 || Frame_Row >= CRDT_ROW_COUNT) return 0;
    const CRDT &c = CRDT_Rows[Frame_Row];
    // Names starting with 'r' or 's' count as general registers: hardware number 1 becomes 2
    // there, but 35 for a register of another kind.
    bool general = c.CRDT_name && (c.CRDT_name[0] == 'r' || c.CRDT_name[0] == 's');
    return c.CRDT_hw + (general ? 1 : 34);
}

void regrel(const char *name, int32_t offset, int32_t type) {
    fprintf(Asm_Out_File, "# SYMBOL: %s\n", name);
    CV_RECORD r;
    // The unsigned conversion prints a negative offset in two's complement: -8 becomes 0xfffffff8.
    CV_Put_Long_Text(r, hex(uint32_t(offset)), "offset");
    const char *reg = Frame_Row > 0 && Frame_Row < CRDT_ROW_COUNT && CRDT_Rows[Frame_Row].CRDT_name
                          ? CRDT_Rows[Frame_Row].CRDT_name
                          : "";
    CV_Put_Short_Text(r, std::to_string(frame_register_number()), reg);
    CV_Put_Short_Text(r, hex(uint32_t(type)), "@type");
    CV_Put_Name(r, name);
    symbol_padding(r);
    write_symbol(S_REGREL32, r);
}

void data_symbol(uint32_t kind, const char *name, const char *label, int32_t type) {
    fprintf(Asm_Out_File, "# SYMBOL: %s\n", name);
    CV_RECORD r;
    // The section offset and number are left as operators on the label for the assembler to
    // resolve. The label locates the data, while name is only what the record displays.
    CV_Put_Long_Text(r, std::string("[secoff]") + label, "offset");
    CV_Put_Short_Text(r, std::string("[secnum]") + label, "segment");
    CV_Put_Short_Text(r, hex(uint32_t(type)), "@type");
    CV_Put_Name(r, name);
    symbol_padding(r);
    write_symbol(kind, r);
}

void proc_symbol(ST *s, int32_t proc_type) {
    const char *name = s->ST_username ? s->ST_username : s->ST_name ? s->ST_name : "";
    std::string label = routine_label(s);
    std::string own = s->ST_name ? s->ST_name : "";
    // 0x80 marks a frame register other than the stack pointer; 0x10 is added below when no basic
    // block ends in a return.
    int32_t flags = Frame_Row != sp_row() ? 0x80 : 0;
    // The First_BB list is consulted only when the record is for the current routine.
    if (s == Cur_Routine) {
        bool returns = false;
        for (BB *bb = First_BB; bb; bb = bb->BB_next) returns = returns || bb->BB_ending_type == ENDING_RETURN;
        if (!returns) flags |= 0x10;
    }
    fprintf(Asm_Out_File, "# SYMBOL: %s\n", name);
    CV_RECORD r;
    CV_Put_Long_Text(r, "0", "pParent");
    CV_Put_Long_Text(r, "0", "pEnd");
    CV_Put_Long_Text(r, "0", "pNext");
    // The length and debug range are label differences, as the code is not laid out yet. The
    // ".body" and ".epi" labels come later from CV_Routine_Entry and CV_Routine_Finish, and their
    // spelling must match.
    CV_Put_Long_Text(r, own + ".e-" + label, "proc len");
    CV_Put_Long_Text(r, ".." + own + ".body-" + label, "debug start");
    CV_Put_Long_Text(r, ".." + own + ".epi-" + label, "debug end");
    CV_Put_Long_Text(r, "[secoff]" + label, "offset");
    CV_Put_Short_Text(r, "[secnum]" + label, "segment");
    CV_Put_Short_Text(r, hex(uint32_t(proc_type)), "@proctype");
    CV_Put_Byte(r, uint32_t(flags), "flags");
    CV_Put_Name(r, name);
    symbol_padding(r);
    write_symbol(ST_Sclass(s) == SC_DEFINED ? S_GPROC32 : S_LPROC32, r);
    Params_Pending = true;
}

// Clearing the flag first makes repeated calls harmless: only the first one after a parameter list
// writes S_ENDARG.
void endarg_if_pending() {
    if (!Params_Pending) return;
    Params_Pending = false;
    end_symbol(S_ENDARG);
}

// A null name is not hidden; a name with '%' anywhere in it is.
bool hidden(const char *name) { return name && strchr(name, '%'); }

TY *default_int() { return Be_Type_Tbl[BETYPE_I4]; }

int32_t type_of(ST *s) {
    // Each call for a Fortran formal uses up one queued index, so type_of must be called once per
    // formal. When the queue is exhausted, the formal's own type is used instead.
    if (fortran() && ST_Sclass(s) == SC_FORMAL && Fortran_Formal_Next < Fortran_Formal_Types.size())
        return Fortran_Formal_Types[Fortran_Formal_Next++];
    TY *t = s->ST_type ? s->ST_type : default_int();
    return t ? CV_Type_Index(t) : 0;
}

// A name starting with "LS." is preferred as the label, ST_username being tried before ST_name;
// without one, ST_name is used.
const char *saved_label(const ST *s) {
    for (const char *n : {s->ST_username, s->ST_name})
        if (n && strncmp(n, "LS.", 3) == 0) return n;
    return s->ST_name ? s->ST_name : "";
}

}  // namespace

// ---- Lines ----------------------------------------------------------------------------------------

int32_t CV_Put_File_Line(int32_t ir_line, int32_t file_only) {
    // A repeat of the previous ir_line skips the mapping and writes nothing.
    if (ir_line == Cached_IR_Line) return Cached_Line;
    Cached_IR_Line = ir_line;
    const char *file = nullptr;
    int32_t line = 0, column = 0;
    Get_File_Line_Col(ir_line, &file, &line, &column);
    if (line < 1) line = 1;
    Cached_Line = line;
    if (file && (!Have_File || Cur_File != file)) {
        Cur_File = file;
        Have_File = true;
        // Line numbers start afresh in a new file, so the next ".line" must go out even if its
        // number equals the old one.
        Last_Line = 0;
        std::string text;
        for (unsigned char ch : Cur_File) {
            // Quotes and backslashes would end or alter the quoted string, so a\b is written as
            // a\\b.
            if (ch == '"' || ch == '\\') text += '\\';
            text += char(ch);
        }
        fprintf(Asm_Out_File, "\t.file\t\"%s\"\n", text.c_str());
    }
    if (!file_only && line != Last_Line) {
        // Recorded even when no ".line" is written for lack of a current routine.
        Last_Line = line;
        if (Cur_Routine) fprintf(Asm_Out_File, "\t.line\t%d\n", int(line));
    }
    return line;
}

// ---- Symbols and type callbacks -----------------------------------------------------------------

void CV_Emit_Data_Symbol(ST *s, const char *name) {
    if (!s || (s->ST_moreflags & MF_NOT_DESCRIBED)) return;
    // An extern gets a record only if it is marked as used.
    if (ST_Sclass(s) == SC_EXTERN && !(s->ST_moreflags & MF_EXTERN_USED)) return;
    TY *t = s->ST_type;
    if (t && (t->TY_kind == KIND_TMPL_PARAM || (t->TY_fetype >= FETYPE_CLASS_TMPL && t->TY_fetype <= FETYPE_UNION_TMPL) ||
              t->TY_fetype == FETYPE_ANON_UNION))
        return;
    // The first described symbol that is not a formal closes the parameter list. This comes before
    // the hidden-name test, so a hidden local closes it as well.
    if (ST_Sclass(s) != SC_FORMAL) endarg_if_pending();
    if (!name) name = s->ST_name ? s->ST_name : "";
    if ((IR_Language == 4 || IR_Language == 5) && strcmp(name, "__0this") == 0) name = "this";
    int32_t cls = ST_Class(s);
    if (cls != CLASS_VAR && cls != CLASS_FUNC) return;
    bool result = false;
    // Keeps the first result variable met, typed with the routine's own type, for CV_Routine_Start
    // to describe again at alternate entries. It is done before the hidden-name test, so a result
    // with a hidden name is kept too.
    if (!Result_Copy && Cur_Routine && cls == CLASS_VAR && (s->ST_flags & SF_RESULT)) {
        Result_Store = *s;
        Result_Store.ST_type = Cur_Routine->ST_type;
        Result_Copy = &Result_Store;
        result = true;
    }
    if (hidden(name)) return;
    int32_t sclass = ST_Sclass(s);
    // Members of a Fortran common get no records of their own here; CV_Common_Block_Symbol writes
    // one for the whole block.
    if (fortran() && sclass == SC_COMMON) return;
    switch (sclass) {
    case SC_LOCAL: regrel(name, s->ST_ofst, type_of(s)); return;
    case SC_FORMAL: {
        // Asked before the form is examined: a register formal without a home gets no record but
        // must still use up its queued index, or later formals would take the wrong types.
        int32_t type = type_of(s);
        if (ST_Form(s) == FORM_CFORM) {
            regrel(name, s->ST_cform ? s->ST_cform->ST_ofst : 0, type);
        } else if (ST_Form(s) != FORM_REG) {
            // The formal's offset is moved up by the frame length: offset 24 with a frame of 64
            // gives 88. The sum is unsigned so that wrapping is defined.
            regrel(name, int32_t(uint32_t(s->ST_ofst) + uint32_t(Frame_Len)), type);
        } else if (s->ST_flags & SF_REG_HOME) {
            ST *home = result && Result_Copy != &Result_Store ? Result_Copy : Next_Debug_Formal();
            regrel(name, home ? home->ST_ofst : 0, type);
        } else {
            return;
        }
        Params_Pending = true;
        return;
    }
    case SC_SAVED: data_symbol(S_LDATA32, name, saved_label(s), type_of(s)); return;
    case SC_STATIC: data_symbol(S_LDATA32, name, s->ST_name ? s->ST_name : "", type_of(s)); return;
    case SC_COMMON: case SC_EXTERN: case SC_DEFINED:
        data_symbol(S_GDATA32, name, s->ST_name ? s->ST_name : "", type_of(s));
        return;
    default: return;
    }
}

void CV_Walk_Var_Type(ST *s, const char *name) {
    if (!s) return;
    TY *t = s->ST_type ? s->ST_type : default_int();
    if (t) CV_Emit_Type(t);
    const char *n = name ? name : s->ST_name;
    // The same hidden-name test as in CV_Emit_Data_Symbol, which keeps the queued indexes in step
    // with the formals that will ask for them.
    if (fortran() && ST_Sclass(s) == SC_FORMAL && !hidden(n)) {
        int32_t index = CV_New_Index();
        CV_Queue_Type_Record(0x10002, index, t, 0, 0);
        Fortran_Formal_Types.push_back(index);
    }
    // Emitting a type may only queue records it refers to, so the queue is emptied before the walk
    // moves on.
    CV_Flush_Type_Queue();
}

// Called while the type section is open; ".previous" returns there after the symbol. The block's
// name serves as both label and displayed name.
void CV_Common_Block_Symbol(TY *t) {
    const char *name = CV_Type_Name(t, "");
    out("\t.debug$S\n");
    data_symbol(S_GDATA32, name, name, CV_Type_Index(t));
    out("\t.previous\n");
}

void CV_Walk_Type(TY *t) {
    if (!t) return;
    // Must be asked before CV_Emit_Type describes the type; a block already described then gets no
    // second symbol.
    bool common = fortran() && t->TY_fetype == FETYPE_COMMON && !CV_Described(t);
    CV_Emit_Type(t);
    if (common) CV_Common_Block_Symbol(t);
}

// Only the type behind the typedef is described; the typedef's name is not used.
void CV_Walk_Typedef(const char *, TPDEF *tpdef) {
    if (tpdef && tpdef->TPDEF_type) CV_Emit_Type(tpdef->TPDEF_type);
}

// ---- Hooks ------------------------------------------------------------------------------------------

void CV_Begin_File() {
    // Runs even with debugging off, so it must stay above the early return.
    Init_Static_Prefixes();
    if (!debug_on()) return;
    out("\t.debug$T\n\t.ualong\t1\t# type signature\n\t.previous\n");
    out("\t.debug$S\n\t.ualong\t1\t# symbol signature\n");
    CV_RECORD obj;
    CV_Put_Long_Text(obj, "0", "signature");
    obj.text += "\t.byte\t10,\"NONAME.obj\"\n";
    // One length byte and ten characters. With the 4-byte signature the fields hold 15 bytes, and
    // padding adds 3 for a record length of 20.
    obj.bytes += 11;
    symbol_padding(obj);
    write_symbol(S_OBJNAME, obj);
    CV_RECORD comp;
    CV_Put_Byte(comp, 0x41, "processor PowerPC 603 (65)");
    // IR_Language 2 and 3 map to 0 (C), 1 maps to 2 (Fortran), and the rest map to 1 (C++).
    int32_t language = IR_Language == 2 || IR_Language == 3 ? 0 : IR_Language == 1 ? 2 : 1;
    CV_Put_Byte(comp, uint32_t(language), language == 0 ? "language (C)" : language == 2 ? "language (Fortran)" : "language (C++)");
    CV_Put_Byte(comp, 0, "flags (0)");
    CV_Put_Byte(comp, 0x10, "32 bit mode");
    CV_Put_Name(comp, (std::string(COMPILER) + " " + VERSION).c_str());
    symbol_padding(comp);
    write_symbol(S_COMPILE, comp);
    out("\t.previous\n");
    if (Src_File_Name && *Src_File_Name) {
        // Remembered so that CV_Put_File_Line does not repeat the ".file" for the same name.
        Cur_File = Src_File_Name;
        Have_File = true;
        std::string text;
        for (unsigned char ch : Cur_File) {
            if (ch == '"' || ch == '\\') text += '\\';
            text += char(ch);
        }
        fprintf(Asm_Out_File, "\t.file\t\"%s\"\n", text.c_str());
    }
}

void CV_End_File() {
    if (!types_on()) return;
    // The types go first, so that the global variables' records can refer to their indexes.
    CV_Emit_Types_Section();
    out("\t.debug$S\n");
    Walk_Global_Vars(CV_Emit_Data_Symbol);
    out("\t.previous\n");
}

void CV_Routine_Setup(ST *s, int32_t line) {
    // The frame choice and the clearing of parameter state happen even when the routine gets no
    // debug output.
    choose_frame_register();
    Params_Pending = false;
    Fortran_Formal_Types.clear();
    Fortran_Formal_Next = 0;
    if (!debug_on() || !s) return;
    CV_Emit_Types_Section();
    Last_Line = 0;
    Cached_IR_Line = 0;
    if (Cur_PU_Species != SPECIES_NO_ROUTINE) Cur_Routine = s;
    // Only a change of file is written here, no ".line".
    CV_Put_File_Line(line, 1);
}

void CV_Routine_Start(ST *s, int32_t line) {
    if (!debug_on() || !s) return;
    // A Fortran unit without a current routine has no procedure to describe.
    if (fortran() && !Cur_Routine) return;
    const char *file = nullptr;
    int32_t mapped = 0, column = 0;
    Get_File_Line_Col(line, &file, &mapped, &column);
    if (mapped < 1) mapped = 1;
    if (s == Cur_Routine) {
        if (fortran()) fprintf(Asm_Out_File, "\t.bf %s,%d\n", routine_label(s).c_str(), int(mapped));
        out("\t.debug$T\n");
        TY *ftype = s->ST_func_type;
        int32_t proc_type = ftype ? CV_Type_Index(ftype) : 0;
        // A function type with no index yet gets a minimal procedure record, unless the symbol is
        // flagged against it: the result type and zero parameters.
        if (ftype && !proc_type && !(s->ST_moreflags & MF_NO_PROC_TYPE)) {
            TY *result = s->ST_type ? s->ST_type : default_int();
            if (result) CV_Emit_Type(result);
            proc_type = CV_New_Index();
            CV_Set_Type_Index(ftype, proc_type);
            CV_RECORD r;
            char b[64];
            // With result index 0x74 this gives "0x000f0074,0x00000000". The mask keeps the index
            // within its four digits.
            snprintf(b, sizeof b, "0x000f%04x,0x%04x%04x", unsigned(result ? CV_Type_Index(result) : 0x74) & 0xffff, 0u, 0u);
            CV_Put_Long_Text(r, b, "@rvtype, calling convention, number of params, @arglist");
            r.bytes += 4;  // the line holds two words
            CV_Write_Type_Record(proc_type, 0x0008, r);
            CV_Flush_Type_Queue();
        }
        out("\t.previous\n\t.debug$S\n");
        proc_symbol(s, proc_type);
        out("\t.previous\n");
        if (types_on() && line != 0) {
            out("\t.debug$T\n");
            // Types and variable types are walked first to assign indexes; the second variable
            // walk then writes the symbols that use them.
            Walk_Cur_Scope_Types(CV_Walk_Type, CV_Walk_Typedef);
            Walk_PU_Vars(CV_Walk_Var_Type, 1);
            out("\t.previous\n\t.debug$S\n");
            Walk_PU_Vars(CV_Emit_Data_Symbol, 1);
            // Needed when no local followed the formals to close the list.
            endarg_if_pending();
            out("\t.previous\n");
        }
    } else if (Cur_Routine) {
        CV_Put_File_Line(line, 0);
        out("\t.debug$S\n");
        // At an alternate entry the saved result variable is described again at the same offset,
        // with this entry's result type.
        if (Result_Copy && s->ST_type) {
            ST again = *Result_Copy;
            again.ST_type = s->ST_type;
            ST *keep = Result_Copy;
            const char *name = again.ST_name ? again.ST_name : "";
            regrel(name, again.ST_ofst, CV_Type_Index(s->ST_type));
            Result_Copy = keep;
        }
        out("\t.previous\n");
    }
    // Instructions follow, so the code section is named outright.
    fprintf(Asm_Out_File, "\t%s\t%s\n", ".section", ".text");
}

void CV_Routine_Entry(ST *s, int32_t line) {
    if (!debug_on() || !s) return;
    fprintf(Asm_Out_File, "..%s.body:\n", s->ST_name ? s->ST_name : "");
    // Overwritten at each entry, so that CV_Routine_End can tell whether the last one was the
    // routine's own.
    Last_Entry_Name = s->ST_name ? s->ST_name : "";
    CV_Put_File_Line(line, 0);
}

void CV_Routine_Finish(int32_t end_line) {
    if (!debug_on() || !Cur_Routine) return;
    // An end line of 0 leaves the last line as it is, but the ".epi" label is still needed by the
    // procedure record.
    if (end_line != 0) CV_Put_File_Line(end_line, 0);
    fprintf(Asm_Out_File, "..%s.epi:\n", Cur_Routine->ST_name ? Cur_Routine->ST_name : "");
}

void CV_Routine_End() {
    if (debug_on() && Cur_Routine) {
        // The procedure record measures the routine to "name.e"; after an alternate entry the
        // emitter's end label carries that entry's name instead, so the routine's own is set
        // here, at the same place.
        std::string own = Cur_Routine->ST_name ? Cur_Routine->ST_name : "";
        if (!Last_Entry_Name.empty() && Last_Entry_Name != own) fprintf(Asm_Out_File, "%s.e:\n", own.c_str());
        fprintf(Asm_Out_File, "\t.ef %s.e-%s,%d\n", Cur_Routine->ST_name ? Cur_Routine->ST_name : "",
                routine_label(Cur_Routine).c_str(), int(Last_Line));
        out("\t.debug$S\n");
        // Closes the scope opened by the routine's S_GPROC32 or S_LPROC32.
        end_symbol(S_END);
        out("\t.previous\n");
    }
    // Raised only after the routine's blocks are done, since their begin and end labels must agree
    // on the count.
    Routine_Count++;
    Last_Entry_Name.clear();
    Cur_Routine = nullptr;
    Result_Copy = nullptr;
}

void CV_Line(int32_t ir_line) { CV_Put_File_Line(ir_line, 0); }

void CV_Block_Begin(int32_t scope, int32_t line) {
    char start[64];
    // Scope 3 with a count of 2 gives "..BLKS.3.2" and "..BLKE.3.2". CV_Block_End builds the end
    // label again from the same numbers, and the block length depends on it.
    snprintf(start, sizeof start, "..BLKS.%d.%d", int(scope), int(Routine_Count));
    char end[64];
    snprintf(end, sizeof end, "..BLKE.%d.%d", int(scope), int(Routine_Count));
    int32_t mapped = CV_Put_File_Line(line, 0);
    fprintf(Asm_Out_File, "%s:\n", start);
    out("\t.debug$S\n");
    CV_RECORD r;
    // A comment line only, so bytes stays 0 and the record length is unaffected.
    r.text = "\t# S_BLOCK32: block-start on src ln " + std::to_string(mapped) + "\n";
    CV_Put_Long_Text(r, "0", "pParent");
    CV_Put_Long_Text(r, "0", "pEnd");
    CV_Put_Long_Text(r, std::string(end) + "-" + start, "block len");
    CV_Put_Long_Text(r, std::string("[secoff]") + start, "offset");
    CV_Put_Short_Text(r, std::string("[secnum]") + start, "segment");
    CV_Put_Byte(r, 0, "name (null)");
    symbol_padding(r);
    write_symbol(S_BLOCK32, r);
    out("\t.previous\n\t.debug$T\n");
    // As for routines, the block's types get their indexes before its variables are written.
    Walk_Scope_Types(scope, CV_Walk_Type, CV_Walk_Typedef);
    Walk_Scope_Vars(scope, CV_Walk_Var_Type);
    out("\t.previous\n\t.debug$S\n");
    Walk_Scope_Vars(scope, CV_Emit_Data_Symbol);
    out("\t.previous\n");
}

void CV_Block_End(int32_t scope, int32_t) {
    fprintf(Asm_Out_File, "..BLKE.%d.%d:\n", int(scope), int(Routine_Count));
    out("\t.debug$S\n");
    end_symbol(S_END);
    out("\t.previous\n");
}

// Labels get no CodeView record; the empty function just fills the hook.
void CV_Label(BB *) {}

void Install_CV_Dbg_Hooks() {
    Dbg_Hooks.begin_file = CV_Begin_File;
    Dbg_Hooks.end_file = CV_End_File;
    Dbg_Hooks.routine_setup = CV_Routine_Setup;
    Dbg_Hooks.routine_start = CV_Routine_Start;
    Dbg_Hooks.routine_entry = CV_Routine_Entry;
    Dbg_Hooks.routine_finish = CV_Routine_Finish;
    Dbg_Hooks.routine_end = CV_Routine_End;
    Dbg_Hooks.line = CV_Line;
    Dbg_Hooks.block_begin = CV_Block_Begin;
    Dbg_Hooks.block_end = CV_Block_End;
    Dbg_Hooks.label = CV_Label;
}

// Returns the writer to its initial state for another run. Result_Store needs no clearing because
// it is read only through Result_Copy.
void CV_Writer_Reset() {
    Cur_File.clear();
    Have_File = false;
    Last_Line = Cached_IR_Line = Cached_Line = Routine_Count = Frame_Row = 0;
    Cur_Routine = nullptr;
    Last_Entry_Name.clear();
    Params_Pending = false;
    Result_Copy = nullptr;
    Fortran_Formal_Types.clear();
    Fortran_Formal_Next = 0;
    CV_Types_Reset();
}
