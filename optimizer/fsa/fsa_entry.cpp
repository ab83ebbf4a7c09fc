// Compute_Motion_Vectors and the per-region numbering of expressions.
#include "optimizer/fsa/fsa_data.h"

// Stand-in until the analysis lands: nothing is computed.
void Compute_Motion_Vectors(RGN *, RGN *) {}
void fsa_number_region_exprs(int32_t) {}
