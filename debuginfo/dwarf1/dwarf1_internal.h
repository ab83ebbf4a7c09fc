// What the DWARF 1 symbol and type writers share: the directive lines, the entry framing with
// its sibling chain, the attribute codes and the location writer's two flags.
#pragma once
#include <cstdint>

struct ST;
struct TY;

// Attribute codes: attribute number times 16 plus the form of its value.
enum : uint32_t {
    AT_sibling = 0x12, AT_location = 0x23, AT_name = 0x38, AT_fund_type = 0x55, AT_mod_fund_type = 0x63,
    AT_user_def_type = 0x72, AT_mod_u_d_type = 0x83, AT_ordering = 0x95, AT_subscr_data = 0xa3,
    AT_byte_size = 0xb6, AT_bit_offset = 0xc5, AT_bit_size = 0xd6, AT_element_list = 0xf4,
    AT_stmt_list = 0x106, AT_low_pc = 0x111, AT_high_pc = 0x121, AT_language = 0x136,
    AT_string_length = 0x193, AT_comp_dir = 0x1b8, AT_containing_type = 0x1d2, AT_private = 0x248,
    AT_producer = 0x258, AT_protected = 0x268, AT_public = 0x288, AT_pure_virtual = 0x298, AT_virtual = 0x308,
};

struct DWARF1_ATTR_ROW {
    uint32_t code;
    const char *name;
};
extern const DWARF1_ATTR_ROW Dwarf1_Attr_Rows[25];

// Directive lines: "\t%s\t%s\n", "\t%s\t0x%x\n", "\t%s\t%d\n".
void Dwarf1_Put(const char *directive, const char *operand);
void Dwarf1_Put_Hex(const char *directive, uint32_t value);
void Dwarf1_Put_Dec(const char *directive, int32_t value);
// ".string" with '"', '\\' and control characters escaped.
void Dwarf1_Put_String(const char *text);
void Dwarf1_Attr(uint32_t code);  // ".uahalf" with the code
void Dwarf1_Define(const char *label);
void Dwarf1_Define_N(const char *format, int32_t n);
void Dwarf1_Section(const char *name);
void Dwarf1_Previous();

// Starts an entry in ".debug": its number taken from the sibling chain, its labels, length,
// tag and sibling; type_label is the TY_tag of a type entry, or -1. Returns the number.
int32_t Dwarf1_Begin_Entry(uint32_t tag, int32_t type_label);
// Ends the entry (its end label and ".previous").
void Dwarf1_End_Entry(int32_t n);
// A fresh number, for the length labels of element lists and subscript data.
int32_t Dwarf1_Fresh_Number();
// The next entry opens a level of children.
void Dwarf1_Open_Children();
// Ends the innermost level: a null entry, or nothing when it has no child.
void Dwarf1_Close_Children();

// The location writer (dwarf1_writer.cpp).
extern int32_t Dwarf1_Block_Only;
extern int32_t Dwarf1_Keep_Percent;
void Dwarf1_Put_Location(int32_t tag, ST *symbol);

// Types (dwarf1_types.cpp): the type attribute; 1 when the named type's entry must follow.
int32_t Dwarf1_Put_Type_Attr(TY *type, int32_t reference);
// The sweep at the unit's end: entries of every type referred to and not yet written.
void Dwarf1_Emit_Referred_Types();
void Dwarf1_Types_Reset();
