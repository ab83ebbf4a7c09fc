// The choice of the pipeline model per unit with its tuning integers, the per-block set-up of the
// reservation ring and issue cycles, the register counts for pressure, and the replay of an order
// that gives the model's own estimate of a block's cycles. The models themselves are in
// sched_model_power.cpp (POWER) and sched_model_ppc.cpp (PowerPC), the ring in
// sched_model_ring.cpp.
#include "codegen/sched/sched_model.h"

#include <cstdlib>
#include <cstring>

#include "codegen/cgins.h"
#include "codegen/sched/sched_model_internal.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/diag/diag.h"
#include "core/support/memory.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/rclass.h"

int32_t (*md_latency)(CGINS *, CGINS *, DEPLST *) = Ppc_Latency;
int32_t (*md_trial_issue)(CGINS *) = Ppc_Trial_Issue;
void (*md_issue)(CGINS *) = Ppc_Issue;
int32_t Md_Model = 2;
int32_t TM1 = 20, TM2 = 3, TM3 = 10, TM4 = 25, TM5 = 2, TM11 = 30, TM12 = 1;

MD_STATE Md_State;

namespace {

// Whether a model was installed in this run: a unit whose compiler parameter 6 names no model
// keeps the previous unit's, and the first unit gets its family's.
int32_t Md_Model_Installed = 0;

struct MD_TUNING {
    int32_t tm1, tm2, tm3, tm4, tm5, tm11, tm12;
};
const MD_TUNING Md_Power_Tuning = {25, 2, 20, 25, 1, 30, 1};
const MD_TUNING Md_Ppc_Tuning = {20, 3, 10, 25, 2, 30, 1};

void md_set_tuning(const MD_TUNING &t) {
    TM1 = t.tm1;
    TM2 = t.tm2;
    TM3 = t.tm3;
    TM4 = t.tm4;
    TM5 = t.tm5;
    TM11 = t.tm11;
    TM12 = t.tm12;
}

void md_install_power() {
    md_latency = Power_Latency;
    md_trial_issue = Power_Trial_Issue;
    md_issue = Power_Issue;
    Md_Model = 1;
    md_set_tuning(Md_Power_Tuning);
    Power_Model_Reset();
    if (!Trace_On(TK_SWITCH, 59)) {
        Md_CR_Rule = 1;
        CR_Fx_Use = CR_Fx_Same = TM_Value(15, CR_Fx_Use);
        CR_Fx_Same = TM_Value(16, CR_Fx_Same);
        CR_Fp_Use = CR_Fp_Same = TM_Value(17, CR_Fp_Use);
        CR_Fp_Same = TM_Value(18, CR_Fp_Same);
    }
    Md_Model_Installed = 1;
}

void md_install_ppc() {
    md_latency = Ppc_Latency;
    md_trial_issue = Ppc_Trial_Issue;
    md_issue = Ppc_Issue;
    Md_Model = 2;
    md_set_tuning(Md_Ppc_Tuning);
    Md_CR_Rule = 0;
    Md_Model_Installed = 1;
}

// The issue cycles die with the pass arena; afterwards every query answers 0.
void md_issue_cycles_released(void *block) {
    if (Md_State.issue_cycle == block) {
        Md_State.issue_cycle = nullptr;
        Md_State.issue_count = 0;
    }
}

}  // namespace

void Select_Pipeline_Model() {
    int32_t tm6_set = TM_TABLE[6].set;
    int32_t tm6 = TM_TABLE[6].value;
    int32_t family = Processor_Family == 1 ? 1 : 2;
    int32_t model = 0;
    if ((family == 1 && !tm6_set) || (tm6_set && tm6 == 1))
        model = 1;
    else if ((family == 2 && !tm6_set) || (tm6_set && tm6 == 2))
        model = 2;
    else if (!Md_Model_Installed)
        model = family;
    if (model == 1)
        md_install_power();
    else if (model == 2)
        md_install_ppc();
    TM1 = TM_Value(1, TM1);
    TM2 = TM_Value(2, TM2);
    TM3 = TM_Value(3, TM3);
    TM4 = TM_Value(4, TM4);
    TM5 = TM_Value(5, TM5);
    TM11 = TM_Value(11, TM11);
    TM12 = TM_Value(12, TM12);
}

void Md_Block_Setup(BB *bb, int32_t pass, int32_t n_cgins) {
    memset(Md_State.resv, 0, sizeof Md_State.resv);
    Md_State.cc = Md_State.ltc = 0;
    Md_State.last_tried = nullptr;
    Md_State.pass = pass;
    int32_t kind = pass == 1 ? 19 : 27;
    Md_State.trace_issue = Trace_On(kind, 0x4000, bb) != 0;
    Md_State.trace_delay = Trace_On(kind, 0x8000, bb) != 0;
    Md_State.issue_cycle = nullptr;
    Md_State.issue_count = 0;
    if (n_cgins > 0) {
        void *block = calloc(size_t(n_cgins), sizeof(int32_t));
        pass_mark(block, md_issue_cycles_released);  // stops when the block could not be had
        Md_State.issue_cycle = static_cast<int32_t *>(block);
        Md_State.issue_count = n_cgins;
    }
}

int32_t Sched_Cycle_Of(const CGINS *c) {
    if (!c || !Md_State.issue_cycle || c->CGINS_num >= uint32_t(Md_State.issue_count)) return 0;
    return Md_State.issue_cycle[c->CGINS_num];
}

int32_t Md_Reg_Avail() { return 26 | (29 << 8); }

int32_t Md_LR_Need(int32_t tn_number) {
    if (tn_number < 2 || tn_number >= Current_TN || tn_number > TN_Table_Capacity || !TN_Table) return 0;
    const TN *tn = TN_Table[tn_number];
    if (!tn) return 0;
    // Register classes 1 (general), 2 (general pairs) and 3 (floating point) take registers
    // that pressure counts; the others (condition fields, special registers) take none.
    switch (TN_Rclass(tn)) {
    case 1: return 0x01;
    case 2: return 0x02;
    case 3: return 0x10;
    default: return 0;
    }
}

int32_t Md_Replay_Cycles(BB *bb) {
    if (!bb) return 0;
    int32_t count = 0;
    for (CGINS *c = bb->BB_firstCG; c && count < INT32_MAX; c = c->CGINS_next) count++;
    MD_STATE saved = Md_State;
    // The instructions keep the numbers of the graph; a number beyond the block's count has no
    // recorded cycle, as after the release.
    int32_t *cycles = count > 0 ? static_cast<int32_t *>(calloc(size_t(count), sizeof(int32_t))) : nullptr;
    if (count > 0 && !cycles) VX_FATAL_ERROR("Out of memory in Md_Replay_Cycles");
    memset(Md_State.resv, 0, sizeof Md_State.resv);
    Md_State.cc = Md_State.ltc = 0;
    Md_State.last_tried = nullptr;
    Md_State.trace_issue = Md_State.trace_delay = 0;
    Md_State.issue_cycle = cycles;
    Md_State.issue_count = count;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) md_issue(c);
    int32_t result = Md_State.cc;
    free(cycles);
    Md_State = saved;
    return result;
}

void Sched_Model_Reset() {
    md_install_ppc();
    Md_Model_Installed = 0;
    Power_Model_Reset();
    Md_State = MD_STATE{};
}
