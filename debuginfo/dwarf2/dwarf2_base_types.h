// DWARF 2 base-type entries and the names of types: the type codes' encodings and built-in
// names (with the Fortran spellings), the name rule every type writer shares, and the entries of
// scalars and of pointers to members.
#pragma once
#include <cstdint>

#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"

// DW_ATE encodings of base types.
enum : int32_t {
    DW_ATE_none = 0, DW_ATE_boolean = 2, DW_ATE_complex_float = 3, DW_ATE_float = 4, DW_ATE_signed = 5,
    DW_ATE_signed_char = 6, DW_ATE_unsigned = 7, DW_ATE_unsigned_char = 8,
};

// The DW_ATE code of a scalar type by its type code (a wchar_t by its machine type code); 0 for
// codes without one, and for a type control `char` decides: 6 when it is "signed", else 8.
int32_t Dwarf2_Base_Type_Encoding(const TY *type);
// The name a type entry carries: the type's own user name or name (unless compiler-made, and
// never for the two larger complex codes), a pointer's pointee name with "*" or "&", the code's
// built-in name (Fortran's in Fortran), the compiler-made name without its "%"s, or else a new
// "~_nameless<n>" that the type keeps in TY_name. Null for the codes without a type (12 to 14).
const char *Dwarf2_Base_Type_Name(TY *type);
// A DW_TAG_base_type entry labelled with the type's label.
void Dwarf2_Emit_Base_Type(TY *type);
// A pointer to a data member or a member function: a 4-byte unsigned base type named "void".
void Dwarf2_Emit_Ptr_To_Member_Type(TY *type);

// The "~_nameless" counter back to its start (a new run).
void Dwarf2_Base_Types_Reset();
