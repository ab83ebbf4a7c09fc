// The global optimizer of the current unit and the flag that marks its first local
// optimisation run in the unit.
#pragma once
#include <cstdint>

extern int32_t Loc_Opt_First_Run;  // main sets it to 1 before Optimizer; local optimisation clears it

void Optimizer();
