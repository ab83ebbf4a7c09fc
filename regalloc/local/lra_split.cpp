// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"
#include "core/unit/bb.h"

LRA_LR *Split_LRA_LR(LRA_LR *, LRA_LR *, CGINS *, CGINS *) { VX_INTERNAL_ERROR("Split_LRA_LR: not built yet"); }
int32_t Remove_Needless_LR(LRA_LR *) { VX_INTERNAL_ERROR("Remove_Needless_LR: not built yet"); }
int32_t Is_Reload_Of_Spill(const CGINS *, const CGINS *) { VX_INTERNAL_ERROR("Is_Reload_Of_Spill: not built yet"); }
void Delete_Def_And_Mate(CGINS *) { VX_INTERNAL_ERROR("Delete_Def_And_Mate: not built yet"); }

// Missing: splitting a call-crossing range around its calls. The block goes to the simple
// binder.
int32_t split_lr_at_calls(LRA_LR *) {
    throw LRA_SPILL_NEEDED{LRA_Block.bb ? LRA_Block.bb->BB_num : -1};
}
void split_lr_at_call(LRA_LR *, CGINS *) { VX_INTERNAL_ERROR("split_lr_at_call: not built yet"); }
