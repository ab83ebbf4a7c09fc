// Main_Global_Opt: the decisions of one domain, the refusal, the later steps in their order.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "core/diag/trace.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"
#include "optimizer/opt_controls.h"

BV **Qinsert = nullptr, **Qdelete = nullptr, **Oinsert = nullptr;
BV_ARRAY Rgn_Pre_Exprs = {};
int32_t Mgo_Do_IVR = 0, Mgo_Do_Hoist = 0, Mgo_Do_SR = 0, Mgo_Entry_TN = 0, Mgo_Top_Tncnt = 0, Mgo_Refused = 0,
        Mgo_Loads_Recorded = 0;
BV **Ivr_Ypp_In = nullptr, **Ivr_Ypp_Out = nullptr, **Ivr_Qdelete = nullptr, **Ivr_Oinsert = nullptr;

namespace {

void free_pre_exprs() {
    if (Rgn_Pre_Exprs.base) BV_Array_Free(&Rgn_Pre_Exprs);
    Rgn_Pre_Exprs = BV_ARRAY{};
}

}  // namespace

void Main_Global_Opt(RGN *top, RGN *last) {
    if (!top || !last || Fsa_Slot_Count <= 0) return;
    Mgo_Entry_TN = Current_TN;
    Mgo_Top_Tncnt = top->tncnt;
    Mgo_Do_IVR = No_IVR ? 0 : 1;
    // Hoisting is tried in every domain of a unit whose corrected controls ask for it: the
    // driver's switch is rewritten below to say whether the last domain hoisted anything.
    Mgo_Do_Hoist = Opt_Ctrl.cih > 0 ? 1 : 0;
    Mgo_Do_SR = No_Copy_Cands == 0 ? 1 : 0;
    Mgo_Refused = 0;
    Mgo_Loads_Recorded = 0;
    int32_t width = top->tncnt + 1;

    Opt_Alloc_Stage_Sets(10, 0, Fsa_Slot_Count - 1, top->tncnt);
    Fsa_Bind_Families(10);
    free_pre_exprs();
    // One set per region, each holding that region's few expressions: sparse, so that the
    // table costs its members and not regions times expressions.
    BV_Array_Init_Sparse(&Rgn_Pre_Exprs, 0, uint32_t(Rgn_Count > 0 ? Rgn_Count : 1), width, 0);

    mgo_make_pre_vectors(top->hdrbbnum, last->lastbbnum);
    Mgo_Refused = mgo_pre_too_costly(last->lastbbnum, top->hdrbbnum);
    if (Fsa_Observer) Fsa_Observer(MGO_AT_DECISIONS);
    if (Mgo_Refused) {
        // The domain stays as it is; what the decisions took goes back, the decision vectors
        // themselves with the driver's release of the domain.
        Fsa_Release(10);
        free_pre_exprs();
        // Nothing was hoisted in this domain either.
        if (Mgo_Do_Hoist) No_Load_Hoist = 1;
        return;
    }
    if (Opt_Trace) fprintf(Trace_File, "OPT: Computation of Qinsert, Qdelete and Oinsert Vectors Completed\n");
    Fsa_Release(10);

    Mgo_Make_Tables(width);
    if (Mgo_Do_IVR) {
        // Replacement reuses these four families as its liveness once the application is done.
        Ivr_Ypp_In = Ypp_In;
        Ivr_Ypp_Out = Ypp_Out;
        Ivr_Qdelete = Qdelete;
        Ivr_Oinsert = Oinsert;
    }

    apply_opt(top, last);
    if (Fsa_Observer) Fsa_Observer(MGO_AFTER_APPLY);
    Mgo_Free_Incr_Words();
    free_pre_exprs();

    if (Mgo_Do_Hoist) {
        int32_t hoisted = Mgo_Loads_Recorded ? Hoist_Loads_Across_Iterations(top, last) : 0;
        Mgo_Free_Hoist_Tables();
        No_Load_Hoist = hoisted ? 0 : 1;
    }
    if (Mgo_Do_IVR) {
        Replace_Loop_Tests(top, last);
        Mgo_Free_IVR_Tables();
    }
    Mgo_Free_Other_Tables();
}

void Mgo_Reset() {
    // A run that stopped inside the main global optimizations leaves its tables behind; the
    // cells of their lists may have gone with the list chunks, so the lists go without them.
    for (ARY *a : {&Sr_Shadow_TNs, &Sr_Shadow_Rgns}) {
        free(a->lists);
        *a = ARY{};
    }
    free_pre_exprs();
    Mgo_Free_Incr_Words();
    Mgo_Free_Hoist_Tables();
    Mgo_Free_IVR_Tables();
    Mgo_Free_Other_Tables();
    Mgo_Do_IVR = Mgo_Do_Hoist = Mgo_Do_SR = Mgo_Entry_TN = Mgo_Top_Tncnt = Mgo_Refused = Mgo_Loads_Recorded = 0;
}
