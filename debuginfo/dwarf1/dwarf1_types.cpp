// The DWARF 1 type entries: type attributes (fundamental or user-defined, with the modifier
// bytes), the fundamental-type table, and the entries of enumerations, pointers to members,
// arrays (with their subscript data) and Fortran strings, structures with their members,
// pointers, references, function types and typedefs. A type entry carries the label "..T" and
// the low 24 bits of its TY_tag; references name that label.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ir/debug_walks.h"
#include "core/ir/ir_file.h"
#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"
#include "core/ir/type_similar.h"
#include "core/md/opcode_codes.h"
#include "core/tcon/tcon.h"
#include "core/unit/const_nodes.h"
#include "core/unit/tree_node.h"
#include "debuginfo/dwarf1/dwarf1_internal.h"
#include "debuginfo/dwarf1/dwarf1_writer.h"

namespace {

// Turns entries of the type table into DWARF 1 type entries, written as assembler directives.
// Dwarf1_Emit_Type marks a type with TQ_WRITTEN before writing it, so a type that leads back to
// itself ends the recursion. Dwarf1_Put_Type_Attr names another type by its "..T" label and tells
// the caller whether to write that type next; the caller does so through after(), once its own
// entry is closed. Referred types without an entry yet also wait in Referred, which
// Dwarf1_Emit_Referred_Types sweeps, so that the named labels get defined.
enum : uint32_t {
    TAG_array_type = 0x01, TAG_class_type = 0x02, TAG_enumeration_type = 0x04, TAG_member = 0x0d,
    TAG_pointer_type = 0x0f, TAG_reference_type = 0x10, TAG_string_type = 0x12, TAG_structure_type = 0x13,
    TAG_subroutine_type = 0x15, TAG_typedef = 0x16, TAG_union_type = 0x17, TAG_inheritance = 0x1c,
    TAG_ptr_to_member_type = 0x1f, TAG_global_subroutine = 0x06,
};
enum : uint32_t { MOD_reference_to = 0x02, MOD_const = 0x03, MOD_volatile = 0x04 };
enum : uint32_t { OP_ADDR = 0x03, OP_CONST = 0x04, OP_ADD = 0x07 };
// The index type written for each array dimension, and the format byte that announces the element
// type at the end of the subscript data.
constexpr uint32_t FT_signed_integer = 0x8, FMT_ET = 0x8;
// Bits of FLD_kind. FLD_PURE is looked at only when FLD_VIRTUAL is set, and a base class without
// FLD_PRESENT gets no entry.
constexpr uint32_t FLD_VIRTUAL = 1u << 30, FLD_PRESENT = 1u << 31, FLD_PURE = 1u << 15;

// Pairs a type code with the fundamental-type code written for it. The first matching row wins in
// Dwarf1_Fund_Type.
struct FUND_ROW {
    int32_t code;
    uint32_t fund;
};
// Several source types may share one code: FETYPE_L2 and FETYPE_U2 both give 0x6. A type code
// without a row makes Dwarf1_Fund_Type return 0.
const FUND_ROW Fund_Rows[] = {
    {BETYPE_I1, 0x2}, {FETYPE_I1, 0x2}, {BETYPE_I2, 0x4}, {FETYPE_I2, 0x4}, {BETYPE_I4, 0x7}, {FETYPE_I4, 0x7},
    {BETYPE_I8, 0x8008}, {FETYPE_I8, 0x8008}, {FETYPE_ILL, 0x8008},
    {BETYPE_U1, 0x3}, {FETYPE_L1, 0x3}, {FETYPE_U1, 0x3},
    {BETYPE_U2, 0x6}, {FETYPE_L2, 0x6}, {FETYPE_U2, 0x6},
    {BETYPE_U4, 0x9}, {FETYPE_L4, 0x9}, {FETYPE_U4, 0x9},
    {BETYPE_U8, 0x8208}, {FETYPE_U8, 0x8208}, {FETYPE_ULL, 0x8208},
    {BETYPE_R4, 0xe}, {FETYPE_R4, 0xe}, {BETYPE_R8, 0xf}, {FETYPE_R8, 0xf},
    {FETYPE_R16, 0x10}, {FETYPE_DL, 0x10}, {FETYPE_C8, 0x11}, {FETYPE_C16, 0x12}, {FETYPE_C32, 0x16},
    {FETYPE_CHAR, 0x1}, {FETYPE_IL, 0xa}, {FETYPE_UL, 0xc}, {FETYPE_VOID, 0x14}, {FETYPE_BOOL, 0x15},
};

// Types whose "..T" label has been named, for the sweep at the unit's end.
std::vector<TY *> Referred;

// The mark sits in the type itself, so the test costs no lookup and holds for whichever path
// reaches the type first.
bool described(const TY *t) { return (t->TY_qual & TQ_WRITTEN) != 0; }
void mark(TY *t) { t->TY_qual |= TQ_WRITTEN; }
bool qualified(const TY *t) { return (t->TY_qual & (TQ_VOLATILE | TQ_CONST | TQ_Q2)) || t->TY_u; }
// Enumerations are scalars told apart by a flag; they are the one kind of scalar that gets an
// entry and a label here.
bool is_enum(const TY *t) { return t->TY_kind == KIND_SCALAR && (t->TY_flags & TYF_ENUM); }
bool tmpl_definition(const TY *t) { return t->TY_fetype >= FETYPE_CLASS_TMPL && t->TY_fetype <= FETYPE_UNION_TMPL; }
// The mask must match the one applied to the label number passed to Dwarf1_Begin_Entry, or
// references and definitions part ways. A TY_tag of 0x01000005 gives "..T5" on both sides.
std::string type_label(const TY *t) { return "..T" + std::to_string(t->TY_tag & 0xFFFFFF); }

// A template instance that still depends on a template parameter stands for its template's type.
// An instance without such a type comes back unchanged, and null stays null.
TY *Dwarf1_Resolve_Tmpl_Type(TY *t) {
    if (t && t->TY_fetype == FETYPE_TMPL_INSTANCE && Type_Has_Tmpl_Param(t) && TY_tmpl_type(t)) return TY_tmpl_type(t);
    return t;
}

// A reference to a type that will never have an entry would leave its label undefined: the
// same kinds that Dwarf1_Emit_Type refuses are referred to as void.
bool never_written(TY *t) {
    // Resolved first, because the tests must look at the type that Dwarf1_Emit_Type would end up
    // with, not at the instance that led to it.
    t = Dwarf1_Resolve_Tmpl_Type(t);
    return !t || tmpl_definition(t) || t->TY_fetype == FETYPE_ANON_UNION || t->TY_kind == KIND_TMPL_PARAM;
}

// The length must count the bytes that follow it: one for the operator and four for the value make
// 5, and a closing OP_ADD makes 6. Callers pass one of these two lengths.
void block_const(uint32_t op, int32_t value, int32_t length) {
    Dwarf1_Put_Dec(".uahalf", length);
    Dwarf1_Put_Hex(".byte", op);
    Dwarf1_Put_Dec(".uaword", value);
    if (length == 6) Dwarf1_Put_Hex(".byte", OP_ADD);
}

// The block adds the offset to the address of the enclosing object, which the reader of the entry
// supplies. Offset 8 becomes length 6, OP_CONST, 8, OP_ADD.
void member_location(int32_t offset) {
    Dwarf1_Attr(AT_location);
    block_const(OP_CONST, offset, 6);
}

// Writes the access only where it differs from the default of the tag: public in a class, private
// in a structure or union, protected in both. A private class member therefore gets no attribute.
void access_attr(const FLD *f, uint32_t tag) {
    int32_t access = int32_t((f->FLD_kind >> 22) & 3);
    uint32_t code = 0;
    if (access == 0 && tag == TAG_class_type) code = AT_public;
    if (access == 2 && tag != TAG_class_type) code = AT_private;
    if (access == 1) code = AT_protected;
    if (!code) return;
    Dwarf1_Attr(code);
    // The attribute's form is a string, so an empty one must follow the code to keep the next
    // attribute in step.
    Dwarf1_Put_String("");
}

const char *member_name(const FLD *f) { return f->FLD_username ? f->FLD_username : f->FLD_name ? f->FLD_name : ""; }

// Call this after Dwarf1_End_Entry. Writing the type earlier would put its entry inside the bytes
// that the open entry's length covers.
void after(int32_t follow, TY *t) {
    if (follow) Dwarf1_Emit_Type(t);
}

// A bound: constant (true, its value), or the variable that holds it.
bool const_bound(ND *tree, int32_t *value, ST **holder) {
    TCON c{};
    *value = 0;
    *holder = nullptr;
    // Only a four-byte integer constant counts as a constant bound.
    if (tree && Is_Const_Node(tree, &c) == BETYPE_I4) {
        *value = Targ_To_Host(c);
        return true;
    }
    // A leaf identifier names the variable that holds the bound; its symbol is handed back for
    // bound_block.
    if (tree && tree->ND_op == TK_ID && ND_Kid_Count(tree) == 0 && tree->ND_val) {
        *holder = static_cast<ST *>(tree->ND_val);
        return false;
    }
    // Neither a constant nor a variable (an assumed size): written as the constant 0.
    return true;
}

// Writes a bound held in a variable as a bare location block. Both flags must be set before
// Dwarf1_Symbol_Tag runs, since it would otherwise return 0 for a name with '%', and both must be
// cleared afterwards, or the next variable's location would lose its attribute code.
void bound_block(ST *holder) {
    Dwarf1_Block_Only = 1;
    Dwarf1_Keep_Percent = 1;
    Dwarf1_Put_Location(Dwarf1_Symbol_Tag(holder), holder);
    Dwarf1_Block_Only = 0;
    Dwarf1_Keep_Percent = 0;
}

void put_array(TY *t) {
    TY *element = TY_AR_etype(t);
    // The element is written before the array's entry begins, because one entry cannot be opened
    // inside another.
    if (element && !described(element)) Dwarf1_Emit_Type(element);
    int32_t dims = int32_t(TY_AR_ndims(t));
    if (dims < 0) dims = 0;
    TY *eu = element ? Unqualified_Type(element) : nullptr;
    // With IR_Language 1, an array of one-byte scalars is written as a string type with a length,
    // not as an array with subscripts.
    if (IR_Language == 1 && eu && eu->TY_kind == KIND_SCALAR && !is_enum(eu) &&
        (eu->TY_btype == BETYPE_I1 || eu->TY_btype == BETYPE_U1)) {
        int32_t n = Dwarf1_Begin_Entry(TAG_string_type, int32_t(t->TY_tag & 0xFFFFFF));
        Dwarf1_Attr(AT_string_length);
        int32_t upper;
        ST *holder;
        // Without dimensions const_bound is not called and upper stays unset, so the length
        // written is 0. Otherwise the upper bound serves as the length, as a constant or as the
        // location of its variable.
        if (dims == 0 || const_bound(TY_AR_bound(t, 0, 1), &upper, &holder))
            block_const(OP_CONST, dims ? upper : 0, 5);
        else
            bound_block(holder);
        Dwarf1_End_Entry(n);
        return;
    }
    int32_t n = Dwarf1_Begin_Entry(TAG_array_type, int32_t(t->TY_tag & 0xFFFFFF));
    // A single dimension needs no ordering outside IR_Language 1. The value 1 means column-major
    // and 0 row-major.
    if (IR_Language == 1 || dims >= 2) {
        Dwarf1_Attr(AT_ordering);
        Dwarf1_Put_Dec(".uahalf", IR_Language == 1 ? 1 : 0);
    }
    Dwarf1_Attr(AT_subscr_data);
    int32_t x = Dwarf1_Fresh_Number();
    // The assembler works out the length from two labels, since bounds held in variables make the
    // data vary in size. The length field itself lies before the first label and is not counted.
    Dwarf1_Put(".uahalf", ("..D" + std::to_string(x) + ".e-..D" + std::to_string(x)).c_str());
    Dwarf1_Define_N("..D%d", x);
    for (int32_t d = 0; d < dims; d++) {
        int32_t lower, upper;
        ST *lower_holder, *upper_holder;
        bool lc = const_bound(TY_AR_bound(t, d, 0), &lower, &lower_holder);
        bool uc = const_bound(TY_AR_bound(t, d, 1), &upper, &upper_holder);
        // Bit 2 says the lower bound is a location block, bit 1 that the upper one is. A constant
        // lower bound with a variable upper bound gives 1, two variables give 3.
        int32_t format = (lc ? 0 : 2) | (uc ? 0 : 1);
        Dwarf1_Put_Hex(".byte", uint32_t(format));
        Dwarf1_Put_Hex(".uahalf", FT_signed_integer);
        if (format == 0) {
            // Two constants share one directive: bounds 1 and 10 are written as "1,10".
            Dwarf1_Put(".uaword", (std::to_string(lower) + "," + std::to_string(upper)).c_str());
            continue;
        }
        // Lower comes before upper, each in the shape that the format byte has just announced.
        if (lc) Dwarf1_Put_Dec(".uaword", lower); else bound_block(lower_holder);
        if (uc) Dwarf1_Put_Dec(".uaword", upper); else bound_block(upper_holder);
    }
    // The element type must stand before the "..D%d.e" label, because it is part of the subscript
    // data.
    Dwarf1_Put_Hex(".byte", FMT_ET);
    int32_t follow = element ? Dwarf1_Put_Type_Attr(element, 0) : 0;
    Dwarf1_Define_N("..D%d.e", x);
    Dwarf1_End_Entry(n);
    after(follow, element);
}

// Writes the members as children of the aggregate, whose own entry is already closed. Types
// written through after() between two members join the same sibling chain and become children too.
void put_members(TY *t, uint32_t tag) {
    Dwarf1_Open_Children();
    for (FLD *f = TY_first_fld(t); f; f = f->FLD_next) {
        if (f->FLD_username && strchr(f->FLD_username, '%')) continue;
        int32_t kind = FLD_Kind(f);
        switch (kind) {
        case FLD_FIELD:
        case FLD_BITFIELD: {
            const char *name = member_name(f);
            // The virtual table pointer is left out of the members.
            if (strcmp(name, "__vptr") == 0) break;
            int32_t n = Dwarf1_Begin_Entry(TAG_member, -1);
            Dwarf1_Attr(AT_name);
            Dwarf1_Put_String(name);
            // A bit field is described by its declared type when it has one, otherwise by the type
            // of its storage.
            TY *type = kind == FLD_BITFIELD && f->FLD_usertype ? f->FLD_usertype : f->FLD_type;
            int32_t follow = type ? Dwarf1_Put_Type_Attr(type, 0) : 0;
            access_attr(f, tag);
            if (kind == FLD_BITFIELD) {
                int32_t unit = int32_t((f->FLD_kind >> 24) & 0xF);
                Dwarf1_Attr(AT_byte_size);
                Dwarf1_Put_Dec(".uaword", unit);
                Dwarf1_Attr(AT_bit_offset);
                // The offset counts from the high end of the storage unit. A 4-byte unit with a
                // field at bit 3 and width 5 gives 32 - 3 - 5 = 24.
                Dwarf1_Put_Dec(".uahalf", unit * 8 - FLD_Bitpos(f) - FLD_Width(f));
                Dwarf1_Attr(AT_bit_size);
                Dwarf1_Put_Dec(".uaword", FLD_Width(f));
            }
            member_location(f->FLD_ofst);
            Dwarf1_End_Entry(n);
            after(follow, type);
            break;
        }
        case FLD_BASE: {
            if (!(f->FLD_kind & FLD_PRESENT)) break;
            int32_t n = Dwarf1_Begin_Entry(TAG_inheritance, -1);
            int32_t follow = f->FLD_type ? Dwarf1_Put_Type_Attr(f->FLD_type, 0) : 0;
            access_attr(f, tag);
            if (f->FLD_kind & FLD_VIRTUAL) {
                Dwarf1_Attr(AT_virtual);
                Dwarf1_Put_String("");
            }
            member_location(f->FLD_ofst);
            Dwarf1_End_Entry(n);
            after(follow, f->FLD_type);
            break;
        }
        case FLD_MEMFUNC: {
            ST *m = f->FLD_member;
            if (!m) break;
            int32_t n = Dwarf1_Begin_Entry(TAG_global_subroutine, -1);
            Dwarf1_Attr(AT_name);
            Dwarf1_Put_String(member_name(f));
            access_attr(f, tag);
            // The member symbol's ST_type is used as the result type; a void result gets no type
            // attribute.
            TY *result = m->ST_type;
            int32_t follow = result && result->TY_fetype != FETYPE_VOID ? Dwarf1_Put_Type_Attr(result, 0) : 0;
            if (f->FLD_kind & FLD_VIRTUAL) {
                Dwarf1_Attr((f->FLD_kind & FLD_PURE) ? AT_pure_virtual : AT_virtual);
                Dwarf1_Put_String("");
                member_location(f->FLD_ofst);
            }
            Dwarf1_End_Entry(n);
            after(follow, result);
            break;
        }
        case FLD_DATAMEM: {
            ST *m = f->FLD_member;
            if (!m) break;
            int32_t n = Dwarf1_Begin_Entry(TAG_member, -1);
            Dwarf1_Attr(AT_name);
            Dwarf1_Put_String(member_name(f));
            int32_t follow = m->ST_type ? Dwarf1_Put_Type_Attr(m->ST_type, 0) : 0;
            access_attr(f, tag);
            Dwarf1_Attr(AT_location);
            // The block is one OP_ADDR byte plus a four-byte address, hence 5. A member of this
            // kind lives at its symbol's own address, so no offset into the object is written.
            Dwarf1_Put_Dec(".uahalf", 5);
            Dwarf1_Put_Hex(".byte", OP_ADDR);
            Dwarf1_Put(".uaword", m->ST_name ? m->ST_name : "0");
            Dwarf1_End_Entry(n);
            after(follow, m->ST_type);
            break;
        }
        case FLD_NESTEDCLASS:
        case FLD_NESTEDENUM:
            // Written at this point, a nested type becomes a child of the enclosing aggregate,
            // unless it already has an entry elsewhere.
            if (f->FLD_type && !described(f->FLD_type)) Dwarf1_Emit_Type(f->FLD_type);
            break;
        case FLD_NESTEDTPDEF: {
            int32_t n = Dwarf1_Begin_Entry(TAG_typedef, -1);
            Dwarf1_Attr(AT_name);
            Dwarf1_Put_String(member_name(f));
            access_attr(f, tag);
            int32_t follow = f->FLD_type ? Dwarf1_Put_Type_Attr(f->FLD_type, 0) : 0;
            Dwarf1_End_Entry(n);
            after(follow, f->FLD_type);
            break;
        }
        default: break;
        }
    }
    Dwarf1_Close_Children();
}

// A template instance takes the tag of its template's kind, and codes not listed count as classes.
// The result also decides which access put_members treats as the default.
uint32_t aggregate_tag(const TY *t) {
    int32_t code = t->TY_fetype;
    if (code == FETYPE_TMPL_INSTANCE && TY_tmpl_type(const_cast<TY *>(t))) code = TY_tmpl_type(const_cast<TY *>(t))->TY_fetype;
    switch (code) {
    case 25: case 26: case 27: case FETYPE_COMMON: case FETYPE_RECORD: case FETYPE_STRUCT: case FETYPE_STRUCT_TMPL:
        return TAG_structure_type;
    case FETYPE_EQU: case FETYPE_UNION: case FETYPE_ANON_UNION: case FETYPE_UNION_TMPL: return TAG_union_type;
    default: return TAG_class_type;
    }
}

void name_attr(const TY *t) {
    Dwarf1_Attr(AT_name);
    Dwarf1_Put_String(t->TY_username ? t->TY_username : "");
}

}  // namespace

