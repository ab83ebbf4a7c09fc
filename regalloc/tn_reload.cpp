// Reloading a temporary from its home in memory. Stand-in: the simple register allocator brings
// the real load (the IR load of the home built in a scratch block, reduced to base and
// displacement); until then every reload stops the run, so that none is silently left out.
#include "regalloc/tn_reload.h"

#include "core/diag.h"
#include "core/tn.h"

CGINS *Gen_TN_Reload(ND *, TN *tn) {
    VX_INTERNAL_ERROR("Gen_TN_Reload: reloading TN%d from its home is not built yet", int(tn ? tn->TN_number : 0));
}
