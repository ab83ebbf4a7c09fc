// The own-format writer's hooks: file and line records ("._file", "._line", "._endf"), the
// routine and block records ("._f_s_d" ... "._end"), the variable records, register lives
// ("._alive"), jump-table and call records, and at the end of the file the language-marker
// routine that carries the deferred descriptions.
#include "debuginfo/own/own_writer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/ir/debug_walks.h"
#include "core/ir/frame_segments.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_unit.h"
#include "core/ir/line_map.h"
#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"
#include "core/md/opcode_codes.h"
#include "core/md/registers.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/run/outputs.h"
#include "core/run/phase.h"
#include "core/support/bitvec.h"
#include "core/support/paths.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "debuginfo/hooks.h"
#include "debuginfo/own/own_internal.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/tn_query.h"

namespace {

// Trace switch number; when it is on, Install_Qxv_Dbg_Hooks clears Own_Extended_Types, and
// Qxv_Dbg_End_File then uses the "__KVDCPP" marker even for Java.
constexpr int32_t EXTENDED_TYPES_SWITCH = 75;
constexpr int32_t SPECIES_NO_ROUTINE = 4;
constexpr int32_t LOCALS_SEGMENT = 1;
constexpr int32_t SPILL_SEGMENT = 5;  // the frame segment of compiler-made temporaries
constexpr uint32_t SF_RESULT = 1u << 11;
constexpr uint32_t SF_REG_HOME = 1u << 10;
constexpr uint32_t SF_GLOBAL_MARK = 1u << 7;
constexpr uint32_t MF_TEMPLATE = 1u << 6;
constexpr uint32_t MF_NOT_TEMPLATE_FN = 1u << 20;
constexpr uint32_t MF_CALL_BIT = 1u << 19;
constexpr uint32_t MF_COMMON_SEEN = 1u << 22;
constexpr const char *VERSION = "3.5.11  ";

// Held as text and compared by content, so two different pointers to the same path count as one
// file and do not cause a second "._file".
std::string Cur_File;
bool Have_File = false;
bool Main_Opened = false;     // the main file's "._file" was written
bool Include_Opened = false;  // the current file is an included one whose "._file" was written
// Zero means no line has been written yet for the current file or routine, so the next nonzero
// line gets a record whatever its number.
int32_t Last_Line = 0;
// Null between routines and for a unit of species SPECIES_NO_ROUTINE; Qxv_Dbg_Routine_Start and
// Qxv_Dbg_Routine_Finish then write nothing.
ST *Cur_Routine = nullptr;
bool Entry_Seen = false;
bool Globals_Done = false;
// A private copy of the routine's result variable, retyped to the routine's type. It outlives the
// variable walk because each further entry point describes the result again with its own type.
ST Result_Store;
bool Have_Result = false;
// Indexed by register row: the TN whose variable was last announced as alive there, or null. A
// non-null slot is an open life that still needs an ending "._alive" with the register number.
TN *Slots[CRDT_ROW_COUNT];
// Names already recorded for the routine being scanned; call_records empties it, so a callee is
// listed once per routine, not once per file.
std::vector<std::string> Callees;

// Each of the low three mode bits turns records on, but only bit 0x2 adds types and variables:
// mode 1 gives debug_on without types_on, mode 2 gives both, mode 8 gives neither.
bool debug_on() { return (Symbolic_Debug_Mode & 0x7) != 0; }
bool types_on() { return (Symbolic_Debug_Mode & 0x2) != 0; }
bool fortran() { return IR_Language == 1; }
const char *main_file() { return Src_File_Name ? Src_File_Name : ""; }
const char *or_empty(const char *s) { return s ? s : ""; }

// Values other than 0 and 1 raise an internal error here, so code that must reject them has to
// come through this function instead of reading the control directly.
int32_t ufr() {
    int32_t v = Ctrl_Int(CTRL_ufr);
    if (v != 0 && v != 1) VX_INTERNAL_ERROR("-Xufr=2 is UNSUPPORTED");
    return v;
}

void line_of(const char *directive) {
    Own_Begin(0, directive);
}

void simple(const char *directive) {
    fprintf(Asm_Out_File, "\t%s\n", directive);
}

void file_record(const char *file) {
    line_of("._file");
    char *path = Full_Path_Name(file);
    Own_Name(0, path, 0);
    Dbuf_End_Line(0);
}

// Float registers are numbered after the general ones: a row with hardware number 3 gives 35 if
// its name starts with 'f' and 3 otherwise. Row 0 and rows outside the table give 0.
int32_t reg_number(int32_t row) {
    if (row <= 0 || row >= CRDT_ROW_COUNT) return 0;
    const CRDT &r = CRDT_Rows[row];
    return r.CRDT_hw + (r.CRDT_name && r.CRDT_name[0] == 'f' ? 32 : 0);
}

// An "._alive" with a register number ends the life of whatever variable was there; alive_name
// writes the opposite form, with a name, to start one.
void alive_reg(int32_t row) {
    line_of("._alive");
    Own_Num(0, reg_number(row));
    Dbuf_End_Line(0);
}

void alive_name(const char *name) {
    line_of("._alive");
    Own_Name(0, name, 0);
    Dbuf_End_Line(0);
}

// Picks out the TNs that stand for a user variable. Both flags, a number in the regular range and
// a user symbol are all required; other TNs never open a life in Slots.
bool variable_tn(const TN *tn) {
    return tn && (tn->TN_flags & TN_RADICAL) && (tn->TN_flags & TN_PARM) && tn->TN_number >= First_Regular_TN &&
           TN_User_Symbol(tn);
}

// The register row that holds the symbol's value for the whole routine, or 0.
int32_t in_register(const ST *s) {
    const TN *tn = s->STV_copy_TN;
    // The link must hold both ways: the symbol points to the TN and the TN names this same ST
    // object, compared by address.
    if (!tn || !variable_tn(tn) || TN_User_Symbol(tn) != s) return 0;
    return tn->TN_reg > 0 ? tn->TN_reg : 0;
}

// Spill temporaries are based on the placeholder base until their slot is given; the segment's
// own base symbol counts only when it is not the one the locals share.
bool on_spill_segment(const ST *s) {
    if (s->ST_base == &Bour_Sym) return true;
    ST *spill = Frame_Segs[SPILL_SEGMENT].base_sym;
    return spill && spill != Frame_Segs[LOCALS_SEGMENT].base_sym && s->ST_base == spill;
}

// A variable record: "\t._v_x_y\t" and three items.
void var3(const char *directive, const char *name, int32_t where, int32_t type) {
    line_of(directive);
    Own_Name(0, name, 0);
    Own_Comma(0);
    Own_Num(0, where);
    Own_Comma(0);
    Own_Num(0, type);
    Dbuf_End_Line(0);
}

void static_record(const ST *s, int32_t type, const char *name) {
    // The directive is followed directly by a comma, so the first item is left empty; the symbol
    // name, type number and displayed name come after it. For a union member the last two differ
    // from the symbol's own.
    line_of("._v_s_d");
    Own_Comma(0);
    Own_Name(0, or_empty(s->ST_name), 0);
    Own_Comma(0);
    Own_Num(0, type);
    Own_Comma(0);
    Own_Name(0, name, 0);
    Dbuf_End_Line(0);
}

const char *member_name(const FLD *f) {
    return f->FLD_username ? f->FLD_username : f->FLD_name ? f->FLD_name : "<noname>";
}

// Describes a variable of anonymous union type as one variable per member. Union members all start
// at the same place, so the same location is passed down unchanged, and nested anonymous unions
// are flattened by recursion.
void var_desc_members(const ST *s, TY *union_type, const char *directive, int32_t where) {
    for (FLD *f = Own_Fields(union_type); f; f = f->FLD_next) {
        if (f->FLD_type && f->FLD_type->TY_fetype == FETYPE_ANON_UNION) {
            var_desc_members(s, f->FLD_type, directive, where);
            continue;
        }
        if (FLD_Kind(f) != FLD_FIELD) continue;
        // The type is emitted before its number is asked for, the same order that the callers of
        // put_variable keep.
        Qxv_Dbg_Emit_Type(f->FLD_type);
        int32_t type = Qxv_Dbg_Type_Num(f->FLD_type);
        if (strcmp(directive, "._v_s_d") == 0)
            static_record(s, type, member_name(f));
        else
            var3(directive, member_name(f), where, type);
    }
}

void put_var_desc(ST *s, TY *union_type) {
    // The register test comes first, so a local that lives in a register is not also given a frame
    // offset. Spill temporaries and the remaining storage classes get no record.
    int32_t row = in_register(s);
    int32_t sc = ST_Sclass(s);
    if (row && (sc == SC_LOCAL || sc == SC_FORMAL))
        var_desc_members(s, union_type, "._v_r_d", reg_number(row));
    else if (sc == SC_LOCAL && !on_spill_segment(s))
        var_desc_members(s, union_type, "._v_a_d", s->ST_ofst);
    else if (sc == SC_SAVED || sc == SC_STATIC)
        var_desc_members(s, union_type, "._v_s_d", 0);
}

void put_routine(ST *s, const char *name, TY *type) {
    // One fresh number ties the two records together: the function record defines it and the
    // routine record written next refers to it.
    int32_t n = Own_New_Type_Num();
    Own_Function_Record(n, type, name, s->ST_params, 1);
    line_of(ST_Sclass(s) == SC_DEFINED ? "._f_x_d" : "._f_s_d");
    Own_Name(0, name, 0);
    Own_Text(0, ",0,");
    Own_Num(0, n);
    Dbuf_End_Line(0);
    if (Own_Cxx()) Qxv_Dbg_Put_Pmisc(s, s->ST_username ? s->ST_username : name);
}

void put_variable(ST *s, const char *name, TY *type_ty) {
    int32_t type = Qxv_Dbg_Type_Num(type_ty);
    int32_t row = in_register(s);
    switch (ST_Sclass(s)) {
    case SC_LOCAL:
        // A register home wins over the frame offset. A local on the spill segment without a
        // register gets no record at all.
        if (row)
            var3("._v_r_d", name, reg_number(row), type);
        else if (!on_spill_segment(s))
            var3("._v_a_d", name, s->ST_ofst, type);
        break;
    case SC_FORMAL:
        // A register parameter without a home in memory can only be described by its register; if
        // it has none, it is left out.
        if (ST_Form(s) == FORM_REG && !(s->ST_flags & SF_REG_HOME)) {
            if (!row) break;
            var3("._v_r_d", name, reg_number(row), type);
            // Being assigned a register is not enough: the parameter's life opens here only if it
            // is live into the entry block in that same register. Filling the slot lets a later
            // write to the register, or the routine's finish, end that life.
            if (First_BB && (First_BB->BB_flag & BBF_ENTRY)) {
                GRB *g = Find_GRB(s->STV_copy_TN, First_BB);
                if (g && (g->GRB_flags & GRB_LIVE_IN) && g->GRB_reg == row) {
                    alive_name(name);
                    Slots[row] = s->STV_copy_TN;
                }
            }
        } else if (ST_Form(s) == FORM_REG) {
            // A register parameter that also has a memory home is described by the offset of the
            // next debug formal, or by 0 when there is none.
            ST *home = Next_Debug_Formal();
            var3("._v_a_d", name, home ? home->ST_ofst : 0, type);
        } else {
            // Parameters passed in memory lie beyond this routine's own frame, so the frame length
            // is added: offset 24 with a frame of 112 gives 136. The unsigned addition wraps
            // instead of being undefined on overflow.
            var3("._v_a_d", name, int32_t(uint32_t(s->ST_ofst) + uint32_t(Frame_Len)), type);
        }
        break;
    case SC_SAVED:
    case SC_STATIC: static_record(s, type, name); break;
    case SC_EXTERN:
        // An external symbol is also declared to the assembler, then falls through to share the
        // reference record with common symbols.
        fprintf(Asm_Out_File, "\t.extern\t%s\n", name);
        [[fallthrough]];
    case SC_COMMON:
        line_of("._v_x_r");
        Own_Name(0, name, 0);
        Own_Comma(0);
        Own_Num(0, type);
        Dbuf_End_Line(0);
        s->ST_moreflags |= MF_COMMON_SEEN;
        break;
    case SC_DEFINED:
        line_of("._v_x_d");
        Own_Num(0, type);
        Own_Comma(0);
        Own_Name(0, or_empty(s->ST_name), 0);
        Own_Comma(0);
        Own_Name(0, name, 0);
        Dbuf_End_Line(0);
        break;
    default: break;
    }
}

void global_types() {
    // Reached from every routine's setup and again from the end of the file, so the flag keeps the
    // global types from being written twice; a file without routines still gets them at its end.
    if (Globals_Done) return;
    Globals_Done = true;
    Qxv_Dbg_Init_Base_Type_Nums();
    Walk_Global_Types(Qxv_Dbg_Walk_Type, Qxv_Dbg_Walk_Typedef);
    if (!Own_Cxx()) return;
    // Global symbols have negative indexes, from -1 down to -N_Global_Syms.
    for (int32_t i = -1; i >= -N_Global_Syms; i--) {
        ST *s = ST_From_Index(i);
        if (!s || ST_Class(s) != CLASS_FUNC) continue;
        if ((s->ST_moreflags & MF_TEMPLATE) && !(s->ST_moreflags & MF_NOT_TEMPLATE_FN))
            Qxv_Dbg_Put_Pmisc(s, s->ST_username ? s->ST_username : or_empty(s->ST_name));
    }
}

// A routine's name: for Fortran without the last two characters of its symbol name.
std::string routine_name(const ST *s) {
    std::string name = or_empty(s->ST_name);
    // A five-character symbol "abcde" becomes "abc"; a name shorter than two characters becomes
    // empty, which also keeps the length from going below zero.
    if (fortran()) name = name.size() >= 2 ? name.substr(0, name.size() - 2) : "";
    return name;
}

void note_callee(const std::string &routine, const ND *tree) {
    if (!tree || tree->ND_op != TO_CALL || ND_Kid_Count(tree) == 0) return;
    const ND *callee = ND_Kid(tree, 0);
    // Only calls that name their target directly are recorded; a call through a computed address
    // has no symbol here and is passed over.
    if (callee->ND_op != TK_ID || !callee->ND_val) return;
    std::string name = or_empty(static_cast<const ST *>(callee->ND_val)->ST_name);
    for (const std::string &c : Callees)
        if (c == name) return;
    Callees.push_back(name);
    // Stream 1 collects deferred records, which Qxv_Dbg_End_File flushes inside the marker
    // routine; stream 0 is used for records placed among the code.
    Own_Begin(1, "._pmisc");
    Dbuf_Put_String("90,99", 0, 0);
    Dbuf_Put_String(routine.c_str(), 1, 1);
    Dbuf_Put_String(name.c_str(), 1, 1);
    Dbuf_End_Line(1);
}

bool call_opcode(int32_t op) { return op == OP_CALL || op == OP_VCALL; }

// Writes one deferred "90,102" record for the routine itself, then a "90,99" record for each
// distinct callee. It reads the blocks of the current routine, so it must run while First_BB still
// belongs to it.
void call_records(ST *s, const std::string &name) {
    Callees.clear();
    Own_Begin(1, "._pmisc");
    Dbuf_Put_String("90,102", 0, 0);
    Dbuf_Put_String(name.c_str(), 1, 1);
    Dbuf_Put_Number(ST_Sclass(s) == SC_STATIC ? 1 : 0, 1);
    Dbuf_Put_Number((s->ST_moreflags & MF_CALL_BIT) ? 1 : 0, 1);
    Dbuf_End_Line(1);
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
            if (c->INSCH_ins && call_opcode(c->INSCH_ins->INS_opcode)) note_callee(name, c->INSCH_ins->INS_AST);
            // The test follows the work, so the block's last instruction is scanned too, and the
            // walk does not run on past the block.
            if (c == bb->BB_lastINSCH) break;
        }
        // A block's instructions may sit in the scheduler list or in this one, so both are
        // scanned; Callees keeps a call found in both from being recorded twice.
        for (CGINS *g = bb->BB_firstCG; g; g = g->CGINS_next)
            if (g->CGINS_ins && call_opcode(g->CGINS_ins->INS_opcode)) note_callee(name, g->CGINS_ins->INS_AST);
    }
}

