// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"
#include "regalloc/shared/lra.h"

LRA_UNIT LRA_Unit;
void *(*LRA_Block_Alloc)(size_t size) = nullptr;

LRA_LR *& LRA_TN_Chain(const TN *tn) { VX_INTERNAL_ERROR("LRA_TN_Chain: not built yet"); }
LRA_LR *& LRA_TN_Bound(const TN *tn) { VX_INTERNAL_ERROR("LRA_TN_Bound: not built yet"); }
ND *& LRA_TN_Home(const TN *tn) { VX_INTERNAL_ERROR("LRA_TN_Home: not built yet"); }
void lra_grow_tn_tables() { VX_INTERNAL_ERROR("lra_grow_tn_tables: not built yet"); }
int32_t LRA_TN_Bit(BV *set, const TN *tn) { VX_INTERNAL_ERROR("LRA_TN_Bit: not built yet"); }
void LRA_Set_TN_Bit(BV *set, const TN *tn) { VX_INTERNAL_ERROR("LRA_Set_TN_Bit: not built yet"); }
void * LRA_Malloc(size_t size) { VX_INTERNAL_ERROR("LRA_Malloc: not built yet"); }
void * Clear_Growable_Malloc(size_t size) { VX_INTERNAL_ERROR("Clear_Growable_Malloc: not built yet"); }
void LRA_Reset() { VX_INTERNAL_ERROR("LRA_Reset: not built yet"); }
// Skeleton: nothing per unit yet.
void LRA_Init_PU() {}
void LRA_Summary() {}
