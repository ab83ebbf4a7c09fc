// Stand-ins for the optimizer phases that are not built yet: each does only what its comment
// in the header says.
#include "optimizer/opt_phases.h"

#include "optimizer/global_opt.h"

int32_t Opt_Test_Prop_Changes = 0;

// Global constant and copy propagation.
int32_t Global_Const_Prop(int32_t, int32_t, int32_t) { return Opt_Test_Prop_Changes; }
int32_t Global_Copy_Prop(int32_t, int32_t, int32_t) { return 0; }
int64_t Const_Prop_Work_Size(int64_t blocks, int64_t tns) { return (blocks + 34) * tns; }
int64_t Copy_Prop_Work_Size(int64_t blocks, int64_t tns) { return (blocks + 52) * tns; }

// Flow-free data flow, induction variables and derivation candidates.
int32_t Flow_Free_Data_Flow() { return 0; }
// Motion of region invariants and global store motion.
void Motion_Of_Region_Invariants(int32_t) {}
// Local motion sets, flow-sensitive data flow and partial-redundancy decisions.
void Compute_Motion_Vectors(int32_t) {}
void Main_Global_Opt(int32_t) {}
// Induction-variable replacement, load hoisting and limited software pipelining.
void Limited_Software_Pipelining(int32_t, int32_t) {}