void kill_overlaps(int32_t row) {
    const BV *keep = CRDT_Rows[row].CRDT_non_overlap;
    for (int32_t o = 1; o < CRDT_ROW_COUNT; o++) {
        if (o == row || !Slots[o]) continue;
        // Only rows listed as non-overlapping survive. A row without such a list ends the life of
        // every other open slot.
        if (keep && BV_Bit(keep, o)) continue;
        alive_reg(o);
        Slots[o] = nullptr;
    }
}

void jump_table_record(BB *bb) {
    ST *list = BB_vargoto_listvar(bb);
    if (!list) return;
    BB **targets = BB_vargoto_branches(bb);
    intptr_t count = targets ? BB_vargoto_cnt(bb) : 0;
    std::vector<BB *> distinct;
    for (intptr_t i = 0; i < count; i++) {
        bool seen = false;
        for (BB *d : distinct) seen = seen || d == targets[i];
        if (!seen) distinct.push_back(targets[i]);
    }
    // Counts each target block once: entries A, B, A, C give a count of 4 and 3 distinct targets.
    // An empty or single-entry table is written with 1.
    int32_t n = count <= 1 ? 1 : int32_t(distinct.size());
    line_of("._pmisc");
    Own_Text(0, "57,$,");
    Own_Name(0, ST_Name_Text(list, ""), 0);
    Own_Comma(0);
    Own_Num(0, int32_t(count));
    Own_Comma(0);
    Own_Num(0, n);
    Own_Text(0, ",4,0,0");
    Dbuf_End_Line(0);
}

