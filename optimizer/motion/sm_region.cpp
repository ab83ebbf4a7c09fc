// The store motion of one region: which stores leave it (before it or at its exits) and which
// variables the promotion keeps in their TN through it.
#include "optimizer/motion/motion_data.h"

void Sm_Region(int32_t) {}
int32_t Sm_Store_Movable(int32_t, INSCH *, int32_t *) { return 0; }
int32_t Sm_Sink_Before_Exits(int32_t, INS *) { return 0; }
int32_t Sm_Hoist_Before_Region(int32_t, INS *) { return 0; }
