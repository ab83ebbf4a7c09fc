// DWARF 2 entries of array types: an array entry with one subrange child per dimension, in the
// record's order in every language, or for a Fortran CHARACTER (an array of one-byte elements)
// a single string entry. A constant bound is written as a number; a bound held in a variable as
// that variable's home location, so that a debugger reads the bound at run time. Those are
// always blocks: a location list offset there would be read as expression bytes. Subranges, like
// enumerators, are plain children without DIE labels.
#include "debuginfo/dwarf2/dwarf2_array_types.h"

#include "core/unit/const_nodes.h"
#include "core/diag/diag.h"
#include "core/ir/ir_file.h"
#include "core/md/opcode_codes.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/unit/tree_node.h"
#include "core/ir/type_codes.h"
#include "debuginfo/dwarf2/dwarf2_locations.h"
#include "debuginfo/dwarf2/dwarf2_output.h"
#include "debuginfo/dwarf2/dwarf2_types.h"

namespace {

// Abbreviation slots of this writer's shapes, after the derived types'.
enum : int32_t {
    SLOT_STRING_CONST = DW2_SHAPE_TYPE_FIRST + 10,
    SLOT_STRING_VAR,
    SLOT_ARRAY,
    SLOT_RANGE_CONST_CONST,
    SLOT_RANGE_CONST_VAR,
    SLOT_RANGE_VAR_CONST,
    SLOT_RANGE_VAR_VAR,
    SLOT_RANGE_CONST_UNKNOWN,  // the last slot before the aggregate writer's
};

const DW2_ATTR_FORM String_Const_Attrs[] = {{DW_AT_byte_size, DW_FORM_data4}};
const DW2_ATTR_FORM String_Var_Attrs[] = {{DW_AT_string_length, DW_FORM_block4}};
const DW2_ATTR_FORM Array_Attrs[] = {
    {DW_AT_sibling, DW_FORM_ref4}, {DW_AT_ordering, DW_FORM_data1}, {DW_AT_type, DW_FORM_ref_addr}};
const DW2_ATTR_FORM Range_Attrs[4][2] = {
    {{DW_AT_lower_bound, DW_FORM_data4}, {DW_AT_upper_bound, DW_FORM_data4}},
    {{DW_AT_lower_bound, DW_FORM_data4}, {DW_AT_upper_bound, DW_FORM_block4}},
    {{DW_AT_lower_bound, DW_FORM_block4}, {DW_AT_upper_bound, DW_FORM_data4}},
    {{DW_AT_lower_bound, DW_FORM_block4}, {DW_AT_upper_bound, DW_FORM_block4}},
};
const DW2_ATTR_FORM Range_Lower_Only_Attrs[] = {{DW_AT_lower_bound, DW_FORM_data4}};

const DW2_SHAPE String_Const_Shape = {SLOT_STRING_CONST, DW_TAG_string_type, 0, String_Const_Attrs, 1, nullptr};
const DW2_SHAPE String_Var_Shape = {SLOT_STRING_VAR, DW_TAG_string_type, 0, String_Var_Attrs, 1, nullptr};
const DW2_SHAPE Array_Shape = {SLOT_ARRAY, DW_TAG_array_type, 1, Array_Attrs, 3, nullptr};
// By which bounds are variable: lower * 2 + upper.
const DW2_SHAPE Range_Shapes[4] = {
    {SLOT_RANGE_CONST_CONST, DW_TAG_subrange_type, 0, Range_Attrs[0], 2, nullptr},
    {SLOT_RANGE_CONST_VAR, DW_TAG_subrange_type, 0, Range_Attrs[1], 2, nullptr},
    {SLOT_RANGE_VAR_CONST, DW_TAG_subrange_type, 0, Range_Attrs[2], 2, nullptr},
    {SLOT_RANGE_VAR_VAR, DW_TAG_subrange_type, 0, Range_Attrs[3], 2, nullptr},
};
// A constant lower bound and an upper bound that is not known (assumed size): a debugger shows
// an array of unknown size only when the upper bound is left out.
const DW2_SHAPE Range_Lower_Only_Shape = {SLOT_RANGE_CONST_UNKNOWN, DW_TAG_subrange_type, 0, Range_Lower_Only_Attrs,
                                          1, nullptr};

bool constant(const ND *bound) { return bound && Is_Const_Node(bound, nullptr) != 0; }

// The value of a constant bound. Bounds wider than a word stop the run rather than be cut.
int32_t constant_value(const ND *bound) {
    TCON c;
    Is_Const_Node(bound, &c);
    switch (c.type) {
    case BETYPE_I1: case BETYPE_I2: case BETYPE_I4:
    case BETYPE_U1: case BETYPE_U2: case BETYPE_U4:
        return Targ_To_Host(c);
    default:
        VX_FATAL_ERROR("Bad type of const to Targ_To_Host: %s", Type_Code_Name(c.type));
    }
}

// The variable a bound names: a leaf naming a symbol. Anything else (an unknown or assumed-size
// bound, an expression) has no variable.
ST *bound_variable(const ND *bound) {
    if (!bound || bound->ND_op != TK_ID || ND_Kid_Count(bound) != 0) return nullptr;
    return static_cast<ST *>(bound->ND_val);
}

// A bound that is not a constant, as a block: the variable's home location, or for a bound
// without a variable an empty expression (the value is not known to the debugger).
void put_variable_bound(const ND *bound) {
    if (ST *s = bound_variable(bound)) {
        Dwarf2_Put_Location_Block(s, Dwarf2_Symbol_Tag(s));
        return;
    }
    Dwarf2_Put_Word(0, nullptr);
}

void put_bound(const ND *bound, const char *comment) {
    if (constant(bound)) Dwarf2_Put_Word(uint32_t(constant_value(bound)), comment);
    else put_variable_bound(bound);
}

bool fortran_character(TY *element) {
    return IR_Language == 1 && element && element->TY_kind == KIND_SCALAR && !(element->TY_flags & TYF_ENUM) &&
           (element->TY_btype == BETYPE_I1 || element->TY_btype == BETYPE_U1);
}

int32_t dimensions(TY *type) {
    intptr_t n = TY_AR_ndims(type);
    return n > 0 && n < INT32_MAX ? int32_t(n) : 0;
}

void emit_string(TY *type) {
    const ND *length = dimensions(type) > 0 ? TY_AR_bound(type, 0, 1) : nullptr;
    const DW2_SHAPE &shape = constant(length) ? String_Const_Shape : String_Var_Shape;
    Dwarf2_Abbrev(shape);
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    Dwarf2_Define_Label(Dwarf2_Type_Label(type).c_str(), 0);
    if (constant(length)) {
        Dwarf2_Start_Die(shape);
        Dwarf2_Put_Word(uint32_t(constant_value(length)), "DW_AT_byte_size");
    } else {
        Dwarf2_Start_Die(shape);
        put_variable_bound(length);
    }
    Dwarf2_Pop_Section();
}

}  // namespace

