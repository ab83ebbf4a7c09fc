// apply_opt: the decisions of one domain carried out, in the order the steps need: the short
// moves cancelled, strength reduction set up, the insertions from the top region down, the
// deletions from the last region back, strength reduction's post-pass, and the per-region
// records of the steps that follow.
#include <initializer_list>

#include "optimizer/apply/apply_data.h"
#include "optimizer/apply/apply_walk.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/opt_controls.h"
#include "optimizer/sr/sr_data.h"

namespace {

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

    // In a per-region domain the top is the dummy region whose number is 0 as Root_RGN's.
    mgo_cancel_short_moves(last->rgnnum, top->rgnnum);
    if (Mgo_Do_SR) Sr_Setup(top, last);
    apply_insertions(top, last);
    apply_deletions(top, last);
    if (Mgo_Do_SR) sr_merge_shadow_chains(top->rgnnum, last->rgnnum, Current_TN);
    apply_region_records(top, last);
    Sr_Finish();
    Apply_Aggressive = 0;
}
