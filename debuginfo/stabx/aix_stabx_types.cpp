// AIX stabx type strings: the framing of an entry string with its continuation over several
// ".stabx" lines, the type numbers (negative predefined numbers for the basic types, then 1, 2,
// ... by TY_tag for the run), the names types are written under, and the type references with
// their definitions: qualifiers as 'k' and 'B', enumerations, pointers to members, arrays,
// structures (the 'Y' class form for C++), pointers and functions.
#include <cstdarg>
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
#include "core/run/outputs.h"
#include "core/support/memory.h"
#include "core/support/str_space.h"
#include "core/tcon/tcon.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/const_nodes.h"
#include "core/unit/tree_node.h"
#include "debuginfo/builtin_type_names.h"
#include "debuginfo/stab_quote.h"
#include "debuginfo/stabx/aix_stabx_internal.h"
#include "debuginfo/typedef_alias.h"

// Text goes straight to Asm_Out_File as it is produced, so nothing can be taken back, and an entry
// is cut into lines by a running estimate of its length. Aix_Begin_Entry opens the line and keeps
// the value, class and size; the put functions add text, and Aix_Stab_End_Line writes the kept
// fields behind it. Aix_Stab_Type_Ref does the main work: it follows a type link by link and comes
// back to itself through members, bases and member functions. Two pieces of state decide between a
// bare number and a definition: the Numbers map and the TQ_WRITTEN mark on the type.
// Aix_Init_Base_Type_Nums belongs before the first reference, so that basic types already have
// both.
TY *Aix_Default_Type = nullptr;

