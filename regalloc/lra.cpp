// Stand-in for local register allocation.
#include "regalloc/lra.h"

// Still missing: binding the block's temporaries to registers, spilling, and the block's
// peephole pass with the second scheduling pass; temporaries stay unbound.
void CG_LRA(BB *) {}
