// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"

int32_t Move_Def_To_Use(LRA_LR *lr, int32_t for_alloc) { VX_INTERNAL_ERROR("Move_Def_To_Use: not built yet"); }
void Liveout_Restore_Point() { VX_INTERNAL_ERROR("Liveout_Restore_Point: not built yet"); }
void Release_Spill_Home(TN *tn) { VX_INTERNAL_ERROR("Release_Spill_Home: not built yet"); }
void Delete_Branches_To_Next() { VX_INTERNAL_ERROR("Delete_Branches_To_Next: not built yet"); }
int32_t get_reg_by_spilling(LRA_LR *lr, CGINS *cg) { VX_INTERNAL_ERROR("get_reg_by_spilling: not built yet"); }
int32_t split_lr_at_calls(LRA_LR *lr) { VX_INTERNAL_ERROR("split_lr_at_calls: not built yet"); }
