// Stand-in for the run-time checks of the special expansion (range, null pointer and zero
// divisor checks with their trap calls): not expanded yet.
#include "codegen/ppc_expand_util.h"

CGINS *Expand_Check_Op(CGINS *m) { PPC_No_Expansion_Yet(m); }
