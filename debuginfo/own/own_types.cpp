// Type numbers and "._type" records of the own format. Numbers below 256 are the predefined
// numbers of basic types; the others are handed out from 256 on as types are described, always
// before the first record that names them. A qualified type shares its unqualified type's
// number; a type once described carries the written flag of its qualifier byte for the run.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/diag/diag.h"
#include "core/ir/ir_file.h"
#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"
#include "core/ir/type_similar.h"
#include "core/run/outputs.h"
#include "core/tcon/tcon.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/const_nodes.h"
#include "debuginfo/builtin_type_names.h"
#include "debuginfo/own/own_internal.h"

// Numbers types and writes their descriptions directly to the assembly output. Qxv_Dbg_Emit_Type
// is the recursive core: it strips qualifiers, assigns a number, sets the written flag and only
// then hands over to the routine for the type's kind. Those routines describe the component types
// first and open their own line afterwards, because a direct record stays unfinished until
// Dbuf_End_Line and another one begun meanwhile would land inside it. Qxv_Dbg_Walk_Type adds
// common blocks and templates on top. Qxv_Dbg_Init_Base_Type_Nums has to run before types are
// emitted, or basic types would get ordinary numbers.
int32_t Own_Extended_Types = 1;

namespace {

// Only the low 24 bits of a type's tag select its entry in Numbers: a tag of 0x01000005 uses entry
// 5.
constexpr uint32_t TAG_MASK = 0xFFFFFF;
constexpr int32_t FIRST_TABLE = 1024;

// Indexed by the masked tag; 0 stands for a type without a number.
std::vector<int32_t> Numbers;
// Incremented before use, so the first number handed out is 256.
int32_t Counter = 255;
// Bit-field numbers: filled while a structure's member types are described, emptied in the same
// order while its member items are written.
std::deque<int32_t> Bitfield_Queue;

bool fortran() { return IR_Language == 1; }

struct NUMBER_ROW {
    int32_t code;
    int32_t number;
    int32_t number_off;  // with the extended types off
};

// With the extended types off, some types fall back on the number of another row: FETYPE_I8 takes
// 16 from FETYPE_I4, FETYPE_WCHAR_T takes 22 from FETYPE_U2 and FETYPE_BOOL takes 3 from
// FETYPE_U1.
const NUMBER_ROW Predefined[] = {
    {FETYPE_VOID, 1, 1},   {FETYPE_I1, 2, 2},    {FETYPE_U1, 3, 3},       {FETYPE_UL, 7, 7},
    {FETYPE_U8, 9, 9},     {FETYPE_R4, 10, 10},  {FETYPE_R8, 11, 11},     {FETYPE_R16, 12, 12},
    {FETYPE_DL, 12, 12},   {FETYPE_I4, 16, 16},  {FETYPE_U4, 18, 18},     {FETYPE_CHAR, 19, 19},
    {FETYPE_IL, 20, 20},   {FETYPE_I2, 21, 21},  {FETYPE_U2, 22, 22},     {FETYPE_I8, 8, 16},
    {FETYPE_WCHAR_T, 27, 22}, {FETYPE_BOOL, 28, 3},
};

struct JAVA_ROW {
    int32_t code;
    const char *hidden;
    const char *name;
    // Number of the type that the hidden name is defined on.
    int32_t over;
    int32_t needs_extended;
};

// Rows with needs_extended set apply only while the extended types are on; otherwise the type
// keeps its entry from Predefined.
const JAVA_ROW Java_Rows[] = {
    {FETYPE_I1, "_J_byte", "byte", 2, 0},          {FETYPE_I8, "_J_long", "long", 8, 1},
    {FETYPE_IL, "_J_long", "long", 8, 0},          {FETYPE_BOOL, "_J_boolean", "boolean", 28, 1},
    {FETYPE_WCHAR_T, "_J_char", "char", 27, 1},
};

struct LETTER_ROW {
    int32_t btype;
    char letter;
};

const LETTER_ROW Scalar_Letters[] = {
    {BETYPE_I1, 'B'}, {BETYPE_I2, 'H'}, {BETYPE_I4, 'L'}, {BETYPE_I8, 'W'}, {BETYPE_U1, 'C'}, {BETYPE_U2, 'I'},
    {BETYPE_U4, 'M'}, {BETYPE_U8, 'Y'}, {BETYPE_R4, 'F'}, {BETYPE_R8, 'D'}, {BETYPE_R16, 'Q'},
};

// A type without a row gets L, the same letter as BETYPE_I4.
char scalar_letter(int32_t btype) {
    for (const LETTER_ROW &r : Scalar_Letters)
        if (r.btype == btype) return r.letter;
    return 'L';
}

// The flag sits in the type entry itself. Own_Qualified does not test it, so marking a type does
// not make it count as qualified.
void mark(TY *t) { t->TY_qual |= TQ_WRITTEN; }

bool is_enum(const TY *t) { return t->TY_kind == KIND_SCALAR && (t->TY_flags & TYF_ENUM); }
bool any_union(const TY *t) { return t->TY_fetype == FETYPE_UNION || t->TY_fetype == FETYPE_ANON_UNION; }
bool anon_union(const TY *t) { return t && t->TY_fetype == FETYPE_ANON_UNION; }
bool has_pct(const char *s) { return s && strchr(s, '%'); }
const char *fld_name(const FLD *f) { return f->FLD_username ? f->FLD_username : f->FLD_name; }

// "._type" [n, c, q(name) ...: the record is left open for its items.
void type_head(int32_t n, char letter, const char *name) {
    Own_Begin(0, "._type");
    Own_Num(0, n);
    char l[3] = {',', letter, 0};
    Own_Text(0, l);
    Own_Comma(0);
    Own_Name(0, name ? name : "", 1);
}

// Two records are chained: the hidden name over a predefined number, then the Java name over the
// hidden one. If the counter stands at 255, byte gives 256 over 2 and 257 over 256, and the basic
// type is known as 257 from then on.
void java_pair(TY *basic, const JAVA_ROW &row) {
    int32_t k = Own_New_Type_Num();
    type_head(k, 'T', row.hidden);
    Own_Comma(0);
    Own_Num(0, row.over);
    Dbuf_End_Line(0);
    int32_t k1 = Own_New_Type_Num();
    type_head(k1, 'T', row.name);
    Own_Comma(0);
    Own_Num(0, k);
    Dbuf_End_Line(0);
    Qxv_Dbg_Set_Type_Num(basic, k1);
    mark(basic);
}

// The fallback is returned both for an absent bound and for one that is not a constant.
int32_t bound(ND *node, int32_t missing) {
    TCON c;
    if (node && Is_Const_Node(node, &c)) return Targ_To_Host(c);
    return missing;
}

void put_array(TY *t, int32_t n, const char *name) {
    TY *element = Own_Element(t);
    // The element comes first, as its record must be complete before the array's line is opened.
    if (element) Qxv_Dbg_Emit_Type(element);
    int32_t et = element ? Qxv_Dbg_Type_Num(element) : 0;
    intptr_t dims = t->TY_info ? TY_AR_ndims(t) : 0;
    for (intptr_t d = 0; d < dims; d++) {
        ND *lower_node = TY_AR_bound(t, int32_t(d), 0);
        TCON c;
        // True only for a lower bound known to be 0. An absent or variable one also yields 0 below
        // but takes the A form, which writes the bound out: constant bounds 0 and 9 give Z with 9,
        // bounds 1 and 10 give A with 1,10.
        bool zero = lower_node && Is_Const_Node(lower_node, &c) && Targ_To_Host(c) == 0;
        int32_t lower = bound(lower_node, 0);
        int32_t upper = bound(TY_AR_bound(t, int32_t(d), 1), 1);
        // Reversed bounds are replaced by a range ending one above the lower bound: 5 and 2 become
        // 5 and 6. The unsigned addition avoids signed overflow at the largest lower bound.
        if (upper < lower) upper = int32_t(uint32_t(lower) + 1u);
        type_head(n, zero ? 'Z' : 'A', name);
        Own_Comma(0);
        Own_Num(0, et);
        if (!zero) {
            Own_Comma(0);
            Own_Num(0, lower);
        }
        Own_Comma(0);
        Own_Num(0, upper);
        Dbuf_End_Line(0);
    }
}

void put_enum(TY *t, int32_t n, const char *name) {
    type_head(n, 'N', name);
    // An enumeration of one or two bytes gets an extra item with an empty name and the size, ahead
    // of its constants.
    if (t->TY_size == 1 || t->TY_size == 2) {
        Own_Text(0, ",\"\",");
        Own_Num(0, t->TY_size);
    }
    for (ENUM_CONST *e = Own_Enums(t); e; e = e->ENUM_next) {
        const char *en = e->ENUM_name ? e->ENUM_name : "";
        Dbuf_Next_Item(int32_t(strlen(en)) + 6, 0);
        Own_Name(0, en, 1);
        Own_Comma(0);
        Own_Num(0, int32_t(e->ENUM_val));
    }
    Dbuf_End_Line(0);
}

// Bits 24 to 27 of the kind word, so 0 to 15.
int32_t unit_bytes(const FLD *f) { return int32_t((f->FLD_kind >> 24) & 0xF); }
bool big_endian() { return Tcon_Settings.big_endian != 0; }

// The compiler-made padding member right after a bit-field, or null.
const FLD *padding_after(const FLD *f) {
    // Methods and other entries that are not fields are passed over. The first real field decides:
    // it counts as padding if its name holds a percent sign, unless it is an anonymous union,
    // which may also carry such a name.
    for (const FLD *g = f->FLD_next; g; g = g->FLD_next) {
        int32_t k = FLD_Kind(g);
        if (k != FLD_FIELD && k != FLD_BITFIELD) continue;
        if (has_pct(g->FLD_name) && !anon_union(g->FLD_type)) return g;
        return nullptr;
    }
    return nullptr;
}

// End of the field in bits from the start of the structure. With offset 4, position 3 and width 5
// the little-endian result is 32 + 3 + 5 = 40; on big-endian the position counts from the end of
// the unit, so a 4-byte unit gives 64 - 3 = 61.
int32_t bitfield_end(const FLD *f) {
    int32_t ofst = f->FLD_ofst * 8;
    if (big_endian()) return (unit_bytes(f) + f->FLD_ofst) * 8 - FLD_Bitpos(f);
    return ofst + FLD_Bitpos(f) + FLD_Width(f);
}

// Distance in bits from the end of the bit-field to the start of its padding, or 0 without
// padding. On little-endian, a field ending at bit 3 with an ordinary padding member at byte 4
// gives 32 - 3 = 29.
int32_t gap_after(const FLD *f) {
    const FLD *g = padding_after(f);
    if (!g) return 0;
    int32_t start;
    if (big_endian())
        start = FLD_Kind(g) == FLD_BITFIELD ? (unit_bytes(g) + g->FLD_ofst) * 8 - FLD_Width(g) - FLD_Bitpos(g)
                                            : g->FLD_ofst * 8;
    else
        start = g->FLD_ofst * 8 + (FLD_Kind(g) == FLD_BITFIELD ? FLD_Bitpos(g) : 0);
    return start - bitfield_end(f);
}

void g_record(int32_t n, int32_t sign, int32_t width) {
    type_head(n, 'g', "");
    Own_Comma(0);
    Own_Num(0, sign);
    Own_Comma(0);
    Own_Num(0, width);
    Dbuf_End_Line(0);
}

bool signed_btype(int32_t b) { return b == BETYPE_I1 || b == BETYPE_I2 || b == BETYPE_I4 || b == BETYPE_I8; }

// Runs before the structure's own line is opened, since it writes records for the member types and
// for each bit-field. It has to visit the bit-fields in the order of member_items, which takes
// their numbers from the queue.
void member_types(TY *container) {
    for (FLD *f = Own_Fields(container); f; f = f->FLD_next) {
        int32_t k = FLD_Kind(f);
        if (k == FLD_MEMFUNC || k == FLD_DATAMEM) {
            if (f->FLD_member && f->FLD_member->ST_type) Qxv_Dbg_Emit_Type(f->FLD_member->ST_type);
            continue;
        }
        if (k == FLD_BITFIELD) {
            int32_t n = Own_New_Type_Num();
            g_record(n, f->FLD_type && signed_btype(f->FLD_type->TY_btype) ? 1 : 0, FLD_Width(f));
            Bitfield_Queue.push_back(n);
            // The same test as in member_items. If the two differed, one would queue a number that
            // the other does not take, and later bit-fields would be given wrong numbers.
            int32_t gap = any_union(container) ? 0 : gap_after(f);
            if (gap != 0) {
                int32_t m = Own_New_Type_Num();
                g_record(m, 0, gap);
                Bitfield_Queue.push_back(m);
            }
        } else if (anon_union(f->FLD_type) && (k == FLD_FIELD)) {
            member_types(f->FLD_type);
        }
        // For an anonymous union this returns without a record; its members were handled by the
        // recursion above.
        if (f->FLD_type && (k == FLD_FIELD || k == FLD_BITFIELD)) Qxv_Dbg_Emit_Type(f->FLD_type);
    }
}

int32_t next_queued() {
    if (Bitfield_Queue.empty()) return 0;
    int32_t n = Bitfield_Queue.front();
    Bitfield_Queue.pop_front();
    return n;
}

// base is the offset of the anonymous union being expanded and has a meaning only when in_anon is
// true.
void member_items(TY *container, bool in_anon, int32_t base) {
    for (FLD *f = Own_Fields(container); f; f = f->FLD_next) {
        int32_t k = FLD_Kind(f);
        if (k != FLD_FIELD && k != FLD_BITFIELD) continue;
        if (k == FLD_FIELD && anon_union(f->FLD_type)) {
            // Offsets add up over nested unions: one at offset 0 inside another at offset 8 is
            // expanded with base 8.
            member_items(f->FLD_type, true, (in_anon ? base : 0) + f->FLD_ofst);
            continue;
        }
        // Members of a union all start where the union does, so base is used without the member's
        // own offset.
        int32_t byte_ofst = in_anon ? base : f->FLD_ofst;
        const char *name = fld_name(f);
        // A type still numbered 0 was never described, so a member of that type cannot be written
        // and is dropped.
        bool left_out = !name || has_pct(name) || !f->FLD_type || Qxv_Dbg_Type_Num(f->FLD_type) == 0;
        if (k == FLD_BITFIELD) {
            // The queue holds the numbers of every bit-field, written or not: both are taken
            // so that the next bit-field gets its own.
            int32_t n = next_queued();
            bool gap = !any_union(container) && gap_after(f) != 0;
            int32_t m = gap ? next_queued() : 0;
            if (left_out) continue;
            // Turns the position into a distance from the start of the unit. Position 3 and width
            // 5 give 3 on little-endian, and 32 - 5 - 3 = 24 on big-endian with a 4-byte unit. At
            // byte offset 4 the next line makes that 35 or 56.
            int32_t pos = big_endian() ? unit_bytes(f) * 8 - FLD_Width(f) - FLD_Bitpos(f) : FLD_Bitpos(f);
            int32_t bit = byte_ofst * 8 + pos;
            Dbuf_Next_Item(int32_t(strlen(name)) + 10, 0);
            Own_Name(0, name, 1);
            Own_Comma(0);
            Own_Num(0, n);
            Own_Comma(0);
            Own_Num(0, bit);
            // The gap becomes an item with an empty name that begins right behind the bit-field:
            // at bit 35 with width 5, it starts at 40.
            if (gap) {
                Dbuf_Next_Item(10, 0);
                Own_Text(0, "\"\",");
                Own_Num(0, m);
                Own_Comma(0);
                Own_Num(0, bit + FLD_Width(f));
            }
            continue;
        }
        if (left_out) continue;
        Dbuf_Next_Item(int32_t(strlen(name)) + 10, 0);
        Own_Name(0, name, 1);
        Own_Comma(0);
        Own_Num(0, Qxv_Dbg_Type_Num(f->FLD_type));
        Own_Comma(0);
        Own_Num(0, byte_ofst);
    }
}

void put_struct(TY *t, int32_t n) {
    Bitfield_Queue.clear();
    member_types(t);
    // Every other kind of structure, classes and template instances included, is written with S.
    bool uni = t->TY_fetype == FETYPE_UNION || t->TY_fetype == FETYPE_EQU;
    Own_Begin(0, "._type");
    Own_Num(0, n);
    Own_Text(0, uni ? ",U," : ",S,");
    if (t->TY_fetype == FETYPE_TMPL_INSTANCE) {
        Own_Name(0, t->TY_name ? t->TY_name : "", 1);
    } else {
        const char *name = Qxv_Dbg_Type_Name(t, nullptr);
        // A structure without a usable name leaves the field empty, without even quotes.
        if (name) Own_Name(0, name, 1);
    }
    Own_Comma(0);
    Own_Num(0, t->TY_size);
    member_items(t, false, 0);
    Dbuf_End_Line(0);
    Bitfield_Queue.clear();
    // Placed after the end of the line. These records go to the deferred chain, but they reset the
    // line estimate and prefix that the open line still needs.
    if (Own_Cxx()) {
        Qxv_Dbg_Class_Desc(t);
        Own_Struct_Ref_Records(t);
    }
}

}  // namespace

