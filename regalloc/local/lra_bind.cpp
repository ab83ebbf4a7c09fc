// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"

void lra_bind_lr_reg(LRA_LR *lr) { VX_INTERNAL_ERROR("lra_bind_lr_reg: not built yet"); }
int32_t LRA_Pair_Component(int32_t reg, bool high) { VX_INTERNAL_ERROR("LRA_Pair_Component: not built yet"); }
void move_2nd_of_pair_backward(CGINS *first, CGINS *second, CGINS *current) { VX_INTERNAL_ERROR("move_2nd_of_pair_backward: not built yet"); }
int32_t collapse_paired_instructions(LRA_LR *lr, CGINS *current) { VX_INTERNAL_ERROR("collapse_paired_instructions: not built yet"); }
