// Derivation candidates: linear functions of a region's induction variables.
#include "optimizer/ffa/ffa_data.h"

// Not built yet: no candidate is found.
void ffa_find_deriv_cands() {}
int32_t TN_is_deriv_cand(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
