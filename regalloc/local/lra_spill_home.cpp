// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"

ND *Get_Spill_Home(TN *, LRA_LR *, CGINS *) { VX_INTERNAL_ERROR("Get_Spill_Home: not built yet"); }
ND *TN_Own_Home(TN *) { VX_INTERNAL_ERROR("TN_Own_Home: not built yet"); }

// Missing: the spill homes. None is ever given out, so none comes back.
void Release_Spill_Home(TN *, const CGINS *) {}
