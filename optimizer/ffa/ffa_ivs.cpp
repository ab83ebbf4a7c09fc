// Basic induction variables of the regions, from the steps the summaries found.
#include "optimizer/ffa/ffa_data.h"

// Not built yet: no region gets an induction variable.
void ffa_find_rgn_ivs() {}
int32_t ffa_biv_var_ok(TN *, int32_t) { return 0; }
int32_t TN_List_Has(int32_t, int32_t) { return 0; }
int32_t ffa_list_pair_match(int32_t, int32_t, int32_t) { return 0; }
