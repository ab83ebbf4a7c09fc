// The backward any-path problem over the region hierarchy, and the aggressive motion's use of it.
#include "core/diag/diag.h"
#include "optimizer/ffa/ffa_data.h"

void Region_Backward_Dataflow(int32_t, int32_t, const BACKWARD_SETS &) {
    VX_INTERNAL_ERROR("Region_Backward_Dataflow: not built yet");
}
void Aggressive_Motion_Dataflow() { VX_INTERNAL_ERROR("Aggressive_Motion_Dataflow: not built yet"); }
