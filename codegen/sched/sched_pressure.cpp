// Register pressure of pass 1: how many general and floating-point registers the open ranges
// hold, and the penalty the picker adds for an instruction that would push a class past the
// registers the model says are there. The penalty grows by W37 per register over the limit up
// to W38 registers and by W39 beyond, so that a block far over the limit still prefers the
// pick that frees a register; it is capped so that it cannot swamp the other terms entirely.
#include <cstdio>

#include "codegen/cgins.h"
#include "codegen/sched/sched_model.h"
#include "codegen/sched/sched_state.h"
#include "core/unit/ins.h"
#include "core/diag/trace.h"

namespace {
constexpr int64_t Pressure_Cap = 20000;
}

int32_t Sched_Pressure_Delta(CGINS *c, int32_t commit) {
    int32_t g = 0, f = 0;
    if (SCHED_LR *r = Sched_Res_LR(c)) {
        g = SLR_Gen_Need(r);
        f = SLR_Flt_Need(r);
    }
    // An operand whose last use this is gives its registers back.
    for (int32_t k = 0; k < c->CGINS_ins->INS_nopnds; k++) {
        SCHED_LR *o = Sched_Opnd_LR(c, k);
        if (o && o->remaining == 1 && !(o->flags & SLR_LIVE_OUT)) {
            g -= SLR_Gen_Need(o);
            f -= SLR_Flt_Need(o);
        }
    }
    if (commit) {
        Sched.live_gen += g;
        Sched.live_flt += f;
        if (Sched.live_gen > Sched.max_gen) Sched.max_gen = Sched.live_gen;
        if (Sched.live_flt > Sched.max_flt) Sched.max_flt = Sched.live_flt;
        if (Sched.bits & STR_PRESSURE) Print_Sched_Live_Info("  ", "\n");
        return 0;
    }
    int64_t over = 0;
    if (g > 0 && int64_t(Sched.live_gen) + g - Sched.avail_gen > over)
        over = int64_t(Sched.live_gen) + g - Sched.avail_gen;
    if (f > 0 && int64_t(Sched.live_flt) + f - Sched.avail_flt > over)
        over = int64_t(Sched.live_flt) + f - Sched.avail_flt;
    if (over <= 0) return 0;
    int64_t penalty = over <= W38 + 1 ? (over - 1) * W37 + TM3 : int64_t(W37) * W38 + (over - W38) * W39 + TM3;
    return int32_t(penalty > Pressure_Cap ? Pressure_Cap : penalty < -Pressure_Cap ? -Pressure_Cap : penalty);
}
