// Stand-in for the floating-point operators of the special expansion (conversions between
// integers and floating values, absolute values, the guarded divisions): not expanded yet.
#include "codegen/ppc_expand_float.h"

#include "codegen/ppc_expand_util.h"

CGINS *Expand_Float_Op(CGINS *m) { PPC_No_Expansion_Yet(m); }

// Still missing with the expansion: there is no conversion temporary to forget yet.
void Reset_Conversion_Temp() {}
