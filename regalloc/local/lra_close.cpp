// Closing a live range once its extent is known, and the questions asked about a range's value:
// whether memory still holds it (its home was loaded and nothing wrote the home since), whether
// it can be recomputed from literals, and whether a definition may trade places with the
// instruction after it. Closing also deletes a load whose only use stores the value back where
// it came from.
#include <algorithm>
#include <cstdio>

#include "codegen/cgins.h"
#include "core/diag/trace.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "optimizer/alias/alias_queries.h"
#include "optimizer/stores/store_removal.h"
#include "regalloc/global/gra_spill.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/cgins_search.h"
#include "regalloc/shared/def_use.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/reg_usage.h"
#include "regalloc/shared/regset.h"

int32_t LRA_Close_Deleted;

namespace lra_close_impl {

const OPDT *row_of(const CGINS *c) { return c && c->CGINS_ins ? Opdt_Row(c->CGINS_ins->INS_opcode) : nullptr; }
bool is_load(const CGINS *c) {
    const OPDT *r = row_of(c);
    return r && (r->OPDT_props & OPP_LOAD);
}
bool is_store(const CGINS *c) {
    const OPDT *r = row_of(c);
    return r && (r->OPDT_props & OPP_STORE);
}
bool special(const TN *t) { return t == Frame_Base_TN || (t && (t == Zero_TN || t == Zero_I8_TN)); }

constexpr uint32_t HALF_MARKS = (0xFu << CGF_HIGH_SHIFT) | CGF_RES_HIGH | (0xFu << CGF_LOW_SHIFT) | CGF_RES_LOW;

// The load TN that alias vectors name for the range's value: the TN's own match, else the
// memory TN of the load that defined it.
const TN *alias_tn(const LRA_LR *lr) {
    const TN *t = lr->tn;
    if ((t->TN_flags & TN_HAS_XTN) && t->TN_xtn && t->TN_xtn->XTN_match) return t->TN_xtn->XTN_match;
    if (!lr->def || !is_load(lr->def)) return nullptr;
    const TN *m = lr->def->CGINS_mem_tn;
    if (!m && lr->def->CGINS_ins->INS_TN && (lr->def->CGINS_ins->INS_TN->TN_flags & TN_LOAD))
        m = lr->def->CGINS_ins->INS_TN;
    if (!m || TN_Is_Literal(m)) return nullptr;
    if ((m->TN_flags & TN_HAS_XTN) && m->TN_xtn && m->TN_xtn->XTN_match) return m->TN_xtn->XTN_match;
    return (m->TN_flags & TN_LOAD) ? m : nullptr;
}

// Whether instruction x may write the memory that alias TN a names.
bool may_write(const CGINS *x, const TN *a) {
    if (x->CGINS_flags & CGF_CALL) {
        TN *call = CGINS_Call_TN(x, nullptr);
        if (!call) call = x->CGINS_ins->INS_TN;
        // A call nothing describes may write anything.
        if (!call || !(call->TN_flags & TN_HAS_XTN) || !call->TN_xtn) return true;
        return Call_Mods_TN(call, a) != 0;
    }
    const TN *results[2] = {x->CGINS_mem_tn, x->CGINS_ins->INS_TN};
    for (const TN *r : results) {
        if (!r || TN_Is_Literal(r) || (r->TN_flags & TN_CALL)) continue;
        if (!(r->TN_flags & TN_HAS_XTN) || !r->TN_xtn) continue;
        const BV *v = r->TN_xtn->XTN_alias;
        if (!v || a->TN_number >= v->nbits || BV_Bit(v, a->TN_number)) return true;
    }
    // A store described by no memory TN may touch any place.
    if (is_store(x)) {
        const TN *m = x->CGINS_mem_tn ? x->CGINS_mem_tn : x->CGINS_ins->INS_TN;
        if (!m || !(m->TN_flags & TN_HAS_XTN) || !m->TN_xtn) return true;
    }
    return false;
}

// The instructions strictly inside the range (from the block start for a live-in range, to
// the block end for a live-out one).
template <typename F>
bool any_inside(const LRA_LR *lr, F f) {
    BB *bb = LRA_Block.bb;
    CGINS *from = lr->def ? lr->def->CGINS_next : (bb->BB_firstCG ? bb->BB_firstCG->CGINS_next : nullptr);
    CGINS *to = (lr->flags & LLR_LIVE_OUT) ? nullptr : lr->last_use;
    for (CGINS *x = from; x && x != to; x = x->CGINS_next)
        if (f(x)) return true;
    return false;
}

void check_memory_image(LRA_LR *lr) {
    const TN *a = alias_tn(lr);
    if (!a) {
        if (Trace_On(TK_WORD4, 4) || LRA_Trace(0x8)) {
            fputs("\nNULL ALIAS TN\n", Trace_File);
            Dump_TN(Trace_File, lr->tn);
            Print_LRA_LR(lr);
        }
        // Nothing names the memory, so no write to it can be ruled out: the image stays valid
        // only over a stretch with no instruction in it.
        if (any_inside(lr, [](CGINS *) { return true; })) lr->flags &= ~LLR_MEM_IMAGE;
        return;
    }
    if (any_inside(lr, [a](CGINS *x) { return may_write(x, a); })) lr->flags &= ~LLR_MEM_IMAGE;
}

// The tree a store writes: the target of its assignment tree.
const ND *store_target(const CGINS *st) {
    const ND *t = st->CGINS_ins->INS_AST;
    if (t && t->ND_op == TO_LET && ND_Kid_Count(t) >= 1) return ND_Kid(t, 0);
    return t;
}

void delete_pointless_pair(LRA_LR *lr) {
    BB *bb = LRA_Block.bb;
    CGINS *ld = lr->def, *st = lr->last_use;
    if (LRA_Trace(0x8)) {
        fprintf(Trace_File, "BB:%d: delete the following LOAD/STORE pair (pointless LR):\n", int(bb->BB_num));
        Print_CGINS_With_Regs(ld, LRA_Trace(0x100));
        Print_CGINS_With_Regs(st, LRA_Trace(0x100));
    }
    LRA_Drop_Uses(st, false);
    LRA_Drop_Uses(ld, false);
    if (LRA_Block.next_to_bind == ld || LRA_Block.next_to_bind == st) LRA_Block.next_to_bind = st->CGINS_next;
    Remove_CGINS(bb, st, 1);
    Remove_CGINS(bb, ld, 1);
    Free_LRA_LR(lr);
    LRA_Close_Deleted = 1;
}

bool pointless_pair(const LRA_LR *lr) {
    if ((lr->flags & LLR_LIVE_OUT) || !(lr->flags & LLR_MEM_IMAGE) || !lr->def || lr->uses != 1 || !lr->last_use)
        return false;
    CGINS *st = lr->last_use;
    if (!is_store(st) || st->CGINS_ins->INS_nopnds < 1 || st->CGINS_ins->INS_opnd[0] != lr->tn) return false;
    if (Count_TN_Operands(st, lr->tn) != 1) return false;
    const OPDT *srow = row_of(st);
    if (srow->OPDT_flags & OPF_UPDATE) return false;
    const ND *tree = lr->def->CGINS_ins->INS_AST;
    if (!tree || !tn_home_is_valid(lr->tn, tree)) return false;
    const ND *target = store_target(st);
    return target && Same_Tree(target, tree);
}

}  // namespace lra_close_impl

