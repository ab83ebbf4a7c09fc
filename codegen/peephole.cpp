// The post-allocation peephole pass of one block and the large-offset rewrite. Stand-ins: the
// bound instructions are left as they are.
#include "codegen/peephole.h"

// Still missing: copy removal, the second scheduling pass and the peephole's dumps ("First
// runnable code: function and block emission, register saving and the post-allocation peephole").
void CG_Peephole(BB *) {}

// Still missing: the address computation in reg for displacements beyond 16 bits (same issue).
void Expand_Large_Offsets(BB *, int32_t) {}
