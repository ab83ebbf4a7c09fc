// DWARF 2 entries of structures, unions and classes. An aggregate's entry owns its members as
// children: the bases first (inheritance entries), then every field in list order, counted from
// 1 whatever its kind, since the routine writer finds a member function's declaration by that
// count ("..Lt.i" n "_" k). A type a member needs (its type, a nested class, a result or a
// parameter type) is written right where the need shows, so it becomes one more child; all
// references go through labels, so that placement only decides where an entry stands.
// C++ alone gets accessibility, containing types and virtuality. Static data members are
// declared here, with their type, under "..Lsm" n, and the variable's own entry points at the
// declaration.
//
// Member locations are blocks whose length this writer knows, so their length byte is written as
// a number: no label of the location writer's block family is needed.
#include "debuginfo/dwarf2/dwarf2_struct_types.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "core/ir/ir_file.h"
#include "core/run/outputs.h"
#include "core/ir/symtab.h"
#include "debuginfo/dwarf2/dwarf2_derived_types.h"
#include "debuginfo/dwarf2/dwarf2_locations.h"
#include "debuginfo/dwarf2/dwarf2_output.h"
#include "debuginfo/dwarf2/dwarf2_struct_names.h"
#include "debuginfo/dwarf2/dwarf2_types.h"
#include "debuginfo/dwarf2/dwarf2_unit.h"

