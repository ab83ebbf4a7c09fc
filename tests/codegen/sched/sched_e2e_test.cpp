// The scheduler inside vxcgen at -Xreg=1 (the allocation scaffold makes both passes run): which
// blocks the controls, the strategies, a volatile access and a 64-bit add leave unscheduled,
// whether a pass built a graph or changed the order, the entry banners with the weights of the
// model, the timing line's switches, and the deadlock stop reached through the graph's hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/code_generation.h"
#include "codegen/sched/sched.h"
#include "codegen/sched/sched_dep.h"
#include "core/unit/bb.h"
#include "core/run/phase.h"
#include "optimizer/flow/removed_blocks.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

// Named, not anonymous: the test sources are compiled in batches, where another file's
// helpers of the same name would clash.
namespace sched_e2e_tests {

struct RUN {
    int status = -1;
    std::string out;  // the trace stream
    std::string err;
};

// What each pass left in a block: the unit, the scheduled mark, whether the first instruction
// has successors (a graph was built), and whether the instructions kept their order.
struct SEEN {
    std::string unit;
    bool p1_mark = false, p1_graph = false, p1_kept = false;
    bool p2_mark = false, p2_kept = false;
};

std::vector<SEEN> *Seen = nullptr;
std::vector<CGINS *> Before;
std::function<void()> During;

std::vector<CGINS *> list_of(BB *bb) {
    std::vector<CGINS *> out;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) out.push_back(c);
    return out;
}

// The instructions of `after` that were there before keep their relative order.
bool kept(const std::vector<CGINS *> &before, const std::vector<CGINS *> &after) {
    std::vector<CGINS *> common;
    for (CGINS *c : before)
        if (std::find(after.begin(), after.end(), c) != after.end()) common.push_back(c);
    std::vector<CGINS *> in_after;
    for (CGINS *c : after)
        if (std::find(before.begin(), before.end(), c) != before.end()) in_after.push_back(c);
    return common == in_after;
}

void before_schedule(BB *bb, int32_t) { Before = list_of(bb); }

void after_lra(BB *bb, int32_t stage) {
    if (!Seen) return;
    if (stage == 0) {
        SEEN s;
        s.unit = Cur_PU_Name ? Cur_PU_Name : "";
        s.p1_mark = (bb->BB_flag & BBF_SCHEDULED) != 0;
        s.p1_graph = bb->BB_firstCG && bb->BB_firstCG->CGINS_succs;
        s.p1_kept = kept(Before, list_of(bb));
        Seen->push_back(s);
    } else if (!Seen->empty()) {
        Seen->back().p2_mark = (bb->BB_flag & BBF_SCHEDULED) != 0;
        Seen->back().p2_kept = kept(Before, list_of(bb));
    }
}

void during_hook() {
    CG_Schedule_Test_Hook = before_schedule;
    CG_LRA_Test_Hook = after_lra;
    if (During) During();
}

RUN run_fixture(const std::string &fixture, std::vector<std::string> args, std::vector<SEEN> *seen = nullptr,
                const std::function<void()> &during = {}) {
    vxtest::TempDir d;
    vxtest::write_file(d.file("t.ir"), fixture);
    vxtest::RunResult m =
        vxtest::run({vxtest::build_dir() + "/tests/support/irwrite/mkir", d.file("t.ir"), "-o", d.file("t.B")});
    EXPECT_EQ(m.status, 0) << m.err;
    RUN r;
    InProcess ip;
    Seen = seen;
    During = during;
    // The hooks go in once the run's resets are behind it.
    Removed_BBs_Test_Hook = during_hook;
    std::vector<std::string> words{"vxcgen", d.file("t.B"), "-s", d.file("t.s")};
    words.insert(words.end(), args.begin(), args.end());
    Argv argv(words);
    {
        CaptureFd out(1), err(2);
        r.status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
        r.out = out.text();
        r.err = err.text();
    }
    Seen = nullptr;
    During = nullptr;
    Removed_BBs_Test_Hook = nullptr;
    CG_Schedule_Test_Hook = nullptr;
    CG_LRA_Test_Hook = nullptr;
    return r;
}

