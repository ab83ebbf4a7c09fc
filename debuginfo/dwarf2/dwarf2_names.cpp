// Comment names of the DWARF 2 codes, from the public DWARF 2 standard: one table per kind,
// looked up by code; a code without a row gets the kind's "<unknown>" name.
#include "debuginfo/dwarf2/dwarf2_names.h"

#include <string>
#include <vector>

namespace {

// Turns a numeric DWARF 2 code into the text shown beside it in the assembly output. Each kind of
// code has its own constant table of code and name pairs, and a thin public function passes the
// right table and fallback text to one shared linear search. Location opcodes take an extra path:
// the 96 numbered ones are answered from a list of names built on first use, and the rest go
// through the table search. Every result points to text that outlives the call, so callers neither
// copy nor free it. Nothing here changes after that first build, so the functions can be called in
// any order.
struct CODE_NAME {
    // Compared whole with the value looked up, with no masking, so a code that carries operand
    // bits does not match its row.
    uint32_t code;
    // Points to a string literal, which is why the search can hand it out directly without any
    // ownership question.
    const char *name;
};

// Has a row for each tag constant of the header. A tag added there without a row here still
// compiles, but its comment then reads "DW_TAG_<unknown>". The row order has no meaning to the
// search; it follows the header, which makes the two easy to compare.
const CODE_NAME tag_names[] = {
    {DW_TAG_array_type, "DW_TAG_array_type"},
    {DW_TAG_class_type, "DW_TAG_class_type"},
    {DW_TAG_entry_point, "DW_TAG_entry_point"},
    {DW_TAG_enumeration_type, "DW_TAG_enumeration_type"},
    {DW_TAG_formal_parameter, "DW_TAG_formal_parameter"},
    {DW_TAG_imported_declaration, "DW_TAG_imported_declaration"},
    {DW_TAG_label, "DW_TAG_label"},
    {DW_TAG_lexical_block, "DW_TAG_lexical_block"},
    {DW_TAG_member, "DW_TAG_member"},
    {DW_TAG_pointer_type, "DW_TAG_pointer_type"},
    {DW_TAG_reference_type, "DW_TAG_reference_type"},
    {DW_TAG_compile_unit, "DW_TAG_compile_unit"},
    {DW_TAG_string_type, "DW_TAG_string_type"},
    {DW_TAG_structure_type, "DW_TAG_structure_type"},
    {DW_TAG_subroutine_type, "DW_TAG_subroutine_type"},
    {DW_TAG_typedef, "DW_TAG_typedef"},
    {DW_TAG_union_type, "DW_TAG_union_type"},
    {DW_TAG_unspecified_parameters, "DW_TAG_unspecified_parameters"},
    {DW_TAG_variant, "DW_TAG_variant"},
    {DW_TAG_common_block, "DW_TAG_common_block"},
    {DW_TAG_common_inclusion, "DW_TAG_common_inclusion"},
    {DW_TAG_inheritance, "DW_TAG_inheritance"},
    {DW_TAG_inlined_subroutine, "DW_TAG_inlined_subroutine"},
    {DW_TAG_module, "DW_TAG_module"},
    {DW_TAG_ptr_to_member_type, "DW_TAG_ptr_to_member_type"},
    {DW_TAG_set_type, "DW_TAG_set_type"},
    {DW_TAG_subrange_type, "DW_TAG_subrange_type"},
    {DW_TAG_with_stmt, "DW_TAG_with_stmt"},
    {DW_TAG_access_declaration, "DW_TAG_access_declaration"},
    {DW_TAG_base_type, "DW_TAG_base_type"},
    {DW_TAG_catch_block, "DW_TAG_catch_block"},
    {DW_TAG_const_type, "DW_TAG_const_type"},
    {DW_TAG_constant, "DW_TAG_constant"},
    {DW_TAG_enumerator, "DW_TAG_enumerator"},
    {DW_TAG_file_type, "DW_TAG_file_type"},
    {DW_TAG_friend, "DW_TAG_friend"},
    {DW_TAG_namelist, "DW_TAG_namelist"},
    {DW_TAG_namelist_item, "DW_TAG_namelist_item"},
    {DW_TAG_packed_type, "DW_TAG_packed_type"},
    {DW_TAG_subprogram, "DW_TAG_subprogram"},
    {DW_TAG_template_type_param, "DW_TAG_template_type_param"},
    {DW_TAG_template_value_param, "DW_TAG_template_value_param"},
    {DW_TAG_thrown_type, "DW_TAG_thrown_type"},
    {DW_TAG_try_block, "DW_TAG_try_block"},
    {DW_TAG_variant_part, "DW_TAG_variant_part"},
    {DW_TAG_variable, "DW_TAG_variable"},
    {DW_TAG_volatile_type, "DW_TAG_volatile_type"},
};
// Kept apart from the tags because the number ranges overlap: 0x02 is DW_AT_location here but
// DW_TAG_class_type in the table above. The text must be typed to match the constant, since
// nothing ties the two halves of a row together.
const CODE_NAME attr_names[] = {
    {DW_AT_sibling, "DW_AT_sibling"},
    {DW_AT_location, "DW_AT_location"},
    {DW_AT_name, "DW_AT_name"},
    {DW_AT_ordering, "DW_AT_ordering"},
    {DW_AT_byte_size, "DW_AT_byte_size"},
    {DW_AT_bit_offset, "DW_AT_bit_offset"},
    {DW_AT_bit_size, "DW_AT_bit_size"},
    {DW_AT_stmt_list, "DW_AT_stmt_list"},
    {DW_AT_low_pc, "DW_AT_low_pc"},
    {DW_AT_high_pc, "DW_AT_high_pc"},
    {DW_AT_language, "DW_AT_language"},
    {DW_AT_discr, "DW_AT_discr"},
    {DW_AT_discr_value, "DW_AT_discr_value"},
    {DW_AT_visibility, "DW_AT_visibility"},
    {DW_AT_import, "DW_AT_import"},
    {DW_AT_string_length, "DW_AT_string_length"},
    {DW_AT_common_reference, "DW_AT_common_reference"},
    {DW_AT_comp_dir, "DW_AT_comp_dir"},
    {DW_AT_const_value, "DW_AT_const_value"},
    {DW_AT_containing_type, "DW_AT_containing_type"},
    {DW_AT_default_value, "DW_AT_default_value"},
    {DW_AT_inline, "DW_AT_inline"},
    {DW_AT_is_optional, "DW_AT_is_optional"},
    {DW_AT_lower_bound, "DW_AT_lower_bound"},
    {DW_AT_producer, "DW_AT_producer"},
    {DW_AT_prototyped, "DW_AT_prototyped"},
    {DW_AT_return_addr, "DW_AT_return_addr"},
    {DW_AT_start_scope, "DW_AT_start_scope"},
    {DW_AT_stride_size, "DW_AT_stride_size"},
    {DW_AT_upper_bound, "DW_AT_upper_bound"},
    {DW_AT_abstract_origin, "DW_AT_abstract_origin"},
    {DW_AT_accessibility, "DW_AT_accessibility"},
    {DW_AT_address_class, "DW_AT_address_class"},
    {DW_AT_artificial, "DW_AT_artificial"},
    {DW_AT_base_types, "DW_AT_base_types"},
    {DW_AT_calling_convention, "DW_AT_calling_convention"},
    {DW_AT_count, "DW_AT_count"},
    {DW_AT_data_member_location, "DW_AT_data_member_location"},
    {DW_AT_decl_column, "DW_AT_decl_column"},
    {DW_AT_decl_file, "DW_AT_decl_file"},
    {DW_AT_decl_line, "DW_AT_decl_line"},
    {DW_AT_declaration, "DW_AT_declaration"},
    {DW_AT_discr_list, "DW_AT_discr_list"},
    {DW_AT_encoding, "DW_AT_encoding"},
    {DW_AT_external, "DW_AT_external"},
    {DW_AT_frame_base, "DW_AT_frame_base"},
    {DW_AT_friend, "DW_AT_friend"},
    {DW_AT_identifier_case, "DW_AT_identifier_case"},
    {DW_AT_macro_info, "DW_AT_macro_info"},
    {DW_AT_namelist_item, "DW_AT_namelist_item"},
    {DW_AT_priority, "DW_AT_priority"},
    {DW_AT_segment, "DW_AT_segment"},
    {DW_AT_specification, "DW_AT_specification"},
    {DW_AT_static_link, "DW_AT_static_link"},
    {DW_AT_type, "DW_AT_type"},
    {DW_AT_use_location, "DW_AT_use_location"},
    {DW_AT_variable_parameter, "DW_AT_variable_parameter"},
    {DW_AT_virtuality, "DW_AT_virtuality"},
    {DW_AT_vtable_elem_location, "DW_AT_vtable_elem_location"},
};
// The numbers have gaps, for example no row for 0x02, so a form cannot be used as an index into
// this table and has to be searched for.
const CODE_NAME form_names[] = {
    {DW_FORM_addr, "DW_FORM_addr"},
    {DW_FORM_block2, "DW_FORM_block2"},
    {DW_FORM_block4, "DW_FORM_block4"},
    {DW_FORM_data2, "DW_FORM_data2"},
    {DW_FORM_data4, "DW_FORM_data4"},
    {DW_FORM_data8, "DW_FORM_data8"},
    {DW_FORM_string, "DW_FORM_string"},
    {DW_FORM_block, "DW_FORM_block"},
    {DW_FORM_block1, "DW_FORM_block1"},
    {DW_FORM_data1, "DW_FORM_data1"},
    {DW_FORM_flag, "DW_FORM_flag"},
    {DW_FORM_sdata, "DW_FORM_sdata"},
    {DW_FORM_strp, "DW_FORM_strp"},
    {DW_FORM_udata, "DW_FORM_udata"},
    {DW_FORM_ref_addr, "DW_FORM_ref_addr"},
    {DW_FORM_ref1, "DW_FORM_ref1"},
    {DW_FORM_ref2, "DW_FORM_ref2"},
    {DW_FORM_ref4, "DW_FORM_ref4"},
    {DW_FORM_ref8, "DW_FORM_ref8"},
    {DW_FORM_ref_udata, "DW_FORM_ref_udata"},
    {DW_FORM_indirect, "DW_FORM_indirect"},
};
// Leaves out DW_OP_lit0, DW_OP_reg0 and DW_OP_breg0 on purpose: Dwarf2_Op_Name handles the whole
// range 0x30 to 0x8f before it searches here. A row for a code in that range would never be
// reached.
const CODE_NAME op_names[] = {
    {DW_OP_addr, "DW_OP_addr"},
    {DW_OP_deref, "DW_OP_deref"},
    {DW_OP_const1u, "DW_OP_const1u"},
    {DW_OP_const1s, "DW_OP_const1s"},
    {DW_OP_const2u, "DW_OP_const2u"},
    {DW_OP_const2s, "DW_OP_const2s"},
    {DW_OP_const4u, "DW_OP_const4u"},
    {DW_OP_const4s, "DW_OP_const4s"},
    {DW_OP_const8u, "DW_OP_const8u"},
    {DW_OP_const8s, "DW_OP_const8s"},
    {DW_OP_constu, "DW_OP_constu"},
    {DW_OP_consts, "DW_OP_consts"},
    {DW_OP_dup, "DW_OP_dup"},
    {DW_OP_drop, "DW_OP_drop"},
    {DW_OP_over, "DW_OP_over"},
    {DW_OP_pick, "DW_OP_pick"},
    {DW_OP_swap, "DW_OP_swap"},
    {DW_OP_rot, "DW_OP_rot"},
    {DW_OP_xderef, "DW_OP_xderef"},
    {DW_OP_abs, "DW_OP_abs"},
    {DW_OP_and, "DW_OP_and"},
    {DW_OP_div, "DW_OP_div"},
    {DW_OP_minus, "DW_OP_minus"},
    {DW_OP_mod, "DW_OP_mod"},
    {DW_OP_mul, "DW_OP_mul"},
    {DW_OP_neg, "DW_OP_neg"},
    {DW_OP_not, "DW_OP_not"},
    {DW_OP_or, "DW_OP_or"},
    {DW_OP_plus, "DW_OP_plus"},
    {DW_OP_plus_uconst, "DW_OP_plus_uconst"},
    {DW_OP_shl, "DW_OP_shl"},
    {DW_OP_shr, "DW_OP_shr"},
    {DW_OP_shra, "DW_OP_shra"},
    {DW_OP_xor, "DW_OP_xor"},
    {DW_OP_bra, "DW_OP_bra"},
    {DW_OP_eq, "DW_OP_eq"},
    {DW_OP_ge, "DW_OP_ge"},
    {DW_OP_gt, "DW_OP_gt"},
    {DW_OP_le, "DW_OP_le"},
    {DW_OP_lt, "DW_OP_lt"},
    {DW_OP_ne, "DW_OP_ne"},
    {DW_OP_skip, "DW_OP_skip"},
    {DW_OP_regx, "DW_OP_regx"},
    {DW_OP_fbreg, "DW_OP_fbreg"},
    {DW_OP_bregx, "DW_OP_bregx"},
    {DW_OP_piece, "DW_OP_piece"},
    {DW_OP_deref_size, "DW_OP_deref_size"},
    {DW_OP_xderef_size, "DW_OP_xderef_size"},
    {DW_OP_nop, "DW_OP_nop"},
};
// The last three rows hold the bare opcodes 0x40, 0x80 and 0xc0, whose low six bits are zero. Zero
// is a real code in this table, DW_CFA_nop, while in the tag, attribute and form tables it has no
// row and gives the unknown name.
const CODE_NAME cfa_names[] = {
    {DW_CFA_nop, "DW_CFA_nop"},
    {DW_CFA_set_loc, "DW_CFA_set_loc"},
    {DW_CFA_advance_loc1, "DW_CFA_advance_loc1"},
    {DW_CFA_advance_loc2, "DW_CFA_advance_loc2"},
    {DW_CFA_advance_loc4, "DW_CFA_advance_loc4"},
    {DW_CFA_offset_extended, "DW_CFA_offset_extended"},
    {DW_CFA_restore_extended, "DW_CFA_restore_extended"},
    {DW_CFA_undefined, "DW_CFA_undefined"},
    {DW_CFA_same_value, "DW_CFA_same_value"},
    {DW_CFA_register, "DW_CFA_register"},
    {DW_CFA_remember_state, "DW_CFA_remember_state"},
    {DW_CFA_restore_state, "DW_CFA_restore_state"},
    {DW_CFA_def_cfa, "DW_CFA_def_cfa"},
    {DW_CFA_def_cfa_register, "DW_CFA_def_cfa_register"},
    {DW_CFA_def_cfa_offset, "DW_CFA_def_cfa_offset"},
    {DW_CFA_advance_loc, "DW_CFA_advance_loc"},
    {DW_CFA_offset, "DW_CFA_offset"},
    {DW_CFA_restore, "DW_CFA_restore"},
};

// Takes the table by reference to an array, so the compiler deduces its length N and the tables
// need neither an end row nor a separate count. Passing a plain pointer would not compile. The
// search runs from the first row to the last, and if two rows had the same code the earlier one
// would win.
template <size_t N>
const char *find(const CODE_NAME (&rows)[N], uint32_t code, const char *unknown) {
    // The row is taken by reference, but what is returned is the literal's address and not
    // anything inside the loop, so it stays valid afterwards.
    for (const CODE_NAME &row : rows)
        if (row.code == code) return row.name;
    // Reached when no row matched. Each caller passes a literal of its own kind, so the result is
    // never null and still tells which kind of code was not known.
    return unknown;
}

}  // namespace

