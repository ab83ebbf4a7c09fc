// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"

void LRA_spill_driver(LRA_LR *, LRA_LR *) { VX_INTERNAL_ERROR("LRA_spill_driver: not built yet"); }
CGINS *Spill_Point(LRA_LR *, LRA_LR *) { VX_INTERNAL_ERROR("Spill_Point: not built yet"); }
CGINS *find_liveout_restore_point(LRA_LR *, LRA_LR *) { VX_INTERNAL_ERROR("find_liveout_restore_point: not built yet"); }

// Missing: the restore points of live-out values. No spill code is made, so none is needed.
void Liveout_Restore_Point() {
    LRA_Block.liveout_restore = nullptr;
    LRA_Block.liveout_restore_lock = nullptr;
}
