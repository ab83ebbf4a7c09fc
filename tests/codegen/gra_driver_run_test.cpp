// Global allocation inside real runs. For a unit that keeps the full allocator (-Xreg=1, -Xsched=1,
// -Xmopt=2) loop rewriting is asked for once per unit, before the driver binds anything, and every
// block is then bound by the simple binder in strict mode from the full allocator's bindings; at
// the default controls the full allocator never runs. Huge units: generated fixtures at the block
// and TN boundaries, with the "-tt14,1" line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/loops/single_bb_loops.h"
#include "core/unit/bb.h"
#include "core/md/md_unit_setup.h"
#include "core/unit/tn.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/lra.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

namespace {

const char *const Two_Units = R"(file "two.c"
sym f class=func sclass=defined type=I4
sym g class=func sclass=defined type=I4
unit f
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal a type=I4 parm=1
  lit one value=1
  tn b
  block B1 entry=f lines=1..1 goto=B2
    ins b = OP_IADD a one line=1
  block B2 lines=2..2 return=a
unit g
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal a type=I4 parm=1
  block B1 entry=g lines=1..1 return=a
)";

struct AtLoops {
    int binder;            // Use_Simple_Binder when loop rewriting was asked for
    bool no_bindings;      // no block had a global binding yet
};
struct AtEnd {
    int loop_calls, simple_gra, binder, strict, chosen;
    bool sp_bound;  // Sp_TN bound in the first block after detection
    int bb_count, current_tn;
};
std::vector<AtLoops> *Loops_Seen = nullptr;
std::vector<AtEnd> *Ends_Seen = nullptr;

void at_loops() {
    bool none = true;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) none = none && !bb->BB_grb;
    Loops_Seen->push_back({Use_Simple_Binder, none});
}

void at_end() {
    Ends_Seen->push_back({Process_Single_BB_Loops_Calls, Use_Simple_GRA, Use_Simple_Binder, Strict_Binding_Mode,
                          Simple_Allocator_Chosen, First_BB && Sp_TN && GRB_Live_On_Entry(Sp_TN, First_BB), BB_Count,
                          Current_TN});
}

struct Stop {};
void at_end_stop() {
    at_end();
    throw Stop{};
}

// Binding itself is the binder's tests' business; here the blocks stay as expanded.
void no_binding(BB *) {}

struct DriverRun {
    std::vector<AtLoops> loops;
    std::vector<AtEnd> ends;
    int status = -1;
    std::string out, err;
};

// Runs vxcgen on the fixture; with stop_after_gra the run ends after the first unit's allocation.
DriverRun run_with(const std::vector<std::string> &extra, const std::string &fixture = Two_Units,
                     bool stop_after_gra = false) {
    DriverRun r;
    irw::Output ir = irw::build(fixture);
    EXPECT_TRUE(ir.ok) << ir.message;
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("t.B"), std::string(ir.bytes.begin(), ir.bytes.end()));
    std::vector<std::string> words = {"vxcgen", "-b", dir.file("t.B"), "-s", dir.file("t.s")};
    words.insert(words.end(), extra.begin(), extra.end());
    InProcess ip;
    CaptureFd out(1), err(2);
    Loops_Seen = &r.loops;
    Ends_Seen = &r.ends;
    Process_Single_BB_Loops_Hook = at_loops;
    GRA_Observer = stop_after_gra ? at_end_stop : at_end;
    CG_LRA_Bind_Hook = no_binding;
    Process_Single_BB_Loops_Calls = 0;
    Argv argv(words);
    try {
        r.status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
    } catch (const Stop &) {
    }
    Process_Single_BB_Loops_Hook = nullptr;
    GRA_Observer = nullptr;
    CG_LRA_Bind_Hook = nullptr;
    Loops_Seen = nullptr;
    Ends_Seen = nullptr;
    r.out = out.text();
    r.err = err.text();
    return r;
}

TEST(GraDriverRun, LoopRewritingOncePerUnitBeforeDetection) {
    for (const char *control : {"-Xreg=1", "-Xsched=1", "-Xsched=2", "-Xmopt=2"}) {
        DriverRun r = run_with({control});
        EXPECT_EQ(r.status, 0) << control << "\n" << r.err;
        ASSERT_EQ(r.ends.size(), 2u) << control;
        ASSERT_EQ(r.loops.size(), 2u) << control;
        for (int u = 0; u < 2; u++) {
            EXPECT_EQ(r.ends[u].loop_calls, u + 1) << control << " unit " << u;
            // Asked for before the driver set the binder and before anything was bound.
            EXPECT_EQ(r.loops[u].binder, 0) << control << " unit " << u;
            EXPECT_TRUE(r.loops[u].no_bindings) << control << " unit " << u;
            // Then the driver bound the globals, and the unit's blocks go to the local allocator.
            EXPECT_TRUE(r.ends[u].sp_bound) << control << " unit " << u;
            EXPECT_EQ(r.ends[u].simple_gra, 0) << control;
            EXPECT_EQ(r.ends[u].binder, 0) << control;
            EXPECT_EQ(r.ends[u].strict, 0) << control;
            EXPECT_EQ(r.ends[u].chosen, 0) << control;
        }
    }
}

