// Stabs type strings: a type is referred to by its number, and the first time it is described
// the number is followed by "=" and its definition (ranges, enumerations, arrays, pointers,
// functions, structures, unions and C++ classes). Numbers are given by TY_tag, from 1, one
// counter for the whole file. Qualifiers are never written: a qualified type is written
// as its unqualified type.
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/diag/diag.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_unit.h"
#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"
#include "core/ir/type_similar.h"
#include "core/md/opcode_codes.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/support/memory.h"
#include "core/support/str_space.h"
#include "core/tcon/tcon.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/const_nodes.h"
#include "core/unit/tree_node.h"
#include "debuginfo/builtin_type_names.h"
#include "debuginfo/stabs/stabs_internal.h"
#include "debuginfo/typedef_alias.h"

namespace {

// Room for one array bound's text, its terminating null included. The longest text built in
// Stabs_Array_Dims is a letter and a signed number, "A-2147483648", 12 characters.
constexpr int32_t DIM_BUFFER = 20;
constexpr uint32_t FK_BASE_LISTED = 1u << 31;  // FLD_kind of a base: written among the bases
constexpr uint32_t FK_VIRTUAL = 1u << 30;       // virtual base, virtual member function
constexpr uint32_t FK_STATIC = 1u << 15;        // static member function
constexpr uint32_t SF_REG_HOME = 1u << 10;
constexpr uint32_t PF_THIS = 1u << 4;           // PARAM_flags: the this parameter
constexpr uint32_t PF_ADDRESS = 1u << 11;       // PARAM_flags: an argument given by address
// What a type number adds to the string estimate: the ten digits of 2147483647, whatever the real
// length.
constexpr int32_t NUMBER_GROW = 10;

// Stabs number by TY_Number. Having a number is not the same as being described: the latter is the
// TQ_WRITTEN bit in the type's own TY_qual.
std::unordered_map<int32_t, int32_t> Numbers;
int32_t Nameless_Counter = 0;
int32_t Anonymous_Counter = 0;

bool fortran() { return IR_Language == 1; }

struct BOUNDS_ROW {
    int32_t btype;
    const char *bounds;
};

// Range bounds by machine type; 16-byte reals are written as 8-byte ones.
const BOUNDS_ROW Bounds_Rows[] = {
    {BETYPE_I1, "-128;127"},     {BETYPE_I2, "-32768;32767"}, {BETYPE_I4, "-2147483648;2147483647"},
    {BETYPE_I8, "0;-8"},         {BETYPE_U1, "0;255"},        {BETYPE_U2, "0;65535"},
    {BETYPE_U4, "0;-1"},         {BETYPE_U8, "0;-8"},         {BETYPE_R4, "4;0"},
    {BETYPE_R8, "8;0"},          {BETYPE_R16, "8;0"},
};

const char *range_bounds(int32_t btype) {
    for (const BOUNDS_ROW &r : Bounds_Rows)
        if (r.btype == btype) return r.bounds;
    // An unlisted machine type gets the same bounds as BETYPE_U4.
    return "0;-1";
}

// The letter opens the definition in put_aggregate; the keyword is used by type_text, for template
// arguments.
struct AGGREGATE_ROW {
    int32_t code;
    char letter;
    const char *keyword;  // the type text's keyword, null: "struct"
};

const AGGREGATE_ROW Aggregate_Rows[] = {
    {FETYPE_COMMON, 's', nullptr},        {FETYPE_RECORD, 's', nullptr},
    {FETYPE_STRUCT, 's', "struct"},       {FETYPE_CLASS, 's', "class"},
    {FETYPE_TMPL_INSTANCE, 's', nullptr}, {FETYPE_CLASS_TMPL, 's', "template <> class"},
    {FETYPE_STRUCT_TMPL, 's', "template <> struct"}, {FETYPE_INTERFACE, 's', "interface"},
    {FETYPE_EQU, 'u', nullptr},           {FETYPE_UNION, 'u', "union"},
    {FETYPE_ANON_UNION, 'u', nullptr},    {FETYPE_UNION_TMPL, 'u', "template <> union"},
};

// Null for an unlisted code; both callers then fall back to a plain structure.
const AGGREGATE_ROW *aggregate_row(int32_t code) {
    for (const AGGREGATE_ROW &r : Aggregate_Rows)
        if (r.code == code) return &r;
    return nullptr;
}

bool is_qualified(const TY *t) { return (t->TY_qual & (TQ_VOLATILE | TQ_CONST | TQ_Q2)) || t->TY_u; }
bool is_enum(const TY *t) { return t->TY_kind == KIND_SCALAR && (t->TY_flags & TYF_ENUM); }
bool starts(const char *text, const char *prefix) { return text && strncmp(text, prefix, strlen(prefix)) == 0; }

// A name of the type's own (not one made up here).
bool own_name(const TY *t) {
    const char *n = t->TY_username ? t->TY_username : t->TY_name;
    return n && *n;
}

// Maps bits 22 and 23 of FLD_kind to the stabs digit, 0 private, 1 protected, 2 public: field
// values 0 and 3 give 2, 1 gives 1, 2 gives 0.
int32_t visibility(const FLD *f) {
    static const int32_t digit[4] = {2, 1, 0, 2};
    return digit[(f->FLD_kind >> 22) & 3];
}

// Replaces a type by the one that is really written, one step per turn, until no rule applies. A
// replacement can need replacing itself, as when a method pointer's field has a qualified type.
// The guard ends a cyclic chain after 64 steps.
TY *resolve(TY *t, int32_t define) {
    for (int32_t guard = 0; t && guard < 64; guard++) {
        // A typedef alias is a type of its own, defined as the type it renames: the variables
        // declared with it keep its name. Const and volatile are not written.
        if (is_qualified(t) && !Typedef_Alias_Name(t)) {
            TY *u = Unqualified_Type(t);
            // Without a different unqualified type there is nothing to step to, and continuing
            // would only spin until the guard runs out.
            if (!u || u == t) break;
            t = u;
            continue;
        }
        // An instance whose arguments still hold template parameters is written as its template.
        if (t->TY_fetype == FETYPE_TMPL_INSTANCE && t->TY_kind == KIND_STRUCT && Type_Has_Tmpl_Param(t) &&
            TY_tmpl_type(t)) {
            t = TY_tmpl_type(t);
            continue;
        }
        // A pointer to member function is a structure here; the type of its first pointer field
        // stands for it. With no such field the structure itself is kept.
        if (t->TY_fetype == FETYPE_PTRMEMFUNC && t->TY_kind == KIND_STRUCT) {
            TY *found = nullptr;
            for (FLD *f = TY_first_fld(t); f; f = f->FLD_next)
                if (FLD_Kind(f) == FLD_FIELD && f->FLD_type && Unqualified_Type(f->FLD_type) &&
                    Unqualified_Type(f->FLD_type)->TY_kind == KIND_POINTER) {
                    found = f->FLD_type;
                    break;
                }
            if (!found) break;
            t = found;
            continue;
        }
        // A template parameter not yet described is written as void. With define -1 it is kept,
        // because that caller wants this very type's number and writes the definition itself.
        if (t->TY_kind == KIND_TMPL_PARAM && !Stabs_Described(t) && define != -1 && Fe_Type_Tbl[FETYPE_VOID]) {
            t = Fe_Type_Tbl[FETYPE_VOID];
            continue;
        }
        break;
    }
    return t;
}

// Enumerators A = 0 and B = 5 give "eA:0,B:5,;". The 6 added to each name's length is the charge
// for its value and punctuation, so the value itself is written with a growth of 0.
void put_enum(TY *t) {
    Stabs_Put("e", 1);
    for (ENUM_CONST *e = TY_enum_consts(t); e; e = e->ENUM_next) {
        const char *name = e->ENUM_name ? e->ENUM_name : "";
        int32_t len = int32_t(strlen(name));
        // Asked before the name, so that a continuation falls between two enumerators and not
        // between a name and its value.
        Stabs_Continue_Before(len, 6);
        Stabs_Put_Name(name, len + 6);
        Stabs_Printf(0, ":%d,", int(e->ENUM_val));
    }
    Stabs_Put(";", 1);
}

// One "ar" group per dimension, the outermost first: the record lists the dimensions in source
// order, where C's first dimension is the outermost and Fortran's (column-major) the innermost.
void put_array(TY *t) {
    int32_t dims = int32_t(TY_AR_ndims(t));
    if (dims < 0) dims = 0;
    for (int32_t k = 0; k < dims; k++) {
        // With three Fortran dimensions, k = 0, 1, 2 visits d = 2, 1, 0.
        int32_t d = fortran() ? dims - 1 - k : k;
        Stabs_Put("ar", 2);
        // The index type is the default integer, by number alone. If that is number 1, bounds 0 to
        // 1 and 0 to 2 over integers give "ar1;0;1;ar1;0;2;1".
        Stabs_Printf(20, "%d", int(Stabs_Type_Number(Stabs_Default_Int)));
        std::string lower = Stabs_Array_Dims(TY_AR_bound(t, d, 0));
        std::string upper = Stabs_Array_Dims(TY_AR_bound(t, d, 1));
        Stabs_Printf(0, ";%s;%s;", lower.c_str(), upper.c_str());
    }
    // The element type follows the last group once, since each group takes what comes after it as
    // its element.
    Stabs_Type_Ref(TY_AR_etype(t), 0, 0);
}

void put_aggregate(TY *t, int32_t define) {
    int32_t code = t->TY_fetype;
    // A complex type is a range over itself whose first bound is the size of one part: a 16-byte
    // complex with number 5 is "r5;8;0;".
    if (code == FETYPE_C8 || code == FETYPE_C16 || code == FETYPE_C32) {
        Stabs_Printf(20, "r%d;%d;0;", int(Stabs_Type_Number(t)), int(t->TY_size / 2));
        return;
    }
    // A structure whose code is none of the listed ones is written as a structure.
    const AGGREGATE_ROW *row = aggregate_row(code);
    char letter = row ? row->letter : 's';
    // A mere reference to a named aggregate writes a cross-reference by name, "xs" and the name,
    // and leaves the members to the type's own entry, which comes with define 1.
    if (define == 0 && own_name(t)) {
        Stabs_Put("xs", 2);
        Stabs_Put_Name(Stabs_Type_Name(t), 10);
        Stabs_Put(":", 1);
        // Stabs_Type_Ref set the mark just before calling here. It is cleared again because no
        // members were written; left set, the later entry with define 1 would stop at the number.
        Stabs_Mark_Described(t, false);
        return;
    }
    // The size is in bytes, unlike the member offsets and sizes, which are in bits: an 8-byte
    // structure starts "s8".
    Stabs_Printf(10, "%c%d", letter, int(t->TY_size));
    if (Stabs_Cxx()) {
        Stabs_Put_Class(t);
    } else {
        for (FLD *f = TY_first_fld(t); f; f = f->FLD_next) Stabs_Put_Struct_Members(f);
    }
    Stabs_Put(";", 1);
}

// Writes what follows "number=". Stabs_Type_Ref has already numbered and marked the type, so
// nested references back to it end at its number.
void put_definition(TY *t, int32_t define) {
    // Tested before the kind: an alias of a structure must come out as a reference to that
    // structure, not as a second copy of its members.
    if (Typedef_Alias_Name(t)) {
        Stabs_Type_Ref(Unqualified_Type(t), 0, 0);
        return;
    }
    switch (t->TY_kind) {
    case KIND_ARRAY: put_array(t); return;
    case KIND_POINTER:
        Stabs_Put(t->TY_fetype == FETYPE_REFERENCE ? "&" : "*", 1);
        Stabs_Type_Ref(TY_pointed(t), 0, 0);
        return;
    case KIND_FUNCTION:
        Stabs_Put("f", 1);
        Stabs_Type_Ref(TY_ret_type(t), 0, 0);
        return;
    case KIND_STRUCT: put_aggregate(t, define); return;
    default: break;
    }
    // Enumerations are of scalar kind too, so they must be taken out before the ranges below. The
    // cross-reference and the cleared mark follow the same rule as for aggregates.
    if (is_enum(t)) {
        if (define == 0 && own_name(t)) {
            Stabs_Put("xe", 2);
            Stabs_Put_Name(Stabs_Type_Name(t), 10);
            Stabs_Put(":", 1);
            Stabs_Mark_Described(t, false);
            return;
        }
        put_enum(t);
        return;
    }
    if (t->TY_fetype == FETYPE_VOID || t->TY_kind != KIND_SCALAR) {
        // void is defined as itself (so is a template parameter left without a void type).
        Stabs_Printf(NUMBER_GROW, "%d", int(Stabs_Type_Number(t)));
        return;
    }
    // Compared by address, so this holds for the default character type alone; other one-byte
    // types get the bounds of their machine type.
    if (t == Stabs_Default_Char) {
        Stabs_Printf(20, "r%d;0;127;", int(Stabs_Type_Number(t)));
        return;
    }
    // With the default integer numbered 1, a two-byte unsigned type is "r1;0;65535;". The default
    // integer is thereby a range over itself.
    Stabs_Printf(20, "r%d;%s;", int(Stabs_Type_Number(Stabs_Default_Int)), range_bounds(t->TY_btype));
}

// Text of one template argument: a type's text, else the parameter's own name, else what its
// symbol stands for.
std::string param_text(const PARAM *p) {
    if (p->PARAM_word) return Stabs_Type_Text(p->PARAM_type);
    if (p->PARAM_name) return p->PARAM_name;
    const ST *s = p->PARAM_sym;
    if (!s) return "";
    if (ST_Class(s) == CLASS_CONST) {
        TY *type = s->ST_type;
        // Must come before the copy below: a pointer constant is written by its ST_username, and
        // its ST_name is not read as a TCON.
        if (type && type->TY_kind == KIND_POINTER) return s->ST_username ? s->ST_username : "";
        TCON c{};
        // For other constants ST_name points to the bytes of a TCON, not to a string. A null one
        // leaves the zeroed c.
        if (s->ST_name) memcpy(&c, s->ST_name, sizeof c);
        bool integer = c.type >= BETYPE_I1 && c.type <= BETYPE_U8;
        return Targ_Print(integer ? "%d" : "%g", c);
    }
    std::string text = (p->PARAM_flags & PF_ADDRESS) ? "&" : "";
    return text + (s->ST_name ? s->ST_name : "");
}

// The callers' strings end with their scope, so the text, with its null, is moved to pass memory
// that the returned pointer can refer to.
const char *pass_copy(const std::string &text) {
    char *p = static_cast<char *>(pass_alloc(text.size() + 1));
    memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

// Builds the text from the inside out by adding suffixes, not in C declarator order: a pointer to
// an array of struct P is "struct P[]*". The depth limit ends types that lead back to themselves.
std::string type_text(TY *t, int32_t depth) {
    if (!t || depth > 64) return "<unknown>";
    const char *name = t->TY_username ? t->TY_username : t->TY_name ? t->TY_name : "<noname>";
    switch (t->TY_kind) {
    case KIND_SCALAR: {
        const char *text = Builtin_C_Text(t->TY_fetype, NAMES_STABS);
        return text ? text : "<unknown>";
    }
    case KIND_STRUCT: {
        int32_t code = t->TY_fetype;
        if (code == FETYPE_TMPL_INSTANCE) return std::string(name) + "<>";
        if (code == FETYPE_PTRMEM || code == FETYPE_PTRMEMFUNC) return "<unknown>";
        const AGGREGATE_ROW *row = aggregate_row(code);
        return std::string(row && row->keyword ? row->keyword : "struct") + " " + name;
    }
    case KIND_POINTER: return type_text(TY_pointed(t), depth + 1) + (t->TY_fetype == FETYPE_REFERENCE ? "&" : "*");
    case KIND_ARRAY: return type_text(TY_AR_etype(t), depth + 1) + "[]";
    case KIND_FUNCTION: return type_text(TY_ret_type(t), depth + 1) + "()";
    case KIND_TMPL_PARAM: return name;
    default: return "<unknown>";
    }
}

// The first field member at a byte offset.
FLD *field_at(TY *t, int32_t offset) {
    for (FLD *f = TY_first_fld(t); f; f = f->FLD_next)
        if (FLD_Kind(f) == FLD_FIELD && f->FLD_ofst == offset) return f;
    return nullptr;
}

// Either exactly "__vptr" or any name ending in the six characters "_%vptr". The length test keeps
// the comparison from starting before the name.
bool is_vptr(const FLD *f) {
    const char *n = f->FLD_name;
    if (!n) return false;
    size_t len = strlen(n);
    return strcmp(n, "__vptr") == 0 || (len >= 6 && strcmp(n + len - 6, "_%vptr") == 0);
}

// Writes one method as its own group: name, "::", type, attributes, for a virtual one its FLD_ofst
// and class, then ";". Sets any_virtual but does not clear it, so one flag can serve a whole
// class.
void put_member_function(TY *cls, FLD *f, bool *any_virtual) {
    ST *member = f->FLD_member;
    const char *name = f->FLD_username ? f->FLD_username : f->FLD_name ? f->FLD_name : "";
    int32_t len = int32_t(strlen(name));
    Stabs_Continue_Before(len, 5);
    if (starts(name, "operator")) {
        Stabs_Put("op$::", 5);
        // Skips the eight letters of "operator": "operator+" becomes "op$::+.".
        Stabs_Put_Name(name + 8, len);
        Stabs_Put(".", 1);
    } else {
        Stabs_Put_Name(name, len);
        Stabs_Put("::", 2);
    }
    bool is_virtual = (f->FLD_kind & FK_VIRTUAL) != 0;
    bool is_static = (f->FLD_kind & FK_STATIC) && !is_virtual;
    TY *ftype = member->ST_func_type;
    if (!ftype) {
        // Without a function type of its own the method still needs one: a number of its own.
        Stabs_Printf(NUMBER_GROW, "%d=##", int(++Stabs_Type_Counter));
        Stabs_Type_Ref(member->ST_type, 0, 0);
        Stabs_Put(";", 1);
    } else if (is_static) {
        Stabs_Type_Ref(ftype, 0, 0);
    } else {
        // Read before the reference below, which sets the mark. On first use the method type is,
        // say, "9=##1;" with 1 the return type; later methods of that type write "9".
        bool described = Stabs_Described(ftype);
        Stabs_Type_Ref(ftype, -1, 0);
        if (!described) {
            Stabs_Put("=##", 3);
            Stabs_Type_Ref(member->ST_type, 0, 0);
            Stabs_Put(";", 1);
        }
    }
    Stabs_Method_Attrs(f);
    if (is_virtual) {
        *any_virtual = true;
        // Written as it stands, not multiplied by 8 as a field's byte offset is.
        Stabs_Printf(5, "%d;", int(f->FLD_ofst));
        Stabs_Type_Ref(cls, 0, 0);
        Stabs_Put(";", 1);
    }
    Stabs_Put(";", 1);
}

}  // namespace

int32_t Stabs_Has_Number(TY *t) { return Numbers.count(TY_Number(t)) ? 1 : 0; }

// Gives a number without describing the type, so it may be called ahead of the definition. Null
// yields 0, which no type gets while the counter counts up from 0.
int32_t Stabs_Type_Number(TY *t) {
    if (!t) return 0;
    auto it = Numbers.find(TY_Number(t));
    if (it != Numbers.end()) return it->second;
    int32_t n = ++Stabs_Type_Counter;
    Numbers[TY_Number(t)] = n;
    return n;
}

bool Stabs_Described(const TY *t) { return t && (t->TY_qual & TQ_WRITTEN); }

void Stabs_Mark_Described(TY *t, bool described) {
    if (!t) return;
    if (described) t->TY_qual |= TQ_WRITTEN;
    else t->TY_qual &= uint8_t(~TQ_WRITTEN);
}

// Writes a reference, with the definition if it is due. Define 1 asks for the full definition, 0
// for a reference, -1 for the number alone, the caller writing the rest. A named structure
// numbered 7 goes "7=xsP:" at its first reference, "7" at the next, "7=s8" and its members at its
// own entry, and "7" from then on.
void Stabs_Type_Ref(TY *t, int32_t define, int32_t pointer) {
    // The pointer gets a fresh number that is not remembered, and the character type that follows
    // is its target: "12=*" and then the type.
    if (pointer && t && t->TY_fetype == FETYPE_CH) Stabs_Printf(NUMBER_GROW, "%d=*", int(++Stabs_Type_Counter));
    if (!t) t = Stabs_Default_Int;
    // A type that a symbol or another type refers to must be described for the reference to
    // mean anything, whether or not the front end asked for it: it becomes needed. Writing the
    // default integer type in its place would describe a pointer or an array as an int.
    if (t && !fortran()) t->TY_flags |= TYF_NEEDED;
    t = resolve(t, define);
    if (!t) {
        Stabs_Put("0", 1);
        return;
    }
    // Must be read before the next line, which gives a number to any type that lacks one.
    bool had = Stabs_Has_Number(t);
    Stabs_Printf(NUMBER_GROW, "%d", int(Stabs_Type_Number(t)));
    if (Stabs_Described(t)) return;
    if (define == -1) {
        Stabs_Mark_Described(t, true);
        return;
    }
    // Numbered earlier but not described: the number is enough here, and the definition is left to
    // a call with define 1.
    if (had && define == 0) return;
    // Marked before the definition is written: a structure holding a pointer to itself meets its
    // own type again inside, and the mark makes that reference a bare number instead of endless
    // recursion.
    Stabs_Mark_Described(t, true);
    Stabs_Put("=", 1);
    put_definition(t, define);
}

const char *Stabs_Builtin_Name(const TY *t) {
    if (is_enum(t)) return nullptr;
    return Builtin_Type_Name(t->TY_fetype, fortran(), NAMES_STABS);
}

// Takes the first of: a name of the type's own without a leading '%', the built-in name, a '%'
// name with its leading '%' signs removed, a made-up name. May return null, so callers must test
// it.
const char *Stabs_Type_Name(TY *t) {
    if (!t) return nullptr;
    // The two wider complex types skip their own names here and take the built-in one.
    bool complex_wide = t->TY_fetype == FETYPE_C16 || t->TY_fetype == FETYPE_C32;
    if (!complex_wide) {
        if (t->TY_username && t->TY_username[0] != '%') return t->TY_username;
        if (t->TY_name && t->TY_name[0] != '%') return t->TY_name;
    }
    if (!is_enum(t)) {
        int32_t code = t->TY_fetype;
        if (code == FETYPE_BAD || code == FETYPE_UNK || code == FETYPE_NONE) return nullptr;
        if (const char *builtin = Stabs_Builtin_Name(t)) return builtin;
    }
    for (const char *n : {t->TY_name, t->TY_username})
        if (n && n[0] == '%') {
            while (*n == '%') n++;
            return n;
        }
    char text[32];
    snprintf(text, sizeof text, "__nameless%d", int(++Nameless_Counter));
    // Kept in the type, so the next call gives the same name. From then on the type also counts as
    // named, which changes how it is written: a reference becomes a cross-reference.
    t->TY_name = save_str(text);
    return t->TY_name;
}

// Text of one array bound: a number for a constant, "J1" for a star, "T" and the offset for a
// local, "A" and the offset for a formal. Anything else, a missing bound included, stays "0".
const char *Stabs_Array_Dims(ND *tree) {
    char *text = static_cast<char *>(pass_alloc(DIM_BUFFER));
    std::string s = "0";
    TCON c{};
    char buf[40];
    if (tree && Is_Const_Node(tree, &c) == BETYPE_I4) {
        snprintf(buf, sizeof buf, "%d", int(Targ_To_Host(c)));
        s = buf;
    } else if (tree && tree->ND_op == TO_STAR) {
        s = "J1";
    } else if (tree && tree->ND_op == TK_ID && ND_Kid_Count(tree) == 0 && tree->ND_val) {
        const ST *sym = static_cast<const ST *>(tree->ND_val);
        if (ST_Sclass(sym) == SC_LOCAL) {
            snprintf(buf, sizeof buf, "T%d", int(sym->ST_ofst));
            s = buf;
        } else if (ST_Sclass(sym) == SC_FORMAL) {
            bool found = true;
            int32_t offset = 0;
            if (ST_Form(sym) == FORM_CFORM) {
                offset = sym->ST_cform ? sym->ST_cform->ST_ofst : 0;
            } else if (ST_Form(sym) == FORM_REG) {
                // A formal in a register has no offset of its own. If it has a home, that is the
                // local whose name, after its first 14 characters, equals the formal's; without a
                // match the bound stays "0".
                found = false;
                if (sym->ST_flags & SF_REG_HOME)
                    for (int32_t i = 0; i < Num_Debug_Formals && !found; i++) {
                        const ST *d = Debug_Formals[i];
                        if (d && ST_Sclass(d) == SC_LOCAL && d->ST_name && strlen(d->ST_name) >= 14 && sym->ST_name &&
                            strcmp(d->ST_name + 14, sym->ST_name) == 0) {
                            offset = d->ST_ofst;
                            found = true;
                        }
                    }
            } else {
                // Added as unsigned, so that an overflow wraps instead of being undefined.
                offset = int32_t(uint32_t(sym->ST_ofst) + uint32_t(Frame_Len));
            }
            if (found) {
                snprintf(buf, sizeof buf, "A%d", int(offset));
                s = buf;
            }
        }
    }
    // Tested before the copy: up to 18 characters pass, which with the null stay inside the
    // buffer.
    if (s.size() >= size_t(DIM_BUFFER - 1)) Internal_Error("Exceeded dimension buffer");
    memcpy(text, s.c_str(), s.size() + 1);
    return text;
}

// Writes one field as name, type, bit offset, bit size: a 4-byte integer at byte 4 is "n:1,32,32;"
// in C, and C++ puts "/" and the visibility digit before the type.
void Stabs_Put_Struct_Members(FLD *f) {
    if (!f->FLD_name) return;
    const char *name = f->FLD_name;
    bool msvc = Control_Has_Value("msvc_ext", CTRL_c) != 0;
    if (Stabs_Cxx()) {
        if (f->FLD_username) name = f->FLD_username;
        bool made = strchr(name, '%') != nullptr;
        // Made-up names contain '%'. Such a field is dropped unless msvc_ext is on; then C++
        // writes it with an empty name and C with a numbered "__anonymous" name.
        if (made && (!msvc || strcmp(name, "NO%NAME") == 0)) return;
        int32_t len = made ? 0 : int32_t(strlen(name));
        Stabs_Continue_Before(len, 10);
        if (!made) Stabs_Put_Name(name, len + 15);
        Stabs_Printf(0, ":/%d", int(visibility(f)));
    } else {
        std::string text = name;
        if (strchr(name, '%')) {
            if (!msvc || strcmp(name, "NO%NAME") == 0) return;
            text = "__anonymous" + std::to_string(++Anonymous_Counter) + "__";
        }
        int32_t len = int32_t(text.size());
        Stabs_Continue_Before(len, 10);
        Stabs_Put_Name(text.c_str(), len + 10);
        Stabs_Put(":");
    }
    TY *type = f->FLD_type;
    // An anonymous union gets no entry from Stabs_Type, so its members must be defined here, where
    // it is used.
    bool define = Stabs_Cxx() && type && type->TY_fetype == FETYPE_ANON_UNION;
    Stabs_Type_Ref(type, define ? 1 : 0, 0);
    if (FLD_Kind(f) == FLD_BITFIELD) {
        int32_t width = FLD_Width(f), pos = FLD_Bitpos(f);
        int32_t offset = f->FLD_ofst * 8;
        // For byte offset 4, position 3 and width 5, a little-endian target gives 32 + 3 = 35. A
        // big-endian one counts from the other end of the storage unit: with a 4-byte unit, 32 +
        // 32 - 5 - 3 = 56.
        if (!Tcon_Settings.big_endian) {
            offset += pos;
        } else {
            int32_t unit = int32_t((f->FLD_kind >> 24) & 0xF);
            if (unit != 0) offset += unit * 8 - width - pos;
        }
        Stabs_Printf(0, ",%d,%d", int(offset), int(width));
    } else {
        Stabs_Printf(0, ",%d,%d", int(f->FLD_ofst * 8), int(type ? type->TY_size * 8 : 0));
    }
    Stabs_Put(";");
}

// The order of the parts is fixed by the stabs grammar: bases, virtual base pointers, fields,
// static members, the virtual table pointer, methods, and last the "~%" reference. That is why the
// member list is walked several times.
void Stabs_Put_Class(TY *t) {
    int32_t bases = 0;
    // The count stands before the list, so the bases are counted first, by the same test that
    // picks them below.
    for (FLD *f = TY_first_fld(t); f; f = f->FLD_next)
        if (FLD_Kind(f) == FLD_BASE && (f->FLD_kind & FK_BASE_LISTED)) bases++;
    if (bases) {
        Stabs_Printf(5, "!%d,", int(bases));
        for (FLD *f = TY_first_fld(t); f; f = f->FLD_next) {
            if (FLD_Kind(f) != FLD_BASE || !(f->FLD_kind & FK_BASE_LISTED)) continue;
            bool is_virtual = (f->FLD_kind & FK_VIRTUAL) != 0;
            // Virtual flag, visibility and bit offset run together: a public base at byte 8 with
            // type number 3 is "0264,3;". A virtual base gets offset 0 here, and its pointer is
            // written as "$vb" below.
            Stabs_Printf(5, "%c%d%d,", is_virtual ? '1' : '0', int(visibility(f)), int(is_virtual ? 0 : f->FLD_ofst * 8));
            Stabs_Type_Ref(f->FLD_type, 0, 0);
            Stabs_Put(";", 1);
        }
    }
    for (FLD *f = TY_first_fld(t); f; f = f->FLD_next) {
        if (FLD_Kind(f) != FLD_BASE || (f->FLD_kind & (FK_BASE_LISTED | FK_VIRTUAL)) != (FK_BASE_LISTED | FK_VIRTUAL))
            continue;
        int32_t at = int32_t(f->FLD_ptrofst);
        Stabs_Continue_Before(0, 5);
        Stabs_Put("$vb", 3);
        Stabs_Type_Ref(f->FLD_type, 0, 0);
        Stabs_Put(":", 1);
        // FLD_ptrofst is the byte offset of the pointer to the virtual base, and the field found
        // there supplies its type. If there is none, the null makes Stabs_Type_Ref use the default
        // integer.
        FLD *pointer = field_at(t, at);
        Stabs_Type_Ref(pointer ? pointer->FLD_type : nullptr, 0, 0);
        Stabs_Printf(5, ",%d;", int(at * 8));
    }
    FLD *vptr = nullptr;
    for (FLD *f = TY_first_fld(t); f; f = f->FLD_next) {
        if (FLD_Kind(f) != FLD_FIELD && FLD_Kind(f) != FLD_BITFIELD) continue;
        // Held back from the ordinary fields, because it is written under the special name "$vf"
        // after them.
        if (is_vptr(f)) vptr = f;
        else Stabs_Put_Struct_Members(f);
    }
    for (FLD *f = TY_first_fld(t); f; f = f->FLD_next) {
        if (FLD_Kind(f) != FLD_DATAMEM || !f->FLD_member) continue;
        ST *member = f->FLD_member;
        if (f->FLD_username) Stabs_Put_Name(f->FLD_username, int32_t(strlen(f->FLD_username)));
        Stabs_Printf(5, ":/%d", int(visibility(f)));
        Stabs_Type_Ref(member->ST_type, 0, 0);
        Stabs_Put(":", 1);
        // A static member has no offset; the symbol name after the second colon tells the debugger
        // where it lives.
        const char *physical = f->FLD_name ? f->FLD_name : member->ST_name;
        if (physical) {
            int32_t len = int32_t(strlen(physical));
            Stabs_Continue_Before(len, 5);
            Stabs_Put_Name(physical, len);
        }
        Stabs_Put(";", 1);
    }
    if (vptr) {
        Stabs_Put("$vf", 3);
        Stabs_Type_Ref(t, 0, 0);
        Stabs_Put(":", 1);
        Stabs_Type_Ref(vptr->FLD_type, 0, 0);
        Stabs_Printf(5, ",%d;", int(vptr->FLD_ofst * 8));
    }
    bool any_virtual = false;
    for (FLD *f = TY_first_fld(t); f; f = f->FLD_next)
        if (FLD_Kind(f) == FLD_MEMFUNC && f->FLD_member) put_member_function(t, f, &any_virtual);
    if (any_virtual) {
        Stabs_Put("~%", 2);
        Stabs_Type_Ref(t, 0, 0);
    }
}

// Writes ":", the physical name, ";", then the visibility digit and two letters: a public const
// method ends in "2B.".
void Stabs_Method_Attrs(FLD *f) {
    Stabs_Put(":", 1);
    if (f->FLD_name) Stabs_Put_Name(f->FLD_name, int32_t(strlen(f->FLD_name)));
    Stabs_Printf(3, ";%d", int(visibility(f)));
    char qualifier = 'A';
    if (ST *member = f->FLD_member) {
        for (PARAM *p = member->ST_params; p; p = p->PARAM_next) {
            if (!(p->PARAM_flags & PF_THIS)) continue;
            // The pointer's own qualifiers are removed first; what counts is whether the object it
            // points to is const or volatile. Const adds 1 and volatile 2, giving A, B, C or D. A
            // method without a this parameter stays 'A'.
            TY *self = p->PARAM_type ? Unqualified_Type(p->PARAM_type) : nullptr;
            TY *target = self && self->TY_kind == KIND_POINTER ? TY_pointed(self) : nullptr;
            if (target && (target->TY_qual & TQ_CONST)) qualifier = char(qualifier + 1);
            if (target && (target->TY_qual & TQ_VOLATILE)) qualifier = char(qualifier + 2);
            break;
        }
    }
    // Virtual is tested first, so a member with both bits is written as virtual, as in
    // put_member_function.
    char kind = (f->FLD_kind & FK_VIRTUAL) ? '*' : (f->FLD_kind & FK_STATIC) ? '?' : '.';
    Stabs_Printf(2, "%c%c", qualifier, kind);
}

void Stabs_Template_Args(PARAM *params) {
    std::string text = "<";
    for (PARAM *p = params; p; p = p->PARAM_next) {
        if (PARAM_Kind(p) != TMPLPARAM) continue;
        if (p != params) text += ",";
        text += param_text(p);
    }
    text += ">";
    // The whole list goes out as a name, because a character or string argument may hold quotes
    // that must be escaped.
    Stabs_Put_Name(text.c_str(), int32_t(text.size()));
}

const char *Stabs_Type_Text(TY *t) { return pass_copy(type_text(t, 0)); }

// Restarts the numbering table and the two counters for made-up names. Stabs_Type_Counter and the
// described marks, which sit in the types themselves, are not touched here.
void Stabs_Types_Reset() {
    Numbers.clear();
    Nameless_Counter = 0;
    Anonymous_Counter = 0;
}