namespace {

// Field chains of a sound IR are short; a damaged one may loop. The symbol writer counts a
// class's fields up to the same limit.
constexpr int32_t FIELD_LIMIT = 1000000;

constexpr uint32_t QX_STATIC_MEMBER = 1u << 24;  // ST_qxvflags: declared as a static member

// FLD_kind bits beyond kind, width and position.
constexpr uint32_t FK_PURE = 1u << 15;
constexpr uint32_t FK_VIRTUAL = 1u << 30;
constexpr uint32_t FK_DESCRIBE_BASE = 1u << 31;
int32_t access_of(const FLD *f) { return int32_t((f->FLD_kind >> 22) & 3); }
int32_t unit_size_of(const FLD *f) { return int32_t((f->FLD_kind >> 24) & 0xF); }

constexpr uint32_t DW_ACCESS_public = 1, DW_ACCESS_protected = 2, DW_ACCESS_private = 3;
constexpr uint32_t DW_VIRTUALITY_none = 0, DW_VIRTUALITY_virtual = 1, DW_VIRTUALITY_pure_virtual = 2;

// Shape slots of this writer. The static member's and the anonymous-union member's
// abbreviations are taken anew for every entry, through the scratch slot.
enum : int32_t {
    SLOT_STRUCTURE = 50,
    SLOT_UNION = 51,
    SLOT_CLASS = 52,
    SLOT_INHERITANCE = 53,
    SLOT_MEMBER = 54,
    SLOT_BIT_FIELD = 55,
    SLOT_MEMBER_FUNCTION = 56,  // + 2 virtual, + 1 with result: 56..59
    SLOT_MEMBER_PARAMETER = 60,
    SLOT_STATIC_MEMBER_PARAMETER = 61,  // a static member function's: not artificial
    SLOT_SCRATCH = 62,
};

// The tag of an aggregate by its type code.
struct TAG_ROW {
    int32_t code;
    uint32_t tag;
};
const TAG_ROW Tag_Rows[] = {
    {FETYPE_C8, DW_TAG_structure_type},       {FETYPE_C16, DW_TAG_structure_type},
    {FETYPE_C32, DW_TAG_structure_type},      {FETYPE_COMMON, DW_TAG_structure_type},
    {FETYPE_RECORD, DW_TAG_structure_type},   {FETYPE_STRUCT, DW_TAG_structure_type},
    {FETYPE_STRUCT_TMPL, DW_TAG_structure_type},
    {FETYPE_EQU, DW_TAG_union_type},          {FETYPE_UNION, DW_TAG_union_type},
    {FETYPE_ANON_UNION, DW_TAG_union_type},   {FETYPE_UNION_TMPL, DW_TAG_union_type},
    {FETYPE_CLASS, DW_TAG_class_type},        {FETYPE_TMPL_INSTANCE, DW_TAG_class_type},
    {FETYPE_CLASS_TMPL, DW_TAG_class_type},   {FETYPE_INTERFACE, DW_TAG_class_type},
};

// The static members declared so far in the file ("..Lsm" n).
int32_t Static_Member_Count;
// Anonymous unions met as a member's type: the dispatcher writes no entry for them, so this
// writer writes each once, and the member's reference lands on it.
std::set<const TY *> Member_Anon_Unions;

bool is_cxx() { return IR_Language >= 4 && IR_Language <= 7; }

bool described(const TY *t) { return (t->TY_qual & TQ_WRITTEN) != 0; }

const char *or_empty(const char *text) { return text ? text : ""; }

// A field's written name: its user name, else its own; the virtual-table pointer is "_vptr".
const char *field_name(const FLD *f) {
    if (f->FLD_name && FLD_Kind(f) != FLD_BASE && strcmp(f->FLD_name, "__vptr") == 0) return "_vptr";
    if (f->FLD_username) return f->FLD_username;
    return FLD_Kind(f) == FLD_BASE ? "" : or_empty(f->FLD_name);
}

// A compiler-made member name holds '%'; the operators "%" and "%=" are real names.
bool compiler_made(const FLD *f) {
    const char *u = f->FLD_username;
    return u && strchr(u, '%') && strcmp(u, "operator%") != 0 && strcmp(u, "operator%=") != 0;
}

uint32_t aggregate_tag(TY *t) {
    int32_t code = t->TY_fetype;
    if (code == FETYPE_TMPL_INSTANCE) {
        TY *tmpl = t->TY_info ? TY_tmpl_type(t) : nullptr;
        code = tmpl && tmpl->TY_fetype != FETYPE_TMPL_INSTANCE ? tmpl->TY_fetype : int32_t(FETYPE_CLASS);
    }
    for (const TAG_ROW &row : Tag_Rows)
        if (row.code == code) return row.tag;
    // A structure kind the table does not know is described as a structure.
    return DW_TAG_structure_type;
}

// An attribute list being put together for a shape.
struct ATTRS {
    DW2_ATTR_FORM list[12];
    int32_t n = 0;
    void add(uint32_t attr, uint32_t form) { list[n++] = DW2_ATTR_FORM{uint8_t(attr), uint8_t(form)}; }
    DW2_SHAPE shape(int32_t slot, uint32_t tag, int32_t children, const char *tag_comment) const {
        return DW2_SHAPE{slot, tag, children, list, n, tag_comment};
    }
};

// A shape whose abbreviation is taken anew: a new code and its abbreviation every time.
int32_t fresh_abbrev(const DW2_SHAPE &shape) {
    Dwarf2_Abbrev_Codes[SLOT_SCRATCH] = 0;
    return Dwarf2_Abbrev(shape);
}

void put_sibling() {
    int32_t next = Dwarf2_Sibling_Stack.words[Dwarf2_Sibling_Stack.top - 1];
    Dwarf2_Put_Label_Diff(DW2_LD_I, next, DW2_DINFO_B, Dwarf2_Cu_Number, "DW_AT_sibling");
}

void put_name(const char *text) {
    std::string copy = or_empty(text);
    Dwarf2_Put_String(&copy[0], "DW_AT_name");
}

void put_accessibility(const FLD *f) {
    switch (access_of(f)) {
    case 1: Dwarf2_Put_Byte(DW_ACCESS_protected, "DW_ACCESS_protected"); break;
    case 2: Dwarf2_Put_Byte(DW_ACCESS_private, "DW_ACCESS_private"); break;
    // Code 3 has no accessibility of its own; the other writers read it as public.
    default: Dwarf2_Put_Byte(DW_ACCESS_public, "DW_ACCESS_public"); break;
    }
}

void put_virtuality(uint32_t value) {
    const char *names[] = {"DW_VIRTUALITY_none", "DW_VIRTUALITY_virtual", "DW_VIRTUALITY_pure_virtual"};
    Dwarf2_Put_Byte(value, names[value]);
}

// A two-byte attribute value with its comment.
void put_short(uint32_t value, const char *comment) {
    if (Dwarf2_Comments_On) fprintf(Asm_Out_File, "\t%s\t0x%x\t# %s\n", ".uashort", unsigned(value & 0xFFFF), comment);
    else Dwarf2_Put_Short(value & 0xFFFF);
}

// A one-operation location block: its length, the operation and its ULEB128 operand.
void put_block(uint32_t op, const char *op_comment, uint32_t operand, const char *operand_comment) {
    Dwarf2_Put_Byte(uint32_t(1 + Dwarf2_ULEB128_Bytes(operand).size()), nullptr);
    Dwarf2_Put_Byte(op, op_comment);
    Dwarf2_Put_ULEB128(operand, operand_comment);
}

void put_member_location(const FLD *f) {
    put_block(DW_OP_plus_uconst, "DW_OP_plus_uconst", uint32_t(f->FLD_ofst), "field offset");
}

void emit_if_undescribed(TY *t) {
    if (t && !described(t)) Dwarf2_Emit_Type(t);
}

// The type a member refers to gets its entry. An anonymous union, which the dispatcher leaves
// to its variables, is written here as an unnamed union, once.
void emit_member_type(TY *t) {
    if (t && t->TY_kind == KIND_STRUCT && t->TY_fetype == FETYPE_ANON_UNION) {
        if (Member_Anon_Unions.insert(t).second) {
            t->TY_qual |= TQ_WRITTEN;
            Dwarf2_Emit_Struct_Type(t);
        }
        return;
    }
    emit_if_undescribed(t);
}

void emit_inheritance(FLD *f) {
    ATTRS a;
    a.add(DW_AT_type, DW_FORM_ref_addr);
    if (is_cxx()) {
        a.add(DW_AT_accessibility, DW_FORM_data1);
        a.add(DW_AT_virtuality, DW_FORM_data1);
    }
    a.add(DW_AT_data_member_location, DW_FORM_block1);
    DW2_SHAPE shape = a.shape(SLOT_INHERITANCE, DW_TAG_inheritance, 0, nullptr);
    Dwarf2_Abbrev(shape);
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    Dwarf2_Start_Die(shape);
    Dwarf2_Put_Type_Attr(f->FLD_type);
    if (is_cxx()) {
        put_accessibility(f);
        put_virtuality(f->FLD_kind & FK_VIRTUAL ? DW_VIRTUALITY_virtual : DW_VIRTUALITY_none);
    }
    put_member_location(f);
    Dwarf2_Pop_Section();
}

// The bit-field unit's size in bytes; a field that does not give it takes its declared type's.
int32_t bit_unit_size(const FLD *f, const TY *declared) {
    int32_t u = unit_size_of(f);
    return u == 0 && declared ? declared->TY_size : u;
}

void emit_data_member(FLD *f) {
    bool bits = FLD_Kind(f) == FLD_BITFIELD;
    TY *type = bits && f->FLD_usertype ? f->FLD_usertype : f->FLD_type;
    ATTRS a;
    a.add(DW_AT_name, DW_FORM_string);
    a.add(DW_AT_type, DW_FORM_ref_addr);
    if (is_cxx()) a.add(DW_AT_accessibility, DW_FORM_data1);
    if (bits) {
        a.add(DW_AT_byte_size, DW_FORM_data4);
        a.add(DW_AT_bit_offset, DW_FORM_data2);
        a.add(DW_AT_bit_size, DW_FORM_data2);
    }
    a.add(DW_AT_data_member_location, DW_FORM_block1);
    DW2_SHAPE shape = a.shape(bits ? SLOT_BIT_FIELD : SLOT_MEMBER, DW_TAG_member, 0, nullptr);
    Dwarf2_Abbrev(shape);
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    Dwarf2_Start_Die(shape);
    put_name(field_name(f));
    Dwarf2_Put_Type_Attr(type);
    if (is_cxx()) put_accessibility(f);
    if (bits) {
        int32_t u = bit_unit_size(f, type), p = FLD_Bitpos(f), w = FLD_Width(f);
        Dwarf2_Put_Word(uint32_t(u), "DW_AT_byte_size");
        // Counted from the unit's most significant bit.
        put_short(uint32_t(8 * u - p - w), "DW_AT_bit_offset");
        put_short(uint32_t(w), "DW_AT_bit_size");
    }
    put_member_location(f);
    Dwarf2_Pop_Section();
    emit_member_type(type);
}

// A member function's result type, or none (void, or a type that gets no entry).
TY *result_type(const ST *s) {
    TY *r = s->ST_type;
    if (!r || r->TY_fetype == FETYPE_VOID || Dwarf2_Type_Ref_Is_Null(r)) return nullptr;
    return r;
}

void emit_member_function(TY *t, FLD *f, int32_t k) {
    ST *s = f->FLD_member;
    TY *r = result_type(s);
    bool cxx = is_cxx(), virt = cxx && (f->FLD_kind & FK_VIRTUAL);
    ATTRS a;
    a.add(DW_AT_sibling, DW_FORM_ref4);
    a.add(DW_AT_name, DW_FORM_string);
    if (cxx) {
        a.add(DW_AT_accessibility, DW_FORM_data1);
        a.add(DW_AT_containing_type, DW_FORM_ref_addr);
    }
    if (virt) {
        a.add(DW_AT_virtuality, DW_FORM_data1);
        a.add(DW_AT_vtable_elem_location, DW_FORM_block1);
    }
    // A declaration in every language: the routine's own entry carries its code.
    a.add(DW_AT_declaration, DW_FORM_flag);
    if (r) a.add(DW_AT_type, DW_FORM_ref_addr);
    DW2_SHAPE shape = a.shape(SLOT_MEMBER_FUNCTION + (virt ? 2 : 0) + (r ? 1 : 0), DW_TAG_subprogram, 1, nullptr);
    Dwarf2_Abbrev(shape);
    std::string label = Dwarf2_Type_Label(t) + "_" + std::to_string(k);
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    Dwarf2_Define_Label(label.c_str(), 0);
    Dwarf2_Pop_Section();
    Dwarf2_Note_Member_Label(label.c_str());
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    Dwarf2_Start_Die(shape);
    put_sibling();
    put_name(field_name(f));
    if (cxx) {
        put_accessibility(f);
        Dwarf2_Put_Label_Ref(Dwarf2_Type_Label(t).c_str(), 0, "DW_AT_containing_type");
    }
    if (virt) {
        put_virtuality(f->FLD_kind & FK_PURE ? DW_VIRTUALITY_pure_virtual : DW_VIRTUALITY_virtual);
        put_block(DW_OP_constu, "DW_OP_constu", uint32_t(f->FLD_ofst), "vtable index");
    }
    Dwarf2_Put_Byte(1, "DW_AT_declaration");
    if (r) Dwarf2_Put_Type_Attr(r);
    Dwarf2_Pop_Section();
    Dwarf2_Open_Children();

    // The parameters with their types as further children, marked artificial. A static member
    // function has no `this`: a debugger takes an artificial first parameter for that pointer
    // (gdb stops with an internal error when it is not one), so its parameters are plain.
    bool is_static = (f->FLD_kind & FK_PURE) && !(f->FLD_kind & FK_VIRTUAL);
    ATTRS pa;
    pa.add(DW_AT_type, DW_FORM_ref_addr);
    if (!is_static) pa.add(DW_AT_artificial, DW_FORM_flag);
    DW2_SHAPE param_shape = pa.shape(is_static ? SLOT_STATIC_MEMBER_PARAMETER : SLOT_MEMBER_PARAMETER,
                                     DW_TAG_formal_parameter, 0, nullptr);
    int32_t n = 0;
    for (PARAM *p = s->ST_params; p && n < FIELD_LIMIT; p = p->PARAM_next, n++) {
        if (PARAM_Kind(p) != PARAMINFO) continue;
        Dwarf2_Abbrev(param_shape);
        Dwarf2_Push_File_Section(Dwarf2_Info_Section);
        Dwarf2_Start_Die(param_shape);
        Dwarf2_Put_Type_Attr(p->PARAM_type);
        if (!is_static) Dwarf2_Put_Byte(1, "DW_AT_artificial");
        Dwarf2_Pop_Section();
        emit_if_undescribed(p->PARAM_type);
    }
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    Dwarf2_End_Children();
    Dwarf2_Pop_Section();
    emit_if_undescribed(r);
}

// A static member's declaration carries the member's type: a debugger reads the class's static
// members from these declarations, not from the variable that defines them.
void emit_static_member(FLD *f) {
    ST *s = f->FLD_member;
    TY *type = s->ST_type && s->ST_type->TY_fetype != FETYPE_VOID ? s->ST_type : nullptr;
    ATTRS a;
    a.add(DW_AT_name, DW_FORM_string);
    if (is_cxx()) a.add(DW_AT_accessibility, DW_FORM_data1);
    if (type) a.add(DW_AT_type, DW_FORM_ref_addr);
    a.add(DW_AT_declaration, DW_FORM_flag);
    DW2_SHAPE shape = a.shape(SLOT_SCRATCH, DW_TAG_member, 0, nullptr);
    fresh_abbrev(shape);
    int32_t n = ++Static_Member_Count;
    s->ST_qxvflags |= QX_STATIC_MEMBER;
    s->ST_id_num = n;
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    Dwarf2_Define_Label(DW2_LSM, n);
    Dwarf2_Start_Die(shape);
    put_name(field_name(f));
    if (is_cxx()) put_accessibility(f);
    if (type) Dwarf2_Put_Type_Attr(type);
    Dwarf2_Put_Byte(1, "DW_AT_declaration");
    Dwarf2_Pop_Section();
    Dwarf2_Note_Member_Label(Dwarf2_Label_Text(DW2_LSM, n).c_str());
    emit_if_undescribed(type);
}

void emit_field(TY *t, FLD *f, int32_t k) {
    switch (FLD_Kind(f)) {
    case FLD_FIELD:
    case FLD_BITFIELD: emit_data_member(f); break;
    case FLD_MEMFUNC:
        if (f->FLD_member) emit_member_function(t, f, k);
        break;
    case FLD_DATAMEM:
        if (f->FLD_member) emit_static_member(f);
        break;
    case FLD_NESTEDCLASS:
    case FLD_NESTEDENUM: emit_if_undescribed(f->FLD_type); break;
    case FLD_NESTEDTPDEF:
        Dwarf2_Emit_Typedef(f->FLD_username ? f->FLD_username : f->FLD_name, f->FLD_type, 0, 1);
        break;
    default: break;  // bases are written first; line numbers and the table pointer's slot give nothing
    }
}

}  // namespace