namespace {

constexpr int32_t CONTINUE_LIMIT = 255;
constexpr int32_t DIM_BUFFER = 20;
constexpr uint32_t SF_REG_HOME = 1u << 10;
// The FK_ bits are tested in FLD_kind, which also carries the access in bits 22-23 and a
// bit-field's unit in bits 24-27. The MF_ bits belong to ST_moreflags and SF_REG_HOME to ST_flags.
constexpr uint32_t FK_LISTED_BASE = 1u << 31;
constexpr uint32_t FK_VIRTUAL = 1u << 30;
constexpr uint32_t FK_PURE = 1u << 15;
constexpr uint32_t MF_NO_DEBUG = 1u << 7;
constexpr uint32_t MF_INLINE = 1u << 14;

struct ENTRY {
    const char *symbol;
    int32_t value, storage_class, size;
    // The sum of the grow arguments since the line began, not a count of characters; text put with
    // a grow of 0 does not show in it.
    int32_t estimate;
};
ENTRY Entry = {nullptr, 0, 0, 0, 0};
// Holds the copy that Entry.symbol points to, so the caller's string need not outlive
// Aix_Begin_Entry. It must not change while an entry is open.
std::string Entry_Symbol;

// Type numbers by TY_Number. Negative ones are predefined, positive ones come from Counter, and 0
// stands for no number, which is why Counter is incremented before use.
std::unordered_map<int32_t, int32_t> Numbers;
// Also drawn on for numbers that belong to no type in Numbers, such as the inner step of a const
// volatile type, so it can run ahead of the positive entries in the map.
int32_t Counter = 0;
int32_t Tty_Counter = 0, Tenum_Counter = 0;
int32_t Anon_Counter = 0;
// The pointer member last met in the class being written. Table members and virtual functions
// later in the member list take their offset from it.
FLD *Vptr = nullptr;

bool fortran() { return IR_Language == 1; }
bool cxx() { return IR_Language >= 4 && IR_Language <= 7; }
bool is_enum(const TY *t) { return t->TY_kind == KIND_SCALAR && (t->TY_flags & TYF_ENUM); }
// Separate from having a number: a type that was only cross-referenced by name has a number but no
// mark, and its definition can still follow.
bool described(const TY *t) { return (t->TY_qual & TQ_WRITTEN) != 0; }

int32_t number_of(const TY *t) {
    auto it = Numbers.find(TY_Number(t));
    return it == Numbers.end() ? 0 : it->second;
}

int32_t new_number(TY *t) {
    int32_t n = ++Counter;
    Aix_Set_Type_Num(t, n);
    return n;
}

struct BASE_NUMBER_ROW {
    int32_t code;
    int32_t number;
    int32_t fortran_number;  // 0: the same
};

// Looked up by code, and several codes may share a number, as FETYPE_CHAR and FETYPE_CH share -2.
// FETYPE_I4 is -1, but -29 when the source is Fortran.
const BASE_NUMBER_ROW Base_Number_Rows[] = {
    {FETYPE_I4, -1, -29},  {FETYPE_CHAR, -2, 0},  {FETYPE_CH, -2, 0},   {FETYPE_I2, -3, -28},
    {FETYPE_IL, -4, 0},    {FETYPE_U1, -5, 0},    {FETYPE_I1, -6, -27}, {FETYPE_U2, -7, 0},
    {FETYPE_U4, -8, 0},    {FETYPE_UL, -10, 0},   {FETYPE_VOID, -11, 0}, {FETYPE_R4, -12, 0},
    {FETYPE_R8, -13, 0},   {FETYPE_R16, -14, 0},  {FETYPE_DL, -14, 0},  {FETYPE_L1, -21, 0},
    {FETYPE_L2, -22, 0},   {FETYPE_L4, -23, 0},   {FETYPE_C8, -25, 0},  {FETYPE_C16, -26, 0},
    {FETYPE_I8, -31, 0},   {FETYPE_U8, -32, 0},
};

struct LETTER_ROW {
    int32_t code;
    char letter;
};

// A structure of another code (a template type, a pointer to member function without a pointer
// member) is written as a structure.
const LETTER_ROW Letter_Rows[] = {
    {FETYPE_C8, 's'},    {FETYPE_C16, 's'},   {FETYPE_C32, 's'},           {FETYPE_COMMON, 's'},
    {FETYPE_RECORD, 's'}, {FETYPE_STRUCT, 's'}, {FETYPE_EQU, 'u'},         {FETYPE_UNION, 'u'},
    {FETYPE_ANON_UNION, 'u'}, {FETYPE_CLASS, 'c'}, {FETYPE_TMPL_INSTANCE, 'c'}, {FETYPE_INTERFACE, 'c'},
};

char struct_letter(int32_t code) {
    for (const LETTER_ROW &r : Letter_Rows)
        if (r.code == code) return r.letter;
    return 's';
}

// The two access bits index the table: 1 gives 'o', 2 gives 'i', and both 0 and 3 give 'u'.
char access_letter(const FLD *f) {
    static const char letters[4] = {'u', 'o', 'i', 'u'};
    return letters[(f->FLD_kind >> 22) & 3];
}

bool ends_with(const char *text, const char *tail) {
    size_t n = strlen(text), m = strlen(tail);
    return n >= m && strcmp(text + n - m, tail) == 0;
}

// Only the end of the name counts, so "A__vptr" matches and "__vptr_x" does not.
bool is_vptr_member(const FLD *f) {
    const char *n = f->FLD_name;
    return n && (strcmp(n, "__vptr") == 0 || ends_with(n, "__vptr") || ends_with(n, "_%vptr"));
}

void put_number_of(TY *t) { Aix_Printf(10, "%d", int(t ? number_of(t) : 0)); }

// Numbers are assigned inside Aix_Stab_Type_Ref, so a class or member type that has none goes
// through it first; put_number_of prints 0 for a type without a number.
void put_ptr_to_member(TY *t) {
    TY *cls = TY_pmem_class(t), *type = TY_pmem_type(t);
    if (cls && !number_of(cls)) Aix_Stab_Type_Ref(cls, 0, 0);
    if (type && !number_of(type)) Aix_Stab_Type_Ref(type, 0, 0);
    Aix_Printf(30, "m%d:", int(number_of(t)));
    put_number_of(type);
    Aix_Put(":");
    put_number_of(cls);
    Aix_Put(";", 1);
}

// Nested anonymous unions are flattened into the enclosing member list. A nested union keeps the
// first character of the prefix and takes the next number: under "y1", with the counter at 1, its
// members get "y2".
void put_anon_union_members(TY *u, const char *prefix, int32_t base) {
    for (FLD *f = TY_first_fld(u); f; f = f->FLD_next) {
        if (f->FLD_type && f->FLD_type->TY_fetype == FETYPE_ANON_UNION) {
            char nested[16];
            snprintf(nested, sizeof nested, "%c%d", prefix[0], int(++Anon_Counter));
            Aix_Continue_Before(5);
            put_anon_union_members(f->FLD_type, nested, base);
            continue;
        }
        Aix_Put_Struct_Members(f, prefix, f->FLD_ofst + base);
    }
}

// Goes over the field list twice, since the bases must all stand before the '(' that opens the
// members. The second pass depends on list order: a virtual function met before the pointer member
// is written without the pointer's offset.
void put_class_part(TY *t) {
    Anon_Counter = 0;
    Vptr = nullptr;
    bool first = true;
    for (FLD *f = TY_first_fld(t); f; f = f->FLD_next) {
        if (FLD_Kind(f) != FLD_BASE || !(f->FLD_kind & FK_LISTED_BASE)) continue;
        if (!first) Aix_Put(",");
        first = false;
        bool is_virtual = (f->FLD_kind & FK_VIRTUAL) != 0;
        // A virtual base is placed by FLD_ptrofst, any other by FLD_ofst. A non-virtual base with
        // access bits 2 at offset 8 gives "i8:".
        Aix_Printf(8, "%s%c%d:", is_virtual ? "v" : "", access_letter(f),
                   int(is_virtual ? int32_t(f->FLD_ptrofst) : f->FLD_ofst));
        Aix_Stab_Type_Ref(f->FLD_type, 0, 0);
    }
    Aix_Put("(", 1);
    for (FLD *f = TY_first_fld(t); f; f = f->FLD_next) {
        int32_t kind = FLD_Kind(f);
        if (kind == FLD_FIELD || kind == FLD_BITFIELD || kind == FLD_VTBL) {
            // Remembered here and written later, under the table member. This test has to precede
            // the one for '%' below, which would drop a name like "_%vptr" and leave Vptr null.
            if (kind != FLD_VTBL && is_vptr_member(f)) {
                Vptr = f;
                continue;
            }
            if (kind != FLD_VTBL && f->FLD_type && f->FLD_type->TY_fetype == FETYPE_ANON_UNION) {
                char prefix[16];
                static const char letters[4] = {char(0x85), char(0x7f), 'y', char(0x85)};
                snprintf(prefix, sizeof prefix, "%c%d", letters[(f->FLD_kind >> 22) & 3], int(++Anon_Counter));
                Aix_Continue_Before(5);
                put_anon_union_members(f->FLD_type, prefix, 0);
                continue;
            }
            if (kind != FLD_VTBL && (!f->FLD_name || strchr(f->FLD_name, '%'))) continue;
            // A virtual-table member before any pointer member has nothing to describe.
            if (kind == FLD_VTBL && !Vptr) continue;
            Aix_Printf(3, "%c", access_letter(f));
            if (kind == FLD_VTBL) {
                Aix_Printf(0, "p%d", int(f->FLD_linenum));
                if (f->FLD_name) Aix_Put_Name(f->FLD_name, int32_t(strlen(f->FLD_name)));
            }
            Aix_Put(":");
            // For a table member, the name, type and offset written are those of the pointer
            // member, not its own.
            Aix_Put_Struct_Members(kind == FLD_VTBL ? Vptr : f, nullptr, 0);
        } else if (kind == FLD_MEMFUNC && f->FLD_member) {
            ST *m = f->FLD_member;
            // FK_PURE is read in two ways: "vp" on a virtual function, an 's' after "[f" on any
            // other. A virtual function with FK_PURE, access bits 2 and a pointer member at offset
            // 0 begins "vpi0[f:", followed by its name, ':', its type and ';'.
            bool is_virtual = (f->FLD_kind & FK_VIRTUAL) != 0;
            if (m->ST_moreflags & MF_NO_DEBUG) Aix_Put("c", 1);
            if (is_virtual) Aix_Put((f->FLD_kind & FK_PURE) ? "vp" : "v", 5);
            Aix_Printf(3, "%c", access_letter(f));
            if (is_virtual && Vptr) Aix_Printf(7, "%d", int(Vptr->FLD_ofst));
            Aix_Put("[f", 3);
            if (!is_virtual && (f->FLD_kind & FK_PURE)) Aix_Put("s");
            if (m->ST_moreflags & MF_INLINE) Aix_Put("i");
            Aix_Put(":", 3);
            const char *name = m->ST_name ? m->ST_name : "";
            int32_t len = int32_t(strlen(name));
            // The put functions never break a line themselves, so the check comes before the name
            // to keep the name in one piece.
            Aix_Continue_Before(len);
            Aix_Put_Name(name, len + 1);
            Aix_Put(":");
            Aix_Stab_Type_Ref(m->ST_type, 0, 0);
            Aix_Put(";");
        } else if (kind == FLD_NESTEDCLASS) {
            Aix_Printf(3, "%cN", access_letter(f));
            Aix_Stab_Type_Ref(f->FLD_type, 0, 0);
            Aix_Continue_Before(1);
            Aix_Put(";", 1);
        }
    }
}

// Qualification that writes nothing of its own: the third qualifier bit or the alignment mark.
bool silent_qualifier(const TY *t) {
    // Const or volatile together with the third bit is not silent, because the 'k' or 'B' still
    // has to be written.
    return !(t->TY_qual & (TQ_CONST | TQ_VOLATILE)) && ((t->TY_qual & TQ_Q2) || t->TY_u);
}

// The predefined number of a scalar that is not the basic type its code was given: that of its
// own code, else that of the basic code of its machine type (a "long long" of code FETYPE_ILL
// is the 8-byte integer); 0 when neither has one. Without it the scalar would get a number and
// no definition, which leaves its variables without a type.
int32_t predefined_number(const TY *t) {
    // Indexed by TY_btype, so the order must follow the machine type codes; entry 0 means no code,
    // and the bound of 12 below must match the length. Index 4 gives FETYPE_I8 and so -31.
    static const int32_t machine_codes[] = {0,         FETYPE_I1, FETYPE_I2, FETYPE_I4, FETYPE_I8, FETYPE_U1,
                                            FETYPE_U2, FETYPE_U4, FETYPE_U8, FETYPE_R4, FETYPE_R8, FETYPE_R16};
    int32_t codes[2] = {t->TY_fetype, t->TY_btype < 12 ? machine_codes[t->TY_btype] : 0};
    for (int32_t code : codes)
        for (const BASE_NUMBER_ROW &r : Base_Number_Rows)
            if (r.code == code && code != 0) return fortran() && r.fortran_number ? r.fortran_number : r.number;
    return 0;
}

// The number of the arrays' index type, the default type: its own, or the predefined number of
// its machine type when the basic types of the file left it without one (a number 0 would
// index the array by void).
int32_t index_number() {
    if (!Aix_Default_Type) return 0;
    int32_t n = number_of(Aix_Default_Type);
    return n ? n : predefined_number(Aix_Default_Type);
}

}  // namespace

