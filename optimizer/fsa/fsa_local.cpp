// The local motion sets of the blocks of a domain.
#include "optimizer/fsa/fsa_data.h"

void get_intra_blk_data(RGN *, int32_t, int32_t) {}
