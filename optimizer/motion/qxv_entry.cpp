// The motion of region invariants: the entry that visits the regions inner before outer, and
// the motion of one region's instructions out of every enclosing region in which they stay
// invariant.
#include "optimizer/motion/motion_data.h"
#include "optimizer/opt_phases.h"

// Nothing moves yet: the walk of the regions is still to be written.
void Motion_Of_Region_Invariants(int32_t) {}

void qxv_move_region(int32_t, int32_t, int32_t) {}

int32_t qxv_stops_here(INS *, int32_t, int32_t) { return 0; }

int32_t qxv_reads_pinned(INS *, BV *) { return 0; }

int32_t qxv_operands_invariant(INS *, int32_t) { return 0; }