void Dwarf2_Emit_Composite_Type(TY *type) {
    if (!type || !type->TY_info) return;
    TY *element = TY_AR_etype(type);
    if (fortran_character(element)) {
        emit_string(type);
        return;
    }
    Dwarf2_Abbrev(Array_Shape);
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    Dwarf2_Define_Label(Dwarf2_Type_Label(type).c_str(), 0);
    Dwarf2_Start_Die(Array_Shape);
    Dwarf2_Put_Sibling_Attr();
    if (IR_Language == 1) Dwarf2_Put_Byte(1, "DW_ORD_col_major");
    else Dwarf2_Put_Byte(0, "DW_ORD_row_major");
    Dwarf2_Put_Type_Attr(element);
    Dwarf2_Pop_Section();
    for (int32_t d = 0, n = dimensions(type); d < n; d++) {
        const ND *lower = TY_AR_bound(type, d, 0), *upper = TY_AR_bound(type, d, 1);
        bool upper_unknown = constant(lower) && !constant(upper) && !bound_variable(upper);
        int32_t code = Dwarf2_Abbrev(upper_unknown ? Range_Lower_Only_Shape
                                                   : Range_Shapes[(constant(lower) ? 0 : 2) + (constant(upper) ? 0 : 1)]);
        Dwarf2_Push_File_Section(Dwarf2_Info_Section);
        Dwarf2_Put_ULEB128(uint32_t(code), nullptr);
        put_bound(lower, "DW_AT_lower_bound");
        if (!upper_unknown) put_bound(upper, "DW_AT_upper_bound");
        Dwarf2_Pop_Section();
    }
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    Dwarf2_Put_Byte(0, "end of children chain");
    Dwarf2_Pop_Section();
    if (element && !(element->TY_qual & TQ_WRITTEN)) Dwarf2_Emit_Type(element);
}
