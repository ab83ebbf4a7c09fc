// Renaming a temporary within a block's instructions and its ending.
#include "regalloc/tn_rename.h"

#include "core/diag.h"

int32_t Rename_Copies_INS = 0;

void Rename_TN_In_Ending(TN *, TN *, BB *) { VX_INTERNAL_ERROR("Rename_TN_In_Ending: not built yet"); }
TN *Rename_TN_In_BB(BB *, TN *, TN *, INSCH *, INSCH *) { VX_INTERNAL_ERROR("Rename_TN_In_BB: not built yet"); }