// A wide character has no row of its own and is looked up by its basic type instead.
int32_t Dwarf1_Fund_Type(const TY *t) {
    int32_t code = t->TY_fetype == FETYPE_WCHAR_T ? t->TY_btype : t->TY_fetype;
    for (const FUND_ROW &row : Fund_Rows)
        if (row.code == code) return int32_t(row.fund);
    return 0;
}

// Writes one of four attributes, for a fundamental or a labelled type, with or without modifier
// bytes. A by-reference const four-byte integer becomes length 4, the bytes 0x2 and 0x3, then 0x7.
// The result is 1 just for arrays, pointers and functions still without an entry; structures and
// enumerations wait for the sweep.
int32_t Dwarf1_Put_Type_Attr(TY *t, int32_t reference) {
    bool is_const = false, is_volatile = false;
    if (t && qualified(t)) {
        // The qualifiers are read before t is replaced by its unqualified type.
        is_const = (t->TY_qual & TQ_CONST) != 0;
        is_volatile = (t->TY_qual & TQ_VOLATILE) != 0;
        t = Unqualified_Type(t);
    }
    std::vector<uint32_t> mods;
    if (reference) mods.push_back(MOD_reference_to);
    if (is_const) mods.push_back(MOD_const);
    if (is_volatile) mods.push_back(MOD_volatile);
    // A missing type, or one that will get no entry, is written as fundamental type 0x14, the code
    // that void has in the table.
    bool fund = !t || never_written(t) || (t->TY_kind == KIND_SCALAR && !is_enum(t));
    int32_t code = !t || never_written(t) ? 0x14 : fund ? Dwarf1_Fund_Type(t) : 0;
    if (mods.empty()) {
        Dwarf1_Attr(fund ? AT_fund_type : AT_user_def_type);
    } else {
        Dwarf1_Attr(fund ? AT_mod_fund_type : AT_mod_u_d_type);
        // The length counts one byte per modifier plus the type: two bytes for a fundamental code,
        // four for a label.
        Dwarf1_Put_Dec(".uahalf", int32_t((fund ? 2 : 4) + mods.size()));
        for (uint32_t m : mods) Dwarf1_Put_Hex(".byte", m);
    }
    if (fund) {
        Dwarf1_Put_Hex(".uahalf", uint32_t(code));
        return 0;
    }
    // The label must belong to the type that Dwarf1_Emit_Type writes, so the instance is resolved
    // here as well.
    t = Dwarf1_Resolve_Tmpl_Type(t);
    Dwarf1_Put(".uaword", type_label(t).c_str());
    // Queued even when the caller will write it at once. The sweep checks the mark again, so
    // duplicates do no harm.
    if (!described(t)) Referred.push_back(t);
    return (t->TY_kind == KIND_ARRAY || t->TY_kind == KIND_POINTER || t->TY_kind == KIND_FUNCTION) && !described(t);
}

