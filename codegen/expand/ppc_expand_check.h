// The run-time checks of the special expansion and their per-unit state.
#pragma once

// Forgets the cached name literals of the three trap routines.
void Reset_Trap_Name_Literals();
