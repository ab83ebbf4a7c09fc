// Stand-ins for the scheduler: no pipeline model is installed and blocks keep the order in
// which expansion made their instructions.
#include "codegen/sched.h"

// Still missing: installing the pipeline model of the processor and its tuning integers.
void Select_Pipeline_Model() {}

void (*CG_Schedule_Test_Hook)(BB *, int32_t) = nullptr;

// Still missing: the dependence graph and the list scheduler; the block is left as it is.
void CG_Schedule(BB *bb, int32_t pass) {
    if (CG_Schedule_Test_Hook) CG_Schedule_Test_Hook(bb, pass);
}
