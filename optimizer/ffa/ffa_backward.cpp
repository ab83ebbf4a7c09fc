// The backward any-path problem over the region hierarchy, and the aggressive motion's use of it.
#include "optimizer/ffa/ffa_data.h"

// Not built yet: the in and out sets stay as they are.
void Region_Backward_Dataflow(int32_t, int32_t, const BACKWARD_SETS &) {}
void Aggressive_Motion_Dataflow() {}
