// The floating-point operators of the special expansion and their per-unit state.
#pragma once

// Forgets the unit's conversion temporary and its access templates.
void Reset_Conversion_Temp();
