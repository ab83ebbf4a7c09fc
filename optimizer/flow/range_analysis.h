// Known-condition propagation: the fourth step of each clean-up pass when control `range` asks
// for it. Decides conditional branches from the conditions tested and the constants assigned on
// the way to them.
#pragma once
#include <cstdint>

// Runs the analysis for clean-up pass `pass` (1 for the first); non-zero when a conditional
// branch became a jump.
int32_t range_analysis(int32_t pass);
// A new unit: the analysis may run again (the unit loop calls it before the unit's clean-up).
void Range_Analysis_Unit_Start();
// Back to the start of a run (tests).
void Range_Analysis_Reset();
