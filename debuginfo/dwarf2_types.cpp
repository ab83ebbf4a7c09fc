// Stand-in for the DWARF 2 type entries.
#include "debuginfo/dwarf2_types.h"

// Missing: type entries.
void Dwarf2_Emit_Type_If_Needed(TY *) {}

// Nothing of its own to forget yet.
void Dwarf2_Types_Reset() {}
