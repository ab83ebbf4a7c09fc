// Stand-in for the DWARF 2 register tracking.
#include "debuginfo/dwarf2_locations.h"

// Missing: register tracking of variables held in registers and their location lists.
void Dwarf2_Reg_Location(BB *, CGINS *) {}

// Nothing of its own to forget yet.
void Dwarf2_Locations_Reset() {}
