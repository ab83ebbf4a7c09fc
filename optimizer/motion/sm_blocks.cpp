// The store motion's local information: the bookkeeping of each access, copy and call that the
// invariant motion's walk hands on, and the per-block sets and versions of a region's blocks.
#include "optimizer/motion/motion_data.h"

void Sm_Start_Region(int32_t) {}
void Sm_Note_Ins(int32_t, int32_t, INSCH *) {}
void Sm_Note_PE(int32_t, int32_t) {}
void Sm_Block_Info(int32_t, RGN *) {}
int32_t Sm_Same_Store_Version(int32_t, INSCH *) { return 0; }
