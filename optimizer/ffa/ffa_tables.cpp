// The analysis' share of the optimizer's stage-4 storage: made before the analysis, partly
// released after it, the rest with stage 5; and the growth of the TN sets when phases make TNs.
#include "core/diag/diag.h"
#include "optimizer/ffa/ffa_data.h"

void Ffa_Alloc_Stage4(int32_t) { VX_INTERNAL_ERROR("Ffa_Alloc_Stage4: not built yet"); }
void Ffa_Free_After_Ffa() {}
// Nothing is allocated yet, so there is nothing to release.
void Ffa_Free_Stage4() {}
void ffa_resize_tn_sets(int32_t) { VX_INTERNAL_ERROR("ffa_resize_tn_sets: not built yet"); }