void Close_LRA_LR(LRA_LR *lr) {
    using namespace lra_close_impl;
    LRA_BLOCK &b = LRA_Block;
    LRA_Close_Deleted = 0;
    if (b.has_call && Lives_Through_Call(lr)) lr->flags |= LLR_THRU_CALL;
    if (!(lr->flags & LLR_LIVE_OUT) && !lr->last_use) lr->flags |= LLR_MOMENTARY;
    if ((lr->flags & LLR_MEM_IMAGE) && !(lr->flags & LLR_MOMENTARY) && !(lr->tn->TN_flags & TN_INVARIANT))
        check_memory_image(lr);
    bool parm = (lr->tn->TN_flags & TN_PARM) != 0;
    if (parm || (lr->flags & (LLR_LIVE_IN | LLR_LIVE_OUT))) {
        lr->flags |= LLR_FORCED;
        if (parm) {
            lr->flags |= LLR_PARM_DEF | LLR_REG_FIXED;
            lr->reg = lr->tn->TN_reg;
        }
        if (std::find(b.forced.begin(), b.forced.end(), lr) == b.forced.end()) b.forced.push_back(lr);
    }
    if (Is_Easy_Recompute(lr)) lr->flags |= LLR_RECOMPUTE;
    lr->flags &= ~LLR_OPEN;
    if (LRA_Trace(0x2)) fprintf(Trace_File, "\n* * CLOSING LRA LR for tn%d\n\n", int(lr->tn->TN_number));
    if (pointless_pair(lr)) delete_pointless_pair(lr);
}

