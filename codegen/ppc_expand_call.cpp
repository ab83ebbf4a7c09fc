// Stand-in for calls and arguments in the special expansion (direct, indirect and register
// calls, call set-up, pushed arguments): not expanded yet.
#include "codegen/ppc_expand_util.h"

CGINS *Expand_Call_Op(CGINS *m) { PPC_No_Expansion_Yet(m); }
