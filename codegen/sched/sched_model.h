// Pipeline models: what the list scheduler knows of the processor. A latency for every
// dependence edge, how long an instruction would wait if it were issued next, and its issue
// with the reservation of its resources in a 256-cycle ring. Model 1 is the POWER family's,
// model 2 PowerPC's; one is installed per unit with the tuning integers of the scheduler's
// priority function.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;
struct DEPLST;

// The three model slots.
extern int32_t (*md_latency)(CGINS *s, CGINS *t, DEPLST *edge);
extern int32_t (*md_trial_issue)(CGINS *c);
extern void (*md_issue)(CGINS *c);

// The model installed for the current unit: 1 or 2.
extern int32_t Md_Model;

// Tuning integers of the scheduler: issue-delay, critical-path, pressure-base, no-open-range and
// open-range weights of pass 1, issue-delay and critical-path weights of pass 2.
extern int32_t TM1, TM2, TM3, TM4, TM5, TM11, TM12;

// Once per unit: the model by the targ control and compiler parameter 6, its integers, and the
// overrides of compiler parameters 1 to 5, 11 and 12 (and 15 to 18 for model 1).
void Select_Pipeline_Model();

// Per block and pass (1, or 2 for the pass after binding): an empty ring, cycle 0, the model
// traces, and issue cycles for n_cgins instructions numbered 0 .. n_cgins - 1 (pass arena).
void Md_Block_Setup(BB *bb, int32_t pass, int32_t n_cgins);

// The cycle at which c issued in this block; 0 when none was recorded, for an instruction numbered
// beyond the block's count, and after the pass arena is released.
int32_t Sched_Cycle_Of(const CGINS *c);

// The registers the pressure counts may fill: 26 general in the low byte, 29 floating point in
// the next.
int32_t Md_Reg_Avail();

// The register need of a TN by its class: low 4 bits general registers, high 4 bits floating.
int32_t Md_LR_Need(int32_t tn_number);

// The model's estimate of the block's present order: the cycles its instructions take when
// issued in list order on a fresh ring (traces off), the state restored afterwards. The answer is
// the current cycle after the last issue, i.e. the cycle at which the last instruction issued.
// The block's instructions must carry their graph numbers and edges.
int32_t Md_Replay_Cycles(BB *bb);

// Everything back to the start of a run (tests).
void Sched_Model_Reset();
