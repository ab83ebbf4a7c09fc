// The promotion of a region's variables: the loads that go to the pre-holder or away, and the
// stores that become register copies of the variable's TN.
#include "optimizer/motion/motion_data.h"

void Sm_Promote_And_Sink(int32_t) {}
void Sm_Promote(int32_t, int32_t, RGN *) {}
void qxv_mark_operand_defs(INS *, int32_t) {}