FLD *Own_Fields(TY *t) { return t && t->TY_info ? TY_first_fld(t) : nullptr; }
ENUM_CONST *Own_Enums(TY *t) { return t && t->TY_info ? TY_enum_consts(t) : nullptr; }
TY *Own_Element(TY *t) { return t && t->TY_info ? TY_AR_etype(t) : nullptr; }
PARAM *Own_Tmpl_Args(TY *t) { return t && t->TY_info ? TY_tmpl_args(t) : nullptr; }
TY *Own_Tmpl_Type(TY *t) { return t && t->TY_info ? TY_tmpl_type(t) : nullptr; }
TY *Own_Result(TY *t) { return t && t->TY_info ? TY_ret_type(t) : nullptr; }
TY *Own_Pmem_Class(TY *t) { return t && t->TY_info ? TY_pmem_class(t) : nullptr; }

// The Java languages, 6 and 7, lie within this range, so C++ descriptions are written for them
// too.
bool Own_Cxx() { return IR_Language >= 4 && IR_Language <= 7; }
bool Own_Java() { return IR_Language == 6 || IR_Language == 7; }

// A link in TY_u is enough to count as qualified, even with no qualifier bit set.
bool Own_Qualified(const TY *t) { return (t->TY_qual & (TQ_VOLATILE | TQ_CONST | TQ_Q2)) || t->TY_u; }
bool Own_Described(const TY *t) { return (t->TY_qual & TQ_WRITTEN) != 0; }