void close_include() {
    // Only an included file is closed here; the main file stays open until Qxv_Dbg_End_File.
    // Clearing the flag makes a second call harmless.
    if (Have_File && Cur_File != main_file() && Include_Opened) simple("._endf");
    Include_Opened = false;
}

// Qxv_Dbg_Put_Line: the file of the IR line becomes current (closing an included one and
// opening a new one), then a "._line" record for a new source line.
void put_line(int32_t ir_line, bool file_only) {
    if (ir_line == 0) return;
    const char *file = nullptr;
    int32_t line = 0, column = 0;
    Get_File_Line_Col(ir_line, &file, &line, &column);
    if (!file) file = main_file();
    if (!Have_File || Cur_File != file) {
        close_include();
        Last_Line = 0;
        Cur_File = file;
        Have_File = true;
        // The main file was opened by Qxv_Dbg_Begin_File, so returning to it needs only the
        // closing of the include, not another "._file".
        if (Cur_File != main_file()) {
            file_record(file);
            Include_Opened = true;
        }
    }
    // With file_only the file is switched but Last_Line is untouched, so a following call for the
    // same line still writes its "._line".
    if (file_only || line == 0 || line == Last_Line) return;
    line_of("._line");
    Own_Num(0, line);
    Own_Text(0, ",0");
    Dbuf_End_Line(0);
    Last_Line = line;
}