// f(a, b, p): x = p[0]; p[1] = x + a; return a + b. The independent add may fill the load's
// gap, so a scheduling pass has something to move. `xflags` goes on the loaded TN.
std::string unit_f(const std::string &xflags = "") {
    return "unit f\n"
           "  tn sp size=4 dedicated=Sp_TN\n  tn rp size=4 dedicated=Rp_TN\n"
           "  formal a type=I4 parm=1\n  formal b type=I4 parm=2\n  formal p type=I4 parm=3\n"
           "  lit k0 value=0\n  lit k4 value=4\n"
           "  tn x" + xflags + "\n  tn y\n  tn z\n  tn m0 flags=4\n"
           "  block B1 entry=f lines=1..3 return=z\n"
           "    ins x = OP_LOAD p k0 line=1\n"
           "    ins y = OP_IADD x a line=2\n"
           "    ins z = OP_IADD a b line=3\n"
           "    ins m0 = OP_STORE y p k4 line=3\n";
}

const char *const Head = "sym f class=func sclass=defined type=I4\nsym g class=func sclass=defined type=I4\n";

std::string one_unit() { return std::string(Head) + unit_f(); }

// Controls and strategies against what each pass does to the one block of f.
TEST(sched_e2e, ControlsAndStrategiesDecideWhatEachPassDoes) {
    // p2_kept: 1 the order must stay, 0 either way (the second pass may find nothing to move).
    struct Row {
        std::vector<std::string> args;
        bool p1_mark, p1_graph, p1_kept, p2_mark;
        int p2_kept;
    };
    const Row rows[] = {
        // Scheduling off: pass 1 still builds the graph; neither pass moves anything.
        {{"-Xreg=1", "-Xsched=0"}, false, true, true, false, 1},
        // Pass 1 only. The load's gap gives pass 1 something to move.
        {{"-Xreg=1", "-Xsched=1"}, true, true, false, false, 1},
        {{"-Xreg=1", "-Xsched=2"}, true, true, false, true, 0},
        {{"-Xreg=1", "-Xsched=2", "-tt19,1", "-tt27,1"}, true, true, false, true, 0},
        // Strategy 3 keeps the order in pass 1 and does nothing in pass 2, keeping the mark.
        {{"-Xreg=1", "-Xsched=2", "-tt19,3", "-tt27,3"}, true, true, true, true, 1},
        // Strategies 2 and 4 to 7 build nothing and keep the mark.
        {{"-Xreg=1", "-Xsched=2", "-tt19,2"}, true, false, true, true, 0},
        {{"-Xreg=1", "-Xsched=2", "-tt19,4"}, true, false, true, true, 0},
        {{"-Xreg=1", "-Xsched=2", "-tt19,5"}, true, false, true, true, 0},
        {{"-Xreg=1", "-Xsched=2", "-tt19,6"}, true, false, true, true, 0},
        {{"-Xreg=1", "-Xsched=2", "-tt19,7", "-tt27,7"}, true, false, true, true, 1},
        // Run-time checks asked for: nothing is scheduled.
        {{"-Xreg=1", "-Xsched=2", "-Xcheck=divide"}, false, true, true, false, 1},
    };
    for (const Row &row : rows) {
        std::string name;
        for (const std::string &a : row.args) name += a + " ";
        SCOPED_TRACE(name);
        std::vector<SEEN> seen;
        RUN r = run_fixture(one_unit(), row.args, &seen);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].p1_mark, row.p1_mark);
        EXPECT_EQ(seen[0].p1_graph, row.p1_graph);
        EXPECT_EQ(seen[0].p1_kept, row.p1_kept);
        EXPECT_EQ(seen[0].p2_mark, row.p2_mark);
        if (row.p2_kept) {
            EXPECT_TRUE(seen[0].p2_kept);
        }
    }
}

