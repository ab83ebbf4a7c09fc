// The motion of region invariants: the entry that sets the store motion's switches for the unit,
// makes the pass's storage and visits the regions inner before outer, so that a computation
// moved out of an inner region is seen again (now in the pre-holder) by the walk of the region
// around it.
#include "optimizer/motion/motion_data.h"
#include "optimizer/opt_controls.h"
#include "optimizer/opt_phases.h"
#include "optimizer/region/opt_graph.h"
#include "optimizer/stores/store_removal.h"

void Motion_Of_Region_Invariants(int32_t first) {
    // A unit whose only region is the whole graph has no pre-holder to move into.
    if (!Root_RGN || !Root_RGN->nextrgn || !Rgn_Table || Rgn_Count <= 1) return;
    Qxv_Forget_Entries();

    // Store motion belongs to the first pass, and only a unit with stores has anything to move.
    int32_t fcm = Opt_Ctrl.fcm;
    Sm_On = first && fcm > 0 && !FFA_No_Store_Motion && Store_Count > 0 ? 1 : 0;
    Sm_Promoting_Unit = Sm_On && fcm >= 2 ? 1 : 0;
    Sm_Bold = Sm_On && fcm == 3 ? 1 : 0;
    Sm_Promoting = Sm_Promoting_Unit;

    Qxv_Alloc(first);
    if (Sm_On) Sm_Find_Stored_Only_Vars();

    // The list is in pre-order: from its last record back, every region comes before the
    // regions that contain it.
    RGN *last = Root_RGN;
    while (last->nextrgn) last = last->nextrgn;
    for (RGN *R = last; R && R != Root_RGN; R = R->prevrgn) {
        int32_t region = R->rgnnum;
        if (region <= 0 || region >= Rgn_Count) continue;
        int32_t outer = (R->flags & RGNF_OCR) ? region : R->outerrgnnum;
        qxv_move_region(region, first, outer);
        if (Sm_On) {
            // The store motion may switch the promotion off for one region only.
            Sm_Promoting = Sm_Promoting_Unit;
            Sm_Region(region);
        }
    }

    if (Qxv_Observer) Qxv_Observer(first);
    Qxv_Free();
    if (Qxv_Last_TN > Opt_Last_TN) qxv_adopt_new_tns();
}