std::string marker_label(const char *marker) {
    // A symbol pattern, when set, is a printf format with the marker as its argument and takes
    // precedence over the object format's leading dot. The result is cut at 511 characters.
    if (Sym_Pattern) {
        char buf[512];
        snprintf(buf, sizeof buf, Sym_Pattern, marker);
        return buf;
    }
    if (Object_Format == OFORM_AIX || Object_Format == OFORM_GNU) return std::string(".") + marker;
    return marker;
}

void version_record(const char *directive, int32_t second) {
    line_of(directive);
    Own_Text(0, "50,");
    Own_Num(0, second);
    Own_Text(0, ",7,4,");
    Own_Name(0, VERSION, 1);
    Dbuf_End_Line(0);
}

}  // namespace

void Qxv_Dbg_Begin_File() {
    Init_Static_Prefixes();
    if (!debug_on()) {
        // With debugging off, the call records requested by the ufr control still need the main
        // file's "._file", so only the version record is left out.
        if (ufr() == 0) return;
    } else {
        version_record("._mmisc", 1);
    }
    if (Src_File_Name && *Src_File_Name) {
        file_record(Src_File_Name);
        Cur_File = Src_File_Name;
        Have_File = true;
        Main_Opened = true;
    }
}

// Runs before Qxv_Dbg_Routine_Start. It makes the routine current, opens its record and empties
// Slots; that clearing must precede the variable walk in the start hook, which fills slots for
// parameters that arrive in registers.
void Qxv_Dbg_Routine_Setup(ST *entry, int32_t line) {
    if (!entry) return;
    std::string name = routine_name(entry);
    if (debug_on()) {
        global_types();
        Last_Line = 0;
        Cur_Routine = Cur_PU_Species != SPECIES_NO_ROUTINE ? entry : nullptr;
        // Switches the file before the routine's record, so that the routine is attributed to the
        // right source; the line itself is written later by the start hook.
        put_line(line, true);
        Qxv_Dbg_Emit_Symbol(entry, name.c_str());
        for (TN *&slot : Slots) slot = nullptr;
        Entry_Seen = false;
    }
    if (!fortran() && Ctrl_Int(CTRL_ufr) != 0 && ufr() != 0) call_records(entry, name);
}