int32_t Qxv_Dbg_Type_Num(const TY *t) {
    if (!t) return 0;
    uint32_t tag = t->TY_tag & TAG_MASK;
    return tag < Numbers.size() ? Numbers[tag] : 0;
}

void Qxv_Dbg_Set_Type_Num(const TY *t, int32_t number) {
    if (!t) return;
    size_t tag = t->TY_tag & TAG_MASK;
    if (tag >= Numbers.size()) {
        // Doubles the table, or goes straight to 100 entries past a tag that lies further out: tag
        // 5000 with 1024 entries gives 5100. New entries are 0 and so read as unnumbered.
        size_t size = Numbers.empty() ? FIRST_TABLE : Numbers.size() * 2;
        if (size <= tag) size = tag + 100;
        Numbers.resize(size, 0);
    }
    Numbers[tag] = number;
}

int32_t Own_New_Type_Num() { return ++Counter; }

void Qxv_Dbg_Assign_Type_Num(TY *t) {
    if (Qxv_Dbg_Type_Num(t) == 0) Qxv_Dbg_Set_Type_Num(t, Own_New_Type_Num());
}

// A TY_name that begins with a percent sign is rejected without trying TY_username. Scalars other
// than enumerations may then take a built-in name; FETYPE_C16 and FETYPE_C32 go there directly.
// The default, which may be null, is the last resort.
const char *Qxv_Dbg_Type_Name(TY *t, const char *dflt) {
    if (!t) return dflt;
    if (t->TY_fetype != FETYPE_C16 && t->TY_fetype != FETYPE_C32) {
        const char *own = t->TY_name ? t->TY_name : t->TY_username;
        if (own && own[0] != '%') return own;
    }
    if (t->TY_kind == KIND_SCALAR && !is_enum(t))
        if (const char *name = Builtin_Type_Name(t->TY_fetype, fortran(), NAMES_OWN)) return name;
    return dflt;
}

