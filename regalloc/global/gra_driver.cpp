// The full global allocator's driver: global detection numbers the globals and solves their data
// flow, then, when there is at least one global, the set-up builds the ranges, colouring gives
// them registers or spills them, and the bindings record the result per block. The detection
// tables go in every case; the pair-class probe runs once per run.
#include "regalloc/global/gra_driver.h"

#include <cstdio>

#include "core/diag/trace.h"
#include "core/ir/ir_unit.h"
#include "core/run/phase.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/detect/gra_malloc.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/global/gra_trace.h"
#include "regalloc/shared/tn_rename.h"

void GRA_Driver() {
    // 1.
    if (GRA_First_Unit) Pair_Class_Active = pair_class_probe();
    // 2.
    gra_set_trace_switches();
    Rename_Copies_INS = 0;
    // 3.
    const char *saved_phase = Cur_Phase_Name;
    Cur_Phase_Name = "Global Detection";
    Find_Globals();
    Post_Phase_Dumps("Global Detection", 13);
    Cur_Phase_Name = saved_phase;
    // 4.
    if (Gra.sw.tns_on_input) {
        fprintf(Trace_File, "\nTNs on input to GRA (TN%d is first regular TN):\n", First_Regular_TN);
        Print_All_TNs();
    }
    if (Gra.sw.general)
        fprintf(Trace_File, "<gra> Program Unit has %d BBs, %d TNs, %d Globals\n", BB_Count - 1, Current_TN, Glb.count);
    // 5.
    empty_unreachable_blocks();
    if (Glb.count >= 1) {
        gra_setup();
        gra_color_lrs();
        build_global_reg_bindings();
        gra_finish();
        if (Gra.sw.general) fputs("<gra> Global Register Allocation Completed\n", Trace_File);
        if (Gra.sw.stats && Gra.spills_happened) gra_spill_statistics();
        GRA_Free(Gra.bb_stats);
        Gra.bb_stats = nullptr;
        Free_Global_Tables();
        if (Gra.sw.timing) gra_usage_summary();
        swap_neutral_copy_blocks();
    } else {
        // Nothing to allocate, but detection's tables are still the unit's to free.
        Free_Global_Tables();
    }
    // 6.
    GRA_First_Unit = 0;
}