TEST(GraDriverRun, SimpleModeNeverRewritesLoops) {
    DriverRun r = run_with({});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.ends.size(), 2u);
    EXPECT_TRUE(r.loops.empty());
    for (const AtEnd &e : r.ends) {
        EXPECT_EQ(e.loop_calls, 0);
        EXPECT_EQ(e.simple_gra, 1);
        EXPECT_EQ(e.binder, 1);
        EXPECT_EQ(e.strict, 0);
        EXPECT_EQ(e.chosen, 1);
        EXPECT_TRUE(e.sp_bound);
    }
}

TEST(GraDriverRun, InterproceduralAllocationWithProfilingStops) {
    DriverRun r = run_with({"-Xreg=2", "-Xprof=1"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Cannot yet do IRA and profiling for this target"), std::string::npos) << r.err;
    // Either alone compiles.
    for (const char *control : {"-Xreg=2", "-Xprof=1"}) {
        r = run_with({control});
        EXPECT_EQ(r.status, 0) << control << "\n" << r.err;
    }
}

// A unit of blocks - 1 empty blocks in a chain (BB_Count is one more) and enough unused TNs
// that Current_TN is tns. The blocks after the first have pinned labels: the huge-unit rule is
// read with the unit's block count, which the flow-graph clean-up would otherwise bring down to
// one by joining the chain.
std::string generated_unit(int bb_count, int tns) {
    std::string t = "file \"huge.c\"\nsym f class=func sclass=defined type=I4\nunit f\n"
                    "  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n  formal a type=I4 parm=1\n";
    // The first regular number 2, the two dedicated TNs and the parameter block of 84 come first.
    for (int n = 2 + 2 + 84; n < tns; n++) t += "  tn t" + std::to_string(n) + "\n";
    int blocks = bb_count - 1;
    for (int b = 2; b <= blocks; b++) t += "  label B" + std::to_string(b) + " more=0x20000000\n";
    for (int b = 1; b <= blocks; b++) {
        t += "  block B" + std::to_string(b) + (b == 1 ? " entry=f" : "") + " lines=1..1";
        t += b < blocks ? " goto=B" + std::to_string(b + 1) + "\n" : " return=a\n";
    }
    return t;
}

TEST(GraHugeUnits, GeneratedFixturesAtTheBoundaries) {
    struct Row {
        int bb_count, tns;
        bool huge;
    };
    for (Row row : {Row{1000, 4001, false}, Row{2500, 2000, false}, Row{1001, 3999, false}, Row{1001, 4000, true}}) {
        std::string where = std::to_string(row.bb_count) + " blocks, " + std::to_string(row.tns) + " TNs";
        DriverRun r = run_with({"-Xmopt=2", "-tt14,1"}, generated_unit(row.bb_count, row.tns), true);
        ASSERT_EQ(r.ends.size(), 1u) << where << "\n" << r.err;
        // The fixture is what the rule is read with (allocation itself makes a few TNs later).
        EXPECT_EQ(r.ends[0].bb_count, row.bb_count) << where;
        EXPECT_GE(r.ends[0].current_tn, row.tns) << where;
        EXPECT_LE(r.ends[0].current_tn, row.tns + 4) << where;
        std::string line = "huge PU is disabling Full_GRA/LRA() (" + std::to_string(row.bb_count) + " BBs, " +
                           std::to_string(row.tns) + " TNs)\n";
        EXPECT_EQ(r.out.find(line) != std::string::npos, row.huge) << where << "\n" << r.out.substr(0, 400);
        // Huge at mopt 2: the simple allocator and its binder, not strict; else the full
        // allocator, whose blocks the local allocator binds.
        EXPECT_EQ(r.ends[0].simple_gra, row.huge ? 1 : 0) << where;
        EXPECT_EQ(r.ends[0].chosen, row.huge ? 1 : 0) << where;
        EXPECT_EQ(r.ends[0].binder, row.huge ? 1 : 0) << where;
        EXPECT_EQ(r.ends[0].strict, 0) << where;
        EXPECT_EQ(r.loops.size(), row.huge ? 0u : 1u) << where;
    }
}

}  // namespace