// Tag 0x11 finds "DW_TAG_compile_unit"; tag 0x06 lies in a gap of the table and gives the
// fallback.
const char *Dwarf2_Tag_Name(uint32_t tag) { return find(tag_names, tag, "DW_TAG_<unknown>"); }
// The argument must be an attribute code. A tag passed by mistake is not noticed, as both are
// plain uint32_t: 0x11 would come back as "DW_AT_low_pc".
const char *Dwarf2_Attr_Name(uint32_t attr) { return find(attr_names, attr, "DW_AT_<unknown>"); }
// Names how a value is encoded, not the value itself; 0x08 gives "DW_FORM_string".
const char *Dwarf2_Form_Name(uint32_t form) { return find(form_names, form, "DW_FORM_<unknown>"); }
// Expects the opcode without its packed operand. DW_CFA_offset for register 6 is the byte 0x86,
// which has no row; passing 0x80 finds the name.
const char *Dwarf2_Cfa_Name(uint32_t op) { return find(cfa_names, op, "DW_CFA_<unknown>"); }

// The literal, register and base-register families have 32 members each, named by their number.
const char *Dwarf2_Op_Name(uint32_t op) {
    // Built once, on the first call, by the lambda invoked on the spot. The vector is const and
    // static, so its strings neither move nor change later, and the c_str() pointers handed out
    // below stay good until the program's static objects are destroyed.
    static const std::vector<std::string> family = [] {
        std::vector<std::string> names;
        // The order of the stems must follow the opcode order, literals at 0x30, registers at 0x50
        // and base registers at 0x70, because the position in the vector is the opcode's distance
        // from DW_OP_lit0. Swapping two stems would give wrong names without any error.
        for (const char *stem : {"DW_OP_lit", "DW_OP_reg", "DW_OP_breg"})
            for (int i = 0; i < 32; i++) names.push_back(stem + std::to_string(i));
        return names;
    }();
    // The three families are adjacent, so one range test covers them: 3 times 32 is 96, and 0x30 +
    // 96 is 0x90, which is DW_OP_regx and already outside. Opcode 0x75 gives index 0x45, or 69,
    // which is 64 + 5 and so "DW_OP_breg5". The lower bound is tested first and keeps the unsigned
    // subtraction from wrapping. The 96 must equal the number of names built above, since the
    // index is not checked.
    if (op >= DW_OP_lit0 && op < DW_OP_lit0 + 96) return family[op - DW_OP_lit0].c_str();
    // Handles the opcodes below 0x30 and from 0x90 up, such as 0x91 for "DW_OP_fbreg"; anything
    // above 0x96 falls to the unknown name.
    return find(op_names, op, "DW_OP_<unknown>");
}
