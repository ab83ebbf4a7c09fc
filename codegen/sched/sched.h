// Scheduling of a unit's blocks: the list scheduler's pass over one block (the pipeline model of
// the unit is sched_model.h's, the dependence graph sched_dep.h's).
#pragma once
#include <cstddef>
#include <cstdint>

#include "codegen/sched/sched_model.h"

struct BB;

// BB_flag bit 6: the block was scheduled by the last scheduling pass that ran over it.
constexpr uint32_t BBF_SCHEDULED = 1u << 6;

// pass 1 before local register allocation, 2 from the block's peephole pass.
void CG_Schedule(BB *bb, int32_t pass);
// Called with each block CG_Schedule is given, for tests; null otherwise.
extern void (*CG_Schedule_Test_Hook)(BB *bb, int32_t pass);
// Where the blocks of the scheduler's live ranges come from; tests replace it to see a refused
// block.
extern void *(*Sched_LR_Block_Alloc)(size_t size);
// The position the block's first instruction gets after scheduling: 0, except in tests that
// reach the end of the position range without a block of two thousand million instructions.
extern uint32_t Sched_Seq_Start;
// The scheduler's state back to the start of a run (tests); the three hooks above are left as
// they are.
void Sched_Reset();
