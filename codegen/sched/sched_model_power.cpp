// Model 1, the POWER family: one fixed-point and one floating-point unit, and the condition
// fields as resources (fields equal modulo 4 share one), with latencies by instruction class.
// Its condition-register rule makes a compare's reader, or the next setter of the same field,
// wait the compare's own latency, which the edge kind alone would understate.
#include <algorithm>

#include "codegen/cgins.h"
#include "codegen/sched/sched_model_internal.h"
#include "core/unit/ins.h"
#include "core/md/md_sched.h"
#include "core/md/opcodes.h"

int32_t CR_Fx_Use = 3, CR_Fx_Same = 3, CR_Fp_Use = 5, CR_Fp_Same = 5;
int32_t Md_CR_Rule = 0;

namespace {

uint8_t power_vector_kind(const CGINS *c) {
    const MD_POWER_ROW *r = Md_Power_Row(c->CGINS_ins->INS_opcode);
    return r ? r->vector : uint8_t(PV_FIXED);
}

uint8_t power_lat_class(const CGINS *c) {
    const MD_POWER_ROW *r = Md_Power_Row(c->CGINS_ins->INS_opcode);
    return r ? r->lat_class : uint8_t(PL_OTHER);
}

bool power_is_fcmp(const CGINS *c) {
    int32_t op = c->CGINS_ins->INS_opcode;
    return op == MOP_fcmpo || op == MOP_fcmpu;
}

int32_t power_fill(uint32_t *v, int32_t n, uint32_t mask) {
    for (int32_t k = 0; k < n; k++) v[k] = mask;
    return n;
}

int32_t power_vector(CGINS *c, uint32_t *v) {
    if (c->CGINS_ins->INS_opcode == OP_ADDR_UPDATE) return 0;
    switch (power_vector_kind(c)) {
    case PV_CMP:
    case PV_FCMP: {
        uint32_t field = 0x4u << (Md_CR_Field(c, -1) % 4);
        v[0] = (power_vector_kind(c) == PV_CMP ? 0x1u : 0x2u) | field;
        v[1] = v[2] = field;
        return 3;
    }
    case PV_DIV: return power_fill(v, 19, 0x2);
    case PV_FLOAT: return power_fill(v, 1, 0x2);
    case PV_FSTORE: return power_fill(v, 1, 0x3);
    case PV_MULI: return power_fill(v, 3 + Md_Muli_Size(c), 0x1);
    case PV_MULS: return power_fill(v, 5, 0x1);
    default: return power_fill(v, 1, 0x1);
    }
}

// The condition-register rule: the latency from a setter s to t, 0 when the rule says nothing.
int32_t power_cr_latency(CGINS *s, CGINS *t, uint32_t t_flags) {
    int32_t f = Md_CR_Field(s, -1);
    bool fp = power_is_fcmp(s);
    if ((t_flags & OPF_SETS_CR) && Md_CR_Field(t, -1) % 4 == f % 4) return fp ? CR_Fp_Same : CR_Fx_Same;
    if (!(t_flags & OPF_READS_CR)) return 0;
    int32_t g = Md_CR_Field(t, 0);
    int32_t v = 0;
    if (g == f) v = fp ? CR_Fp_Use : CR_Fx_Use;
    if (g % 4 == f % 4) v = std::max(v, fp ? CR_Fp_Same : CR_Fx_Same);
    return v;
}

}  // namespace

const MD_MODEL Md_Power_Model = {1, Power_Latency, power_vector};

void Power_Model_Reset() {
    CR_Fx_Use = CR_Fx_Same = 3;
    CR_Fp_Use = CR_Fp_Same = 5;
    Md_CR_Rule = 0;
}

int32_t Power_Latency(CGINS *s, CGINS *t, DEPLST *edge) {
    const OPDT *srow = Md_Row(s);
    const OPDT *trow = Md_Row(t);
    uint32_t t_flags = Md_Row_Flags(trow);
    if (Md_CR_Rule && (Md_Row_Flags(srow) & OPF_SETS_CR)) {
        int32_t v = power_cr_latency(s, t, t_flags);
        if (v > 0) return v;
    }
    int32_t kind = edge ? int32_t(edge->DEPLST_kind) : int32_t(DEP_UNKNOWN);
    uint8_t s_class = power_lat_class(s);
    uint8_t t_class = power_lat_class(t);
    bool s_store = s_class == PL_STORE || s_class == PL_FSTORE;
    // An anti dependence into a floating result is held like a true one.
    if (kind == DEP_REG_ANT && !s_store && (t_flags & OPF_FLOAT_RESULT)) kind = DEP_REG_IN;
    int32_t sop = s->CGINS_ins->INS_opcode;
    switch (kind) {
    case DEP_REG_IN:
        if (sop == OP_ADDR_UPDATE || t->CGINS_ins->INS_opcode == OP_ADDR_UPDATE ||
            (Md_Row_Props(srow) & OPP_MARKER))
            return 0;
        switch (power_vector_kind(s)) {
        case PV_DIV: return 20;
        case PV_MULI: return 4 + Md_Muli_Size(s);
        case PV_MULS: return 6;
        default: break;
        }
        if (t_class == PL_FLOAT_OP) {
            if (s_class == PL_LOAD) return 1;
            if (t->CGINS_ins->INS_nopnds >= 2 && Md_Opnd0_Is_Result_Of(t, s)) return 3;
        }
        if (t_class == PL_FSTORE && sop == MOP_frsp) return 1;
        return 2;
    case DEP_PR_CALL:
    case DEP_PO_CALL:
    case DEP_RETURN:
    case DEP_BRANCH:
        return 0;
    case DEP_LOCK1:
    case DEP_LOCK2:
        return std::max(0, Sched_Ready(srow) - Sched_Need0(trow));
    default:
        return 1;
    }
}

int32_t Power_Trial_Issue(CGINS *c) { return Md_Trial(c, &Md_Power_Model); }

void Power_Issue(CGINS *c) { Md_Issue(c, &Md_Power_Model); }
