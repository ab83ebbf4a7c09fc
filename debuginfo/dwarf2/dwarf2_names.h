// The DWARF 2 codes this writer uses (tags, attributes, forms, location and call-frame opcodes,
// line-program and macro opcodes) and their names for the "#" comments of the assembly output.
// Codes and names are those of the public DWARF 2 standard.
#pragma once
#include <cstdint>

// Defines the numbers that the writer puts into the debug sections and declares the functions that
// give their names for comments. The constants are unscoped with uint32_t as their type, so they
// pass straight to the output functions and to the lookups without a cast. Each kind is numbered
// on its own, so a bare number means nothing until its kind is known: 0x01 is an array type as a
// tag, a sibling as an attribute and an address as a form. Only tags, attributes, forms, location
// opcodes and call-frame opcodes have a lookup, each with a table that must be kept in step with
// the constants here.
enum : uint32_t {
    DW_TAG_array_type = 0x01, DW_TAG_class_type = 0x02, DW_TAG_entry_point = 0x03, DW_TAG_enumeration_type = 0x04,
    DW_TAG_formal_parameter = 0x05, DW_TAG_imported_declaration = 0x08, DW_TAG_label = 0x0a,
    DW_TAG_lexical_block = 0x0b, DW_TAG_member = 0x0d, DW_TAG_pointer_type = 0x0f, DW_TAG_reference_type = 0x10,
    DW_TAG_compile_unit = 0x11, DW_TAG_string_type = 0x12, DW_TAG_structure_type = 0x13,
    DW_TAG_subroutine_type = 0x15, DW_TAG_typedef = 0x16, DW_TAG_union_type = 0x17,
    DW_TAG_unspecified_parameters = 0x18, DW_TAG_variant = 0x19, DW_TAG_common_block = 0x1a,
    DW_TAG_common_inclusion = 0x1b, DW_TAG_inheritance = 0x1c, DW_TAG_inlined_subroutine = 0x1d,
    DW_TAG_module = 0x1e, DW_TAG_ptr_to_member_type = 0x1f, DW_TAG_set_type = 0x20, DW_TAG_subrange_type = 0x21,
    DW_TAG_with_stmt = 0x22, DW_TAG_access_declaration = 0x23, DW_TAG_base_type = 0x24,
    DW_TAG_catch_block = 0x25, DW_TAG_const_type = 0x26, DW_TAG_constant = 0x27, DW_TAG_enumerator = 0x28,
    DW_TAG_file_type = 0x29, DW_TAG_friend = 0x2a, DW_TAG_namelist = 0x2b, DW_TAG_namelist_item = 0x2c,
    DW_TAG_packed_type = 0x2d, DW_TAG_subprogram = 0x2e, DW_TAG_template_type_param = 0x2f,
    DW_TAG_template_value_param = 0x30, DW_TAG_thrown_type = 0x31, DW_TAG_try_block = 0x32,
    DW_TAG_variant_part = 0x33, DW_TAG_variable = 0x34, DW_TAG_volatile_type = 0x35,
};

