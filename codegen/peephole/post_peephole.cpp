// The unit-wide post-peephole step: by default it changes nothing; numbered switch 60 turns on
// loop rotation, which works on the bound machine lists of the whole unit.
#include "codegen/peephole/post_peephole.h"

#include "codegen/loops/twist_loops.h"
#include "core/diag/trace.h"

void CG_post_peephole() {
    if (Trace_On(TK_SWITCH, 60)) Twist_Loops();
}

void Post_Peephole_Reset() { Twist_Loops_Reset(); }