void Qxv_Dbg_Routine_Start(ST *entry, int32_t line) {
    if (!debug_on() || !entry) return;
    // The main entry already has its routine record from the setup hook, so only the types,
    // variables and first line remain.
    if (entry == Cur_Routine) {
        if (types_on() && line != 0) {
            Walk_Cur_Scope_Types(Qxv_Dbg_Walk_Type, Qxv_Dbg_Walk_Typedef);
            Walk_PU_Vars(Qxv_Dbg_Emit_Symbol, 1);
        }
        put_line(line, false);
        return;
    }
    if (!Cur_Routine) return;
    // Any other entry is an additional entry point of the current routine and gets a routine
    // record of its own, named without the last two characters of its symbol.
    std::string name = or_empty(entry->ST_name);
    name = name.size() >= 2 ? name.substr(0, name.size() - 2) : "";
    put_line(line, true);
    TY *result = entry->ST_type ? entry->ST_type : Be_Type_Tbl[BETYPE_I4];
    Qxv_Dbg_Emit_Type(result);
    put_routine(entry, name.c_str(), result);
    if (Have_Result) {
        // Works on a second copy, so the saved result keeps the main routine's type while this
        // entry describes it with its own.
        ST again = Result_Store;
        again.ST_type = entry->ST_type;
        TY *type = again.ST_type ? again.ST_type : Be_Type_Tbl[BETYPE_I4];
        Qxv_Dbg_Emit_Type(type);
        std::string rn = or_empty(again.ST_name);
        // The first character of the result's symbol name is dropped, as Qxv_Dbg_Emit_Symbol does;
        // an empty name is checked first so the pointer does not step past its end.
        put_variable(&again, rn.empty() ? "" : rn.c_str() + 1, type);
    }
    if (types_on()) {
        Walk_Cur_Scope_Types(Qxv_Dbg_Walk_Type, Qxv_Dbg_Walk_Typedef);
        Walk_PU_Vars(Qxv_Dbg_Emit_Symbol, 1);
    }
    put_line(line, false);
}