void Dwarf2_Emit_Struct_Type(TY *t) {
    if (!t) return;
    uint32_t tag = aggregate_tag(t);
    std::string name = Dwarf2_Struct_Type_Name(t);
    ATTRS a;
    a.add(DW_AT_sibling, DW_FORM_ref4);
    a.add(DW_AT_name, DW_FORM_string);
    a.add(DW_AT_byte_size, DW_FORM_data4);
    int32_t slot = tag == DW_TAG_union_type ? SLOT_UNION : tag == DW_TAG_class_type ? SLOT_CLASS : SLOT_STRUCTURE;
    DW2_SHAPE shape = a.shape(slot, tag, 1, "dwarf_tag");
    Dwarf2_Abbrev(shape);
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    Dwarf2_Define_Label(Dwarf2_Type_Label(t).c_str(), 0);
    Dwarf2_Start_Die(shape);
    put_sibling();
    Dwarf2_Put_String(&name[0], "DW_AT_name");
    Dwarf2_Put_Word(uint32_t(t->TY_size), "DW_AT_byte_size");
    Dwarf2_Pop_Section();
    Dwarf2_Open_Children();

    FLD *first = t->TY_info ? TY_first_fld(t) : nullptr;
    int32_t k = 0;
    for (FLD *f = first; f && k < FIELD_LIMIT; f = f->FLD_next, k++) {
        if (FLD_Kind(f) != FLD_BASE || !(f->FLD_kind & FK_DESCRIBE_BASE) || !f->FLD_type) continue;
        if (!(f->FLD_type->TY_flags & TYF_NEEDED) || (f->FLD_type->TY_flags & TYF_S)) continue;
        emit_inheritance(f);
    }
    k = 0;
    for (FLD *f = first; f && k < FIELD_LIMIT; f = f->FLD_next) {
        k++;
        if (!compiler_made(f)) emit_field(t, f, k);
    }

    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    Dwarf2_End_Children();
    Dwarf2_Pop_Section();
}

