// The store motion's two data-flow problems over a region's blocks: the loads anticipated at
// each block (backward) and the stores available at its end (forward, must and may).
#include "optimizer/motion/motion_data.h"

int32_t Sm_Anticipated_Loads(int32_t, int32_t) { return 0; }
int32_t Sm_Available_Stores(int32_t, int32_t, int32_t, int32_t) { return 0; }