// There is a single Entry, so one entry must be ended before the next begins. A null symbol stays
// null beside the emptied copy, because Aix_Stab_End_Line chooses the purely numeric form by that
// pointer.
void Aix_Begin_Entry(const char *symbol, int32_t value, int32_t storage_class, int32_t size) {
    Entry_Symbol = symbol ? symbol : "";
    Entry = ENTRY{symbol ? Entry_Symbol.c_str() : nullptr, value, storage_class, size, 0};
    fputs("\t.stabx\t\"", Asm_Out_File);
}

// With final 0 the line ends in a continuation mark and a new one opens under the same symbol,
// value, class and size, so each piece is a full directive. Symbol "sym" with value 8, class 128
// and size 0 ends as ",sym+8,128,0"; a value of 0 leaves out the "+0".
void Aix_Stab_End_Line(int32_t final) {
    if (!final) fputs("\\\\", Asm_Out_File);
    if (Entry.symbol && Entry.value == 0) fprintf(Asm_Out_File, "\",%s", Entry.symbol);
    else if (Entry.symbol) fprintf(Asm_Out_File, "\",%s+%d", Entry.symbol, int(Entry.value));
    else fprintf(Asm_Out_File, "\",%d", int(Entry.value));
    fprintf(Asm_Out_File, ",%d,%d\n", int(Entry.storage_class), int(Entry.size));
    if (!final) fputs("\t.stabx\t\"", Asm_Out_File);
    Entry.estimate = 0;
}