void Dwarf2_Emit_Anon_Union_Members(ST *s, int32_t tag, FLD *first) {
    if (!s) return;
    bool located = uint32_t(tag) == DW_TAG_variable || uint32_t(tag) == DW_TAG_formal_parameter;
    int32_t n = 0;
    for (FLD *f = first; f && n < FIELD_LIMIT; f = f->FLD_next, n++) {
        if (FLD_Kind(f) != FLD_FIELD && FLD_Kind(f) != FLD_BITFIELD) continue;
        ATTRS a;
        a.add(DW_AT_name, DW_FORM_string);
        a.add(DW_AT_type, DW_FORM_ref_addr);
        // The union variable's home location, as a block: a list belongs to a scalar variable.
        if (located) a.add(DW_AT_location, DW_FORM_block4);
        DW2_SHAPE shape = a.shape(SLOT_SCRATCH, uint32_t(tag), 0, "dwarf_tag");
        fresh_abbrev(shape);
        Dwarf2_Push_File_Section(Dwarf2_Info_Section);
        Dwarf2_Start_Die(shape);
        put_name(field_name(f));
        Dwarf2_Put_Type_Attr(f->FLD_type);
        if (located) Dwarf2_Put_Location_Block(s, tag);
        Dwarf2_Pop_Section();
        emit_member_type(f->FLD_type);
    }
}

void Dwarf2_Struct_Types_Reset() {
    Static_Member_Count = 0;
    Member_Anon_Unions.clear();
}
