// The AIX writer's hooks and symbol entries: ".function", ".bf" and ".ef" around a routine,
// ".bb" and ".eb" around blocks, ".line" records relative to the routine's first line (absolute
// inside an included file, between ".bi" and ".ei"), ".bs" and ".es" around static variables,
// ".bc" and ".ec" around common blocks, and one ".stabx" entry per symbol, type and typedef.
#include "debuginfo/stabx/aix_stabx_writer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "core/diag/diag.h"
#include "core/ir/debug_walks.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_unit.h"
#include "core/ir/line_map.h"
#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"
#include "core/md/registers.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/run/outputs.h"
#include "core/run/phase.h"
#include "core/unit/tn.h"
#include "debuginfo/hooks.h"
#include "debuginfo/stabx/aix_stabx_internal.h"
#include "debuginfo/typedef_alias.h"

namespace {

// Aix_Routine_Setup leaves Cur_Routine alone for a unit of this species, so such a unit gets no
// ".function", ".bf" or ".ef".
constexpr int32_t SPECIES_NO_ROUTINE = 4;
constexpr uint32_t SF_RESULT = 1u << 11;
constexpr uint32_t SF_REG_HOME = 1u << 10;
constexpr uint32_t SF_FLOAT_REG = 1u << 13;
constexpr uint32_t SF_PARAMETER = 1u << 15;

// Set by Aix_Routine_Setup and cleared by Aix_Routine_End. It tells the main routine symbol from
// the symbols of further entries, and while it is null the entry, finish and end hooks write
// nothing.
ST *Cur_Routine = nullptr;
// Source line given in ".bf", the base that relative() counts from. It holds a usable value only
// while First_Line_Set is true.
int32_t First_Line = 0;
bool First_Line_Set = false;
int32_t Last_Line = 0;
// Last IR line handed to Aix_Put_Line, which drops an immediate repeat. Its reset value is 0, so
// an IR line of 0 right after Aix_Routine_Setup writes nothing.
int32_t Last_IR_Line = 0;
// File of the last ".line" written. close_include() prints this name, so it must keep the old file
// until the ".ei" is out.
std::string Cur_File;
bool In_Include = false;
// Private copy of the routine's first result variable. Aix_Routine_Entry changes its type for each
// further entry, which must not alter the symbol table's own record.
ST Result_Record;
bool Result_Remembered = false;
// Formal that supplied the result's stack offset, kept so that writing the result again for
// another entry does not call Next_Debug_Formal a second time.
ST *Result_Home = nullptr;
bool Once_Done = false;
std::unordered_set<int32_t> Named_Aliases;  // TY_Number of each typedef alias written

bool debug_on() { return (Symbolic_Debug_Mode & 0x7) != 0; }
bool types_on() { return (Symbolic_Debug_Mode & 0x2) != 0; }
bool fortran() { return IR_Language == 1; }
const char *main_file() { return Src_File_Name ? Src_File_Name : ""; }
const char *tail(const char *name) { return name && *name ? name + 1 : ""; }

// A routine's or entry's name without the prefix that the front end gives the names of code
// in the dialect: the '.' of the code entry in the AIX dialects (or the '_' of their C names),
// the '_' of the external-name format where that format begins with one. A name that does not
// carry the prefix is the routine's name whole: taking a character off it would lose a letter,
// and two one-letter routines would both end in "FE..:".
std::string routine_name(const char *name) {
    if (!name) return "";
    bool dot_names = Object_Format == OFORM_AIX || Object_Format == OFORM_GNU;
    if (dot_names && (name[0] == '.' || name[0] == '_')) return name + 1;
    if (Sym_Pattern && Sym_Pattern[0] == '_' && name[0] == '_') return name + 1;
    return name;
}

int32_t size_of(const TY *type) { return type ? type->TY_size : 4; }

// Runs from the first routine's setup, or from Aix_End_File when the file has no routine. The base
// types get their numbers before the walks, whose callbacks write type references.
void once_per_run() {
    if (Once_Done) return;
    Once_Done = true;
    Aix_Init_Base_Type_Nums();
    Walk_Global_Types(Aix_Walk_Type_Cb, Aix_Walk_Typedef_Cb);
    // The walk meets only aggregates and enumerations; a typedef alias of another type is named
    // here, before the variables declared with it.
    for (int32_t i = -1; i >= -N_Global_Types; i--)
        if (TY *t = TY_From_Index(i); Typedef_Alias_Name(t)) Aix_Walk_Type_Cb(t);
}

int32_t relative(int32_t line) {
    if (!First_Line_Set || line < First_Line) {
        Cur_Line_Warning("Relative line number is negative");
        return 1;
    }
    return line - First_Line + 1;
}

void open_include(const char *file) {
    fputs("\t.bi\t\"", Asm_Out_File);
    Aix_Put_Name(file);
    fputs("\"\n", Asm_Out_File);
    In_Include = true;
}

// Names the file being left, so callers must run it before they assign Cur_File.
void close_include() {
    fputs("\t.ei\t\"", Asm_Out_File);
    Aix_Put_Name(Cur_File.c_str());
    fputs("\"\n", Asm_Out_File);
    In_Include = false;
}

// The number a ".bb" or ".eb" carries: absolute while lines are written absolutely.
int32_t block_line(int32_t line) { return In_Include ? line : relative(line); }

int32_t source_line(int32_t ir_line) {
    const char *file = nullptr;
    int32_t line = 0, column = 0;
    Get_File_Line_Col(ir_line, &file, &line, &column);
    return line;
}

// For a symbol in FORM_REG, ST_ofst is an index into TN_Table, not an offset. An index out of
// range, an empty slot or a row outside 1 to CRDT_ROW_COUNT - 1 gives 0.
int32_t register_number(const ST *s) {
    int32_t n = s->ST_ofst;
    if (n <= 0 || n >= Current_TN || !TN_Table || n > TN_Table_Capacity || !TN_Table[n]) return 0;
    int32_t row = TN_Table[n]->TN_reg;
    return row > 0 && row < CRDT_ROW_COUNT ? CRDT_Rows[row].CRDT_hw : 0;
}

// What differs between kinds of symbol in a ".stabx" entry: the letter written after the colon,
// then the symbol, value and storage class passed to Aix_Begin_Entry.
struct PLACE {
    const char *letter;
    const char *symbol;
    int32_t value, storage_class;
};

// Languages 1, 4 and 5 use "v" unless SF_FLOAT_REG is set; the rest use "p". A result replaces
// either with "X", but a formal that stays in a register is "R" even when it is the result.
PLACE formal_entry(ST *s, bool result) {
    bool by_value_lang = IR_Language == 1 || IR_Language == 4 || IR_Language == 5;
    const char *letter = !(s->ST_flags & SF_FLOAT_REG) && by_value_lang ? "v" : "p";
    if (result) letter = "X";
    switch (ST_Form(s)) {
    case FORM_CFORM: return PLACE{letter, nullptr, s->ST_cform ? s->ST_cform->ST_ofst : 0, C_PSYM};
    case FORM_REG:
        if (!(s->ST_flags & SF_REG_HOME)) {
            int32_t reg = register_number(s);
            const TY *t = s->ST_type;
            // Scalar R4 and R8 values are numbered after the 32 general registers, so hardware
            // register 3 of the floating-point set is written as 35.
            if ((s->ST_flags & SF_FLOAT_REG) && t && t->TY_kind == KIND_SCALAR &&
                (t->TY_btype == BETYPE_R4 || t->TY_btype == BETYPE_R8))
                reg += 32;
            return PLACE{"R", nullptr, reg, C_RSYM};
        } else {
            // The first result asks for a formal and stores it in Result_Home; later ones reuse
            // it. With no formal to be had, the offset written is 0.
            ST *home = result && Result_Home ? Result_Home : Next_Debug_Formal();
            if (result && !Result_Home && home) Result_Home = home;
            return PLACE{letter, nullptr, home ? home->ST_ofst : 0, C_PSYM};
        }
    // The sum is made unsigned so that a negative offset wraps in a defined way: offset -8 in a
    // frame of 64 gives 56.
    default: return PLACE{letter, nullptr, int32_t(uint32_t(s->ST_ofst) + uint32_t(Frame_Len)), C_PSYM};
    }
}

PLACE symbol_place(ST *s, bool result) {
    switch (ST_Sclass(s)) {
    case SC_FORMAL: return formal_entry(s, result);
    case SC_LOCAL: {
        // SF_PARAMETER wins over SF_RESULT. A plain local has no letter, its type follows the
        // colon directly, and the empty letter is also what selects C_LSYM.
        const char *letter = (s->ST_flags & SF_PARAMETER) ? "p" : (s->ST_flags & SF_RESULT) ? "X" : "";
        return PLACE{letter, nullptr, s->ST_ofst, *letter ? C_PSYM : C_LSYM};
    }
    case SC_SAVED:
    case SC_STATIC: {
        // A static variable is placed by its base symbol and its offset from it. One without a
        // base stands as its own base and takes C_LSYM instead of C_STSYM.
        const ST *base = s->ST_base ? s->ST_base : s;
        return PLACE{ST_Sclass(s) == SC_SAVED ? "V" : "S", base->ST_name ? base->ST_name : "", s->ST_ofst,
                     base == s ? C_LSYM : C_STSYM};
    }
    default: return PLACE{"G", nullptr, 0, C_GSYM};
    }
}

// A member's plain name from a generated "__0d" name; the whole name when it does not decode.
const char *member_name(const char *n) {
    if (!n || strncmp(n, "__0d", 4) != 0) return n;
    const char *p = n + 4;
    int32_t v = 0;
    // Reads a length, then steps over that many characters. The strlen test keeps a damaged length
    // from moving the pointer past the end of the name.
    auto skip_text = [&](const char *q) -> const char * {
        int32_t len = 0;
        q = Decode_Name_Number(q, &len);
        if (!q || len < 0 || strlen(q) < size_t(len)) return nullptr;
        return q + len;
    };
    // After "__0d" come any number of qualifiers, each a '5', an optional '2' with a number, and a
    // counted text. One more optional number and counted text follow, then a last number, and what
    // remains is the plain name. A null pointer from any step ends the decoding, and the name is
    // returned whole.
    while (p && *p == '5') {
        p++;
        if (*p == '2') p = Decode_Name_Number(p + 1, &v);
        if (p) p = skip_text(p);
    }
    if (p && *p == '2') p = Decode_Name_Number(p + 1, &v);
    if (p) p = skip_text(p);
    if (!p) return n;
    if (*p == '7') return n;
    p = Decode_Name_Number(p, &v);
    return p ? p : n;
}

// The union's type is written first, then one ":Ya" entry per member that joins the variable's
// name to the member's plain name. Static unions pass their offset with C_LSYM, others pass 0 with
// C_GSYM.
void anon_union_entries(ST *s, const char *name) {
    TY *u = s->ST_type;
    Aix_Begin_Entry(nullptr, 0, C_LSYM, u->TY_size);
    Aix_Put(":T", 2);
    Aix_Stab_Type_Ref(u, 1, 0);
    Aix_Stab_End_Line(1);
    bool is_static = ST_Sclass(s) == SC_SAVED || ST_Sclass(s) == SC_STATIC;
    for (FLD *f = TY_first_fld(u); f; f = f->FLD_next) {
        Aix_Begin_Entry(nullptr, is_static ? s->ST_ofst : 0, is_static ? C_LSYM : C_GSYM, size_of(f->FLD_type));
        Aix_Put_Name(name, int32_t(strlen(name)) + 2);
        Aix_Put(":Ya");
        Aix_Put_Name(member_name(f->FLD_name));
        Aix_Stab_Type_Ref(f->FLD_type, 1, 0);
        Aix_Stab_End_Line(1);
    }
}

void common_block(TY *t, const char *name) {
    const char *format = Sym_Pattern ? Sym_Pattern : (Object_Format == 3 || Object_Format == 4) ? "%s_" : "%s";
    // Only the first character of the pattern matters here: with "_%s" the name "_blk" becomes
    // "blk", while with "%s_" or "%s" it is kept whole.
    std::string block = format[0] == '_' ? tail(name) : name;
    fputs("\t.bc\t\"", Asm_Out_File);
    Aix_Put_Name(block.c_str());
    fputs("\"\n", Asm_Out_File);
    for (FLD *f = TY_first_fld(t); f; f = f->FLD_next) {
        const char *member = f->FLD_name ? f->FLD_name : "";
        Aix_Begin_Entry(nullptr, f->FLD_ofst, C_ECOML, 0);
        Aix_Put_Name(member, int32_t(strlen(member)) + 2);
        Aix_Put(":V");
        Aix_Stab_Type_Ref(f->FLD_type, 1, 0);
        Aix_Stab_End_Line(1);
    }
    fputs("\t.ec\n", Asm_Out_File);
    Aix_Mark_Described(t, true);
}

}  // namespace

