// The closure of the use lists and of the modified sets, and the invariant sets.
#include "core/diag/diag.h"
#include "optimizer/ffa/ffa_data.h"

void Close_Use_Lists() { VX_INTERNAL_ERROR("Close_Use_Lists: not built yet"); }
void ffa_close_rgn_mod() { VX_INTERNAL_ERROR("ffa_close_rgn_mod: not built yet"); }
