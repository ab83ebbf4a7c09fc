// The unit-wide step after local register allocation: simple loop rewriting, loop rotation and
// branch merging over the machine lists.
#pragma once

void CG_post_peephole();
// Everything back to the start of a run (tests).
void Post_Peephole_Reset();
