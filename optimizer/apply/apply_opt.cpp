// apply_opt: the decisions of one domain carried out, in the order the steps need: the short
// moves cancelled, strength reduction set up, the insertions from the top region down, the
// deletions from the last region back, strength reduction's post-pass, and the per-region
// records of the steps that follow.
#include <initializer_list>
#include <vector>

#include "optimizer/apply/apply_data.h"
#include "optimizer/apply/apply_walk.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/opt_controls.h"
#include "optimizer/sr/sr_data.h"

BV *Apply_Held = nullptr;

namespace {

// The TNs written in place by an instruction that does not define them, and what is computed from
// them (operand by operand until nothing changes).
void find_held() {
    int32_t n = Current_TN > 2 ? Current_TN : 2;
    if (Apply_Held) BV_Destroy(Apply_Held);
    Apply_Held = BV_Create(n, 0);
    std::vector<INS *> defs;
    for (int32_t bb = 0; bb < Cur_BBcnt && bb < Opt_BB_Table_Size; bb++) {
        BB *b = Apply_BB(bb);
        if (!Apply_Ordinary(b)) continue;
        for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
            INS *ins = c->INSCH_ins;
            TN *t = ins ? ins->INS_TN : nullptr;
            if (!t || TN_Is_Literal(t) || t->TN_number < 2 || t->TN_number >= n) continue;
            if (t->TN_def != ins) BV_Set_Bit(Apply_Held, t->TN_number);
            else defs.push_back(ins);
        }
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (INS *ins : defs) {
            int32_t r = ins->INS_TN->TN_number;
            if (BV_Bit(Apply_Held, r)) continue;
            for (int32_t k = 0; k < ins->INS_nopnds; k++)
                if (Apply_Is_Held(ins->INS_opnd[k])) {
                    BV_Set_Bit(Apply_Held, r);
                    changed = true;
                    break;
                }
        }
    }
}

// Any insertion or deletion at all in the domain's blocks.
bool has_work() {
    for (int32_t s = 0; s < Fsa_Slot_Count; s++) {
        int32_t bb = Fsa_Slot_BB[s];
        if (bb < 1 || !Apply_Ordinary(Apply_BB(bb))) continue;
        if ((Qinsert && !Apply_Empty(Qinsert[s])) || (Qdelete && !Apply_Empty(Qdelete[s]))) return true;
    }
    return false;
}

}  // namespace

void apply_opt(RGN *top, RGN *last) {
    if (!top || !last || !Qinsert || !Qdelete || !Oinsert || Fsa_Slot_Count <= 0) return;
    // A domain the decisions leave alone is left alone entirely: no guard copy, no header clean-up,
    // nothing for the later steps to find.
    if (!has_work()) {
        // Replacement reads its liveness from the storage of these four families: what the
        // analysis left there is no liveness.
        if (Mgo_Do_IVR)
            for (BV **f : {Ivr_Ypp_In, Ivr_Ypp_Out, Ivr_Qdelete, Ivr_Oinsert})
                for (int32_t s = 0; f && s < Fsa_Slot_Count; s++)
                    if (f[s] && f[s]->words) BV_Clear_All(f[s]);
        return;
    }
    // The driver's aggressive motion: level 4 over the whole graph with strength reduction of the
    // derived induction variables asked for (-tt10,0x80).
    Apply_Aggressive = Opt_Strength_Reduction == 0 ? 1 : 0;
    find_held();
    Apply_Paths_Reset();

    // In a per-region domain the top is the dummy region whose number is 0 as Root_RGN's.
    mgo_cancel_short_moves(last->rgnnum, top->rgnnum);
    if (Mgo_Do_SR) Sr_Setup();
    apply_insertions(top, last);
    apply_deletions(top, last);
    if (Mgo_Do_SR) sr_merge_shadow_chains(top->rgnnum, last->rgnnum, Current_TN);
    apply_region_records(top, last);
    Sr_Finish();
    Apply_Paths_Reset();
    Apply_Aggressive = 0;
    BV_Destroy(Apply_Held);
    Apply_Held = nullptr;
}
