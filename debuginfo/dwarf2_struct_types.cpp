// Stand-ins for the aggregate type entries: each aggregate gets one base-type entry under its own
// label, so that every reference to it resolves.
#include "debuginfo/dwarf2_struct_types.h"

#include "debuginfo/dwarf2_base_types.h"

// Missing: the aggregate entry with its members.
void Dwarf2_Emit_Struct_Type(TY *type) { Dwarf2_Emit_Base_Type(type); }

// Missing: the members' entries.
void Dwarf2_Emit_Anon_Union_Members(ST *, int32_t, FLD *) {}

void Dwarf2_Struct_Types_Reset() {}
