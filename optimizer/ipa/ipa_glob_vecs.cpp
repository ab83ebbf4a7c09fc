// Global MOD and REF vectors per procedure, closed over the call graph.
#include "optimizer/ipa/ipa_data.h"

#include "core/diag/diag.h"

void make_glob_vectors() { VX_INTERNAL_ERROR("%s: not built yet", "make_glob_vectors"); }

void compute_glob_vectors() { VX_INTERNAL_ERROR("%s: not built yet", "compute_glob_vectors"); }
