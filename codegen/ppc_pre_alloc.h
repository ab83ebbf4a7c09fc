// The PowerPC step before register allocation of each unit: the expander's per-unit state
// back to its start and the switches the unit's expansion reads.
#pragma once

void Power_Pre_Alloc();
