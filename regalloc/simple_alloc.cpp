// The simple allocator's shared state: the free-register set, the owner table and the
// block's cycle-count limit.
#include "regalloc/simple_alloc.h"

#include "core/diag.h"

REGSET Simple_Free_Regs;
TN *Simple_Reg_Owner[90];
int64_t Simple_Cycle_Limit = 2147483639;

void Simple_Global_Detection() {}
void Simple_Bind_BB(BB *) { VX_INTERNAL_ERROR("Simple_Bind_BB: not built yet"); }
void Simple_Unit_Setup() {}
void Simple_Take_Reg(int32_t, TN *) {}
void Simple_Release_Reg(int32_t, TN *) {}
int32_t Pair_Halves_Identical(const CGINS *, const CGINS *) { VX_INTERNAL_ERROR("Pair_Halves_Identical: not built yet"); }
