// The candidates' computations copied into the header of each region with conditional flow.
#include "core/diag/diag.h"
#include "optimizer/ffa/ffa_data.h"

void insert_cands_in_rgn_hdr() { VX_INTERNAL_ERROR("insert_cands_in_rgn_hdr: not built yet"); }
