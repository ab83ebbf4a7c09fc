// The per-unit code-generation driver: the set-up of every later step, one walk over the blocks
// in chain order (expand, optimize, schedule, bind registers), then register usage, the
// post-peephole step and emission. The value of control sched may change for one unit only.
#include "codegen/code_generation.h"

#include <cstdio>

#include "codegen/peephole/block_opt.h"
#include "codegen/peephole/branch_merge.h"
#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_bb.h"
#include "codegen/emit/emit_counts.h"
#include "codegen/emit/emit_function.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/helper_calls.h"
#include "codegen/peephole/peep_record_form.h"
#include "codegen/peephole/post_peephole.h"
#include "codegen/expand/spe_inline_seq.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/sched/sched.h"
#include "codegen/sched/sched_dep.h"
#include "codegen/loops/single_bb_loops.h"
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/run/phase.h"
#include "core/diag/trace.h"
#include "optimizer/flow/removed_blocks.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/lra.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/shared/reg_usage.h"

// Drives code generation for one unit. After set-up, one walk takes each block through expansion,
// optimization, scheduling and register binding, and drops its dependence graph and scratch
// records before the next block starts. Only when all blocks are bound are register usage
// finished, the post-peephole step run and the text emitted in a second walk. Removed blocks that
// are still needed are joined to the chain before the first walk, and the scheduling control is
// put back at the end.
void (*Removed_BBs_Test_Hook)() = nullptr;
void (*CG_LRA_Test_Hook)(BB *bb, int32_t bound) = nullptr;

void Append_Removed_BBs() {
    if (!Dead_BBs && Removed_BBs_Test_Hook) Removed_BBs_Test_Hook();
    if (!Dead_BBs || !First_BB) return;
    BB *last = First_BB;
    while (last->BB_next) last = last->BB_next;
    last->BB_next = Dead_BBs;
    for (BB *bb = Dead_BBs; bb; bb = bb->BB_next) {
        // BB_Count is the next free number: with a count of 10, three added blocks become 10, 11
        // and 12. The check stops the count before it would overflow.
        if (BB_Count == INT32_MAX) VX_FATAL_ERROR("Program too big: ran out of basic block numbers");
        bb->BB_id = bb->BB_num = BB_Count++;
        bb->BB_ending_type = BB_GOTO;
        // The old instructions are dropped, so the block is generated as an empty one that only
        // jumps on.
        bb->BB_firstINSCH = bb->BB_lastINSCH = nullptr;
        // Only their labels reach these blocks; the last one loops on itself.
        BB_goto(bb) = bb->BB_next ? bb->BB_next : bb;
    }
    // They are blocks of the unit now, no longer dead ones.
    Dead_BBs = nullptr;
}

void Code_Generation() {
    // Saved before the steps below can change it and restored as the last act, so that the next
    // unit starts with the same value.
    intptr_t saved_sched = Control_Table[CTRL_sched].current;
    Check_Long_Add_Sched(First_BB);
    Select_Pipeline_Model();
    Emit_Unit_Setup();
    Init_Reg_Usage();
    // Must come before the block walk, so that the added blocks are expanded, bound and emitted
    // like the rest.
    Append_Removed_BBs();
    CG_Expand_PU_Setup();
    if (Trace_On(TK_DUMP_BBS, 15)) fprintf(Trace_File, "\n-tr%d dump, BB's after CG_expand\n", 15);
    Large_Offsets_Pending = 0;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        Cur_Phase_Name = "CG_expand";
        BB_Large_Offsets = 0;
        Begin_Block_Records();
        CG_expand(bb);
        if (Trace_On(TK_DUMP_BBS, 15, bb)) Print_BB_CGINS(bb, 1, 1, 1);
        // With the simple allocator a block goes straight from expansion to register binding, in
        // the order in which it was expanded.
        if (!Simple_Allocator_Chosen) {
            Cur_Phase_Name = "CG_optimize";
            CG_optimize(bb);
            Cur_Phase_Name = "CG_sched";
            CG_Schedule(bb, 1);
        }
        Cur_Phase_Name = "CG_LRA";
        if (CG_LRA_Test_Hook) CG_LRA_Test_Hook(bb, 0);
        CG_LRA(bb);
        Settle_CR_Bit_Numbers(bb);
        if (CG_LRA_Test_Hook) {
            // The hook may read edges, so queued bridges are made first. Without a hook the queue
            // is simply dropped with the graph, which saves the cost of bridging.
            Settle_Edge_Bridges();
            CG_LRA_Test_Hook(bb, 1);
        }
        // The graph must go first: the kept copies have no room for dependence lists, so those
        // must be empty when the records move.
        Drop_Dep_Graph(bb);
        Keep_Block_Records(bb);
    }
    Finish_Reg_Usage();
    Cur_Phase_Name = "CG_post_peephole";
    // This trace switch turns the step off; emission then works on the blocks as the binder left
    // them.
    if (!Trace_On(TK_SWITCH, 22)) CG_post_peephole();
    Cur_Phase_Name = "CG_Emit";
    Emit_Function_Start();
    for (BB *bb = First_BB; bb; bb = bb->BB_next) Emit_BB(bb);
    Emit_Function_End();
    Emit_Jump_Tables();
    Post_Phase_Dumps(Cur_Phase_Name, 21);
    CG_Expand_PU_Finish();
    Set_Control_Value(CTRL_sched, saved_sched);
}

void Code_Generation_Reset() {
    Removed_BBs_Test_Hook = nullptr;
    CG_LRA_Test_Hook = nullptr;
    Expand_Reset();
    Emit_Unit_Reset();
    Emit_BB_Reset();
    Emit_Counts_Reset();
    Rclass_Reset();
    GRA_Reset();
    Peep_Record_Form_Reset();
    Helper_Calls_Reset();
    SPE_Inline_Reset();
    Block_Opt_Reset();
    Sched_Model_Reset();
    Sched_Dep_Reset();
    Sched_Reset();
    Single_BB_Loops_Reset();
    Post_Peephole_Reset();
    Branch_Merge_Reset();
}