void Aix_Put(const char *text, int32_t grow) {
    fputs(text, Asm_Out_File);
    Entry.estimate += grow;
}

void Aix_Printf(int32_t grow, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vfprintf(Asm_Out_File, format, ap);
    va_end(ap);
    Entry.estimate += grow;
}

// Escaping can make the output longer than the name; the estimate still grows only by what the
// caller passes.
void Aix_Put_Name(const char *name, int32_t grow) {
    Stab_Put_Quoted(Asm_Out_File, name);
    Entry.estimate += grow;
}

// At an estimate of 250, an allowance of 5 stays on the line (255) and one of 6 starts a new line.
// Call it between items, since the break falls exactly here.
void Aix_Continue_Before(int32_t allowance) {
    if (Entry.estimate + allowance > CONTINUE_LIMIT) Aix_Stab_End_Line(0);
}

void Aix_Set_Type_Num(TY *t, int32_t number) { Numbers[TY_Number(t)] = number; }

void Aix_Mark_Described(TY *t, bool is_described) {
    if (!t) return;
    if (is_described) t->TY_qual |= TQ_WRITTEN;
    else t->TY_qual &= uint8_t(~TQ_WRITTEN);
}

// The mark goes with the number so that references print the bare number with no '=' after it. Run
// later, this would replace numbers that may already stand in the output. Codes without a type in
// the table are skipped.
void Aix_Init_Base_Type_Nums() {
    for (const BASE_NUMBER_ROW &r : Base_Number_Rows) {
        TY *t = Fe_Type_Tbl[r.code];
        if (!t) continue;
        Aix_Set_Type_Num(t, fortran() && r.fortran_number ? r.fortran_number : r.number);
        Aix_Mark_Described(t, true);
    }
}