// A volatile load makes the block ineligible: the graph is built, nothing moves, the mark is
// clear. A unit with a 64-bit add is not scheduled; the unit after it is.
TEST(sched_e2e, VolatileBlocksAndUnitsWithA64BitAddAreLeftAlone) {
    std::vector<SEEN> seen;
    RUN r = run_fixture(std::string(Head) + unit_f(" flags=0x20"), {"-Xreg=1", "-Xsched=2"}, &seen);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].p1_mark);
    EXPECT_TRUE(seen[0].p1_graph);
    EXPECT_TRUE(seen[0].p1_kept);
    EXPECT_FALSE(seen[0].p2_mark);

    seen.clear();
    std::string two = std::string(Head) +
                      "unit g\n  tn sp size=4 dedicated=Sp_TN\n  tn rp size=4 dedicated=Rp_TN\n"
                      "  tn x size=8\n  tn w size=8\n  lit one8 value=1 size=8\n"
                      "  block C1 entry=g lines=1..1 return=w\n  ins x = OP_COPY one8\n  ins w = OP_UADD x x\n" +
                      unit_f();
    r = run_fixture(two, {"-Xreg=1", "-Xsched=2"}, &seen);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].unit, "g");
    EXPECT_FALSE(seen[0].p1_mark);
    EXPECT_FALSE(seen[0].p2_mark);
    EXPECT_EQ(seen[1].unit, "f");
    EXPECT_TRUE(seen[1].p1_mark);
    EXPECT_TRUE(seen[1].p2_mark);
}

// The banners name the weights of the installed model: pass 1 the five pass-1 integers and 0,
// pass 2 its two; compiler parameters replace them after the model is chosen.
TEST(sched_e2e, BannersShowTheModelsWeights) {
    struct Row {
        std::vector<std::string> args;
        const char *pass1, *pass2;
    };
    const Row rows[] = {
        {{}, "Wts=(20,3,10,25,2,0)\n", "Wts=(30,1)\n"},
        {{"-tm6,1"}, "Wts=(25,2,20,25,1,0)\n", "Wts=(30,1)\n"},
        {{"-tm1,40", "-tm5,7", "-tm12,9"}, "Wts=(40,3,10,25,7,0)\n", "Wts=(30,9)\n"},
    };
    for (const Row &row : rows) {
        std::vector<std::string> args{"-Xreg=1", "-Xsched=2", "-tt19,0x10", "-tt27,0x10"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        RUN r = run_fixture(one_unit(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(std::string("---- Entering CG_Schedule, pass 1, BB1 of f, ") + row.pass1),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(std::string("---- Entering CG_Schedule, pass 2, BB1 of f, ") + row.pass2),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("---- Leaving CG_Schedule, pass 1, BB1 of f ----\n"), std::string::npos);
        EXPECT_NE(r.out.find("---- Leaving CG_Schedule, pass 2, BB1 of f ----\n"), std::string::npos);
    }
}

// The timing line is an exit trace: it needs the timing switch together with the
// post-scheduling data switch or the phase's dump mark.
TEST(sched_e2e, TimingLineNeedsAnExitTrace) {
    struct Row {
        std::vector<std::string> args;
        const char *line;  // null: none
    };
    const Row rows[] = {
        {{"-tt19,0x18"}, "sched timing,p1\tf\tBB1\t"},
        {{"-tt19,8"}, nullptr},
        {{"-tt19,8", "-tr19"}, "sched timing,p1\tf\tBB1\t"},
        {{"-tt27,0x18"}, "sched timing,p2\tf\tBB1\t"},
        {{"-tt27,0x10"}, nullptr},
    };
    for (const Row &row : rows) {
        std::vector<std::string> args{"-Xreg=1", "-Xsched=2"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        RUN r = run_fixture(one_unit(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        if (row.line)
            EXPECT_NE(r.out.find(row.line), std::string::npos) << r.out;
        else
            EXPECT_EQ(r.out.find("sched timing"), std::string::npos) << r.out;
    }
}

void back_edge_after_first(BB *bb) {
    CGINS *a = bb->BB_firstCG->CGINS_next;
    if (a && a->CGINS_next) Add_DEPLST(DEP_MISC, 0, a->CGINS_next, a);
}

// A back edge added after the graph is built: the run stops with the deadlock report after the
// lock status.
TEST(sched_e2e, DeadlockHookStopsTheRun) {
    RUN r = run_fixture(one_unit(), {"-Xreg=1", "-Xsched=2", "-ti4"}, nullptr,
                        [] { Dep_Graph_Test_Hook = back_edge_after_first; });
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Scheduling deadlock in BB1"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Current Lock Status: lock_flags="), std::string::npos) << r.out;
}

}  // namespace sched_e2e_tests
