// The stores the store motion places at a region's exit blocks, and the loads that keep a
// partially stored variable's TN true on the paths that did not store it.
#include "optimizer/motion/motion_data.h"

void Sm_Place_Sunk_Stores(int32_t) {}
int32_t Sm_Partial_Store_Paths(int32_t, INS *, int32_t) { return 0; }
