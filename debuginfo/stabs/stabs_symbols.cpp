// The stabs entries of symbols, types and typedefs: the callbacks that the hooks hand to the
// walks. A routine is an N_FUN entry (N_ENTRY for a Fortran alternate entry), a variable or
// parameter an entry whose letter and code follow its storage, a common block its members
// between N_BCOMM and N_ECOMM, a type or typedef an N_LSYM entry with its type string.
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "core/ir/debug_walks.h"
#include "core/ir/ir_file.h"
#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"
#include "core/ir/type_similar.h"
#include "core/md/registers.h"
#include "core/run/configure.h"
#include "core/unit/tn.h"
#include "debuginfo/stabs/stabs_internal.h"
#include "debuginfo/typedef_alias.h"

ST *Stabs_Result_Copy = nullptr;

namespace {

constexpr uint32_t SF_RESULT = 1u << 11;       // ST_flags: the routine's result variable
constexpr uint32_t SF_REG_HOME = 1u << 10;     // a register formal with a home
constexpr uint32_t SF_FLOAT_REG = 1u << 13;    // in a floating register; Fortran: by value
constexpr uint32_t SF_PARAMETER = 1u << 15;    // a local that is a parameter

ST Result_Copy_Store;
std::unordered_set<int32_t> Named_Aliases;  // TY_Number of each typedef alias written
std::string Result_Copy_Name;
ST *Result_Home = nullptr;

bool fortran() { return IR_Language == 1; }

int32_t size_or_4(const TY *type) { return type ? type->TY_size : 4; }

bool is_qualified(const TY *t) { return (t->TY_qual & (TQ_VOLATILE | TQ_CONST | TQ_Q2)) || t->TY_u; }

bool aggregate(const TY *t) { return t->TY_kind == KIND_STRUCT; }

// The hardware number of the register a formal's TN was given; 0 when it has none.
int32_t register_number(const ST *s) {
    int32_t n = s->ST_ofst;
    if (n <= 0 || n >= Current_TN || !TN_Table || n > TN_Table_Capacity || !TN_Table[n]) return 0;
    int32_t row = TN_Table[n]->TN_reg;
    return row > 0 && row < CRDT_ROW_COUNT ? CRDT_Rows[row].CRDT_hw : 0;
}

bool float_scalar(const TY *t) {
    return t && t->TY_kind == KIND_SCALAR && (t->TY_btype == BETYPE_R4 || t->TY_btype == BETYPE_R8);
}

// Static storage: the base symbol's name plus the offset, N_LCSYM when the symbol is its own base.
void static_place(const ST *s, int32_t *code, STABS_VALUE *value) {
    const ST *base = s->ST_base ? s->ST_base : s;
    *code = base == s ? N_LCSYM : N_STSYM;
    *value = STABS_VALUE{base->ST_name ? base->ST_name : "", s->ST_ofst};
}

struct PLACE {
    const char *letter;
    int32_t code;
    STABS_VALUE value;
};

PLACE formal_place(ST *s, bool result) {
    TY *type = s->ST_type;
    if (ST_Form(s) == FORM_REG && !(s->ST_flags & SF_REG_HOME)) {
        int32_t reg = register_number(s);
        if ((s->ST_flags & SF_FLOAT_REG) && float_scalar(type)) reg += 32;
        return PLACE{"r", N_RSYM, {nullptr, reg}};
    }
    const char *letter = result ? "X" : fortran() && !(s->ST_flags & SF_FLOAT_REG) ? "v" : "p";
    int32_t offset;
    if (ST_Form(s) == FORM_CFORM) {
        offset = s->ST_cform ? s->ST_cform->ST_ofst : 0;
    } else if (ST_Form(s) == FORM_REG) {
        ST *home = result && Result_Home ? Result_Home : Next_Debug_Formal();
        if (result && !Result_Home) Result_Home = home;
        offset = home ? home->ST_ofst : 0;
    } else {
        offset = int32_t(uint32_t(s->ST_ofst) + uint32_t(Frame_Len));
    }
    return PLACE{letter, N_PSYM, {nullptr, offset}};
}

PLACE variable_place(ST *s, bool result) {
    switch (ST_Sclass(s)) {
    case SC_LOCAL: {
        const char *letter = (s->ST_flags & SF_PARAMETER) ? "p" : (s->ST_flags & SF_RESULT) ? "X" : "";
        return PLACE{letter, *letter ? N_PSYM : N_LSYM, {nullptr, s->ST_ofst}};
    }
    case SC_FORMAL: return formal_place(s, result);
    case SC_SAVED:
    case SC_STATIC: {
        PLACE p{ST_Sclass(s) == SC_SAVED ? "V" : "S", 0, {nullptr, 0}};
        static_place(s, &p.code, &p.value);
        return p;
    }
    default: return PLACE{"G", N_GSYM, {nullptr, 0}};
    }
}

void put_variable(ST *s, const char *name, bool result) {
    PLACE p = variable_place(s, result);
    Stabs_Begin_Entry(p.code, size_or_4(s->ST_type), p.value);
    Stabs_Put_Name(name, int32_t(strlen(name)));
    Stabs_Put(":", 1);
    Stabs_Put(p.letter, 1);
    Stabs_Type_Ref(s->ST_type, 1, result ? 1 : 0);
    Stabs_End_Line(1);
}

// One entry per member of an anonymous union, all at the union variable's place.
void anon_union_members(ST *s) {
    const char *letter = "";
    int32_t code = N_LSYM;
    STABS_VALUE value{nullptr, s->ST_ofst};
    if (ST_Sclass(s) != SC_LOCAL) {
        letter = ST_Sclass(s) == SC_SAVED ? "V" : ST_Sclass(s) == SC_STATIC ? "S" : "";
        static_place(s, &code, &value);
    }
    for (FLD *f = TY_first_fld(s->ST_type); f; f = f->FLD_next) {
        int32_t kind = FLD_Kind(f);
        bool field = kind == FLD_FIELD || kind == FLD_BITFIELD || kind == FLD_NESTEDTPDEF;
        bool nested = kind == FLD_NESTEDCLASS || kind == FLD_NESTEDENUM;
        if (!field && !nested) continue;
        Stabs_Begin_Entry(code, size_or_4(f->FLD_type), value);
        if (field) {
            const char *name = f->FLD_username ? f->FLD_username : f->FLD_name ? f->FLD_name : "<noname>";
            Stabs_Put_Name(name, int32_t(strlen(name)));
        } else {
            Stabs_Put_Name(Stabs_Type_Name(f->FLD_type));
        }
        Stabs_Put(":", 1);
        Stabs_Put(letter, 1);
        Stabs_Type_Ref(f->FLD_type, field ? 1 : 0, 0);
        Stabs_End_Line(1);
    }
}

void put_routine(ST *s, const char *name) {
    // A unit that is not made current (a species without a routine of its own) has no routine
    // to be an alternate entry of: it is written as a routine.
    bool alternate = Stabs_Cur_Routine && s != Stabs_Cur_Routine;
    TY *result = s->ST_type;
    Stabs_Set_File_For_Line(s->ST_linenum);
    Stabs_Begin_Entry(alternate ? N_ENTRY : N_FUN, alternate ? Stabs_Alt_Entry_Line : size_or_4(result),
                      STABS_VALUE{s->ST_name ? s->ST_name : "", 0});
    Stabs_Put_Name(name, int32_t(strlen(name)));
    Stabs_Put(alternate ? ":e" : ST_Sclass(s) == SC_DEFINED ? ":F" : ":f", 2);
    Stabs_Type_Ref(result, 1, 0);
    if (alternate) {
        Stabs_Put(";");
        Stabs_Put_Name(Stabs_Cur_Routine->ST_name);
        Stabs_Put(";;");
    }
    Stabs_End_Line(1);
}

void put_common(TY *t) {
    for (FLD *f = TY_first_fld(t); f; f = f->FLD_next)
        if (f->FLD_type && !Stabs_Described(f->FLD_type)) {
            Stabs_Type(f->FLD_type);
            Stabs_Mark_Described(f->FLD_type, true);
        }
    const char *name = Stabs_Type_Name(t);
    if (!name) name = "";
    if (Sym_Pattern && Sym_Pattern[0] == '_' && *name) name++;
    Stabs_Entry(name, N_BCOMM, 0, STABS_VALUE{nullptr, 0});
    for (FLD *f = TY_first_fld(t); f; f = f->FLD_next) {
        const char *member = f->FLD_name ? f->FLD_name : "";
        Stabs_Begin_Entry(N_GSYM, 0, STABS_VALUE{nullptr, f->FLD_ofst});
        Stabs_Put_Name(member, int32_t(strlen(member)));
        Stabs_Put(":V", 2);
        Stabs_Type_Ref(f->FLD_type, 1, 0);
        Stabs_End_Line(1);
    }
    Stabs_Entry(name, N_ECOMM, 0, STABS_VALUE{nullptr, 0});
    Stabs_Mark_Described(t, true);
}

// A typedef alias: a typedef entry of its own number, defined as the type it renames (written
// once, whether or not a variable referred to the alias first).
void put_alias(TY *t, const char *name) {
    if (!Named_Aliases.insert(TY_Number(t)).second) return;
    Stabs_Set_File_For_Line(t->TY_linenum);
    Stabs_Begin_Entry(N_LSYM, 0, STABS_VALUE{nullptr, 0});
    Stabs_Put_Name(name, int32_t(strlen(name)));
    Stabs_Put(":t", 2);
    Stabs_Type_Ref(t, 1, 0);
    Stabs_End_Line(1);
}

// A type's own name, or the built-in name of a basic type code: a type without one gets no
// entry of its own unless it is an aggregate (its definition goes where it is first used).
bool has_name(TY *t) {
    const char *own = t->TY_username ? t->TY_username : t->TY_name;
    if (own && *own) return true;
    if (t->TY_kind != KIND_SCALAR || (t->TY_flags & TYF_ENUM)) return false;
    return Stabs_Builtin_Name(t) != nullptr;
}

}  // namespace

