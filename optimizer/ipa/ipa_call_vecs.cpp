// Per-call MOD and REF vectors over the calling procedure's IUs.
#include "optimizer/ipa/ipa_data.h"

#include "core/diag/diag.h"

void make_call_vectors() { VX_INTERNAL_ERROR("%s: not built yet", "make_call_vectors"); }
