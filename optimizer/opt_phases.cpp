// Stand-ins for the optimizer phases that are not built yet: each does only what its comment
// in the header says.
#include "optimizer/opt_phases.h"

#include "optimizer/global_opt.h"

// Local motion sets, flow-sensitive data flow and partial-redundancy decisions.
void Compute_Motion_Vectors(int32_t) {}
void Main_Global_Opt(int32_t) {}
// Induction-variable replacement, load hoisting and limited software pipelining.
void Limited_Software_Pipelining(int32_t, int32_t) {}
