// The region summaries: one walk over every region's own blocks, inner regions first.
#include "core/diag/diag.h"
#include "optimizer/ffa/ffa_data.h"

void ffa_region_summaries() { VX_INTERNAL_ERROR("ffa_region_summaries: not built yet"); }
int32_t ffa_find_iv_step(TN *, INSCH *, TN *, TN *, int32_t) {
    VX_INTERNAL_ERROR("ffa_find_iv_step: not built yet");
    return 0;
}
