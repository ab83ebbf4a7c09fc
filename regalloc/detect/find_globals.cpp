// The driver of global detection: start-up of the unit's state, collection and numbering, the
// first data flow, the clean-up sequence, the tables of colouring, and the frees of what only
// detection reads.
#include "regalloc/detect/find_globals.h"

#include <cstdio>

#include "codegen/emit/profile_calls.h"
#include "codegen/expand/helper_calls.h"
#include "codegen/loops/single_bb_loops.h"
#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_unit.h"
#include "core/md/md_unit_setup.h"
#include "core/run/controls.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "optimizer/flow/bb_lists.h"
#include "optimizer/flow/renumber.h"
#include "regalloc/detect/dead_code.h"
#include "regalloc/detect/dup_globals.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_rewrites.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/detect/glb_tables.h"
#include "regalloc/detect/gra_malloc.h"
#include "regalloc/detect/hoist_compares.h"
#include "regalloc/detect/save_restore.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/nest_levels.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/shared/reserve_fp.h"
#include "regalloc/shared/tn_query.h"

// Runs global detection for one unit, with Find_Globals as the driver. It prepares the code,
// renumbers the blocks and builds the block graph, then numbers the global TNs and solves the data
// flow for them. Prune_Globals next removes and rewrites code, drops globals that are no longer
// needed and recomputes the flow, after which the tables for colouring are built and the working
// sets freed. State passes between the steps through Glb, so the order of the calls in
// Find_Globals is part of the design. An observer, if set, is called last, when all results are in
// place.
void (*Find_Globals_Observer)() = nullptr;

namespace {

void read_switches() {
    GLB_SWITCHES &s = Glb.sw;
    // Cleared first, so that no switch of the previous unit survives.
    s = GLB_SWITCHES{};
    s.progress = Trace_On(13, 1) || Trace_On(TK_WORD4, 1);
    s.resources = Trace_On(13, 1) || Trace_On(TK_WORD4, 2);
    s.dead_code = Trace_On(13, 2);
    s.reserve = Trace_On(13, 4);
    s.reserve_one = Trace_On(13, 8);
    s.exposed = Trace_On(13, 0x20);
    s.dumps = Trace_On(13, 0x80);
    s.no_dups = Trace_On(13, 0x100);
    s.from_top = Trace_On(13, 0x200);
    s.no_adjust1 = Trace_On(13, 0x400);
    s.no_adjust2 = Trace_On(13, 0x800);
    s.copy_fwd = Trace_On(13, 0x2000);
    s.no_sink = Trace_On(13, 0x4000);
    s.no_literal = Trace_On(26, 0x20);
    s.no_hoist = Trace_On(TK_SWITCH, 55);
    s.no_nonvol = Trace_On(TK_SWITCH, 56);
    s.no_addr_fold = Trace_On(TK_SWITCH, 57);
}


void fill_block_table() {
    // The same size as the allocation in Find_Globals, which must come first. Entry 0 stays null,
    // as do numbers no block carries.
    Glb.bbs_len = BB_Count > 0 ? BB_Count : 1;
    for (int32_t i = 0; i < Glb.bbs_len; i++) Glb.bbs[i] = nullptr;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if (bb->BB_id > 0 && bb->BB_id < Glb.bbs_len) Glb.bbs[bb->BB_id] = bb;
}

void make_tn_set(BV *set) {
    // Freed first because the number of TNs differs from one call to the next.
    BV_Free_Words(set);
    BV_Init(set, Current_TN > 0 ? Current_TN : 1, 0);
}

bool user_variable(const TN *tn) { return tn && (tn->TN_flags & TN_RADICAL) && TN_User_Symbol(tn); }

}  // namespace

// The resource hooks of the compiler core print nothing; the lines keep their labels only.
void Glb_Resource_Labels() {}

// With both switches on, the end of Find_Globals gives "Find_Globals Completed: "; with resources
// alone it gives "Find_Globals: ". The newline is written once, and only if something was printed.
void Glb_Closing_Line(const char *completed, const char *resources) {
    bool started = false;
    if (Glb.sw.progress) {
        fputs(completed, Trace_File);
        started = true;
        if (Glb.sw.resources) {
            fputs(": ", Trace_File);
            Glb_Resource_Labels();
        }
    } else if (Glb.sw.resources) {
        fputs(resources, Trace_File);
        Glb_Resource_Labels();
        started = true;
    }
    if (started) fputs("\n", Trace_File);
}

