// DWARF 2 base-type entries and the names of types: the type codes' encodings and built-in
// names (with the Fortran spellings), the name rule every type writer shares, and the entries of
// scalars and of pointers to members.
#pragma once
#include <cstdint>

#include "core/symtab.h"
#include "core/type_codes.h"

// The front end's type codes that the type writers tell apart (46 to 51 are in core/symtab.h).
enum : int32_t {
    FETYPE_BAD = 12, FETYPE_UNK = 13, FETYPE_NONE = 14, FETYPE_L1 = 15, FETYPE_L2 = 16, FETYPE_L4 = 17,
    FETYPE_I1 = 18, FETYPE_I2 = 19, FETYPE_I4 = 20, FETYPE_I8 = 21, FETYPE_R4 = 22, FETYPE_R8 = 23,
    FETYPE_R16 = 24, FETYPE_C8 = 25, FETYPE_C16 = 26, FETYPE_C32 = 27, FETYPE_CH = 28, FETYPE_CHAR = 29,
    FETYPE_U1 = 30, FETYPE_U2 = 31, FETYPE_U4 = 32, FETYPE_IL = 33, FETYPE_UL = 34, FETYPE_DL = 35,
    FETYPE_VOID = 36, FETYPE_COMMON = 37, FETYPE_EQU = 38, FETYPE_RECORD = 39, FETYPE_STRUCT = 40,
    FETYPE_UNION = 41, FETYPE_CLASS = 42, FETYPE_ANON_UNION = 43, FETYPE_REFERENCE = 44,
    FETYPE_POINTER = 45, FETYPE_U8 = 52, FETYPE_BOOL = 53, FETYPE_WCHAR_T = 54, FETYPE_INTERFACE = 55,
    FETYPE_ILL = 56, FETYPE_ULL = 57, FETYPE_LAST = 58,
};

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
