// Local register allocation of one expanded and scheduled block: the withholding rule for the
// profiling entry, the copy-expansion state, and the binder the unit's mode chooses.
#pragma once

struct BB;

void CG_LRA(BB *bb);
// Test hook: when set, CG_LRA calls it in place of the binder.
extern void (*CG_LRA_Bind_Hook)(BB *bb);
// The full local allocator's per-unit set-up, summary, block binder and usage record.
void LRA_Init_PU();
void LRA_Summary();
void lra_allocate_bb(BB *bb);
void LRA_Record_IRA_Usage();