// Serves both as the callback of the variable walks and as a direct call from the routine hooks,
// which pass a name without its prefix. A null name falls back to ST_name.
void Aix_Emit_Symbol(ST *s, const char *name) {
    if (!s) return;
    if (!name) name = s->ST_name ? s->ST_name : "";
    if (IR_Language >= 4 && IR_Language <= 7 && ST_Sclass(s) == SC_FORMAL && strcmp(name, "__0this") == 0) name = "this";
    int32_t cls = ST_Class(s);
    // A function that is itself a formal parameter does not stop here; it goes on to be placed
    // like a variable.
    if (cls == CLASS_FUNC && ST_Sclass(s) != SC_FORMAL) {
        Aix_Begin_Entry(s->ST_name ? s->ST_name : "", 0, C_FUN, size_of(s->ST_type));
        Aix_Put_Name(name, int32_t(strlen(name)) + 2);
        Aix_Put(ST_Sclass(s) == SC_DEFINED ? ":F" : ":f");
        Aix_Stab_Type_Ref(s->ST_type, 1, 0);
        Aix_Stab_End_Line(1);
        return;
    }
    if (cls != CLASS_VAR && cls != CLASS_FUNC) return;
    bool result = false;
    // Declared outside the branch below because name points into this string until the entry is
    // finished.
    std::string result_name;
    // Only the first result variable of a routine is taken over: it is copied, given the routine's
    // type, and loses the first character of its name. Aix_Routine_Entry later passes the copy
    // back, which the else branch recognises by its address.
    if (cls == CLASS_VAR && (s->ST_flags & SF_RESULT) && !Result_Remembered) {
        Result_Record = *s;
        if (Cur_Routine) Result_Record.ST_type = Cur_Routine->ST_type;
        Result_Remembered = true;
        result_name = tail(name);
        name = result_name.c_str();
        s = &Result_Record;
        result = true;
    } else if (s == &Result_Record) {
        result = true;
    }
    if (strchr(name, '%')) return;
    // Members of a Fortran common block are written from the block's type by common_block(), so an
    // entry here would describe them twice.
    if (fortran() && ST_Sclass(s) == SC_COMMON) return;
    if ((IR_Language == 4 || IR_Language == 5) && s->ST_type && s->ST_type->TY_fetype == FETYPE_ANON_UNION) {
        if (!(s->ST_type->TY_flags & TYF_S)) anon_union_entries(s, name);
        return;
    }
    bool is_static = cls == CLASS_VAR && (ST_Sclass(s) == SC_SAVED || ST_Sclass(s) == SC_STATIC);
    // The ".bs" names the base symbol, or the variable itself when it has no named base. It must
    // be paired with the ".es" after the entry.
    if (is_static) fprintf(Asm_Out_File, "\t.bs\t%s\n", s->ST_base && s->ST_base->ST_name ? s->ST_base->ST_name : s->ST_name);
    PLACE p = symbol_place(s, result);
    Aix_Begin_Entry(p.symbol, p.value, p.storage_class, size_of(s->ST_type));
    Aix_Put_Name(name, int32_t(strlen(name)) + 2);
    Aix_Put(":");
    Aix_Put(p.letter);
    Aix_Stab_Type_Ref(s->ST_type, 1, result ? 1 : 0);
    Aix_Stab_End_Line(1);
    if (is_static) fputs("\t.es\n", Asm_Out_File);
}

