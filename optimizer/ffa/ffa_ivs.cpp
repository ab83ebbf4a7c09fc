// Basic induction variables of the regions, from the steps the summaries found.
#include "core/diag/diag.h"
#include "optimizer/ffa/ffa_data.h"

void ffa_find_rgn_ivs() { VX_INTERNAL_ERROR("ffa_find_rgn_ivs: not built yet"); }
int32_t ffa_biv_var_ok(TN *, int32_t) {
    VX_INTERNAL_ERROR("ffa_biv_var_ok: not built yet");
    return 0;
}
int32_t TN_List_Has(int32_t, int32_t) {
    VX_INTERNAL_ERROR("TN_List_Has: not built yet");
    return 0;
}
int32_t ffa_list_pair_match(int32_t, int32_t, int32_t) {
    VX_INTERNAL_ERROR("ffa_list_pair_match: not built yet");
    return 0;
}
