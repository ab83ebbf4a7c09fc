// Stand-in for the DWARF 2 register tracking.
#include "debuginfo/dwarf2_locations.h"

// Missing: register tracking of variables held in registers and their location lists.
void Dwarf2_Reg_Location(BB *, CGINS *) {}

// Nothing of its own to forget yet.
void Dwarf2_Locations_Reset() {}

// Stand-ins until locations are written: no list, and an empty block.
int32_t Dwarf2_Has_Loc_List(const ST *) { return 0; }
void Dwarf2_Put_Location(ST *s, int32_t tag) { Dwarf2_Put_Location_Block(s, tag); }
void Dwarf2_Put_Location_Block(ST *, int32_t) {}
void Dwarf2_External_Copies(ST *) {}
void Dwarf2_Emit_Loc_Lists() {}
void Dwarf2_Reg_Vars_Clear() {}
