// The reservation ring that both pipeline models issue into: 256 words, one per cycle modulo
// 256, each holding the resources busy in that cycle. A trial finds the first cycle at which the
// instruction's operands are ready (by the model's latencies from its predecessors' issue cycles)
// and its resource vector fits; an issue takes that cycle and reserves the vector. Issue is in
// order: the current cycle never moves back, and cycles before it are retired and cleared.
#include <algorithm>
#include <cstdio>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/sched/sched_model_internal.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

namespace {

void md_trace_insn(CGINS *c) {
    fprintf(Trace_File, "%s\n", sPrint_CGINS(c, Md_State.pass == 1 ? CGT_TRACE : CGT_TRACE_REGS));
}

// Markers and address updates make no machine instruction: they never wait and hold nothing.
bool md_resource_free(const CGINS *c) {
    switch (c->CGINS_ins->INS_opcode) {
    case OP_NOOP_START: case OP_NOOP_STOP: case OP_NOOP_INITCALL: case OP_NOOP_COPY: case OP_ADDR_UPDATE:
    case MOP_lineno: case MOP_scope:
        return true;
    default:
        return false;
    }
}

int32_t md_issue_cycle(const CGINS *s) {
    if (!Md_State.issue_cycle || s->CGINS_num >= uint32_t(Md_State.issue_count)) return 0;
    return Md_State.issue_cycle[s->CGINS_num];
}

void md_set_issue_cycle(const CGINS *c, int32_t cycle) {
    if (Md_State.issue_cycle && c->CGINS_num < uint32_t(Md_State.issue_count))
        Md_State.issue_cycle[c->CGINS_num] = cycle;
}

uint32_t &md_word(int64_t cycle) { return Md_State.resv[uint64_t(cycle) % MD_RING_WORDS]; }

bool md_conflicts(const uint32_t *v, int32_t n, int32_t t) {
    for (int32_t k = 0; k < n; k++)
        if (md_word(int64_t(t) + k) & v[k]) return true;
    return false;
}

// Retires the cycles from cc up to ltc - 1; once 256 words are cleared the whole ring is.
void md_retire() {
    int64_t n = std::min<int64_t>(int64_t(Md_State.ltc) - Md_State.cc, MD_RING_WORDS);
    for (int64_t k = 0; k < n; k++) md_word(int64_t(Md_State.cc) + k) = 0;
    Md_State.cc = std::max(Md_State.cc, Md_State.ltc);
}

}  // namespace

int32_t Md_Trial(CGINS *c, const MD_MODEL *model) {
    FILE *f = Trace_File;
    if (Md_State.trace_issue) {
        fprintf(f, "      ENTER md_trial_issue cc=%1d ltc=%1d : ", int(Md_State.cc), int(Md_State.ltc));
        md_trace_insn(c);
    }
    Md_State.last_tried = c;
    if (md_resource_free(c)) {
        if (model->number == 2) Md_State.ltc = Md_State.cc;
        if (Md_State.trace_issue)
            fprintf(f, "      EXIT  %-14s cc=%1d ltc=%1d := %1d\n", "md_trial_issue", int(Md_State.cc),
                    int(Md_State.ltc), 0);
        return 0;
    }
    int64_t t = Md_State.cc;
    for (DEPLST *e = c->CGINS_preds; e; e = e->DEPLST_next_pred) {
        CGINS *s = e->DEPLST_from;
        if (!s) continue;
        int64_t at = int64_t(model->latency(s, c, e)) + md_issue_cycle(s);
        if (at > MD_CYCLE_LIMIT) at = MD_CYCLE_LIMIT;
        if (at > t) {
            t = at;
            if (Md_State.trace_delay) {
                fprintf(f, "     delayed to %1d : by ", int(t));
                md_trace_insn(s);
            }
        }
    }
    uint32_t v[MD_VECTOR_MAX];
    int32_t n = model->vector(c, v);
    // A vector always fits within 256 tries; the bound only guards the loop.
    for (int32_t tries = 0; tries < MD_RING_WORDS && t < MD_CYCLE_LIMIT && md_conflicts(v, n, int32_t(t)); tries++) {
        t++;
        if (Md_State.trace_delay) fprintf(f, "     delayed to %1d:by res_conf \n", int(t));
    }
    Md_State.ltc = int32_t(t);
    if (Md_State.trace_issue)
        fprintf(f, "      EXIT  md_trial_issue: tc(%1d)-cc(%1d) = %1d\n", int(t), int(Md_State.cc),
                int(t - Md_State.cc));
    return int32_t(t - Md_State.cc);
}

