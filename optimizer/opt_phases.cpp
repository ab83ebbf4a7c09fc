// Stand-ins for the optimizer phases that are not built yet: each does only what its comment
// in the header says.
#include "optimizer/opt_phases.h"

#include "optimizer/global_opt.h"
#include "optimizer/mgo/mgo_data.h"

// Induction-variable replacement, load hoisting and limited software pipelining.
int32_t Hoist_Loads_Across_Iterations(RGN *, RGN *) { return 0; }
void Replace_Loop_Tests(RGN *, RGN *) {}
// Induction-variable replacement, load hoisting and limited software pipelining.
void Limited_Software_Pipelining(int32_t, int32_t) {}