void Qxv_Dbg_Init_Base_Type_Nums() {
    // Fortran gets no predefined numbers, so its basic types are described like any others when
    // first used.
    if (fortran()) return;
    for (const NUMBER_ROW &r : Predefined) {
        TY *basic = Fe_Type_Tbl[r.code];
        if (!basic) continue;
        if (Own_Java()) {
            bool java = false;
            for (const JAVA_ROW &j : Java_Rows)
                if (j.code == r.code && (!j.needs_extended || Own_Extended_Types)) java = true;
            // Left for java_pair below, which gives the type a number of its own.
            if (java) continue;
        }
        Qxv_Dbg_Set_Type_Num(basic, Own_Extended_Types ? r.number : r.number_off);
        // Marked as written so that Qxv_Dbg_Emit_Type writes no record for a type with a
        // predefined number.
        mark(basic);
    }
    if (!Own_Java()) return;
    for (const JAVA_ROW &j : Java_Rows) {
        TY *basic = Fe_Type_Tbl[j.code];
        if (basic && (!j.needs_extended || Own_Extended_Types)) java_pair(basic, j);
    }
}

// Result and parameter types are described before the line is opened. A result of 1 and parameters
// 16 and 257 end the record with 1,2,16,257,0; without a parameter list, -1 takes the place of the
// count.
void Own_Function_Record(int32_t n, TY *result, const char *name, PARAM *params, int32_t with_params) {
    if (result) Qxv_Dbg_Emit_Type(result);
    std::vector<TY *> types;
    if (with_params)
        for (PARAM *p = params; p; p = p->PARAM_next) {
            if (PARAM_Kind(p) != PARAMINFO) continue;
            if (p->PARAM_name && has_pct(p->PARAM_name)) continue;
            TY *pt = p->PARAM_type ? p->PARAM_type : p->PARAM_sym ? p->PARAM_sym->ST_type : nullptr;
            if (pt) Qxv_Dbg_Emit_Type(pt);
            // A parameter without a type is kept as null and written as 0, so the count still
            // matches the numbers that follow.
            types.push_back(pt);
        }
    type_head(n, 'x', name);
    Own_Text(0, ",65,0,0,");
    Own_Num(0, result ? Qxv_Dbg_Type_Num(result) : 0);
    Own_Comma(0);
    if (!with_params) {
        Own_Num(0, -1);
    } else {
        Own_Num(0, int32_t(types.size()));
        for (TY *pt : types) {
            Own_Comma(0);
            Own_Num(0, Qxv_Dbg_Type_Num(pt));
        }
    }
    Own_Text(0, ",0");
    Dbuf_End_Line(0);
}

