// Code generation of the current unit: expansion, scheduling, local allocation and emission.
#pragma once

#include <cstdint>

struct BB;

void Code_Generation();
// Appends the removed blocks whose labels are still named behind the unit's last block.
void Append_Removed_BBs();
// Called by Append_Removed_BBs when the removed-block list is empty, so that a test can put
// blocks on it.
extern void (*Removed_BBs_Test_Hook)();
// Called right before (bound 0) and right after (bound 1) each block's register binding, so that
// a test sees the block as the binder gets it and as it leaves it.
extern void (*CG_LRA_Test_Hook)(BB *bb, int32_t bound);
// Everything of the driver, the expander, the emission set-up and the class cache back to the
// start of a run (tests).
void Code_Generation_Reset();