// Writes the entry of a type at most once. Calling it again, or reaching the type through its own
// members, returns at the mark.
void Dwarf1_Emit_Type(TY *t) {
    if (!t || tmpl_definition(t)) return;
    if (t->TY_fetype == FETYPE_TMPL_INSTANCE && Type_Has_Tmpl_Param(t)) {
        t = TY_tmpl_type(t);
        if (!t || described(t) || tmpl_definition(t)) return;
    }
    if (described(t)) return;
    mark(t);
    // A qualified type has no entry of its own. It is marked along with its unqualified type,
    // whose tag gives the label, just as references name it.
    if (qualified(t)) {
        t = Unqualified_Type(t);
        if (!t || described(t)) return;
        mark(t);
    }
    int32_t label = int32_t(t->TY_tag & 0xFFFFFF);
    switch (t->TY_kind) {
    case KIND_SCALAR: {
        // Other scalars are referred to by fundamental code and need no entry.
        if (!is_enum(t)) return;
        int32_t n = Dwarf1_Begin_Entry(TAG_enumeration_type, label);
        name_attr(t);
        Dwarf1_Attr(AT_byte_size);
        Dwarf1_Put_Dec(".uaword", t->TY_size);
        Dwarf1_Attr(AT_element_list);
        int32_t x = Dwarf1_Fresh_Number();
        // This length takes four bytes, where subscript data uses two, because the attribute's
        // form differs: 0xf4 against 0xa3.
        Dwarf1_Put(".uaword", ("..D" + std::to_string(x) + ".e-..D" + std::to_string(x)).c_str());
        Dwarf1_Define_N("..D%d", x);
        for (ENUM_CONST *e = TY_enum_consts(t); e; e = e->ENUM_next) {
            Dwarf1_Put_Dec(".uaword", e->ENUM_val);
            Dwarf1_Put_String(e->ENUM_name);
        }
        Dwarf1_Define_N("..D%d.e", x);
        Dwarf1_End_Entry(n);
        return;
    }
    case KIND_ARRAY: put_array(t); return;
    case KIND_STRUCT: {
        // Leaves the switch for the shared pointer-to-member code below it; the other cases
        // return.
        if (t->TY_fetype == FETYPE_PTRMEM || t->TY_fetype == FETYPE_PTRMEMFUNC) break;
        if (t->TY_fetype == FETYPE_ANON_UNION) return;
        uint32_t tag = aggregate_tag(t);
        int32_t n = Dwarf1_Begin_Entry(tag, label);
        name_attr(t);
        Dwarf1_Attr(AT_byte_size);
        Dwarf1_Put_Dec(".uaword", t->TY_size);
        Dwarf1_End_Entry(n);
        // The members come after the entry is closed. The type is already marked, so a member
        // pointing back to it does not write it twice.
        put_members(t, tag);
        return;
    }
    case KIND_POINTER: {
        if (t->TY_fetype == FETYPE_PTRMEM || t->TY_fetype == FETYPE_PTRMEMFUNC) break;
        TY *to = TY_pointed(t);
        // A pointer kind with a code other than FETYPE_POINTER is written as a reference.
        int32_t n = Dwarf1_Begin_Entry(t->TY_fetype == FETYPE_POINTER ? TAG_pointer_type : TAG_reference_type, label);
        int32_t follow = to && to->TY_kind != KIND_TMPL_PARAM ? Dwarf1_Put_Type_Attr(to, 0) : 0;
        Dwarf1_End_Entry(n);
        after(follow, to);
        return;
    }
    case KIND_FUNCTION: {
        TY *result = TY_ret_type(t);
        int32_t n = Dwarf1_Begin_Entry(TAG_subroutine_type, label);
        int32_t follow = result && result->TY_fetype != FETYPE_VOID ? Dwarf1_Put_Type_Attr(result, 0) : 0;
        Dwarf1_End_Entry(n);
        after(follow, result);
        return;
    }
    default: return;
    }
    // Pointers to data members and to member functions.
    int32_t n = Dwarf1_Begin_Entry(TAG_ptr_to_member_type, label);
    TY *member = TY_pmem_type(t);
    TY *cls = TY_pmem_class(t);
    int32_t follow = member ? Dwarf1_Put_Type_Attr(member, 0) : 0;
    if (cls) {
        Dwarf1_Attr(AT_containing_type);
        Dwarf1_Put(".uaword", type_label(cls).c_str());
        // The class is named here without Dwarf1_Put_Type_Attr, so it must be queued by hand for
        // its label to be defined.
        if (!described(cls)) Referred.push_back(cls);
    }
    Dwarf1_End_Entry(n);
    after(follow, member);
}