void Aix_Walk_Type_Cb(TY *t) {
    if (!t) return;
    if (const char *alias = Typedef_Alias_Name(t)) {
        // Its typedef entry, once, whether or not a variable referred to it first.
        if (!Named_Aliases.insert(TY_Number(t)).second) return;
        Aix_Begin_Entry(nullptr, 0, C_DECL, 0);
        Aix_Put_Name(alias, int32_t(strlen(alias)) + 2);
        Aix_Put(":t");
        Aix_Stab_Type_Ref(t, 1, 0);
        Aix_Stab_End_Line(1);
        return;
    }
    const char *name = Aix_Type_Name(t);
    if (name && strchr(name, '%')) return;
    // Tested before the check for a missing name, because a common block without a name still gets
    // its ".bc" and ".ec", with an empty string.
    if (t->TY_fetype == FETYPE_COMMON) {
        common_block(t, name ? name : "");
        return;
    }
    switch (t->TY_fetype) {
    // These kinds get no entry of their own from a type walk. An anonymous union is described from
    // its variable, in anon_union_entries().
    case FETYPE_ANON_UNION: case FETYPE_CLASS_TMPL: case FETYPE_STRUCT_TMPL: case FETYPE_UNION_TMPL:
    case FETYPE_TMPL_INSTANCE: case FETYPE_PTRMEMFUNC:
        return;
    default: break;
    }
    if (!name) return;
    // Structures and enumerations are written as tags with ":T", other named types as type names
    // with ":t". An enumeration is a scalar that carries TYF_ENUM.
    bool tagged = t->TY_kind == KIND_STRUCT || (t->TY_kind == KIND_SCALAR && (t->TY_flags & TYF_ENUM));
    Aix_Begin_Entry(nullptr, 0, C_DECL, t->TY_size);
    Aix_Put_Name(name, int32_t(strlen(name)) + 2);
    Aix_Put(tagged ? ":T" : ":t");
    Aix_Stab_Type_Ref(t, 1, 0);
    Aix_Stab_End_Line(1);
}