// Register tracking starts here: Qxv_Dbg_Reg_Location opens and closes no lives for instructions
// seen before this hook, though jump-table records do not depend on it.
void Qxv_Dbg_Routine_Entry(ST *, int32_t) { Entry_Seen = true; }

void Qxv_Dbg_Routine_Finish(int32_t end_line) {
    if (!debug_on() || !Cur_Routine) return;
    if (end_line != 0) put_line(end_line, false);
    Entry_Seen = false;
    if (!Debug_Reg_Tracking) return;
    // Closes every life still open, so that none carries over into the next routine's records.
    for (int32_t row = 1; row < CRDT_ROW_COUNT; row++)
        if (Slots[row]) {
            alive_reg(row);
            Slots[row] = nullptr;
        }
}

void Qxv_Dbg_Routine_End() {
    if (debug_on()) simple("._end");
    if (Have_File && Cur_File != main_file()) {
        close_include();
        // The include has just been closed, so the main file becomes current again; the next line
        // from that include will open it anew.
        Cur_File = main_file();
    }
    Cur_Routine = nullptr;
    // Lets the next routine capture its own result variable.
    Have_Result = false;
}

void Qxv_Dbg_Line(int32_t ir_line) { put_line(ir_line, false); }

void Qxv_Dbg_Block_Begin(int32_t scope, int32_t line) {
    put_line(line, false);
    // An inner block borrows the routine directive with an empty name and zero type, and
    // Qxv_Dbg_Block_End closes it with the same "._end" as a routine.
    fputs("\t._f_s_d\t,0,0\n", Asm_Out_File);
    Walk_Scope_Types(scope, Qxv_Dbg_Walk_Type, Qxv_Dbg_Walk_Typedef);
    Walk_Scope_Vars(scope, Qxv_Dbg_Emit_Symbol);
}

