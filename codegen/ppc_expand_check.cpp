// Stand-in for the run-time checks of the special expansion (range, null pointer and zero
// divisor checks with their trap calls): not expanded yet.
#include "codegen/ppc_expand_check.h"

#include "codegen/ppc_expand_util.h"

CGINS *Expand_Check_Op(CGINS *m) { PPC_No_Expansion_Yet(m); }

// Still missing with the checks: there are no trap-name literals to forget yet.
void Reset_Trap_Name_Literals() {}
