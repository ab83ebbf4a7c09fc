// DWARF 2 locations of variables: location blocks, location lists and register tracking.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;

void Dwarf2_Reg_Location(BB *bb, CGINS *ins);                 // slot 13
// Run-wide state of this writer, forgotten for a new run.
void Dwarf2_Locations_Reset();