void Qxv_Dbg_Block_End(int32_t, int32_t) { simple("._end"); }

void Qxv_Dbg_Label(BB *) {}

void Qxv_Dbg_Reg_Location(BB *bb, CGINS *ins) {
    if (!ins || !ins->CGINS_ins) return;
    if (debug_on() && bb && ins->CGINS_ins->INS_opcode == MOP_bctr && Switch_In_Text_Flag &&
        Object_Format == OFORM_QXV && bb->BB_ending_type == BB_VARGOTO)
        jump_table_record(bb);
    if (!Debug_Reg_Tracking || !Entry_Seen) return;
    TN *t = ins->CGINS_ins->INS_TN;
    int32_t row = ins->CGINS_res_reg;
    // A slot that already holds this TN means the variable is known to be alive in the register,
    // so redefining it writes nothing.
    if (!t || (t->TN_flags & TN_DUMMY) || row <= 0 || row >= CRDT_ROW_COUNT || Slots[row] == t) return;
    // Overlapping lives are ended before the new one starts, whether or not the new value is a
    // variable, since the write destroys them either way.
    kill_overlaps(row);
    if (variable_tn(t)) {
        alive_name(or_empty(TN_User_Symbol(t)->ST_name));
        Slots[row] = t;
        return;
    }
    // The register now holds a value that is no user variable, so the variable that lived there is
    // ended.
    if (Slots[row]) {
        alive_reg(row);
        Slots[row] = nullptr;
    }
}

void Qxv_Dbg_Emit_Symbol(ST *s, const char *name) {
    if (!s) return;
    if (!name) name = or_empty(s->ST_name);
    // The compiler's name for the C++ object parameter is replaced by the one the user knows.
    if (Own_Cxx() && ST_Sclass(s) == SC_FORMAL && strcmp(name, "__0this") == 0) name = "this";
    TY *type = s->ST_type ? s->ST_type : Be_Type_Tbl[BETYPE_I4];
    Qxv_Dbg_Emit_Type(type);
    if (type && type->TY_fetype == FETYPE_ANON_UNION) {
        put_var_desc(s, type);
        return;
    }
    int32_t cls = ST_Class(s);
    // A formal of function class is a parameter, not a routine, so it goes on to be described as a
    // variable.
    if (cls == CLASS_FUNC && ST_Sclass(s) != SC_FORMAL) {
        put_routine(s, name, type);
        Own_Symbol_Ref_Records(s, name, type);
        return;
    }
    if (cls != CLASS_VAR && cls != CLASS_FUNC) return;
    std::string result_name;
    // The first result variable met in a routine is captured here and described with the routine's
    // return type under its name less the first character: "_f" is written as "f".
    if (cls == CLASS_VAR && (s->ST_flags & SF_RESULT) && !Have_Result && Cur_Routine) {
        Result_Store = *s;
        Result_Store.ST_type = Cur_Routine->ST_type;
        Have_Result = true;
        s = &Result_Store;
        type = s->ST_type ? s->ST_type : Be_Type_Tbl[BETYPE_I4];
        Qxv_Dbg_Emit_Type(type);
        result_name = *name ? name + 1 : "";
        name = result_name.c_str();
    }
    // Names with a percent sign or a dot are not written as variables; the test comes after the
    // result's renaming, so it sees the name that would be written.
    if (strchr(name, '%') || strchr(name, '.')) return;
    if (fortran() && ST_Sclass(s) == SC_COMMON) return;
    put_variable(s, name, type);
    Own_Symbol_Ref_Records(s, name, type);
}