// These values are part of the file format that debuggers read, so they are fixed; renumbering one
// to close a gap, such as the one between 0x03 and 0x09, would make the output unreadable.
enum : uint32_t {
    DW_AT_sibling = 0x01, DW_AT_location = 0x02, DW_AT_name = 0x03, DW_AT_ordering = 0x09,
    DW_AT_byte_size = 0x0b, DW_AT_bit_offset = 0x0c, DW_AT_bit_size = 0x0d, DW_AT_stmt_list = 0x10,
    DW_AT_low_pc = 0x11, DW_AT_high_pc = 0x12, DW_AT_language = 0x13, DW_AT_discr = 0x15,
    DW_AT_discr_value = 0x16, DW_AT_visibility = 0x17, DW_AT_import = 0x18, DW_AT_string_length = 0x19,
    DW_AT_common_reference = 0x1a, DW_AT_comp_dir = 0x1b, DW_AT_const_value = 0x1c,
    DW_AT_containing_type = 0x1d, DW_AT_default_value = 0x1e, DW_AT_inline = 0x20, DW_AT_is_optional = 0x21,
    DW_AT_lower_bound = 0x22, DW_AT_producer = 0x25, DW_AT_prototyped = 0x27, DW_AT_return_addr = 0x2a,
    DW_AT_start_scope = 0x2c, DW_AT_stride_size = 0x2e, DW_AT_upper_bound = 0x2f,
    DW_AT_abstract_origin = 0x31, DW_AT_accessibility = 0x32, DW_AT_address_class = 0x33,
    DW_AT_artificial = 0x34, DW_AT_base_types = 0x35, DW_AT_calling_convention = 0x36, DW_AT_count = 0x37,
    DW_AT_data_member_location = 0x38, DW_AT_decl_column = 0x39, DW_AT_decl_file = 0x3a,
    DW_AT_decl_line = 0x3b, DW_AT_declaration = 0x3c, DW_AT_discr_list = 0x3d, DW_AT_encoding = 0x3e,
    DW_AT_external = 0x3f, DW_AT_frame_base = 0x40, DW_AT_friend = 0x41, DW_AT_identifier_case = 0x42,
    DW_AT_macro_info = 0x43, DW_AT_namelist_item = 0x44, DW_AT_priority = 0x45, DW_AT_segment = 0x46,
    DW_AT_specification = 0x47, DW_AT_static_link = 0x48, DW_AT_type = 0x49, DW_AT_use_location = 0x4a,
    DW_AT_variable_parameter = 0x4b, DW_AT_virtuality = 0x4c, DW_AT_vtable_elem_location = 0x4d,
};

// The form tells a reader how many bytes an attribute's value takes, so the form declared in an
// abbreviation and the bytes then written must agree, or everything after that value is misread.
enum : uint32_t {
    DW_FORM_addr = 0x01, DW_FORM_block2 = 0x03, DW_FORM_block4 = 0x04, DW_FORM_data2 = 0x05,
    DW_FORM_data4 = 0x06, DW_FORM_data8 = 0x07, DW_FORM_string = 0x08, DW_FORM_block = 0x09,
    DW_FORM_block1 = 0x0a, DW_FORM_data1 = 0x0b, DW_FORM_flag = 0x0c, DW_FORM_sdata = 0x0d,
    DW_FORM_strp = 0x0e, DW_FORM_udata = 0x0f, DW_FORM_ref_addr = 0x10, DW_FORM_ref1 = 0x11,
    DW_FORM_ref2 = 0x12, DW_FORM_ref4 = 0x13, DW_FORM_ref8 = 0x14, DW_FORM_ref_udata = 0x15,
    DW_FORM_indirect = 0x16,
};

// Location-expression opcodes (the ranged families are given by their first member).
enum : uint32_t {
    DW_OP_addr = 0x03, DW_OP_deref = 0x06, DW_OP_const1u = 0x08, DW_OP_const1s = 0x09, DW_OP_const2u = 0x0a,
    DW_OP_const2s = 0x0b, DW_OP_const4u = 0x0c, DW_OP_const4s = 0x0d, DW_OP_const8u = 0x0e,
    DW_OP_const8s = 0x0f, DW_OP_constu = 0x10, DW_OP_consts = 0x11, DW_OP_dup = 0x12, DW_OP_drop = 0x13,
    DW_OP_over = 0x14, DW_OP_pick = 0x15, DW_OP_swap = 0x16, DW_OP_rot = 0x17, DW_OP_xderef = 0x18,
    DW_OP_abs = 0x19, DW_OP_and = 0x1a, DW_OP_div = 0x1b, DW_OP_minus = 0x1c, DW_OP_mod = 0x1d,
    DW_OP_mul = 0x1e, DW_OP_neg = 0x1f, DW_OP_not = 0x20, DW_OP_or = 0x21, DW_OP_plus = 0x22,
    DW_OP_plus_uconst = 0x23, DW_OP_shl = 0x24, DW_OP_shr = 0x25, DW_OP_shra = 0x26, DW_OP_xor = 0x27,
    DW_OP_bra = 0x28, DW_OP_eq = 0x29, DW_OP_ge = 0x2a, DW_OP_gt = 0x2b, DW_OP_le = 0x2c, DW_OP_lt = 0x2d,
    // The families start 0x20 apart, room for exactly 32 members, and a member is the first code
    // plus its number: register 5 is 0x50 + 5 = 0x55. Number 32 would run into the next family,
    // 0x50 + 32 being DW_OP_breg0, so higher registers need DW_OP_regx or DW_OP_bregx, which take
    // the register as an operand.
    DW_OP_ne = 0x2e, DW_OP_skip = 0x2f, DW_OP_lit0 = 0x30, DW_OP_reg0 = 0x50, DW_OP_breg0 = 0x70,
    DW_OP_regx = 0x90, DW_OP_fbreg = 0x91, DW_OP_bregx = 0x92, DW_OP_piece = 0x93,
    DW_OP_deref_size = 0x94, DW_OP_xderef_size = 0x95, DW_OP_nop = 0x96,
};