// The sets are reset on both sides of the renumbering because their bits are indexed by global
// number. Liveness and reaching then build on the fresh definitions. Availability is not
// recomputed here.
void Recompute_Global_Dataflow() {
    Reset_Dataflow_Sets();
    Renumber_Globals();
    Reset_Dataflow_Sets();
    Compute_Initial_EDEF();
    Compute_Liveness();
    Compute_Reaching();
}

void Init_Find_Globals() {
    read_switches();
    if (Glb.sw.progress) fputs("Begin Find_Globals\n", Trace_File);
    if (Glb.sw.resources) {
        Glb_Resource_Labels();
        Glb_Resource_Labels();
    }
    Glb.collect_modified = 0;
    Glb.modified = nullptr;
    Glb.count = 0;
    Free_Priority_Tables();
    GRA_Leaf_Flag = 1;
    // The inserted profile calls mean the unit no longer counts as a leaf, so the flag set just
    // above is taken back.
    if (Ctrl_Int(CTRL_prof)) {
        GRA_Leaf_Flag = 0;
        Insert_Profile_Calls();
    }
    Glb.save_mode = IR_Language == 1 && (Ctrl_Int(CTRL_save) > 0 || Trace_On(12, 2));
    Glb.save_list_count = 0;
    fill_block_table();
    if (Ctrl_Int(CTRL_mopt) < 2) Derive_Nest_Levels();
    make_tn_set(&Glb.defined_here);
    make_tn_set(&Glb.live_tns);
    if (GRA_Debug_Mode) {
        make_tn_set(&Glb.referenced);
        // Has to follow read_switches, which would otherwise overwrite it.
        Glb.sw.no_dups = 1;
    }
    Glb.gtn_tn = nullptr;
    Glb.gtn_tn_len = 0;
    Glb.tn_gtn = nullptr;
    Glb.tn_gtn_capacity = 0;
    // Doubled in 64 bits so that the limit can be tested: 1200000000 TNs would need 2400000000
    // entries, more than INT32_MAX, and end in the fatal error instead of a negative size.
    int64_t room = int64_t(Current_TN) * 2;
    if (room > INT32_MAX) VX_FATAL_ERROR("Program too big: ran out of temporary names");
    Make_TN_Rclass_Table(int32_t(room));
    // Set up once and kept for later units.
    if (!NONDEDICATED_REGS.words) REGSET_Init(&NONDEDICATED_REGS);
    if (Symbolic_Debug_Mode & 8) Reserve_FP_Register();
}

