// Stand-in for the array and string type entries: each type gets one base-type entry under its
// own label, so that every reference to it resolves.
#include "debuginfo/dwarf2_array_types.h"

#include "debuginfo/dwarf2_base_types.h"

// Missing: the array or string entry with its subranges.
void Dwarf2_Emit_Composite_Type(TY *type) { Dwarf2_Emit_Base_Type(type); }
