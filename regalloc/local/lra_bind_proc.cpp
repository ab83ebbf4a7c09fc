// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"

void lra_bind_processing(CGINS *cg) { VX_INTERNAL_ERROR("lra_bind_processing: not built yet"); }