void Md_Issue(CGINS *c, const MD_MODEL *model) {
    FILE *f = Trace_File;
    if (Md_State.trace_issue) {
        fprintf(f, "      ENTER md_issue       cc=%1d ltc=%1d : ", int(Md_State.cc), int(Md_State.ltc));
        md_trace_insn(c);
    }
    if (md_resource_free(c)) {
        if (c->CGINS_ins->INS_opcode != OP_NOOP_START) md_set_issue_cycle(c, Md_State.cc);
        return;
    }
    if (Md_State.last_tried != c) Md_Trial(c, model);
    if (Md_State.trace_issue) {
        fprintf(f, "======ISSUE md_issue       cc=%1d ltc=%1d : ", int(Md_State.cc), int(Md_State.ltc));
        md_trace_insn(c);
    }
    md_set_issue_cycle(c, Md_State.ltc);
    // POWER retires before it reserves, PowerPC after; the reservation starts at ltc, beyond
    // every retired cycle, so both orders leave the same ring.
    if (model->number == 1) md_retire();
    uint32_t v[MD_VECTOR_MAX];
    int32_t n = model->vector(c, v);
    for (int32_t k = 0; k < n; k++) md_word(int64_t(Md_State.ltc) + k) |= v[k];
    if (model->number != 1) md_retire();
    Md_State.last_tried = nullptr;
    if (Md_State.trace_issue)
        fprintf(f, "      EXIT  %-14s cc=%1d ltc=%1d := %1d\n", "md_issue", int(Md_State.cc), int(Md_State.ltc),
                int(md_issue_cycle(c)));
}

const OPDT *Md_Row(const CGINS *c) { return Opdt_Row(c->CGINS_ins->INS_opcode); }

uint32_t Md_Row_Flags(const OPDT *row) {
    if (!row) return 0;
    return (row->OPDT_unknown & OPDT_UNKNOWN_DESC) ? row->OPDT_flags & OPF_KNOWN_IN_PLACEHOLDER : row->OPDT_flags;
}

uint32_t Md_Row_Props(const OPDT *row) {
    if (!row) return 0;
    return (row->OPDT_unknown & OPDT_UNKNOWN_DESC) ? row->OPDT_props & OPP_KNOWN_IN_PLACEHOLDER : row->OPDT_props;
}

int32_t Md_Bound_Reg(const CGINS *c, int32_t k) {
    const INS *ins = c->CGINS_ins;
    int32_t reg = k < 0 ? c->CGINS_res_reg : (k < 4 ? c->CGINS_opnd_reg[k] : 0);
    if (reg > 0) return reg;
    const TN *tn = k < 0 ? ins->INS_TN : (k < ins->INS_nopnds ? ins->INS_opnd[k] : nullptr);
    if (tn && !TN_Is_Literal(tn) && (tn->TN_flags & TN_PARM) && tn->TN_reg > 0) return tn->TN_reg;
    return 0;
}

int32_t Md_CR_Field(const CGINS *c, int32_t k) {
    int32_t f = CR_Field_Of_Row(Md_Bound_Reg(c, k));
    return f < 0 ? 0 : f;
}

int32_t Md_Opnd0_Is_Result_Of(const CGINS *t, const CGINS *s) {
    const INS *ti = t->CGINS_ins;
    if (ti->INS_nopnds < 1) return 0;
    if (s->CGINS_ins->INS_TN && ti->INS_opnd[0] == s->CGINS_ins->INS_TN) return 1;
    return s->CGINS_res_reg > 0 && t->CGINS_opnd_reg[0] == s->CGINS_res_reg;
}

int32_t Md_Muli_Size(const CGINS *c) {
    const INS *ins = c->CGINS_ins;
    const TN *imm = ins->INS_nopnds > 1 ? ins->INS_opnd[1] : nullptr;
    // An immediate whose value is not known here is taken at the largest size.
    if (!imm || !TN_Is_Literal(imm) || !(imm->TN_flags & TN_HAS_VALUE)) return 2;
    int32_t v = imm->TN_litvalue;
    if (v >= -128 && v <= 128) return 0;
    if (v >= -32768 && v <= 32767) return 1;
    return 2;
}
