// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"

int32_t setup_register_selection(LRA_LR *lr) { VX_INTERNAL_ERROR("setup_register_selection: not built yet"); }
void Restrict_Regs_By_Live_LRs(LRA_LR *lr, int32_t mode) { VX_INTERNAL_ERROR("Restrict_Regs_By_Live_LRs: not built yet"); }
int32_t check_paired_interference(LRA_LR *l, LRA_LR *f) { VX_INTERNAL_ERROR("check_paired_interference: not built yet"); }
int32_t get_reg_for_lr(LRA_LR *lr) { VX_INTERNAL_ERROR("get_reg_for_lr: not built yet"); }
void alloc_call_result_reg(TN *tn, CGINS *call) { VX_INTERNAL_ERROR("alloc_call_result_reg: not built yet"); }
