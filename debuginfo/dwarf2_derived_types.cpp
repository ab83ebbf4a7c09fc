// Stand-ins for the DWARF 2 derived, array and aggregate type entries.
#include "debuginfo/dwarf2_derived_types.h"

// Missing: typedef entries.
void Dwarf2_Emit_Typedef(const char *, TY *) {}
