// Stand-in for the unit-wide post-peephole step.
#include "codegen/post_peephole.h"

// Still missing: simple loop rewriting, loop rotation and branch merging; the unit is left as
// it is.
void CG_post_peephole() {}

void Post_Peephole_Reset() {}
