// Stand-in for the 64-bit integer operations of the special expansion: the carry pairs, the adds
// of a literal, the multiply, the shifts by a literal and the word-by-word logic (the 8-byte
// OP_BAND included) are not expanded yet and stop the run.
#include "codegen/ppc_expand_util.h"

CGINS *Expand_Long_Op(CGINS *m) { PPC_No_Expansion_Yet(m); }
