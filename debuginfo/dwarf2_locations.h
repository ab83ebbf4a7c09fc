// DWARF 2 locations of variables: location blocks, location lists and register tracking.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;

void Dwarf2_Reg_Location(BB *bb, CGINS *ins);                 // slot 13
// Run-wide state of this writer, forgotten for a new run.
void Dwarf2_Locations_Reset();

struct ST;

// 1 when the symbol's location is a location list, 0 when it is a block.
int32_t Dwarf2_Has_Loc_List(const ST *s);
// The value of DW_AT_location of the symbol's entry.
void Dwarf2_Put_Location(ST *s, int32_t tag);
// The symbol's home location, always as a block.
void Dwarf2_Put_Location_Block(ST *s, int32_t tag);
// The entries of the routine's register copies of external variables.
void Dwarf2_External_Copies(ST *routine);
// The routine's location lists, written and freed at its end.
void Dwarf2_Emit_Loc_Lists();
// Forgets which variable each register holds, at the start of a routine.
void Dwarf2_Reg_Vars_Clear();