void Stabs_Symbol(ST *s, const char *name) {
    if (!s || (s->ST_moreflags & STMF_NO_DEBUG)) return;
    if (!name) name = s->ST_name ? s->ST_name : "";
    if (Stabs_Cxx() && ST_Sclass(s) == SC_FORMAL && strcmp(name, "__0this") == 0) name = "this";
    int32_t cls = ST_Class(s);
    if (cls == CLASS_FUNC && ST_Sclass(s) != SC_FORMAL) {
        put_routine(s, name);
        return;
    }
    if (cls != CLASS_VAR && cls != CLASS_FUNC) return;
    bool result = false;
    if (!Stabs_Result_Copy && Stabs_Cur_Routine && cls == CLASS_VAR && (s->ST_flags & SF_RESULT)) {
        Result_Copy_Store = *s;
        Result_Copy_Store.ST_type = Stabs_Cur_Routine->ST_type;
        Result_Copy_Name = *name ? name + 1 : "";
        Stabs_Result_Copy = &Result_Copy_Store;
        s = Stabs_Result_Copy;
        name = Result_Copy_Name.c_str();
        result = true;
    }
    if (strchr(name, '%')) return;
    if (fortran() && ST_Sclass(s) == SC_COMMON) return;
    TY *type = s->ST_type;
    if ((IR_Language == 4 || IR_Language == 5) && type && type->TY_fetype == FETYPE_ANON_UNION) {
        if (!(type->TY_flags & TYF_S)) {
            Stabs_Set_File_For_Line(s->ST_linenum);
            anon_union_members(s);
        }
        return;
    }
    Stabs_Set_File_For_Line(s->ST_linenum);
    put_variable(s, name, result);
}

