// DWARF 2 base-type entries and the names of types.
#pragma once
#include <cstdint>

struct TY;

int32_t Dwarf2_Base_Type_Encoding(const TY *type);
const char *Dwarf2_Base_Type_Name(TY *type);
void Dwarf2_Emit_Base_Type(TY *type);
void Dwarf2_Emit_Ptr_To_Member_Type(TY *type);
