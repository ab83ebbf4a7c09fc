// Skeleton: the bodies are being written.
#include "regalloc/local/lra_local.h"

#include "core/diag/diag.h"

// Missing: the deletion of branches to the next block at the unit's end. Branches stay.
void Delete_Branches_To_Next() {}
int32_t Falls_Through_To(BB *, int64_t) { VX_INTERNAL_ERROR("Falls_Through_To: not built yet"); }
int32_t Has_Label_Or_Trap(BB *) { VX_INTERNAL_ERROR("Has_Label_Or_Trap: not built yet"); }
int32_t Is_Short_Return_Target(BB *) { VX_INTERNAL_ERROR("Is_Short_Return_Target: not built yet"); }
void Duplicate_Return_Block(BB *) { VX_INTERNAL_ERROR("Duplicate_Return_Block: not built yet"); }
int32_t Follows_Branch(const CGINS *) { VX_INTERNAL_ERROR("Follows_Branch: not built yet"); }