// Each turn writes one link, then moves t to the type behind it. With int at -1 and fresh numbers
// from 1, a pointer to a pointer to int gives "1=*2=*-1". A nonzero define asks for the full body
// of a structure or enumeration; with 0, a named one is only cross-referenced. Past the first link
// define is 0, so a definition does not spread into the types it points to.
void Aix_Stab_Type_Ref(TY *t, int32_t define, int32_t pointer) {
    // The number written here is not recorded for any type, so each such reference takes a new
    // one.
    if (pointer && t && t->TY_fetype == FETYPE_CH) Aix_Printf(12, "%d=*", int(++Counter));
    // Bounds the walk over a very long chain; turns that only strip a qualifier count as well.
    for (int32_t guard = 0; guard < 64; guard++) {
        if (!t) t = Aix_Default_Type;
        if (!t) {
            Aix_Put("0", 1);
            return;
        }
        // A pointer to member function is represented by its first field of pointer type; without
        // such a field it goes on as a structure.
        if (t->TY_fetype == FETYPE_PTRMEMFUNC && t->TY_kind == KIND_STRUCT) {
            for (FLD *f = TY_first_fld(t); f; f = f->FLD_next)
                if (FLD_Kind(f) == FLD_FIELD && f->FLD_type && f->FLD_type->TY_kind == KIND_POINTER) {
                    t = f->FLD_type;
                    break;
                }
        }
        // A mark that has no letter of its own is written as the type it marks, so that no
        // '=' stands without a definition after it; but a typedef alias is a type of its own,
        // defined as the type it renames, so that the variables declared with it keep its name.
        if (silent_qualifier(t) && !Typedef_Alias_Name(t)) {
            TY *u = Unqualified_Type(t);
            if (u && u != t) {
                t = u;
                continue;
            }
        }
        // Read before new_number assigns one, because the return below must tell a number that
        // existed before from one made by this call.
        int32_t had = number_of(t);
        bool qualified = (t->TY_qual & (TQ_CONST | TQ_VOLATILE | TQ_Q2)) || t->TY_u;
        bool plain_scalar = t->TY_kind == KIND_SCALAR && !is_enum(t) && !qualified && t->TY_fetype != FETYPE_PTRMEM;
        if (!had && plain_scalar && (had = predefined_number(t)) != 0) {
            Aix_Set_Type_Num(t, had);
            Aix_Mark_Described(t, true);
        }
        Aix_Printf(10, "%d", int(had ? had : new_number(t)));
        // A known number is enough for a plain reference. With define nonzero, a type that is
        // numbered but not marked goes on, which is how an earlier cross-reference gets its
        // definition.
        if (described(t) || (had && define == 0) || t->TY_kind == KIND_TMPL_PARAM) return;
        if (plain_scalar) return;
        // Marked before the body is written, so that a type reaching itself prints its bare number
        // and the recursion ends. A 4-byte C structure numbered 1, whose one member "next" points
        // to itself, gives "1=s4next:2=*1,0,32;;".
        Aix_Mark_Described(t, true);
        Aix_Put("=");
        // The alias is defined by a reference to the type it renames: alias 7 of a type already
        // numbered 5 gives "7=5".
        if (Typedef_Alias_Name(t)) {
            t = Unqualified_Type(t);
            define = 0;
            pointer = 0;
            continue;
        }
        bool is_const = t->TY_qual & TQ_CONST, is_volatile = t->TY_qual & TQ_VOLATILE;
        if (is_const || is_volatile) {
            // Two qualifiers make two nested types, and the inner one needs a number too: a const
            // volatile int numbered 4 gives "4=k5=B-1".
            if (is_const && is_volatile) Aix_Printf(10, "k%d=B", int(++Counter));
            else Aix_Put(is_const ? "k" : "B");
            TY *u = Unqualified_Type(t);
            if (!u || u == t) {
                Aix_Put("0");
                return;
            }
            t = u;
            pointer = 0;
            continue;
        }
        if (is_enum(t)) {
            const char *name = Aix_Type_Name(t);
            if (define == 0 && name) {
                Aix_Put("xe");
                Aix_Put_Name(name, int32_t(strlen(name)) + 4);
                Aix_Put(":");
                // A cross-reference defines nothing, so the mark set above is taken back while the
                // number stays. A later call with define nonzero can then write the constants
                // under the same number.
                Aix_Mark_Described(t, false);
                return;
            }
            Aix_Put("e");
            for (ENUM_CONST *e = TY_enum_consts(t); e; e = e->ENUM_next) {
                const char *n = e->ENUM_name ? e->ENUM_name : "";
                int32_t len = int32_t(strlen(n));
                // The allowance of 6 stands for the ':', the value and the ',' that are put with a
                // grow of 0. Constants RED 0 and GREEN 1 come out as "eRED:0,GREEN:1,;".
                Aix_Continue_Before(len + 6);
                Aix_Put_Name(n, len + 6);
                Aix_Printf(0, ":%d,", int(e->ENUM_val));
            }
            Aix_Put(";");
            return;
        }
        if (t->TY_kind == KIND_SCALAR && t->TY_fetype == FETYPE_PTRMEM) {
            put_ptr_to_member(t);
            return;
        }
        switch (t->TY_kind) {
        case KIND_ARRAY: {
            // The outermost dimension first: the record lists them in source order, where C's
            // first dimension is the outermost and Fortran's (column-major) the innermost.
            int32_t dims = int32_t(TY_AR_ndims(t));
            // Each dimension is an array whose element is the next one, with the element type
            // last. With an index number of -1, C's int a[2][3] gives "ar-1;0;1;ar-1;0;2;-1".
            for (int32_t k = 0; k < dims; k++) {
                int32_t d = fortran() ? dims - 1 - k : k;
                std::string lower = Aix_Bound_Text(TY_AR_bound(t, d, 0));
                std::string upper = Aix_Bound_Text(TY_AR_bound(t, d, 1));
                Aix_Printf(20, "ar%d;%s;%s;", int(index_number()), lower.c_str(),
                           upper.c_str());
            }
            t = TY_AR_etype(t);
            define = 0;
            pointer = 0;
            continue;
        }
        case KIND_STRUCT: {
            char letter = struct_letter(t->TY_fetype);
            const char *name = Aix_Type_Name(t);
            if (define == 0 && name) {
                Aix_Put("xs");
                Aix_Put_Name(name, int32_t(strlen(name)) + 2);
                Aix_Put(":");
                Aix_Mark_Described(t, false);
                return;
            }
            // The size stands before the letter in the C++ form and after it in the other: an
            // 8-byte class starts "Y8c", an 8-byte C structure "s8".
            if (cxx()) {
                Aix_Printf(2, "Y%d%c", int(t->TY_size), letter);
                put_class_part(t);
            } else {
                Aix_Printf(8, "%c%d", letter, int(t->TY_size));
                for (FLD *f = TY_first_fld(t); f; f = f->FLD_next) Aix_Put_Struct_Members(f, nullptr, 0);
            }
            Aix_Put(";");
            return;
        }
        case KIND_POINTER:
            Aix_Put(t->TY_fetype == FETYPE_REFERENCE ? "&" : "*");
            t = TY_pointed(t);
            define = 0;
            pointer = 0;
            continue;
        case KIND_FUNCTION:
            Aix_Put("f");
            t = TY_ret_type(t);
            define = 0;
            pointer = 0;
            continue;
        default:
            return;
        }
    }
}

