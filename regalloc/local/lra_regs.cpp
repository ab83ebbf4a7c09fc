// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"

LRA_SETS LRA_Sets;

void LRA_Sets_Init() { VX_INTERNAL_ERROR("LRA_Sets_Init: not built yet"); }
const REGSET * LRA_LR_Class_Regs(const LRA_LR *lr) { VX_INTERNAL_ERROR("LRA_LR_Class_Regs: not built yet"); }
void LRA_Regs_Kept_Over_LR(const LRA_LR *lr, REGSET *out) { VX_INTERNAL_ERROR("LRA_Regs_Kept_Over_LR: not built yet"); }
void LRA_Reserve_Register(LRA_LR *lr, int32_t reg, CGINS *cg, int32_t tn_num) { VX_INTERNAL_ERROR("LRA_Reserve_Register: not built yet"); }
void LRA_Free_Register(int32_t reg, int32_t tn_num) { VX_INTERNAL_ERROR("LRA_Free_Register: not built yet"); }
void LRA_Mark_Reg_Free(int32_t reg) { VX_INTERNAL_ERROR("LRA_Mark_Reg_Free: not built yet"); }
void temp_reserve_register(int32_t reg) { VX_INTERNAL_ERROR("temp_reserve_register: not built yet"); }
void temp_release_register(int32_t reg) { VX_INTERNAL_ERROR("temp_release_register: not built yet"); }
int32_t Reg_Overlaps_Set(int32_t reg) { VX_INTERNAL_ERROR("Reg_Overlaps_Set: not built yet"); }
void Use_Conflict_Complex_Spill(const LRA_LR *lr, REGSET *cands) { VX_INTERNAL_ERROR("Use_Conflict_Complex_Spill: not built yet"); }
