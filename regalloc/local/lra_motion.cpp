// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"

// Missing: moving a definition down to its first use. Nothing moves.
int32_t Move_Def_To_Use(LRA_LR *, int32_t, LRA_LR *) { return 0; }
int32_t Can_Delay_Def(CGINS *, CGINS *) { VX_INTERNAL_ERROR("Can_Delay_Def: not built yet"); }
int32_t Operand_Available_At(TN *, CGINS *, CGINS *) { VX_INTERNAL_ERROR("Operand_Available_At: not built yet"); }
CGINS *Adjust_Move_Target(CGINS *, CGINS *) { VX_INTERNAL_ERROR("Adjust_Move_Target: not built yet"); }
CGINS *LRA_Move_CGINS(CGINS *, CGINS *, int32_t) { VX_INTERNAL_ERROR("LRA_Move_CGINS: not built yet"); }
int32_t Can_Move_Use_Up(LRA_LR *, LRA_LR *) { VX_INTERNAL_ERROR("Can_Move_Use_Up: not built yet"); }
void Move_Use_Up(LRA_LR *, LRA_LR *) { VX_INTERNAL_ERROR("Move_Use_Up: not built yet"); }
int32_t Can_Move_Store_Up(CGINS *, CGINS *) { VX_INTERNAL_ERROR("Can_Move_Store_Up: not built yet"); }
int32_t Has_Barrier_Between(CGINS *, CGINS *) { VX_INTERNAL_ERROR("Has_Barrier_Between: not built yet"); }
int32_t Has_Pair_Operand(const CGINS *) { VX_INTERNAL_ERROR("Has_Pair_Operand: not built yet"); }
