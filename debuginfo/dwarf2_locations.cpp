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

// Stand-ins until the lists are written.
ST *Dwarf2_Reg_Vars[DWARF2_REG_ROWS];
DW2_LOC_LIST *Dwarf2_Loc_Lists;
int32_t Dwarf2_Loc_List_Count;
DW2_LOC_LIST *Dwarf2_New_Loc_List(ST *, int32_t) { return nullptr; }
DW2_LOC_LIST *Dwarf2_Find_Loc_List(const ST *) { return nullptr; }
void Dwarf2_Loc_List_Add(ST *, const std::string &, int32_t, int32_t, int32_t) {}
void Dwarf2_Loc_List_Close(ST *, int32_t) {}
void Dwarf2_Put_Loc_Label(const char *, int32_t) {}
void Dwarf2_Loc_Register(ST *, int32_t) {}
void Dwarf2_Loc_Breg(ST *, int32_t, int32_t, int32_t) {}
void Dwarf2_Loc_Addr(ST *, const char *, int32_t, int32_t) {}