void Stabs_Put_Result_Again(TY *type, const char *name) {
    if (!Stabs_Result_Copy) return;
    ST again = *Stabs_Result_Copy;
    again.ST_type = type;
    put_variable(&again, name, true);
}

void Stabs_Type(TY *t) {
    if (!t) return;
    if (!fortran() && !(t->TY_flags & TYF_NEEDED)) return;
    if (const char *alias = Typedef_Alias_Name(t)) {
        put_alias(t, alias);
        return;
    }
    // Only a name of the type's own can hold '%'; asking for one would give an unnamed type a
    // made-up name before the entry knows it has none.
    if (has_name(t)) {
        const char *name = Stabs_Type_Name(t);
        if (name && strchr(name, '%')) return;
    }
    if (is_qualified(t)) {
        Stabs_Mark_Described(t, true);
        t = Unqualified_Type(t);
        if (!t || Stabs_Described(t)) return;
    }
    if (t->TY_fetype == FETYPE_TMPL_INSTANCE && Type_Has_Tmpl_Param(t)) {
        t = TY_tmpl_type(t);
        if (!t || Stabs_Described(t)) return;
    }
    switch (t->TY_fetype) {
    case FETYPE_COMMON:
        if (!Stabs_Described(t)) put_common(t);
        return;
    case FETYPE_ANON_UNION: case FETYPE_CLASS_TMPL: case FETYPE_STRUCT_TMPL: case FETYPE_UNION_TMPL:
    case FETYPE_PTRMEMFUNC:
        return;
    case FETYPE_TMPL_INSTANCE: {
        if (t->TY_size == 0 || Type_Has_Tmpl_Param(t)) return;
        Stabs_Set_File_For_Line(t->TY_linenum);
        Stabs_Begin_Entry(N_LSYM, t->TY_size, STABS_VALUE{nullptr, 0});
        const char *name = Stabs_Type_Name(t);
        Stabs_Put_Name(name, name ? int32_t(strlen(name)) : 0);
        Stabs_Template_Args(TY_tmpl_args(t));
        Stabs_Put(":T", 2);
        Stabs_Type_Ref(t, 1, 0);
        Stabs_End_Line(1);
        return;
    }
    default: break;
    }
    bool named = has_name(t);
    if (!named && !aggregate(t)) return;
    Stabs_Set_File_For_Line(t->TY_linenum);
    Stabs_Begin_Entry(N_LSYM, t->TY_size, STABS_VALUE{nullptr, 0});
    if (named) {
        const char *name = Stabs_Type_Name(t);
        Stabs_Put_Name(name, name ? int32_t(strlen(name)) : 0);
    }
    bool tagged = aggregate(t) || (t->TY_flags & TYF_ENUM);
    Stabs_Put(tagged ? ":T" : ":t", 2);
    Stabs_Type_Ref(t, 1, 0);
    Stabs_End_Line(1);
}

void Stabs_Typedef(const char *name, TPDEF *tpdef) {
    if (!tpdef) return;
    TY *target = tpdef->TPDEF_type;
    if (!fortran() && !(target && (target->TY_flags & TYF_NEEDED))) return;
    Stabs_Main_File_Current();
    if (!name) name = "<noname>";
    Stabs_Begin_Entry(N_LSYM, 0, STABS_VALUE{nullptr, 0});
    Stabs_Put_Name(name, int32_t(strlen(name)));
    Stabs_Put((tpdef->TPDEF_flags & 0x2) ? ":Yy" : ":t", 3);
    Stabs_Type_Ref(target, 0, 0);
    Stabs_End_Line(1);
}

void Stabs_Forget_Result() {
    Stabs_Result_Copy = nullptr;
    Result_Home = nullptr;
}

void Stabs_Symbols_Reset() {
    Stabs_Forget_Result();
    Named_Aliases.clear();
    Result_Copy_Name.clear();
}
