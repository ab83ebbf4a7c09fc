// Stand-in for the list scheduler: blocks keep the order in which expansion made their
// instructions.
#include "codegen/sched.h"

void (*CG_Schedule_Test_Hook)(BB *, int32_t) = nullptr;

void Sched_Reset() {}

// Still missing: the dependence graph and the list scheduler; the block is left as it is.
void CG_Schedule(BB *bb, int32_t pass) {
    if (CG_Schedule_Test_Hook) CG_Schedule_Test_Hook(bb, pass);
}