int32_t Is_Easy_Recompute(const LRA_LR *lr) {
    using namespace lra_close_impl;
    if ((lr->flags & LLR_LIVE_IN) || !lr->def) return 0;
    const CGINS *d = lr->def;
    if (is_load(d) || LRA_Opcode_Not_Plain(d)) return 0;
    if ((lr->flags & LLR_LIVE_OUT) && LRA_Lock_Flags(d) && LRA_Block.liveout_restore != LRA_Block.liveout_restore_lock)
        return 0;
    const INS *ins = d->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        const TN *o = ins->INS_opnd[k];
        if (o && !TN_Is_Literal(o) && o != Frame_Base_TN) return 0;
    }
    return 1;
}

int32_t TN_Equals_Home(TN *tn, CGINS *def, LRA_LR *lr) {
    using namespace lra_close_impl;
    if (!tn || TN_Is_Literal(tn) || !(tn->TN_flags & TN_RADICAL) || (tn->TN_flags & TN_VOLATILE)) return 0;
    // Store removal kept this TN's stores only: its variable is no home for the value.
    if (Store_Removal_Keeps_TN(tn)) return 0;
    if ((lr && (lr->flags & LLR_LIVE_IN)) || !def) {
        const GRB *g = LRA_Block.bb ? Find_GRB(tn, LRA_Block.bb) : nullptr;
        return g && (g->GRB_flags & GRB_HOME_VALID) ? 1 : 0;
    }
    if (!is_load(def)) return 0;
    const ND *tree = def->CGINS_ins->INS_AST;
    const ND *home = TN_Def_Tree(tn);
    if (!tree || !home || !Same_Tree(tree, home)) return 0;
    return tn_home_is_valid(tn, tree) ? 1 : 0;
}

void collapse_partial_uses(TN *tn, CGINS *c) {
    using namespace lra_close_impl;
    int32_t k = TN_Operand_Index(c, tn);
    if (k < 0 || k >= 4 || Count_Partial_Operands(c) != 1) return;
    bool high = (c->CGINS_flags & CGF_High(k)) != 0;
    TN *rc = LRA_Result_TN(c);
    if (!rc || TN_Is_Literal(rc) || !LRA_Real_Result(rc) || LRA_Opcode_Not_Plain(c)) return;

    // The other half's reader: after c when c reads the high half, before it otherwise.
    auto other_half = [&](const CGINS *m) {
        if (LRA_Is_Pair(m)) return false;
        const INS *mi = m->CGINS_ins;
        for (int32_t j = 0; j < mi->INS_nopnds && j < 4; j++)
            if (mi->INS_opnd[j] == tn && (m->CGINS_flags & (high ? CGF_Low(j) : CGF_High(j)))) return true;
        return false;
    };
    CGINS *m = nullptr;
    if (high) {
        for (CGINS *x = c->CGINS_next; x && !m; x = x->CGINS_next)
            if (other_half(x)) m = x;
    } else {
        for (CGINS *x = c->CGINS_prev; x && !m; x = x->CGINS_prev)
            if (other_half(x)) m = x;
    }
    if (!m || m == c->CGINS_next || m == c->CGINS_prev) return;
    TN *rm = LRA_Result_TN(m);
    if (!rm || TN_Is_Literal(rm) || !LRA_Real_Result(rm) || LRA_Opcode_Not_Plain(m)) return;

    // Every instruction passed over must be independent of M: M's value is not read there,
    // nothing there writes what M reads or writes, and no call TN is defined there.
    CGINS *lo = high ? c->CGINS_next : m->CGINS_next;
    CGINS *hi = high ? m : c;
    for (CGINS *x = lo; x && x != hi; x = x->CGINS_next) {
        TN *rx = LRA_Result_TN(x);
        if (Count_TN_Operands(x, rm) || (rx && (rx->TN_flags & TN_CALL)) || !Ops_Can_Swap(x, m)) return;
    }
    if (!high && (!Ops_Can_Swap(c, m) || Count_TN_Operands(c, rm))) return;

    if (LRA_Trace(0x2)) {
        fprintf(Trace_File, "Collapsing instructions with partial use of TN%d:\n", int(tn->TN_number));
        Print_CGINS_With_Regs(c, LRA_Trace(0x100));
        Print_CGINS_With_Regs(m, LRA_Trace(0x100));
    }
    BB *bb = LRA_Block.bb;
    Remove_CGINS(bb, m, 0);
    Insert_CGINS(bb, m, c, 0);
    m->CGINS_flags |= LRA_CG_COLLAPSED | LRA_CG_MOVED;
    LRA_Renumber_Cycles();
    // A reader brought down from before c was counted where it stood: the ranges it reads now
    // last until its new place.
    if (!high) {
        const INS *mi = m->CGINS_ins;
        for (int32_t j = 0; j < mi->INS_nopnds; j++) {
            TN *o = mi->INS_opnd[j];
            if (!o || TN_Is_Literal(o)) continue;
            LRA_LR *r = Find_Open_LRA_LR(o);
            if (r && r->last_use && LRA_Cycle(r->last_use) < LRA_Cycle(m)) {
                r->last_use = m;
                r->end = &m->CGINS_seq;
            }
        }
    }
}

