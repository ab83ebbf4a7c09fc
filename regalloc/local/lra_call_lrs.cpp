// Live ranges at a call: the argument values that the call's predecessors put into parameter
// registers live until the call, the registers that only carry a value into the call are closed
// there, the call's result registers start new ranges at the call, and a value live on entry
// that sits in a register an argument needs moves out of it at the block's start.
#include <cstdio>
#include <vector>

#include "codegen/cgins.h"
#include "core/diag/trace.h"
#include "core/md/md_unit_setup.h"
#include "core/md/parm_regs.h"
#include "core/md/registers.h"
#include "core/run/configure.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/cgins_search.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/regset.h"
#include "regalloc/shared/tn_query.h"
#include "regalloc/shared/tn_reload.h"

namespace lra_call_lrs_impl {

// The trace banner line: 67 '=' and its newline.
const char *const Banner = "===================================================================\n";

bool dedicated(const TN *t) { return t && !TN_Is_Literal(t) && (t->TN_flags & TN_PARM) && t->TN_reg > 0; }

// The register TN of a call's value: the TN itself when it is dedicated, else the result
// register of its kind that the call expansion reads the value from.
TN *result_register(TN *value, int32_t slot) {
    if (!value || TN_Is_Literal(value) || (value->TN_flags & TN_DUMMY)) return nullptr;
    if (dedicated(value)) return value;
    int32_t floating = Hard_Float && TN_Is_Float(value);
    TN *r = Result_Reg_TN2(value, floating, slot);
    if (!dedicated(r)) r = Result_Reg_TN(value, floating, slot);
    return dedicated(r) ? r : nullptr;
}

void trace_call(CGINS *call) {
    bool tree = LRA_Trace(0x100);
    fprintf(Trace_File, "\n%s\n", Banner);
    fputs("Processing the CALL instruction:\n", Trace_File);
    Print_CGINS_With_Regs(call, tree);
    fputs("\nPredecessors of the CALL:\n", Trace_File);
    for (DEPLST *p = call->CGINS_preds; p; p = p->DEPLST_next_pred) {
        Print_CGINS_With_Regs(p->DEPLST_from, tree);
        fputs("The parent TQIR instruction: ", Trace_File);
        const INSCH *cell = p->DEPLST_from->CGINS_insch;
        if (cell && cell->INSCH_ins) {
            Print_INS(cell->INSCH_ins);
            fputc('\n', Trace_File);
        } else {
            fputs("NULL\n", Trace_File);
        }
    }
    fputs(Banner, Trace_File);
}

}  // namespace lra_call_lrs_impl

int32_t LRA_Call_Result_TNs(const CGINS *call, TN *out[2]) {
    using namespace lra_call_lrs_impl;
    out[0] = out[1] = nullptr;
    int32_t n = 0;
    TN *second = nullptr;
    TN *value = CGINS_Call_TN(call, &second);
    TN *own = LRA_Result_TN(call);
    if (dedicated(own) && LRA_Real_Result(own))
        out[n++] = own;
    else if (TN *r = result_register(value, 0))
        out[n++] = r;
    if (TN *r2 = result_register(second, 1))
        if (r2 != out[0]) out[n++] = r2;
    return n;
}