void Aix_Walk_Typedef_Cb(const char *name, TPDEF *tpdef) {
    if (!tpdef) return;
    if (!name) name = "";
    Aix_Begin_Entry(nullptr, 0, C_DECL, 0);
    Aix_Put_Name(name, int32_t(strlen(name)) + 2);
    Aix_Put((tpdef->TPDEF_flags & 0x2) ? ":Yy" : ":t");
    Aix_Stab_Type_Ref(tpdef->TPDEF_type, 1, 0);
    Aix_Stab_End_Line(1);
}

// The static prefixes are set up even when debugging is off; the remaining steps are for debug
// output alone.
void Aix_Begin_File() {
    Init_Static_Prefixes();
    if (!debug_on()) return;
    Aix_Default_Type = Be_Type_Tbl[BETYPE_I4];
    Cur_File = main_file();
    In_Include = false;
    fprintf(Asm_Out_File, "\t%s\n", Text_Section_Dir ? Text_Section_Dir : ".text");
}

void Aix_End_File() {
    if (!types_on()) return;
    once_per_run();
    fprintf(Asm_Out_File, "\t%s\n", Text_Section_Dir ? Text_Section_Dir : ".text");
    Walk_Global_Vars(Aix_Emit_Symbol);
}

// Runs before the other routine hooks. Clearing Last_IR_Line lets the routine's first line be
// written even if it equals the last one of the routine before, and clearing First_Line_Set keeps
// the old base from being used.
void Aix_Routine_Setup(ST *symbol, int32_t) {
    if (!debug_on()) return;
    once_per_run();
    Last_Line = Last_IR_Line = 0;
    First_Line_Set = false;
    if (Cur_PU_Species != SPECIES_NO_ROUTINE) Cur_Routine = symbol;
}

