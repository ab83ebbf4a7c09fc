// A unit for the global allocator's spill code: blocks built by hand in chain order (block 1 the
// entry, each falling into the next, the last returning), global detection run on them up to
// its first data flow, and the allocator's work state with a home table, block statistics and
// the detailed trace captured. Everything is put back when the test ends.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/diag/trace.h"
#include "core/md/opcode_codes.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/support/lists.h"
#include "core/support/memory.h"
#include "optimizer/flow/bb_lists.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/detect/gra_malloc.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/global/gra_spill.h"
#include "regalloc/shared/gra.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/optimizer/flow_graph.h"
#include "tests/regalloc/unit_fixture.h"
#include "tests/regalloc/util_fixture.h"

namespace spilltest {

using Strings = std::vector<std::string>;

struct SpillScope {
    utiltest::UtilUnit u;
    intptr_t mopt = Control_Table[CTRL_mopt].current;
    intptr_t gnum = Control_Table[CTRL_gnum].current;
    TRACE_STATE trace_state = Trace_State;
    int32_t pic = PIC_Flag, pid = PID_Flag;
    FILE *trace_file = Trace_File;
    FILE *trace_tmp = tmpfile();
    std::vector<BB *> bb{nullptr};  // bb[i] is block i
    std::vector<ND *> homes;
    std::vector<GRA_SPILL_STAT> stats;
    SpillScope(const SpillScope &) = delete;
    SpillScope &operator=(const SpillScope &) = delete;

    SpillScope() {
        Find_Globals_Reset();
        GRA_State_Reset();
        // The nest levels the tests give their blocks stay as they are.
        Control_Table[CTRL_mopt].current = 2;
        Trace_File = trace_tmp;
    }
    ~SpillScope() {
        Trace_File = trace_file;
        fclose(trace_tmp);
        Gra.homes = nullptr;
        Gra.bb_stats = nullptr;
        gra_free_pool();
        GRA_State_Reset();
        Find_Globals_Reset();
        BB_Lists_Reset();
        pass_release();
        list_release_all();
        Control_Table[CTRL_mopt].current = mopt;
        Control_Table[CTRL_gnum].current = gnum;
        Trace_State = trace_state;
        PIC_Flag = pic;
        PID_Flag = pid;
        GRA_Heap_Alloc = malloc;
        GRA_Heap_Realloc = realloc;
        GRA_Leaf_Flag = 0;
    }

    // n blocks in chain order; block 1 is the entry, the last one returns.
    void blocks(int32_t n) {
        for (int32_t i = 1; i <= n; i++) bb.push_back(New_BB());
        for (int32_t i = 1; i <= n; i++) {
            if (i < n) fg::Goto(bb[size_t(i)], bb[size_t(i) + 1]);
            else fg::Return(bb[size_t(i)]);
        }
        fg::Entry(bb[1]);
    }

    // Global detection up to its first data flow, then the allocator's tables for the globals.
    void detect() {
        unitfix::Detect_First_Flow();
        homes.assign(size_t(Glb.count > 0 ? Glb.count : 1), nullptr);
        Gra.homes = homes.data();
        Gra.homes_len = Glb.count;
        stats.assign(size_t(BB_Count), GRA_SPILL_STAT{});
        Gra.bb_stats = stats.data();
        Gra.sw.t4 = 1;
    }

    void set_home(const TN *tn, ND *home) {
        int32_t g = TN_Gtn(tn);
        ASSERT_GE(g, 0) << "TN" << tn->TN_number << " is not global";
        homes[size_t(g)] = home;
    }

    // The live range of a global over the blocks where it is live in or out, as the set-up makes
    // it, with the given flags.
    GRA_LR *range(const TN *tn, uint16_t flags = 0) {
        Gra.n_globals = Glb.count;
        GRA_LR *lr = alloc_gra_lr();
        lr->LR_tn = tn->TN_number;
        lr->LR_global = TN_Gtn(tn);
        lr->LR_flags = uint16_t(flags | LRF_EDEF | LRF_EUSE);
        for (int32_t b = 1; b < BB_Count; b++)
            if (in(LIVEIN, b, tn) || in(LIVEOUT, b, tn)) lr_add_bb(lr, b);
        return lr;
    }

    // What the trace stream received since the last call.
    std::string trace() {
        std::string all = irtest::read_back(trace_tmp);
        fclose(trace_tmp);
        trace_tmp = tmpfile();
        Trace_File = trace_tmp;
        return all;
    }

    std::string n(const TN *tn) { return utiltest::tn_name(tn); }
    Strings cells(int32_t i) { return utiltest::describe_cells(bb[size_t(i)]); }
    bool in(BV_ARRAY &sets, int32_t b, const TN *tn) {
        int32_t g = TN_Gtn(tn);
        return g >= 0 && BV_Bit(BV_Array_At(&sets, uint32_t(b)), g);
    }
};

// Whether the range is still among the unit's live ranges (not freed).
inline bool on_live_list(const GRA_LR *lr) {
    for (GRA_LR *l = Gra.live_list; l; l = l->LR_next)
        if (l == lr) return true;
    return false;
}

}  // namespace spilltest