int32_t Can_Swap_Def_With_Next(CGINS *d, LRA_LR *lr, CGINS *x) {
    using namespace lra_close_impl;
    TN *rd = LRA_Result_TN(d), *rx = LRA_Result_TN(x);
    if (!rd || TN_Is_Literal(rd) || (rd->TN_flags & (TN_LOAD | TN_DUMMY))) return 0;
    if (!rx || TN_Is_Literal(rx) || !(rx->TN_flags & TN_PARM) || (rx->TN_flags & TN_DUMMY)) return 0;
    if ((d->CGINS_flags | x->CGINS_flags) & (HALF_MARKS | CGF_COND_HOLDER)) return 0;
    if ((rd->TN_flags | rx->TN_flags) & TN_VOLATILE) return 0;
    const INS *xi = x->CGINS_ins, *di = d->CGINS_ins;
    for (int32_t k = 0; k < xi->INS_nopnds; k++) {
        const TN *o = xi->INS_opnd[k];
        if (o && !TN_Is_Literal(o) && !special(o) && !(o->TN_flags & TN_PARM)) return 0;
    }
    for (const CGINS *c : {static_cast<const CGINS *>(d), static_cast<const CGINS *>(x)}) {
        if (LRA_Opcode_Not_Plain(c)) return 0;
        const OPDT *row = row_of(c);
        if (row) {
            int32_t nres = int32_t((row->OPDT_code >> 24) & 0xFF), nopnd = int32_t((row->OPDT_code >> 16) & 0xFF);
            if (nres - nopnd >= 2) return 0;
        }
        if (LRA_Lock_Flags(c) && In_Locked_Window(LRA_Cycle(c))) return 0;
    }
    if (!Ops_Can_Swap(d, x)) return 0;
    if (Count_TN_Operands(x, rd) || Count_TN_Operands(d, rx)) return 0;

    // The forced registers the two read must not overlap.
    auto forced_reg = [](const CGINS *c, const TN *t) -> int32_t {
        if (t->TN_flags & TN_PARM) return t->TN_reg;
        for (const LRA_LR *o = LRA_TN_Chain(t); o; o = o->tn_next)
            if ((o->flags & LLR_FORCED) && LR_Start(o) < LRA_Cycle(c) && LRA_Cycle(c) <= LR_End(o)) return o->reg;
        return 0;
    };
    for (int32_t i = 0; i < di->INS_nopnds; i++) {
        const TN *a = di->INS_opnd[i];
        if (!a || TN_Is_Literal(a)) continue;
        int32_t ra = forced_reg(d, a);
        if (ra <= 0) continue;
        // X would write its fixed register before D reads its own fixed one there.
        if (rx->TN_reg > 0 && Regs_Overlap(ra, rx->TN_reg)) return 0;
        for (int32_t j = 0; j < xi->INS_nopnds; j++) {
            const TN *o = xi->INS_opnd[j];
            if (!o || TN_Is_Literal(o)) continue;
            int32_t rb = forced_reg(x, o);
            if (rb > 0 && Regs_Overlap(ra, rb)) return 0;
        }
    }

    // The point of the exchange: an operand of X like D's value that dies at X after living
    // through a call.
    for (int32_t j = 0; j < xi->INS_nopnds; j++) {
        const TN *o = xi->INS_opnd[j];
        if (!o || TN_Is_Literal(o) || o->TN_size != rd->TN_size) continue;
        if (((o->TN_flags ^ rd->TN_flags) & TN_FLOAT) != 0) continue;
        for (const LRA_LR *r = LRA_TN_Chain(o); r; r = r->tn_next)
            if (r->last_use == x && !(r->flags & LLR_LIVE_OUT) && (r->flags & LLR_THRU_CALL)) return 1;
    }
    (void)lr;
    return 0;
}