void Qxv_Dbg_End_File() {
    if (types_on()) {
        global_types();
        Walk_Global_Vars(Qxv_Dbg_Emit_Symbol);
    }
    int32_t u = Ctrl_Int(CTRL_ufr);
    // C++ gets the marker routine with either debugging or ufr on, other non-Fortran languages
    // only with ufr, and Fortran gets none unless Own_Cxx holds.
    if ((debug_on() || u != 0) && (Own_Cxx() || (!fortran() && u != 0))) {
        const char *marker = Own_Java() && Own_Extended_Types ? "__KVDJAVA" : "__KVDCPP";
        line_of("._f_s_d");
        Own_Name(0, marker, 1);
        Own_Text(0, ",0,0");
        Dbuf_End_Line(0);
        fprintf(Asm_Out_File, "\t%s\n%s:\n", Text_Section_Dir ? Text_Section_Dir : ".text",
                marker_label(marker).c_str());
        version_record("._pmisc", 7);
        if (!fortran() && u != 0)
            for (int32_t i = -1; i >= -N_Global_Syms; i--) {
                ST *s = ST_From_Index(i);
                if (!s || ST_Class(s) != CLASS_FUNC || !(s->ST_flags & SF_GLOBAL_MARK)) continue;
                Own_Begin(1, "._pmisc");
                Dbuf_Put_String("90,97", 0, 0);
                Dbuf_Put_String(or_empty(s->ST_name), 1, 1);
                Dbuf_End_Line(1);
            }
        // The flush has to come after the last "90,97" record and before "._end", so that
        // everything deferred lies inside the marker routine.
        Dbuf_Flush();
        simple("._end");
    }
    // The mode is the last unit's: the files opened under another unit's mode are closed all
    // the same, and only those.
    close_include();
    // The main file is closed last, after an include that may still be open within it.
    if (Main_Opened) simple("._endf");
    Main_Opened = false;
}

void Install_Qxv_Dbg_Hooks() {
    if (Trace_On(TK_SWITCH, EXTENDED_TYPES_SWITCH)) Own_Extended_Types = 0;
    Dbg_Hooks.begin_file = Qxv_Dbg_Begin_File;
    Dbg_Hooks.end_file = Qxv_Dbg_End_File;
    Dbg_Hooks.routine_setup = Qxv_Dbg_Routine_Setup;
    Dbg_Hooks.routine_start = Qxv_Dbg_Routine_Start;
    Dbg_Hooks.routine_entry = Qxv_Dbg_Routine_Entry;
    Dbg_Hooks.routine_finish = Qxv_Dbg_Routine_Finish;
    Dbg_Hooks.routine_end = Qxv_Dbg_Routine_End;
    Dbg_Hooks.line = Qxv_Dbg_Line;
    Dbg_Hooks.block_begin = Qxv_Dbg_Block_Begin;
    Dbg_Hooks.block_end = Qxv_Dbg_Block_End;
    Dbg_Hooks.label = Qxv_Dbg_Label;
    Dbg_Hooks.reg_location = Qxv_Dbg_Reg_Location;
}

// Result_Store needs no clearing because it is read only while Have_Result is set. Resetting
// Globals_Done is what lets the next file write its global types again.
void Qxv_Writer_Reset() {
    Cur_File.clear();
    Have_File = Main_Opened = Include_Opened = false;
    Last_Line = 0;
    Cur_Routine = nullptr;
    Entry_Seen = Globals_Done = Have_Result = false;
    for (TN *&slot : Slots) slot = nullptr;
    Callees.clear();
    Own_Records_Reset();
    Own_Types_Reset();
}
