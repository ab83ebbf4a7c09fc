// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"
#include "core/unit/bb.h"

// Missing: spilling a holder to free a register. The block goes to the simple binder.
int32_t get_reg_by_spilling(LRA_LR *, CGINS *) {
    throw LRA_SPILL_NEEDED{LRA_Block.bb ? LRA_Block.bb->BB_num : -1};
}
LRA_LR *select_spill_lr(LRA_LR *) { VX_INTERNAL_ERROR("select_spill_lr: not built yet"); }
int16_t lr_spill_class(LRA_LR *, LRA_LR *, CGINS *) { VX_INTERNAL_ERROR("lr_spill_class: not built yet"); }
int32_t choose_reg_for_lr(LRA_LR *, REGSET *) { VX_INTERNAL_ERROR("choose_reg_for_lr: not built yet"); }
void make_reg_available(LRA_LR *, int32_t) { VX_INTERNAL_ERROR("make_reg_available: not built yet"); }
