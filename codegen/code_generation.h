// Code generation of the current unit: expansion, scheduling, local allocation and emission.
#pragma once

struct BB;

void Code_Generation();
// Appends the removed blocks whose labels are still named behind the unit's last block.
void Append_Removed_BBs();
// Called by Append_Removed_BBs when the removed-block list is empty, so that a test can put
// blocks on it.
extern void (*Removed_BBs_Test_Hook)();
// Called right after each block's register binding, so that a test sees the bound block.
extern void (*CG_LRA_Test_Hook)(BB *bb);
// Everything of the driver, the expander, the emission set-up and the class cache back to the
// start of a run (tests).
void Code_Generation_Reset();