// Prefers the type's own name, then a built-in name, then a '%' name without its leading '%'
// signs, and last a made-up one. The made-up name is stored in TY_name, so this call can change
// the type and a later one can find the name again.
const char *Aix_Type_Name(TY *t) {
    if (!t) return nullptr;
    int32_t code = t->TY_fetype;
    if (t->TY_name && t->TY_name[0] != '%' && code != FETYPE_C16 && code != FETYPE_C32) return t->TY_name;
    if (!is_enum(t)) {
        // Null tells Aix_Stab_Type_Ref that there is no name to cross-reference, so it writes the
        // full definition instead.
        if (code >= FETYPE_BAD && code <= FETYPE_NONE) return nullptr;
        if (const char *name = Builtin_Type_Name(code, fortran(), NAMES_AIX)) return name;
    }
    if (t->TY_name && t->TY_name[0] == '%') {
        const char *n = t->TY_name;
        while (*n == '%') n++;
        return n;
    }
    char text[32];
    if (is_enum(t)) snprintf(text, sizeof text, "Tenum%d", int(++Tenum_Counter));
    else snprintf(text, sizeof text, "Tty%d", int(++Tty_Counter));
    t->TY_name = save_str(text);
    return t->TY_name;
}

// A 4-byte integer constant gives its digits, '*' gives "J", a local variable 'T' and its offset,
// a formal 'A' and its offset; a local at offset 24 is "T24". A null tree or any other expression
// stays "0".
const char *Aix_Bound_Text(ND *tree) {
    char *text = static_cast<char *>(pass_alloc(DIM_BUFFER));
    char buf[40] = "0";
    TCON c{};
    if (tree && Is_Const_Node(tree, &c) == BETYPE_I4) {
        snprintf(buf, sizeof buf, "%d", int(Targ_To_Host(c)));
    } else if (tree && tree->ND_op == TO_STAR) {
        snprintf(buf, sizeof buf, "J");
    } else if (tree && tree->ND_op == TK_ID && ND_Kid_Count(tree) == 0 && tree->ND_val) {
        const ST *s = static_cast<const ST *>(tree->ND_val);
        if (ST_Sclass(s) == SC_LOCAL) {
            snprintf(buf, sizeof buf, "T%d", int(s->ST_ofst));
        } else if (ST_Sclass(s) == SC_FORMAL) {
            if (ST_Form(s) == FORM_CFORM) {
                snprintf(buf, sizeof buf, "A%d", int(s->ST_cform ? s->ST_cform->ST_ofst : 0));
            } else if (ST_Form(s) == FORM_REG) {
                // The formal's home is looked for among the locals in Debug_Formals, by comparing
                // names after their first 14 characters. The length test must come first, or the
                // comparison could start beyond the end of a short name. With no match the bound
                // stays "0".
                if (s->ST_flags & SF_REG_HOME)
                    for (int32_t i = 0; i < Num_Debug_Formals; i++) {
                        const ST *d = Debug_Formals[i];
                        if (d && ST_Sclass(d) == SC_LOCAL && d->ST_name && strlen(d->ST_name) >= 14 && s->ST_name &&
                            strcmp(d->ST_name + 14, s->ST_name) == 0) {
                            snprintf(buf, sizeof buf, "A%d", int(d->ST_ofst));
                            break;
                        }
                    }
            } else {
                // Added as unsigned so that an overflow wraps instead of being undefined.
                snprintf(buf, sizeof buf, "A%d", int(uint32_t(s->ST_ofst) + uint32_t(Frame_Len)));
            }
        }
    }
    // Allows at most 18 characters, so the copy with its terminator fits the allocated buffer.
    if (strlen(buf) >= size_t(DIM_BUFFER - 1)) Internal_Error("Exceeded dimension buffer");
    memcpy(text, buf, strlen(buf) + 1);
    return text;
}