void Prune_Globals() {
    Check_Exposed_Uses();
    // Made anew for this block count and freed again after the rewrites below.
    BV_Free_Words(&Rewrite_BB_Set1);
    BV_Free_Words(&Rewrite_BB_Set2);
    BV_Init(&Rewrite_BB_Set1, BB_Count, 0);
    BV_Init(&Rewrite_BB_Set2, BB_Count, 0);
    if (Glb.save_list_count > 0) Save_Restore_Globals();
    Dead_Code_Elimination();
    if (!Glb.sw.no_dups && !GRA_Debug_Mode)
        for (int32_t g = 0; g < Glb.gtn_tn_len; g++)
            if (Glb.gtn_tn[g] != 0) Find_Duplicate_Global(Glb.gtn_tn[g]);
    int32_t changed = Hoist_Compares();
    // The two results are combined, but sinking runs whatever the hoisting returned.
    changed |= Sink_Global_Defs();
    BV_Free_Words(&Rewrite_BB_Set1);
    BV_Free_Words(&Rewrite_BB_Set2);
    // Globals whose every exposed use went away are local now.
    BV all_euse;
    BV_Init(&all_euse, Glb.count, 0);
    // Collects the exposed uses of all blocks; a bit still clear afterwards belongs to a global no
    // block reads from outside.
    for (int32_t n = 1; n < BB_Count && EUSE.base; n++) BV_Or_With(&all_euse, BV_Array_At(&EUSE, uint32_t(n)));
    // Example: with 5 globals and exposed uses of 0, 1 and 3 only, the set is not full. Globals 2
    // and 4 are dropped, unless one of the exceptions below keeps them, and the count falls to 3.
    if (Glb.count > 0 && !BV_Is_Full(&all_euse)) {
        if (Glb.sw.dumps) fputs("\nSome previous Global TNs are now local:\n", Trace_File);
        int32_t dropped = 0;
        for (int32_t g = 0; g < Glb.gtn_tn_len; g++) {
            int32_t n = Glb.gtn_tn[g];
            // TNs numbered below First_Regular_TN stay global even without an exposed use.
            if (BV_Bit(&all_euse, g) || n < First_Regular_TN) continue;
            const TN *tn = n <= TN_Table_Capacity ? TN_Table[n] : nullptr;
            // In debug mode a user variable that was referenced keeps its global number, although
            // no block needs its value.
            if (GRA_Debug_Mode && Glb.referenced.words && n < Glb.referenced.nbits && BV_Bit(&Glb.referenced, n) &&
                user_variable(tn))
                continue;
            // A negative number marks the TN as local; the duplicate search and the sinking test
            // for it.
            Set_TN_Gtn(n, -1);
            dropped++;
            if (Glb.sw.dumps) fprintf(Trace_File, "  removing Global %d, TN%d from list of Global TNs\n", int(g), int(n));
        }
        Glb.count -= dropped;
        if (Glb.sw.dumps) fprintf(Trace_File, "Globals Removed -- %d Global TNs remaining\n", int(Glb.count));
    }
    BV_Free_Words(&all_euse);
    // Moved instructions make the old map stale, so it is rebuilt before the recomputation that
    // relies on it.
    if (changed) Init_Global_TN_Map();
    Recompute_Global_Dataflow();
}

void Find_Globals() {
    Mark_Copy_Symbols();
    Mark_Rangechk_Dummies();
    Cache_CR_Fields();
    if (GRA_Debug_Mode) Copy_Debug_Parms();
    Prepare_Calls_And_Stores();
    Process_Single_BB_Loops();
    Renumber_BBs();
    // The table of the previous unit goes here. The new one can be sized only now, after loop
    // processing and renumbering have settled BB_Count.
    GRA_Free(Glb.bbs);
    Glb.bbs = static_cast<BB **>(GRA_Malloc(sizeof(BB *) * size_t(BB_Count > 0 ? BB_Count : 1)));
    // Length 0 keeps the unfilled table from being read until Init_Find_Globals has entered the
    // blocks.
    Glb.bbs_len = 0;
    Build_Pred_Succ_Lists();
    Build_DFS_Orders();
    Init_Find_Globals();
    // Set only around the first collection and numbering; the recomputations in Prune_Globals run
    // with it off.
    Glb.first_collection = 1;
    Glb.local_sets_made = 0;
    Init_Global_TN_Map();
    Renumber_Globals();
    Glb.first_collection = 0;
    Glb.copy_forwarding = 0;
    Init_Glb_Dataflow_Sets();
    Compute_Initial_EDEF();
    Compute_Liveness();
    if (IR_Language == 1) {
        // One bit per global, so it can be created only after Renumber_Globals has set the count.
        Glb.modified = BV_Create(Glb.count, 0);
        Glb.collect_modified = 1;
    }
    Compute_Reaching();
    // Off again before pruning, whose recomputation also runs Compute_Reaching and would otherwise
    // collect a second time.
    Glb.collect_modified = 0;
    Compute_Available();
    Prune_Globals();
    if (Glb.modified) {
        BV_Destroy(Glb.modified);
        Glb.modified = nullptr;
    }
    // Comes after pruning, so that the tables describe only the globals that remain.
    Setup_Global_Tables();
    Materialize_Literal_Copies();
    Setup_Helper_Calls();
    Free_Find_Globals_Sets();
    Drop_Dummy_Last_Operands();
    Glb_Closing_Line("Find_Globals Completed", "Find_Globals: ");
    if (Find_Globals_Observer) Find_Globals_Observer();
}