void Qxv_Dbg_Emit_Type(TY *t) {
    if (!t) return;
    TY *asked = t;
    if (Own_Qualified(t)) {
        TY *u = Unqualified_Type(t);
        // Without a distinct unqualified type there is nothing to describe, and the type stays
        // unnumbered.
        if (!u || u == t) return;
        if (Own_Described(u)) {
            // The record exists already; the qualified type only takes over its number.
            Qxv_Dbg_Set_Type_Num(t, Qxv_Dbg_Type_Num(u));
            mark(t);
            return;
        }
        t = u;
    }
    if (Own_Described(t) || t->TY_kind == KIND_TMPL_PARAM || t->TY_fetype == FETYPE_ANON_UNION) return;
    Qxv_Dbg_Assign_Type_Num(t);
    int32_t n = Qxv_Dbg_Type_Num(t);
    // Number and flag are in place before any component is visited. A structure holding a pointer
    // to itself relies on this: the pointer's record names the number already assigned, and the
    // recursion stops at the flag.
    if (asked != t) Qxv_Dbg_Set_Type_Num(asked, n);
    mark(t);
    mark(asked);
    const char *name = Qxv_Dbg_Type_Name(t, "");
    switch (t->TY_kind) {
    case KIND_SCALAR:
        if (is_enum(t)) {
            put_enum(t, n, name);
        } else {
            type_head(n, scalar_letter(t->TY_btype), name);
            Dbuf_End_Line(0);
        }
        return;
    case KIND_ARRAY: put_array(t, n, name); return;
    case KIND_STRUCT: put_struct(t, n); return;
    case KIND_POINTER: {
        TY *to = TY_pointed(t);
        if (to) Qxv_Dbg_Emit_Type(to);
        type_head(n, 'P', name);
        Own_Comma(0);
        Own_Num(0, Qxv_Dbg_Type_Num(to));
        Dbuf_End_Line(0);
        return;
    }
    // A function type reached this way is written without its parameters, hence the -1 form.
    case KIND_FUNCTION: Own_Function_Record(n, Own_Result(t), name, nullptr, 0); return;
    default: return;
    }
}

