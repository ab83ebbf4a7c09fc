// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"

void lra_call_lrs(CGINS *call) { VX_INTERNAL_ERROR("lra_call_lrs: not built yet"); }
void Split_Live_In_LR(LRA_LR *lr) { VX_INTERNAL_ERROR("Split_Live_In_LR: not built yet"); }
