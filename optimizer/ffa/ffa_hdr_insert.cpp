// The candidates' computations copied into the header of each region with conditional flow.
#include "optimizer/ffa/ffa_data.h"

// Not built yet: nothing is inserted.
void insert_cands_in_rgn_hdr() {}
