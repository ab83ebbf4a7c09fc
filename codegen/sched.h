// Scheduling of a unit's blocks: the pipeline model of the unit and the list scheduler's pass
// over one block.
#pragma once
#include <cstdint>

struct BB;

void Select_Pipeline_Model();
// pass 1 before local register allocation, 2 from the block's peephole pass.
void CG_Schedule(BB *bb, int32_t pass);
// Called with each block CG_Schedule is given, for tests; null otherwise.
extern void (*CG_Schedule_Test_Hook)(BB *bb, int32_t pass);
