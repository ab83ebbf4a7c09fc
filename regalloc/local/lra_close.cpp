// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"

void Close_LRA_LR(LRA_LR *lr) { VX_INTERNAL_ERROR("Close_LRA_LR: not built yet"); }
int32_t Is_Easy_Recompute(const LRA_LR *lr) { VX_INTERNAL_ERROR("Is_Easy_Recompute: not built yet"); }
int32_t TN_Equals_Home(TN *tn, CGINS *def, LRA_LR *lr) { VX_INTERNAL_ERROR("TN_Equals_Home: not built yet"); }
void collapse_partial_uses(TN *tn, CGINS *cg) { VX_INTERNAL_ERROR("collapse_partial_uses: not built yet"); }
int32_t Can_Swap_Def_With_Next(CGINS *def, LRA_LR *lr, CGINS *next) { VX_INTERNAL_ERROR("Can_Swap_Def_With_Next: not built yet"); }
void lra_move_call_crossing_defs() { VX_INTERNAL_ERROR("lra_move_call_crossing_defs: not built yet"); }