// Call-frame instructions (DW_CFA_advance_loc, DW_CFA_offset and DW_CFA_restore carry their
// operand in the low six bits).
enum : uint32_t {
    DW_CFA_nop = 0x00, DW_CFA_set_loc = 0x01, DW_CFA_advance_loc1 = 0x02, DW_CFA_advance_loc2 = 0x03,
    DW_CFA_advance_loc4 = 0x04, DW_CFA_offset_extended = 0x05, DW_CFA_restore_extended = 0x06,
    DW_CFA_undefined = 0x07, DW_CFA_same_value = 0x08, DW_CFA_register = 0x09,
    DW_CFA_remember_state = 0x0a, DW_CFA_restore_state = 0x0b, DW_CFA_def_cfa = 0x0c,
    // From DW_CFA_advance_loc on, the top two bits are the opcode, so the operand must be at most
    // 63. An advance of 4 is 0x44, but adding 64 to 0x40 gives 0x80, which is DW_CFA_offset;
    // larger values need the separate opcodes with their own operand bytes.
    DW_CFA_def_cfa_register = 0x0d, DW_CFA_def_cfa_offset = 0x0e, DW_CFA_advance_loc = 0x40,
    DW_CFA_offset = 0x80, DW_CFA_restore = 0xc0,
};

enum : uint32_t {
    DW_LNS_copy = 0x01, DW_LNS_advance_pc = 0x02, DW_LNS_advance_line = 0x03, DW_LNS_set_file = 0x04,
    DW_LNS_set_column = 0x05, DW_LNS_negate_stmt = 0x06, DW_LNS_set_basic_block = 0x07,
    DW_LNS_const_add_pc = 0x08, DW_LNS_fixed_advance_pc = 0x09,
    // The extended opcodes count from 1 again and so equal the first three standard ones. In a
    // line program they come after a zero byte and a length, which is what tells them apart.
    DW_LNE_end_sequence = 0x01, DW_LNE_set_address = 0x02, DW_LNE_define_file = 0x03,
};

// Entry types of the macro information, with numbers that overlap the line opcodes above.
enum : uint32_t {
    DW_MACINFO_define = 0x01, DW_MACINFO_undef = 0x02, DW_MACINFO_start_file = 0x03,
    DW_MACINFO_end_file = 0x04, DW_MACINFO_vendor_ext = 0xff,
};

// Values for DW_AT_language.
enum : uint32_t {
    DW_LANG_C89 = 0x1, DW_LANG_C = 0x2, DW_LANG_Ada83 = 0x3, DW_LANG_C_plus_plus = 0x4,
    DW_LANG_Cobol74 = 0x5, DW_LANG_Cobol85 = 0x6, DW_LANG_Fortran77 = 0x7, DW_LANG_Fortran90 = 0x8,
    DW_LANG_Pascal83 = 0x9, DW_LANG_Modula2 = 0xa,
};

// The comment names ("DW_TAG_compile_unit", ...); a code without a name gives "DW_TAG_<unknown>"
// and the like, so a comment is never empty.
const char *Dwarf2_Tag_Name(uint32_t tag);
const char *Dwarf2_Attr_Name(uint32_t attr);
// Takes the form code, not the attribute it belongs to.
const char *Dwarf2_Form_Name(uint32_t form);
// Also names each numbered member of the ranged families, so 0x31 gives "DW_OP_lit1" although no
// constant exists for it.
const char *Dwarf2_Op_Name(uint32_t op);
// For an opcode with a packed operand, pass the constant itself and not the combined byte.
const char *Dwarf2_Cfa_Name(uint32_t op);
