// Compute_Motion_Vectors: the order of work of the flow-sensitive analysis of one domain. The
// vectors live in the optimizer's stage sets 6 to 9, taken here by stage and bound to their
// families; the analysis allocates no family of its own.
#include <cstdio>

#include "core/diag/trace.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/fsa/fsa_walk.h"
#include "optimizer/opt_controls.h"

namespace {

void trace(const char *text) {
    if (Opt_Trace) fputs(text, Trace_File);
}

void observe(int32_t point) {
    if (Fsa_Observer) Fsa_Observer(point);
}

void take_stage(int32_t stage) {
    Opt_Alloc_Stage_Sets(stage, 0, Fsa_Slot_Count - 1, Fsa_Top ? Fsa_Top->tncnt : 0);
    Fsa_Bind_Families(stage);
}

}  // namespace

void Compute_Motion_Vectors(RGN *top, RGN *last) {
    if (!top || !last || Fsa_Slot_Count <= 0) return;
    // Step 1: the domain's blocks; a per-region domain numbers its own expressions (the cyclic
    // region follows the dummy region in the chain) and reads its own use lists.
    int32_t first_bb = top->hdrbbnum, last_bb = last->lastbbnum;
    if ((top->flags & RGNF_DAR) && top->nextrgn) fsa_number_region_exprs(top->nextrgn->rgnnum);

    // Step 2: the local sets; the scan's per-block scratch family goes right after.
    take_stage(6);
    get_intra_blk_data(top, first_bb, last_bb);
    observe(FSA_AT_LOCAL_SETS);
    Fsa_Release(6);

    // Step 3: availability.
    take_stage(7);
    // A domain that one sweep settles (one region, its blocks in an order of its edges) needs
    // no sweep that would only confirm it.
    fsa_avail_up(last, top);
    if (Fsa_Settled_By_One_Sweep(top, last, 1, true)) fsa_avail_settle(top);
    else fsa_avail_down(top, 1);
    trace("OPT: Computation of Av_In/Out Vectors Completed\n");

    // Step 4: placement possibility, with Transp narrowed on the way up.
    take_stage(8);
    fsa_xpp_up(top, last);
    trace("OPT: Recomputation of Transp Vectors Completed\n");
    // Use_Loc served only the narrowing of Transp: it goes before the temporaries' families
    // come, the largest moment of the analysis.
    Fsa_Release(8);
    fsa_avail_drop_in(top);
    fsa_xpp_down(top, 1);
    trace("OPT: Computation of Xpp_In/Out Vectors Completed\n");

    // Step 5: the temporaries needed.
    take_stage(9);
    fsa_ypp_up(last, top);
    if (Fsa_Settled_By_One_Sweep(top, last, (top->flags & RGNF_OAR) ? 1 : 0, false)) fsa_ypp_settle(top);
    else fsa_ypp_down(top, 1);
    trace("OPT: Computation of Ypp_In/Out Vectors Completed\n");
    // The observer sees every vector; otherwise Av_In comes back once the temporaries' input
    // families have gone.
    if (Fsa_Observer) fsa_avail_remake_in(top);
    observe(FSA_AT_VECTORS);
    Fsa_Release(9);
    fsa_avail_remake_in(top);
}
