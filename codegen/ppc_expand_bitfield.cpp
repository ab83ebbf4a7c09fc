// Stand-in for the bit-field operators of the special expansion (clear, extract, insert, set,
// rotate-and-mask, mask bit): they are not expanded yet and stop the run.
#include "codegen/ppc_expand_util.h"

CGINS *Expand_Bitfield_Op(CGINS *m) { PPC_No_Expansion_Yet(m); }
