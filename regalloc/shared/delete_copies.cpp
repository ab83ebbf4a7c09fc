// Skeleton: the bodies are being written.
#include "regalloc/shared/delete_copies.h"

#include "core/diag/diag.h"

// Still missing: removal of copies whose source and result share a register.
void Delete_Copies(BB *) {}
void Delete_Copy_Back(BB *) { VX_INTERNAL_ERROR("Delete_Copy_Back: not built yet"); }
void Remove_Copy_After_Alloc(BB *) { VX_INTERNAL_ERROR("Remove_Copy_After_Alloc: not built yet"); }
int32_t Rename_Dst(CGINS *, int32_t) { VX_INTERNAL_ERROR("Rename_Dst: not built yet"); }
LRA_LR *LRA_LR_Defined_By(CGINS *) { VX_INTERNAL_ERROR("LRA_LR_Defined_By: not built yet"); }
