// Reloads and spills of a temporary from and to its home.
#include "regalloc/tn_reload.h"

#include "core/diag.h"
#include "core/tn.h"

// Reports an internal error when a reload, spill, home address or copy is asked for, and holds two
// flags that start at zero.
int32_t Copy_Expand_Setup_Pending = 0, Copy_Prep_Done = 0;

CGINS *Gen_TN_Reload(ND *, TN *tn) {
    // A null tn is reported as TN0 instead of being dereferenced.
    VX_INTERNAL_ERROR("Gen_TN_Reload: reloading TN%d from its home is not built yet", int(tn ? tn->TN_number : 0));
}
CGINS *Gen_TN_Spill(ND *, TN *) { VX_INTERNAL_ERROR("Gen_TN_Spill: not built yet"); }
void Home_Base_Offset(INS *, TN **, TN **) { VX_INTERNAL_ERROR("Home_Base_Offset: not built yet"); }
CGINS *Gen_Copy_CGINS_After(TN *, TN *, CGINS *) { VX_INTERNAL_ERROR("Gen_Copy_CGINS_After: not built yet"); }
