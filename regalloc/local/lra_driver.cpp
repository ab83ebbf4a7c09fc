// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"
#include "core/unit/bb.h"
#include "regalloc/shared/lra.h"

LRA_BLOCK LRA_Block;

void lra_init_bb(BB *bb) { VX_INTERNAL_ERROR("lra_init_bb: not built yet"); }
void lra_prepare_bb(BB *bb) { VX_INTERNAL_ERROR("lra_prepare_bb: not built yet"); }
void lra_live_copies(BB *bb) { VX_INTERNAL_ERROR("lra_live_copies: not built yet"); }
void lra_alloc_and_bind(BB *bb) { VX_INTERNAL_ERROR("lra_alloc_and_bind: not built yet"); }
void lra_finish_bb(BB *bb) { VX_INTERNAL_ERROR("lra_finish_bb: not built yet"); }
void lra_allocate_bb(BB *bb) { VX_INTERNAL_ERROR("lra_allocate_bb: not built yet (BB:%d)", int(bb->BB_num)); }
