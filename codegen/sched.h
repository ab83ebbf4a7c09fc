// Scheduling of a unit's blocks: the list scheduler's pass over one block (the pipeline model of
// the unit is sched_model.h's).
#pragma once
#include <cstdint>

#include "codegen/sched_model.h"

struct BB;

// pass 1 before local register allocation, 2 from the block's peephole pass.
void CG_Schedule(BB *bb, int32_t pass);
// Called with each block CG_Schedule is given, for tests; null otherwise.
extern void (*CG_Schedule_Test_Hook)(BB *bb, int32_t pass);
// Everything back to the start of a run (tests).
void Sched_Reset();