void lra_call_lrs(CGINS *c) {
    using namespace lra_call_lrs_impl;
    LRA_BLOCK &b = LRA_Block;
    Settle_Edge_Bridges();
    if (LRA_Trace(0x1000)) trace_call(c);

    // Parameter ranges collected at the block's first call. Any number of them: a call with
    // many arguments must not leave a live-in value unsplit under a later parameter register.
    std::vector<LRA_LR *> parms;
    if (Is_Clobbering_Call(c)) {
        for (DEPLST *p = c->CGINS_preds; p; p = p->DEPLST_next_pred) p->DEPLST_from->CGINS_flags &= ~LRA_CG_VISITED;
        for (DEPLST *p = c->CGINS_preds; p; p = p->DEPLST_next_pred) {
            CGINS *x = p->DEPLST_from;
            if (x->CGINS_flags & LRA_CG_VISITED) continue;
            x->CGINS_flags |= LRA_CG_VISITED;
            if (!(x->CGINS_flags & LRA_CG_PROCESSED)) lra_lrs_at_ins(x);
            TN *t = LRA_Result_TN(x);
            if (!dedicated(t) || !LRA_Real_Result(t) || t == Sp_TN || t == FP_tn) continue;
            LRA_LR *lr = Find_Open_LRA_LR(t);
            if (!lr || !lr->def) continue;
            if (lr->def != x && !(LRA_Is_Pair(x) && Find_Pair_Mate(x) == lr->def)) continue;
            if (Is_Parm_Reg_TN2(t)) {
                lr->last_use = c;
                lr->end = &c->CGINS_seq;
                if (lr->uses < UINT16_MAX) lr->uses++;
                if (b.first_call) parms.push_back(lr);
            }
            if (CRDT_Rows[t->TN_reg].CRDT_flags & CRF_CLOBBERED) {
                if (LRA_Trace(0x1000)) {
                    fprintf(Trace_File, "instruction defining TN%d is only for CALL:\n", int(t->TN_number));
                    Print_CGINS_With_Regs(x, LRA_Trace(0x100));
                }
                Close_LRA_LR(lr);
            }
        }
    }

    TN *results[2];
    int32_t n = LRA_Call_Result_TNs(c, results);
    for (int32_t i = 0; i < n; i++) {
        TN *t = results[i];
        if (LRA_LR *open = Find_Open_LRA_LR(t)) Close_LRA_LR(open);
        LRA_LR *lr = New_LRA_LR(t);
        lr->def = c;
        lr->start = lr->end = &c->CGINS_seq;
        lr->flags = LLR_OPEN | LLR_COMPLETE | LLR_REG_FIXED;
        lr->reg = t->TN_reg;
        if (LRA_Trace(0x2)) fprintf(Trace_File, "generated new LRA LR for CALL result tn%d\n", int(t->TN_number));
    }

    // A value live on entry in a register that an argument overwrites before the call moves to
    // another register at the block's start.
    for (LRA_LR *p : parms) {
        int32_t preg = p->reg > 0 ? p->reg : p->tn->TN_reg;
        for (LRA_LR *l = b.oldest; l; l = l->prev) {
            if (!(l->flags & LLR_LIVE_IN) || l->def) continue;
            if (!(LR_Start(l) < LR_End(p) && LR_Start(p) < LR_End(l))) continue;
            if (Is_Parm_Reg_TN2(l->tn) || l->reg <= 0 || !Regs_Overlap(l->reg, preg)) continue;
            Split_Live_In_LR(l);
        }
    }
    if (Is_Clobbering_Call(c)) b.first_call = 0;
}

void Split_Live_In_LR(LRA_LR *l) {
    LRA_BLOCK &b = LRA_Block;
    BB *bb = b.bb;
    TN *t = l->tn;
    CGINS *first = bb->BB_firstCG;
    // A dedicated-register TN is fixed to its register in every range it has: a copy could not
    // move it anywhere, it would only leave the block a range that must spill.
    if (!first || (t->TN_flags & TN_PARM)) return;
    // A register pair that leaves the block in the register it came in keeps that register in
    // the new range (live out, forced): the copy's first half would start the new range in the
    // pair whose second word the copy's second half still reads from the old one, and freeing
    // the pair there puts spill code between the halves. Unsplit, the range is spilled around
    // the argument as any range in the argument's register is.
    if (l->reg > 0 && l->reg < CRDT_ROW_COUNT && CRDT_Rows[l->reg].CRDT_ncomp > 1) {
        const GRB *g = (l->flags & LLR_LIVE_OUT) ? nullptr : Find_GRB_On_Exit(t, bb);
        int32_t out_reg = (l->flags & LLR_LIVE_OUT) ? l->reg : g ? g->GRB_reg : -1;
        if (out_reg > 0 && Regs_Overlap(out_reg, l->reg)) return;
    }
    LRA_LR *n = New_LRA_LR(t);
    CGINS *copy = Gen_Copy_CGINS_After(t, t, first);
    CGINS *last = (copy->CGINS_flags & CGF_COPY_PAIR_FIRST) && copy->CGINS_next ? copy->CGINS_next : copy;
    int32_t copies = 0, copy_uses = 0;
    for (CGINS *x = copy;; x = x->CGINS_next) {
        // The walk must not take the copy for an instruction of the block still to be seen.
        x->CGINS_flags |= LRA_CG_PROCESSED | LRA_CG_INSERTED;
        copies++;
        copy_uses += Count_TN_Operands(x, t);
        if (x == last) break;
    }

    // Every use seen so far lies after the copy: they belong to the new range.
    n->def = copy;
    n->start = &copy->CGINS_seq;
    n->last_use = l->last_use;
    n->end = l->last_use ? l->end : n->start;
    n->uses = l->uses;
    n->flags = l->flags;
    n->spill_class = l->spill_class;
    n->reg = l->reg;
    LRA_Note_Held(n);

    l->last_use = last;
    l->end = &last->CGINS_seq;
    l->uses = uint16_t(copy_uses);
    if (l->flags & LLR_LIVE_OUT) {
        l->flags &= ~LLR_LIVE_OUT;
        n->flags |= LLR_LIVE_OUT | LLR_FORCED;
        b.forced.push_back(n);
    } else {
        // Not fixed any more: the point of the copy is to leave the register.
        n->flags &= ~(LLR_FORCED | LLR_REG_FIXED);
        n->reg = -1;
    }
    n->flags &= ~(LLR_LIVE_IN | LLR_PARM_DEF | LLR_MEM_IMAGE | LLR_RECOMPUTE);
    if (l->flags & LLR_OPEN) Close_LRA_LR(l);
    b.inserted += copies;
}