// Writes one member, not a list: name, type, then offset and width in bits. A 4-byte int "x" at
// byte 8 gives "x:-1,64,32;". A member without a name writes nothing.
void Aix_Put_Struct_Members(FLD *f, const char *prefix, int32_t base) {
    if (!f) return;
    const char *name = f->FLD_username ? f->FLD_username : f->FLD_name;
    if (!name) return;
    std::string text = name;
    // A name containing "vptr" is cut to its last four characters, so "A__vptr" becomes "vptr".
    // Tested before '%', or "_%vptr" would be left out.
    if (text.find("vptr") != std::string::npos) text = text.substr(text.size() - 4);
    else if (text.find('%') != std::string::npos) return;
    Aix_Continue_Before(int32_t(text.size()) + 10);
    if (prefix) Aix_Put_Name(prefix);
    Aix_Put_Name(text.c_str(), int32_t(text.size()) + 10);
    Aix_Put(":");
    TY *type = f->FLD_type;
    Aix_Stab_Type_Ref(type, 0, 0);
    if (FLD_Kind(f) == FLD_BITFIELD) {
        int32_t width = FLD_Width(f), pos = FLD_Bitpos(f);
        int32_t offset;
        // FLD_Bitpos is added as it is on a little-endian target and counted from the other end of
        // the unit on a big-endian one. At byte 4, with position 3, width 5 and a 4-byte unit, the
        // offsets are 32+3=35 and 32+32-5-3=56.
        if (!Tcon_Settings.big_endian) {
            offset = (f->FLD_ofst + base) * 8 + pos;
        } else {
            offset = f->FLD_ofst * 8 + base * 8;
            int32_t unit = int32_t((f->FLD_kind >> 24) & 0xF);
            if (unit != 0) offset += unit * 8 - width - pos;
        }
        Aix_Printf(0, ",%d,%d", int(offset), int(width));
    } else {
        Aix_Printf(0, ",%d,%d", int((f->FLD_ofst + base) * 8), int(type ? type->TY_size * 8 : 0));
    }
    Aix_Put(";");
}

