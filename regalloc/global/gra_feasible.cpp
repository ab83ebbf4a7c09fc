// The colours a live range may still take: its class registers narrowed by the registers left to
// the global allocator in each of its blocks and by the calls the value must survive, and the
// count of those colours that the colouring order compares with the range's neighbours. A call
// restricts the set to the registers every call of the block keeps; without interprocedural
// records those are the same preserved registers for every call, so one restricting block says
// all there is to say and the later call blocks of the range are not examined.
#include <cstdint>

#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "optimizer/flow/bb_lists.h"
#include "regalloc/detect/chain_scan.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_live_sets.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/shared/def_use.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/ira.h"
#include "regalloc/shared/rclass.h"

int32_t Gra_Call_Safe = 0;
int32_t Gra_Restricted_At_Call = 0;

namespace {

int32_t bb_in(BV *bbs, int32_t bb_num) { return bbs && bb_num >= 0 && bb_num < bbs->nbits && BV_Bit(bbs, bb_num); }

// Every predecessor of b that has g live out lies in the block set.
int32_t live_preds_in(int32_t bb_num, int32_t g, BV *bbs) {
    const LIST *l = gra_preds_of(bb_num);
    if (!l) return 1;
    for (LIST_CELL *c = l->first; c != &List_End; c = c->next)
        if (gra_liveout(c->value, g) && !bb_in(bbs, c->value)) return 0;
    return 1;
}

}  // namespace

const REGSET *Gra_Class_Regs(const TN *tn) {
    static REGSET empty;
    if (!empty.words) REGSET_Init(&empty);
    int32_t rclass = tn ? TN_Rclass_Cached(tn) : 0;
    if (rclass <= 0 || rclass >= RCLASS_COUNT || !RClass_Rows[rclass].RC_set) return &empty;
    return RClass_Rows[rclass].RC_set;
}

int32_t lr_live_in_reg(GRA_LR *lr, int32_t bb_num, BV *bbs) {
    if (!gra_livein(bb_num, lr->LR_global)) return 0;
    if (!Gra.partial_coloring) return 1;
    return live_preds_in(bb_num, lr->LR_global, bbs ? bbs : &lr->LR_bbs);
}

int32_t lr_live_out_reg(GRA_LR *lr, int32_t bb_num, BV *bbs) {
    if (!gra_liveout(bb_num, lr->LR_global)) return 0;
    if (!Gra.partial_coloring) return 1;
    // A covered live successor: in the set, taking the value in, with all its live predecessors
    // in the set (so that it takes the value in a register).
    BV *set = bbs ? bbs : &lr->LR_bbs;
    const LIST *l = gra_succs_of(bb_num);
    if (!l) return 0;
    for (LIST_CELL *c = l->first; c != &List_End; c = c->next)
        if (bb_in(set, c->value) && gra_livein(c->value, lr->LR_global) &&
            live_preds_in(c->value, lr->LR_global, set))
            return 1;
    return 0;
}

int32_t count_disjoint_colors(GRA_LR *lr) {
    REGSET taken;
    REGSET_Init(&taken);
    int32_t count = 0;
    BV *feasible = &lr->LR_feasible;
    for (int32_t r = 0; r < feasible->nbits && r < CRDT_ROW_COUNT; r++) {
        if (!BV_Bit(feasible, r)) continue;
        const BV *base = CRDT_Rows[r].CRDT_base;
        if (base ? BV_Intersects(&taken, base) : BV_Bit(&taken, r)) continue;
        count++;
        if (base)
            BV_Or_With(&taken, base);
        else
            BV_Set_Bit(&taken, r);
    }
    BV_Free_Words(&taken);
    return count;
}

void recount_avail_colors(GRA_LR *lr) {
    int32_t n = (lr->LR_flags & LRF_PLAIN_COUNT) ? BV_Count(&lr->LR_feasible) : count_disjoint_colors(lr);
    lr->n_avail_clrs = int16_t(n);
}

