// Derivation candidates: linear functions of a region's induction variables.
#include "core/diag/diag.h"
#include "optimizer/ffa/ffa_data.h"

void ffa_find_deriv_cands() { VX_INTERNAL_ERROR("ffa_find_deriv_cands: not built yet"); }
int32_t TN_is_deriv_cand(int32_t, int32_t, int32_t, int32_t, int32_t) {
    VX_INTERNAL_ERROR("TN_is_deriv_cand: not built yet");
    return 0;
}
