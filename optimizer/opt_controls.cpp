// The optimizer's controls for one unit: corrections of combinations that cannot work
// together, the size rules and the work-space budget, the propagation level and the switches.
// The controls themselves are never written; the corrected values live in Opt_Ctrl.
#include "optimizer/opt_controls.h"

#include <cstdio>

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/run/flags.h"

// Plain globals hold the switches, and small functions derive bounds and levels from the numbers
// handed to them. Opt_Size_Rules turns a TN number into a table bound and may lower the
// OPT_CONTROLS it is given; Opt_Prop_Level_For reads the same struct, so its level reflects those
// cuts only when it is called after them. Opt_Check_Max_TNcnt tests a count against the global
// Max_TNcnt.
int32_t Opt_Work_Space = 0;
int32_t Max_TNcnt = 0;
int32_t Opt_Prop_Level = 0;
int32_t Opt_Domain = 1;
int32_t Opt_Last_TN = 0;
int32_t No_MGO = 1, No_Load_Hoist = 1, No_IVR = 1, Aggressive_Motion = 0, Opt_LSP = 0, Opt_Move_Unsafe = 0,
        Opt_Keep_UCM = 0;
int32_t Sep_Mod_Ref = 0, Opt_Early_Reg_Copies = 0, Opt_Skip_Rest = 0;
int32_t FFA_No_Store_Motion = 1, FFA_No_Store_Motion2 = 1;
int32_t Opt_Strength_Reduction = 1;
int32_t Opt_Trace = 0, Opt_Brief_Trace = 0, Opt_Mem_Trace = 0;
OPT_CONTROLS Opt_Ctrl = {};

int32_t Opt_Work_Space_For(int32_t memlimit) {
    // A limit outside 1..2047 counts as 2047. One MiB is held back, so the largest result, 2046 *
    // 1048576 = 2145386496, still fits int32_t, and a limit of 1 gives 0.
    int32_t m = memlimit < 1 || memlimit > 2047 ? 2047 : memlimit;
    return int32_t(int64_t(m - 1) * 1048576);
}

int32_t Opt_Size_Rules(int32_t t, OPT_CONTROLS *c, const char *unit) {
    bool traces = Opt_Trace || Opt_Brief_Trace;
    if (t < 20000) return int32_t((8 * int64_t(t) + 3200) / 5);
    // Must be read before the next line clears the three controls, since both cautions depend on
    // it.
    bool any_prop = c->constp || c->copyp || c->flow;
    c->constp = c->copyp = c->flow = 0;
    if (t < 25000) {
        if (!Qwo_Flag && (traces || any_prop))
            fprintf(Trace_File,
                    "Caution: current program unit \"%s\" is too large for constant and copy propagation optimizations, "
                    "turning them 'off'\n",
                    unit);
        return int32_t((5 * int64_t(t) + 750) / 4);
    }
    bool lowered = any_prop || c->mopt > 1 || c->fcm > 0 || c->cih > 0 || c->ivrep > 0;
    if (c->mopt > 1) c->mopt = 1;
    c->fcm = c->cih = c->ivrep = 0;
    if (!Qwo_Flag && (traces || lowered))
        fprintf(Trace_File,
                "Caution: current program unit \"%s\" is too large for higher level optimizations. \nOptimizations "
                "downgraded.\n",
                unit);
    int64_t bound = int64_t(t) + 2500;
    return bound > INT32_MAX ? INT32_MAX : int32_t(bound);
}

int32_t Opt_Prop_Level_For(const OPT_CONTROLS &c) {
    int32_t s = c.fcm + c.flow + c.copyp + c.constp;
    // With no propagation and no fcm, mopt alone decides. Below, fcm 1 alone also makes s 1 but
    // gives level 3, as neither constp nor copyp is 1.
    if (s == 0) return c.mopt == 1 ? 1 : c.mopt > 1 ? 3 : 0;
    if (s == 1) return (c.constp == 1 || c.copyp == 1) && c.mopt < 2 ? 2 : 3;
    if (s == 2) return c.constp == 1 && c.copyp == 1 && c.mopt < 2 ? 2 : 3;
    return 3;
}

void Opt_Check_Max_TNcnt(int32_t tns) {
    if (Max_TNcnt < tns) VX_FATAL_ERROR("Program too big: ran out of temporary names");
}

int32_t Opt_Advice_MB(int64_t work) {
    int64_t mb = work / 1000000 + 2;
    return mb > INT32_MAX ? INT32_MAX : int32_t(mb);
}
