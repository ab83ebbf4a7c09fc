// Model 2, PowerPC: every machine row carries the cycle its result is ready and the cycles its
// first two operands are needed, and its reservation stages (core/md/md_sched.h); a true dependence
// waits the difference, and the stages of issued instructions hold the units they use.
#include <algorithm>

#include "codegen/cgins.h"
#include "codegen/sched/sched_model_internal.h"
#include "core/unit/ins.h"
#include "core/md/md_sched.h"
#include "core/md/opcodes.h"

namespace {

// The row's stages laid end to end, one mask per cycle.
int32_t ppc_vector(CGINS *c, uint32_t *v) {
    const OPDT *row = Md_Row(c);
    const MD_RESV_STAGE *stages = Sched_Stages(row);
    int32_t count = Sched_Stage_Count(row);
    int32_t n = 0;
    for (int32_t i = 0; i < count; i++)
        for (int32_t k = 0; k < stages[i].cycles && n < MD_VECTOR_MAX; k++) v[n++] = stages[i].mask;
    return n;
}

}  // namespace

const MD_MODEL Md_Ppc_Model = {2, Ppc_Latency, ppc_vector};

int32_t Ppc_Latency(CGINS *s, CGINS *t, DEPLST *edge) {
    const OPDT *srow = Md_Row(s);
    const OPDT *trow = Md_Row(t);
    int32_t kind = edge ? int32_t(edge->DEPLST_kind) : int32_t(DEP_UNKNOWN);
    // An anti dependence into a floating result is held like a true one.
    if (kind == DEP_REG_ANT && !(Md_Row_Props(srow) & OPP_STORE) && (Md_Row_Flags(trow) & OPF_FLOAT_RESULT))
        kind = DEP_REG_IN;
    switch (kind) {
    case DEP_REG_IN: {
        // A store needs its stored value (operand 0) later than its address.
        bool address = (Md_Row_Props(trow) & OPP_STORE) && !Md_Opnd0_Is_Result_Of(t, s);
        return std::max(0, Sched_Ready(srow) - (address ? Sched_Need1(trow) : Sched_Need0(trow)));
    }
    case DEP_LOCK1:
    case DEP_LOCK2:
        return std::max(0, Sched_Ready(srow) - Sched_Need0(trow));
    case DEP_PR_CALL:
    case DEP_PO_CALL:
    case DEP_RETURN:
    case DEP_BRANCH:
        return 0;
    default:
        return 1;
    }
}

int32_t Ppc_Trial_Issue(CGINS *c) { return Md_Trial(c, &Md_Ppc_Model); }

void Ppc_Issue(CGINS *c) { Md_Issue(c, &Md_Ppc_Model); }
