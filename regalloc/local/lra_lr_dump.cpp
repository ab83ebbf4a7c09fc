// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"

void print_lr_range(const LRA_LR *lr) { VX_INTERNAL_ERROR("print_lr_range: not built yet"); }
void Print_LRA_LR(const LRA_LR *lr) { VX_INTERNAL_ERROR("Print_LRA_LR: not built yet"); }
void Print_LRA_LRs(BB *bb) { VX_INTERNAL_ERROR("Print_LRA_LRs: not built yet"); }
