// Stand-ins for the DWARF 2 base-type entries: no encoding, no name, no entry yet.
#include "debuginfo/dwarf2_base_types.h"

int32_t Dwarf2_Base_Type_Encoding(const TY *) { return 0; }
const char *Dwarf2_Base_Type_Name(TY *) { return ""; }
void Dwarf2_Emit_Base_Type(TY *) {}
void Dwarf2_Emit_Ptr_To_Member_Type(TY *) {}