int32_t restrict_colors_at_calls(int32_t bb_num, BV *bbs, REGSET *set, GRA_LR *lr) {
    int32_t live_in = lr_live_in_reg(lr, bb_num, bbs);
    int32_t live_out = lr_live_out_reg(lr, bb_num, bbs);
    if (!live_in && !live_out) return 0;
    int32_t restrict = 0;
    if (!Gra.precise_call_test) {
        restrict = 1;
    } else {
        BB *bb = Gra_BB(bb_num);
        TN *t = LR_TN(lr);
        if (!bb || !t) return 0;
        int32_t g = lr->LR_global;
        int32_t defined = 0;
        INSCH *use = Find_Use_Before_Def(bb, t, &defined);
        int32_t ending_use = live_in && !defined && BB_Ending_Uses_TN(t, bb);
        int32_t edef = gra_edef(bb_num, g), euse = gra_euse(bb_num, g);
        if (live_in && live_out) {
            if (!defined || ending_use) {
                restrict = 1;
            } else {
                INSCH *last_def = Find_Last_Def_In_BB(t, bb);
                restrict = (use && prev_call_insch(use, bb) != nullptr) ||
                           (last_def && next_call_insch(last_def) != nullptr);
            }
        } else if (live_in) {
            if (ending_use)
                restrict = 1;
            else if ((!edef && !defined && !euse) || !use)
                restrict = 0;
            else
                restrict = prev_call_insch(use, bb) != nullptr;
        } else {
            if (!edef && !defined && !euse) {
                restrict = 0;
            } else if (defined) {
                INSCH *last_def = Find_Last_Def_In_BB(t, bb);
                restrict = last_def && call_at_or_after_insch(last_def) != nullptr;
            } else if (euse) {
                // The earliest exposed use: a call anywhere after it lies inside the value's life.
                INSCH *first_use = Find_Exposed_Use(bb, t);
                if (!first_use) first_use = use;
                restrict = first_use && call_at_or_after_insch(first_use) != nullptr;
            }
        }
    }
    if (!restrict) return 0;
    BV_And_With(set, IRA_Regs_Kept_In_BB(bb_num));
    Gra_Restricted_At_Call = 1;
    return 1;
}

namespace {

// The walk shared by both feasible-set computations: each block of the range (of those in S when
// given) narrows the set by its registers, and by its calls while call restriction lasts.
void narrow_over_blocks(GRA_LR *lr, REGSET *set, BV *only) {
    int32_t calls = (lr->LR_flags & LRF_HAS_CALL) && !Gra.sw.calls_at_setup;
    BV *bbs = only ? only : &lr->LR_bbs;
    if (only && !calls && lr->LR_n_bbs > BV_Nwords(only)) {
        // Without the call analysis each block only narrows the set, in any order: the blocks of
        // S that the range holds are read instead of the whole range, which for a piece being
        // grown at the front of a range across the unit is most of the unit.
        for (int32_t b = BV_Find_Next(only, 0); b >= 0 && !BV_Is_Empty(set); b = BV_Find_Next(only, b + 1)) {
            if (!bb_in(&lr->LR_bbs, b)) continue;
            BV_And_With(set, BV_Array_At(&GLOBAL_COLORS, uint32_t(b)));
            if (Gra_Call_Safe && Gra_Counting_Call_BB(b)) BV_And_With(set, IRA_Regs_Kept_In_BB(b));
        }
        return;
    }
    for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next) {
        // Once no colour is left and calls are no longer analysed, no later block can change
        // anything: a range across the unit that has no colour finds that out early.
        if (!calls && BV_Is_Empty(set)) break;
        int32_t b = c->value;
        if (only && !bb_in(only, b)) continue;
        BV_And_With(set, BV_Array_At(&GLOBAL_COLORS, uint32_t(b)));
        if (!Gra_Counting_Call_BB(b)) continue;
        if (only && Gra_Call_Safe) {
            BV_And_With(set, IRA_Regs_Kept_In_BB(b));
            continue;
        }
        if (calls && restrict_colors_at_calls(b, bbs, set, lr) && !IRA_On) calls = 0;
    }
}

}  // namespace

void compute_feasible_colors(GRA_LR *lr) {
    Gra_Restricted_At_Call = 0;
    BV_Assign(&lr->LR_feasible, Gra_Class_Regs(LR_TN(lr)));
    BV_And_With(&lr->LR_feasible, &MD_Run_Sets[0]);
    narrow_over_blocks(lr, &lr->LR_feasible, nullptr);
    recount_avail_colors(lr);
}

void feasible_colors_in_set(GRA_LR *lr, BV *bbs) {
    Gra_Restricted_At_Call = 0;
    BV_Assign(&lr->LR_feasible, Gra_Class_Regs(LR_TN(lr)));
    narrow_over_blocks(lr, &lr->LR_feasible, bbs);
    recount_avail_colors(lr);
}

int32_t pair_class_probe() {
    for (int32_t k = 1; k < RCLASS_COUNT; k++) {
        const RCLASS &c = RClass_Rows[k];
        if (!(c.RC_flags & RCF_ALLOCATABLE) || (c.RC_flags & RCF_COMPOSITE) || !c.RC_set) continue;
        // A class row carries no model bits today; one that did would have to meet the model.
        uint32_t model = c.RC_flags & 0xF00u;
        if (model && !(model & Cur_Model_Mask)) continue;
        int32_t first = BV_Find_Next(c.RC_set, 0);
        if (first >= 0 && first < CRDT_ROW_COUNT && CRDT_Rows[first].CRDT_ncomp == 2) return 1;
    }
    return 0;
}
