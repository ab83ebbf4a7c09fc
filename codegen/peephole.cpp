// Stand-in for the post-allocation peephole pass.
#include "codegen/peephole.h"

void CG_Peephole(BB *) {}
void Expand_Large_Offsets(BB *, int32_t) {}
