// The unit-wide step after local register allocation and the block peephole passes: loop
// rotation, when developer switch 60 asks for it.
#pragma once

void CG_post_peephole();
// Everything back to the start of a run (tests).
void Post_Peephole_Reset();