// Each leading '0' adds 52, and a letter ends the number, 'A' to 'Z' as 0 to 25 and 'a' to 'z' as
// 26 to 51: "C" is 2, "0B" is 53. After an '8', such a number gives the count of decimal digits
// that follow: "8D123x" yields 123 and returns "x". Whenever null is returned, n is 0.
const char *Decode_Name_Number(const char *text, int32_t *n) {
    *n = 0;
    if (!text || !*text) return nullptr;
    if (*text == '8') {
        int32_t digits = 0;
        const char *p = Decode_Name_Number(text + 1, &digits);
        if (!p || digits < 0) return nullptr;
        int32_t value = 0;
        for (int32_t i = 0; i < digits; i++) {
            // The terminator fails this test too, so a digit count larger than the remaining text
            // stops at its end.
            if (p[i] < '0' || p[i] > '9') return nullptr;
            value = int32_t(uint32_t(value) * 10u + uint32_t(p[i] - '0'));
        }
        *n = value;
        return p + digits;
    }
    int32_t value = 0;
    while (*text == '0') {
        value += 52;
        text++;
    }
    if (!*text) return nullptr;
    char c = *text++;
    if (c >= 'A' && c <= 'Z') value += c - 'A';
    else if (c >= 'a' && c <= 'z') value += 26 + (c - 'a');
    *n = value;
    return text;
}

// Numbers and Counter must be cleared together: a restarted counter beside old entries would give
// two types the same number.
void Aix_Types_Reset() {
    Aix_Default_Type = nullptr;
    Entry = ENTRY{nullptr, 0, 0, 0, 0};
    Entry_Symbol.clear();
    Numbers.clear();
    Counter = Tty_Counter = Tenum_Counter = Anon_Counter = 0;
    Vptr = nullptr;
}
