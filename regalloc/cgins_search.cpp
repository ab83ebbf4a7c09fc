// Searches over a block's machine instructions.
#include "regalloc/cgins_search.h"

#include "core/diag.h"

// Each function here raises an internal error carrying its own name as soon as it is called,
// without reading its arguments or handing back a result.
CGINS *Find_Prev_Def_CGINS(CGINS *, const TN *) { VX_INTERNAL_ERROR("Find_Prev_Def_CGINS: not built yet"); }
TN *CGINS_Call_TN(const CGINS *, TN **) { VX_INTERNAL_ERROR("CGINS_Call_TN: not built yet"); }
int32_t BB_Has_Call(BB *) { VX_INTERNAL_ERROR("BB_Has_Call: not built yet"); }
void Protect_Dedicated_Regs(BB *) { VX_INTERNAL_ERROR("Protect_Dedicated_Regs: not built yet"); }
ND *Make_Func_Sym_Node(const char *) { VX_INTERNAL_ERROR("Make_Func_Sym_Node: not built yet"); }
