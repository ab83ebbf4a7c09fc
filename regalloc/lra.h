// Local register allocation of one expanded and scheduled block: the withholding rule for the
// profiling entry, the copy-expansion state, and the binder the unit's mode chooses.
#pragma once

struct BB;

void CG_LRA(BB *bb);
// The full local allocator's per-unit set-up, summary, block binder and usage record.
void LRA_Init_PU();
void LRA_Summary();
void lra_allocate_bb(BB *bb);
void LRA_Record_IRA_Usage();
