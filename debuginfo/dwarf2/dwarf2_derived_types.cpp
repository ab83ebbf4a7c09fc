// DWARF 2 entries of the types made from one other type or from a list of constants:
// enumerations, pointers and references, const and volatile variants, typedef aliases, function
// types and typedefs. Each entry is written in a .debug_info push of its own and refers to its
// type by label, so the referred type's entry may follow it (it is asked for right after).
// Enumerators are plain children: they take no DIE label and no part in the sibling chain.
#include "debuginfo/dwarf2/dwarf2_derived_types.h"

#include <string>

#include "core/ir/symtab.h"
#include "core/ir/type_similar.h"
#include "debuginfo/dwarf2/dwarf2_output.h"
#include "debuginfo/dwarf2/dwarf2_types.h"

namespace {

// Abbreviation slots of this writer's shapes, after the base type's.
enum : int32_t {
    SLOT_ENUM = DW2_SHAPE_TYPE_FIRST + 1,
    SLOT_ENUMERATOR,
    SLOT_POINTER,
    SLOT_REFERENCE,
    SLOT_CONST,
    SLOT_VOLATILE,
    SLOT_SUBR_RESULT,
    SLOT_SUBR_VOID,
    SLOT_TYPEDEF,
};

const DW2_ATTR_FORM Enum_Attrs[] = {
    {DW_AT_sibling, DW_FORM_ref4}, {DW_AT_name, DW_FORM_string}, {DW_AT_byte_size, DW_FORM_data4}};
const DW2_ATTR_FORM Enumerator_Attrs[] = {{DW_AT_name, DW_FORM_string}, {DW_AT_const_value, DW_FORM_data4}};
const DW2_ATTR_FORM Type_Attrs[] = {{DW_AT_type, DW_FORM_ref_addr}};
const DW2_ATTR_FORM Typedef_Attrs[] = {{DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref_addr}};

const DW2_SHAPE Enum_Shape = {SLOT_ENUM, DW_TAG_enumeration_type, 1, Enum_Attrs, 3, nullptr};
const DW2_SHAPE Enumerator_Shape = {SLOT_ENUMERATOR, DW_TAG_enumerator, 0, Enumerator_Attrs, 2, nullptr};
const DW2_SHAPE Pointer_Shape = {SLOT_POINTER, DW_TAG_pointer_type, 0, Type_Attrs, 1, "dwarf_tag"};
const DW2_SHAPE Reference_Shape = {SLOT_REFERENCE, DW_TAG_reference_type, 0, Type_Attrs, 1, "dwarf_tag"};
const DW2_SHAPE Const_Shape = {SLOT_CONST, DW_TAG_const_type, 0, Type_Attrs, 1, nullptr};
const DW2_SHAPE Volatile_Shape = {SLOT_VOLATILE, DW_TAG_volatile_type, 0, Type_Attrs, 1, nullptr};
const DW2_SHAPE Subr_Result_Shape = {SLOT_SUBR_RESULT, DW_TAG_subroutine_type, 0, Type_Attrs, 1, nullptr};
const DW2_SHAPE Subr_Void_Shape = {SLOT_SUBR_VOID, DW_TAG_subroutine_type, 0, nullptr, 0, nullptr};
const DW2_SHAPE Typedef_Shape = {SLOT_TYPEDEF, DW_TAG_typedef, 0, Typedef_Attrs, 2, nullptr};

// Pointer chains of a sound IR are short; a damaged one may loop.
constexpr int32_t POINTER_CHAIN_LIMIT = 1000;

bool described(const TY *t) { return (t->TY_qual & TQ_WRITTEN) != 0; }

bool pointer_code(const TY *t) { return t->TY_fetype == FETYPE_POINTER || t->TY_fetype == FETYPE_REFERENCE; }

TY *pointee(const TY *t) { return t->TY_info ? TY_pointed(t) : nullptr; }

// A name as the entry spells it; the stored name keeps its backslashes.
void put_name(const char *name) {
    std::string text = name ? name : "";
    Dwarf2_Put_String(&text[0], "DW_AT_name");
}

void put_type_label(const TY *t) { Dwarf2_Define_Label(Dwarf2_Type_Label(t).c_str(), 0); }

// The typedef entry, under `label` (none when null).
void emit_typedef(const char *name, TY *type, const std::string *label) {
    TY *t = Dwarf2_Resolve_Template_Instance(type);
    if (!t || Dwarf2_Type_Ref_Is_Null(t)) return;
    Dwarf2_Abbrev(Typedef_Shape);
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    if (label) Dwarf2_Define_Label(label->c_str(), 0);
    Dwarf2_Start_Die(Typedef_Shape);
    put_name(name);
    Dwarf2_Put_Type_Attr(t);
    Dwarf2_Pop_Section();
    if (!described(t)) Dwarf2_Emit_Type(t);
}

}  // namespace