void Aix_Routine_Start(ST *symbol, int32_t) {
    if (!debug_on() || !symbol) return;
    if (fortran() && !Cur_Routine) return;
    std::string m = routine_name(symbol->ST_name);
    bool plain = Object_Format == 2 || Object_Format == 3 || Object_Format == 4 || Object_Format == 7;
    std::string n = plain ? m : "." + m;
    // A further entry gets only its symbol entry. If m is "foo" and the format is not a plain one,
    // the line reads ".function .foo,.foo,16,044,FE..foo-.foo". The size is left to the assembler
    // as a difference of labels, so "FE..foo" must match the label that Aix_Routine_End writes.
    if (symbol == Cur_Routine)
        fprintf(Asm_Out_File, "\t.function\t%s,%s,%d,0%o,FE..%s-%s\n", n.c_str(), n.c_str(), 16, 36u, m.c_str(),
                n.c_str());
    Aix_Emit_Symbol(symbol, m.c_str());
}

void Aix_Routine_Entry(ST *symbol, int32_t ir_line) {
    if (!debug_on() || !symbol) return;
    if (symbol == Cur_Routine) {
        int32_t line = source_line(ir_line);
        if (line < 1) line = 1;
        fprintf(Asm_Out_File, "\t.bf\t%d\n", int(line));
        First_Line = line;
        First_Line_Set = true;
        Aix_Put_Line(ir_line);
        if (types_on() && ir_line != 0) {
            Walk_Cur_Scope_Types(Aix_Walk_Type_Cb, Aix_Walk_Typedef_Cb);
            Walk_PU_Vars(Aix_Emit_Symbol, 1);
        }
        return;
    }
    if (!Cur_Routine) return;
    // A further entry of the routine: the remembered result is written again under this entry's
    // name and with its type, since entries may return different types.
    if (Result_Remembered) {
        Result_Record.ST_type = symbol->ST_type;
        Aix_Emit_Symbol(&Result_Record, routine_name(symbol->ST_name).c_str());
    }
    if (types_on()) {
        Walk_Cur_Scope_Types(Aix_Walk_Type_Cb, Aix_Walk_Typedef_Cb);
        Walk_PU_Vars(Aix_Emit_Symbol, 1);
    }
    Aix_Put_Line(ir_line);
}