void Dwarf1_Type_Callback(TY *t) {
    if (!t || (t->TY_flags & TYF_S) || tmpl_definition(t)) return;
    Dwarf1_Emit_Type(t);
}

void Dwarf1_Typedef_Callback(const char *name, TPDEF *tpdef) {
    if (!tpdef || (tpdef->TPDEF_flags & 0x4)) return;
    TY *target = Dwarf1_Resolve_Tmpl_Type(tpdef->TPDEF_type);
    TY *base = target;
    // Walks through pointers to see whether they end in a template or its parameter. The limit of
    // 64 keeps a circular chain from looping forever.
    for (int32_t depth = 0; base && base->TY_kind == KIND_POINTER && depth < 64; depth++) base = TY_pointed(base);
    if (!target || (base && (tmpl_definition(base) || base->TY_kind == KIND_TMPL_PARAM))) return;
    // A typedef carries no "..T" label; references name the target type, not the typedef.
    int32_t n = Dwarf1_Begin_Entry(TAG_typedef, -1);
    Dwarf1_Attr(AT_name);
    Dwarf1_Put_String(name ? name : "");
    int32_t follow = Dwarf1_Put_Type_Attr(target, 0);
    Dwarf1_End_Entry(n);
    after(follow, target);
}

void Dwarf1_Emit_Referred_Types() {
    // Indexed, with the size read anew each time, because writing a type can append to Referred
    // and move its storage. Types added on the way are handled in the same pass.
    for (size_t i = 0; i < Referred.size(); i++)
        if (!described(Referred[i])) Dwarf1_Emit_Type(Referred[i]);
    Referred.clear();
}

void Dwarf1_Types_Reset() { Referred.clear(); }
