// Stand-ins for the DWARF 2 derived, array and aggregate type entries.
#include "debuginfo/dwarf2_derived_types.h"

// Missing: typedef entries.
void Dwarf2_Emit_Typedef(const char *, TY *) {}

// Missing: the entries of these kinds.
void Dwarf2_Emit_Enum_Type(TY *) {}
void Dwarf2_Emit_Tagged_Type(TY *) {}
void Dwarf2_Emit_Qual_Type(TY *) {}
void Dwarf2_Emit_Subroutine_Type(TY *) {}
void Dwarf2_Emit_Composite_Type(TY *) {}
void Dwarf2_Emit_Struct_Type(TY *) {}
void Dwarf2_Emit_Anon_Union_Members(ST *, int32_t, FLD *) {}
