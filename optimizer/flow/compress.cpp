// The flow-graph clean-up of a unit ("compress_BB"): passes of four steps (bypass empty jumps
// and fold known branches, remove unreachable blocks, merge blocks with their only successor,
// and, when control range asks, known-condition propagation) until a pass changes nothing.
// Every table of a call lives in the pass arena, released on return.
#include "optimizer/flow/compress.h"

#include <cstdio>

#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/support/memory.h"
#include "core/diag/trace.h"
#include "optimizer/flow/cflow.h"
#include "optimizer/flow/range_analysis.h"
#include "optimizer/flow/renumber.h"

namespace {

constexpr int32_t TRACE_CFLOW = 25;

// Run-wide count of clean-up passes; only the trace headings show it.
int32_t Pass_Counter = 0;

void dump_after(int32_t bit, const char *heading) {
    if (!Trace_On(TRACE_CFLOW, bit)) return;
    Print_Tr_Dump_Header(TRACE_CFLOW, heading);
    Dump_BBs();
}

// Runs one step; its name becomes the pass's "changed at" when it is the first to change.
template <typename F>
void run_step(F step, const char *name, const char **first_change) {
    int32_t before = Cflow_Changed;
    step();
    if (!before && Cflow_Changed && !*first_change) *first_change = name;
}

}  // namespace

int32_t Compress_BBs() {
    Merge_Only_Gotos = Trace_On(TK_SWITCH, 52) ? 1 : 0;
    Compress_Removed_Blocks = 0;
    cflow_forget_tables();
    int32_t countdown = 2 * BB_Count - 1;
    const char *changed_at = nullptr;
    int32_t pass = 0;
    for (;;) {
        Cflow_Changed = 0;
        ++pass;
        ++Pass_Counter;
        if (Trace_On(TRACE_CFLOW, 1)) {
            char heading[160];
            if (pass == 1)
                snprintf(heading, sizeof heading, "CONTROL FLOW GRAPH, (%d) BEFORE COMPRESSING BASIC BLOCKS: ",
                         int(Pass_Counter));
            else
                snprintf(heading, sizeof heading, "CONTROL FLOW GRAPH, RETRY(%d.%d) COMPRESSING BASIC BLOCKS: changed at %s",
                         int(Pass_Counter), int(countdown), changed_at ? changed_at : "");
            Print_Tr_Dump_Header(TRACE_CFLOW, heading);
            Dump_BBs();
        }
        if (pass > 1) countdown--;
        const char *first_change = nullptr;
        run_step(delete_empty_branches, "delete_empty_branches", &first_change);
        dump_after(2, "CONTROL FLOW GRAPH, AFTER DELETING EMPTY BRANCHES:");
        run_step(delete_unreachable_branches, "delete_unreachable_branches", &first_change);
        dump_after(4, "CONTROL FLOW GRAPH, AFTER DELETING UNREACHABLE BLOCKS:");
        run_step(delete_merge_branches, "delete_merge_branches", &first_change);
        dump_after(8, "CONTROL FLOW GRAPH, AFTER MERGING BLOCKS:");
        if (Ctrl_Int(CTRL_range) > 0 && range_analysis(pass)) {
            if (!Cflow_Changed && !first_change) first_change = "range_analysis";
            Cflow_Changed = 1;
            dump_after(16, "CONTROL FLOW GRAPH, AFTER PKV:");
        }
        // Every pass that changes something should take a block or a branch away, so twice the
        // block count bounds the passes; steps that undo each other's changes must not hold the
        // compiler here for ever, and the graph is whole after every pass.
        if (!Cflow_Changed || countdown <= 0) break;
        changed_at = first_change;
    }
    // Second numbers give the blocks' label numbers: once a block left the chain they follow the
    // chain again, so each stays below BB_Count and the next unit's labels start above them.
    if (Compress_Removed_Blocks) Renumber_BBs_And_Count();
    pass_release();
    cflow_forget_tables();
    return pass > 1;
}

void Compress_Reset() {
    Pass_Counter = 0;
    Merge_Only_Gotos = 0;
    Cflow_Changed = 0;
    Compress_Removed_Blocks = 0;
    cflow_forget_tables();
}
