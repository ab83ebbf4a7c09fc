// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"

void lra_build_lrs(BB *bb) { VX_INTERNAL_ERROR("lra_build_lrs: not built yet"); }
void lra_lrs_at_ins(CGINS *cg) { VX_INTERNAL_ERROR("lra_lrs_at_ins: not built yet"); }