void Dwarf2_Emit_Typedef(const char *name, TY *type, int32_t label, int32_t nested) {
    if (!type) return;
    if (nested) {
        emit_typedef(name, type, nullptr);
        return;
    }
    TY *resolved = Dwarf2_Resolve_Template_Instance(type);
    if (!resolved) return;
    // Spelled as type labels are, a negative number with "m" for its sign.
    std::string text = label == 0  ? Dwarf2_Type_Label(resolved)
                       : label > 0 ? Dwarf2_Label_Text(DW2_LT_I, label)
                                   : std::string(DW2_LT_I) + "m" + std::to_string(-int64_t(label));
    emit_typedef(name, type, &text);
}

void Dwarf2_Emit_Enum_Type(TY *type) {
    if (!type) return;
    Dwarf2_Abbrev(Enum_Shape);
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    put_type_label(type);
    Dwarf2_Start_Die(Enum_Shape);
    // The label the next entry at this level takes: the end byte below comes first.
    const DW2_STACK &s = Dwarf2_Sibling_Stack;
    Dwarf2_Put_Label_Diff(DW2_LD_I, s.words[s.top - 1], DW2_DINFO_B, Dwarf2_Cu_Number, "DW_AT_sibling");
    put_name(type->TY_username);
    Dwarf2_Put_Word(uint32_t(type->TY_size), "DW_AT_byte_size");
    Dwarf2_Pop_Section();
    for (ENUM_CONST *e = (type->TY_flags & TYF_ENUM) && type->TY_info ? TY_enum_consts(type) : nullptr; e;
         e = e->ENUM_next) {
        int32_t code = Dwarf2_Abbrev(Enumerator_Shape);
        Dwarf2_Push_File_Section(Dwarf2_Info_Section);
        Dwarf2_Put_ULEB128(uint32_t(code), nullptr);
        put_name(e->ENUM_name);
        Dwarf2_Put_Word(uint32_t(e->ENUM_val), "DW_AT_const_value");
        Dwarf2_Pop_Section();
    }
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    Dwarf2_Put_Byte(0, "end of children chain");
    Dwarf2_Pop_Section();
}

void Dwarf2_Emit_Tagged_Type(TY *type) {
    if (!type) return;
    TY *to = pointee(type);
    TY *end = to;
    for (int32_t n = 0; end && pointer_code(end) && n < POINTER_CHAIN_LIMIT; n++) end = pointee(end);
    if (end && Dwarf2_Type_Ref_Is_Null(end)) return;
    const DW2_SHAPE &shape = type->TY_fetype == FETYPE_REFERENCE ? Reference_Shape : Pointer_Shape;
    Dwarf2_Abbrev(shape);
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    put_type_label(type);
    Dwarf2_Start_Die(shape);
    Dwarf2_Put_Type_Attr(to);
    Dwarf2_Pop_Section();
    if (to && !described(to)) Dwarf2_Emit_Type(to);
}

void Dwarf2_Emit_Qual_Type(TY *type) {
    if (!type) return;
    TY *u = Unqualified_Type(type);
    if (!u || Dwarf2_Type_Ref_Is_Null(u)) return;
    if (type->TY_qual & TQ_Q2) {
        // A hidden alias gets nothing; any other alias is a typedef under its own label, and its
        // const and volatile marks are not described.
        if (type->TY_qual & TQ_Q4) return;
        std::string label = Dwarf2_Type_Label(type);
        emit_typedef(type->TY_username, u, &label);
        return;
    }
    bool is_const = (type->TY_qual & TQ_CONST) != 0, is_volatile = (type->TY_qual & TQ_VOLATILE) != 0;
    if (is_const) {
        Dwarf2_Abbrev(Const_Shape);
        Dwarf2_Push_File_Section(Dwarf2_Info_Section);
        put_type_label(type);
        Dwarf2_Start_Die(Const_Shape);
        if (is_volatile) {
            // The volatile entry that follows takes the label this entry left pending.
            const DW2_STACK &s = Dwarf2_Sibling_Stack;
            Dwarf2_Put_Label_Ref(DW2_LD_I, s.words[s.top - 1], "DW_AT_type");
        } else {
            Dwarf2_Put_Type_Attr(u);
        }
        Dwarf2_Pop_Section();
    }
    if (is_volatile) {
        Dwarf2_Abbrev(Volatile_Shape);
        Dwarf2_Push_File_Section(Dwarf2_Info_Section);
        if (!is_const) put_type_label(type);
        Dwarf2_Start_Die(Volatile_Shape);
        Dwarf2_Put_Type_Attr(u);
        Dwarf2_Pop_Section();
    }
}

void Dwarf2_Emit_Subroutine_Type(TY *type) {
    if (!type) return;
    TY *r = type->TY_info ? TY_ret_type(type) : nullptr;
    bool with_result = r && r->TY_fetype != FETYPE_VOID;
    const DW2_SHAPE &shape = with_result ? Subr_Result_Shape : Subr_Void_Shape;
    Dwarf2_Abbrev(shape);
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    put_type_label(type);
    Dwarf2_Start_Die(shape);
    if (with_result) Dwarf2_Put_Type_Attr(r);
    Dwarf2_Pop_Section();
    if (r && !described(r)) Dwarf2_Emit_Type(r);
}