void Aix_Routine_Finish(int32_t ir_line) {
    if (debug_on() && Cur_Routine && ir_line != 0) Aix_Put_Line(ir_line);
}

// The ".ef" carries the last line as an absolute number, like ".bf". The label needs Cur_Routine,
// so it is written before the state is cleared. An open include is closed here so that the next
// routine starts in the main file.
void Aix_Routine_End() {
    if (debug_on() && !Cur_Routine) return;
    if (debug_on()) {
        fprintf(Asm_Out_File, "\t.ef\t%d\n", int(Last_Line));
        fprintf(Asm_Out_File, "FE..%s:\n", routine_name(Cur_Routine->ST_name).c_str());
    }
    Cur_Routine = nullptr;
    Result_Remembered = false;
    Result_Home = nullptr;
    if (debug_on() && In_Include) {
        close_include();
        Cur_File = main_file();
    }
}

void Aix_Put_Line(int32_t ir_line) {
    if (ir_line == Last_IR_Line) return;
    Last_IR_Line = ir_line;
    const char *file = nullptr;
    int32_t line = 0, column = 0;
    Get_File_Line_Col(ir_line, &file, &line, &column);
    if (!file) file = "";
    // A line of the main file above the routine's first line (code inlined from a routine
    // written before it) has no line relative to ".bf": it is written as an absolute line
    // between ".bi" and ".ei" of the main file, as the lines of an included file are.
    bool absolute = file != std::string(main_file()) || (First_Line_Set && line < First_Line);
    if (Cur_File != file || absolute != In_Include) {
        if (In_Include) close_include();
        Cur_File = file;
        if (absolute) open_include(file);
    }
    Last_Line = line;
    fprintf(Asm_Out_File, "\t.line\t%d\n", int(In_Include ? line : relative(line)));
}

// Whether the number is absolute or relative follows the state left by the last Aix_Put_Line. The
// block's types are walked before the variables that refer to them.
void Aix_Block_Begin(int32_t scope, int32_t ir_line) {
    fprintf(Asm_Out_File, "\t.bb\t%d\n", int(block_line(source_line(ir_line))));
    Walk_Scope_Types(scope, Aix_Walk_Type_Cb, Aix_Walk_Typedef_Cb);
    Walk_Scope_Vars(scope, Aix_Emit_Symbol);
}

void Aix_Block_End(int32_t, int32_t ir_line) {
    fprintf(Asm_Out_File, "\t.eb\t%d\n", int(block_line(source_line(ir_line))));
}

// Labels produce no output; this gives the label hook a function to call.
void Aix_Label(BB *) {}

// Only stores the function pointers. It writes nothing and does not reset the writer's state.
void Install_Aix_Dbg_Hooks() {
    Dbg_Hooks.begin_file = Aix_Begin_File;
    Dbg_Hooks.end_file = Aix_End_File;
    Dbg_Hooks.routine_setup = Aix_Routine_Setup;
    Dbg_Hooks.routine_start = Aix_Routine_Start;
    Dbg_Hooks.routine_entry = Aix_Routine_Entry;
    Dbg_Hooks.routine_finish = Aix_Routine_Finish;
    Dbg_Hooks.routine_end = Aix_Routine_End;
    Dbg_Hooks.line = Aix_Put_Line;
    Dbg_Hooks.block_begin = Aix_Block_Begin;
    Dbg_Hooks.block_end = Aix_Block_End;
    Dbg_Hooks.label = Aix_Label;
}

// Once_Done and Named_Aliases must be cleared together: the next run walks the global types again,
// and aliases left in the set would be skipped. Result_Record can keep its old contents, as it is
// not read until a new result has been copied in.
void Aix_Writer_Reset() {
    Cur_Routine = nullptr;
    First_Line = Last_Line = Last_IR_Line = 0;
    First_Line_Set = false;
    Cur_File.clear();
    In_Include = false;
    Result_Remembered = false;
    Result_Home = nullptr;
    Once_Done = false;
    Named_Aliases.clear();
    Aix_Types_Reset();
}
