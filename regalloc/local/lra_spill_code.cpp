// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"

void spill_lr_to_memory(LRA_LR *, LRA_LR *, CGINS *, CGINS *) { VX_INTERNAL_ERROR("spill_lr_to_memory: not built yet"); }
int32_t spill_lr_to_register(LRA_LR *, LRA_LR *, int32_t, CGINS *, REGSET *) {
    VX_INTERNAL_ERROR("spill_lr_to_register: not built yet");
}