void Qxv_Dbg_Walk_Type(TY *t) {
    if (!t) return;
    if (Own_Qualified(t)) {
        TY *u = Unqualified_Type(t);
        if (!u || u == t) return;
        if (Own_Described(u)) {
            Qxv_Dbg_Set_Type_Num(t, Qxv_Dbg_Type_Num(u));
            mark(t);
            return;
        }
        mark(t);
        t = u;
    }
    if (t->TY_kind == KIND_TMPL_PARAM) return;
    switch (t->TY_fetype) {
    case FETYPE_COMMON: {
        // A common block is written once, as one line per member with the member's offset and type
        // number, after the member's type has been described.
        if (Own_Described(t)) return;
        mark(t);
        const char *block = Qxv_Dbg_Type_Name(t, "");
        for (FLD *f = Own_Fields(t); f; f = f->FLD_next) {
            if (f->FLD_type) Qxv_Dbg_Emit_Type(f->FLD_type);
            Own_Begin(0, "._v_c_d");
            Own_Name(0, block, 0);
            Own_Comma(0);
            Own_Num(0, f->FLD_ofst);
            Own_Comma(0);
            Own_Num(0, Qxv_Dbg_Type_Num(f->FLD_type));
            Own_Comma(0);
            Own_Name(0, f->FLD_name ? f->FLD_name : "", 1);
            Dbuf_End_Line(0);
        }
        return;
    }
    case FETYPE_TMPL_INSTANCE: {
        // Read before the call below, which sets the flag; afterwards every instance would look
        // already described.
        bool first = !Own_Described(t);
        Qxv_Dbg_Emit_Type(t);
        if (TY *tmpl = Own_Tmpl_Type(t)) Qxv_Dbg_Walk_Type(tmpl);
        if (first && Own_Cxx()) Own_Template_Record(t);
        return;
    }
    case FETYPE_CLASS_TMPL: case FETYPE_STRUCT_TMPL: case FETYPE_UNION_TMPL:
        // A template is visited by each of its instances: its record is written once.
        if (Own_Described(t)) return;
        mark(t);
        if (Own_Cxx()) Own_Template_Record(t);
        return;
    default: Qxv_Dbg_Emit_Type(t); return;
    }
}

void Qxv_Dbg_Walk_Typedef(const char *name, TPDEF *tpdef) {
    if (!tpdef || (tpdef->TPDEF_flags & 0x4)) return;
    TY *target = tpdef->TPDEF_type;
    // The target keeps its own number. The typedef takes a new one on each call, so walking the
    // same typedef twice writes two records.
    if (target) Qxv_Dbg_Emit_Type(target);
    int32_t n = Own_New_Type_Num();
    type_head(n, 'T', name ? name : "");
    Own_Comma(0);
    Own_Num(0, Qxv_Dbg_Type_Num(target));
    Dbuf_End_Line(0);
}

void Own_Types_Reset() {
    Numbers.clear();
    Counter = 255;
    Bitfield_Queue.clear();
    Own_Extended_Types = 1;
}
