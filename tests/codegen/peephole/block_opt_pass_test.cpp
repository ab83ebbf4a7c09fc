// Block optimisation's dead-operation removal and result renaming on blocks built by hand, the
// maps by TN number, the edges of a block (no instructions, one, many new TNs) and the fatal
// stops of the pass.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/codegen/peephole/block_opt_fixture.h"
#include "tests/core/md/md_stop_guard.h"

namespace block_opt_pass_test {

using blockopt::BlockOptTest;
using blockopt::Lines;
using blockopt::R31;

struct block_opt_pass : BlockOptTest {};

const char *const Removed = "<cgr> Removing dead operation:";

// Every definition here is read by nothing; only the first is dead.
TEST_F(block_opt_pass, DeadOperationsAndWhatStays) {
    Set_Trace(17, 1);
    TN *a = tn(), *x = tn(), *v = tn(), *m = tn(), *l = tn(), *cr = tn(), *u = tn(), *k = tn(), *y = tn(), *s = tn();
    live_out(x, R31);
    v->TN_flags |= TN_VOLATILE;
    live_out(y, 0);
    s->TN_flags |= TN_STORE;
    start();
    op(MOP_ai, a, {r4, lit(1)});
    op(MOP_ai, unbound, {r4, lit(2)});  // numbered below the first regular TN
    op(MOP_ai, x, {r4, lit(3)});        // bound live on exit
    op(MOP_ai, v, {r4, lit(4)});        // VOLATILE
    op(MOP_ai, r3, {r4, lit(5)});       // a parameter register: bound
    op(MOP_mtctr, m, {r4});             // the branches that read these three name no TN
    op(MOP_mtlr, l, {r4});
    op(MOP_mtcr, cr, {r4});
    load(u, sp2, 4, MOP_lu);            // moves its base
    op(MOP_bl, k, {Gen_String_Literal_TN("g", 0)}, CGF_CALL);
    op(MOP_ai, y, {r4, lit(6)});        // live on exit without a register
    op(MOP_st, s, {r4, sp, lit(0)});    // a store whose memory TN is no DUMMY
    stop();
    EXPECT_EQ(run(), (Lines{Removed}));
    EXPECT_EQ(text(), (Lines{"addic\tTN8,TN4,0x2", "addic\tTN11,TN4,0x3", "addic\tTN12,TN4,0x4", "addic\tTN3,TN4,0x5",
                             "mtctr\tTN4", "mtlr\tTN4", "mtcr\tTN4", "lwzu\tTN16,0x4(TN7)", "bl\tg",
                             "addic\tTN18,TN4,0x6", "stw\tTN4,0x0(TN2)"}));
}

// The halves of an 8-byte value have a liveness bit each: a half definition ends only its own
// half's liveness.
TEST_F(block_opt_pass, HalvesOfSplitValues) {
    constexpr uint32_t FIRST_LOW = CGF_PAIR_FIRST | CGF_RES_LOW, SECOND_HIGH = CGF_PAIR_SECOND | CGF_RES_HIGH;
    struct Case {
        const char *what;
        std::vector<std::pair<uint32_t, int32_t>> defs;  // flags and the added literal
        int32_t removed;
        Lines text;
    };
    const Case cases[] = {
        {"a pair written again as a whole before it is read",
         {{FIRST_LOW, 1}, {SECOND_HIGH, 2}, {FIRST_LOW, 3}, {SECOND_HIGH, 4}},
         2,
         {"addic\tTN10L,TN11,0x3", "addic\tTN10H,TN11,0x4"}},
        // The low half is still read, so the high half's earlier definition stays too; no
        // definition is renamed, as a fresh name would part the halves.
        {"a pair whose high half is written again alone",
         {{FIRST_LOW, 1}, {SECOND_HIGH, 2}, {CGF_RES_HIGH, 3}},
         0,
         {"addic\tTN10L,TN11,0x1", "addic\tTN10H,TN11,0x2", "addic\tTN10H,TN11,0x3"}},
        {"a pair whose low half is written again alone: the halves part",
         {{FIRST_LOW, 1}, {SECOND_HIGH, 2}, {CGF_RES_LOW, 3}},
         1,
         {"addic\tTN10H,TN11,0x2", "addic\tTN10L,TN11,0x3"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        restart();
        Set_Trace(17, 1);
        TN *t = tn(8), *s = tn();
        start();
        for (const auto &d : k.defs) op(MOP_ai, t, {s, lit(d.second)}, d.first);
        op(MOP_st, nullptr, {t, sp, lit(0)}, CGF_High(0));
        op(MOP_st, nullptr, {t, sp, lit(4)}, CGF_Low(0));
        stop();
        EXPECT_EQ(run(), Lines(size_t(k.removed), Removed));
        Lines want = k.text;
        want.push_back("stw\tTN10H,0x0(TN2)\t--> $TN9");
        want.push_back("stw\tTN10L,0x4(TN2)\t--> $TN9");
        EXPECT_EQ(text(), want);
        // No instruction is left marked as half of a pair without its mate.
        for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next) {
            if (c->CGINS_flags & CGF_PAIR_FIRST) {
                EXPECT_TRUE(c->CGINS_next && (c->CGINS_next->CGINS_flags & CGF_PAIR_SECOND));
            }
            if (c->CGINS_flags & CGF_PAIR_SECOND) {
                EXPECT_TRUE(c->CGINS_prev && (c->CGINS_prev->CGINS_flags & CGF_PAIR_FIRST));
            }
        }
    }
}

TEST_F(block_opt_pass, ADefinitionThatIsNotTheLastGetsAFreshTn) {
    TN *a = tn(), *b = tn(), *c = tn();
    start();
    op(MOP_ai, a, {r4, lit(1)});
    op(MOP_ai, b, {a, lit(2)});
    op(MOP_ai, a, {r4, lit(3)});
    op(MOP_a, c, {a, b});
    store(c, sp, 8);
    stop();
    EXPECT_EQ(run(), (Lines{"<cgr> Renaming result tn10 to tn13 in BB:1", "<cgr> Renaming operand tn10 to tn13 in BB:1"}));
    EXPECT_EQ(text(), (Lines{"addic\tTN13,TN4,0x1", "addic\tTN11,TN13,0x2", "addic\tTN10,TN4,0x3", "addc\tTN12,TN10,TN11",
                             "stw\tTN12,0x8(TN2)\t--> $TN9"}));
    TN *fresh = TN_Table[13];
    EXPECT_EQ(fresh->TN_flags, a->TN_flags);
    EXPECT_EQ(fresh->TN_def, a->TN_def);
}

TEST_F(block_opt_pass, PairsAreRenamedTogether) {
    // Both halves of a pair that is not the last definition share one fresh TN.
    TN *t = tn(8), *s = tn();
    start();
    op(MOP_ai, t, {s, lit(1)}, CGF_PAIR_FIRST | CGF_RES_LOW);
    op(MOP_ai, t, {s, lit(2)}, CGF_PAIR_SECOND | CGF_RES_HIGH);
    op(MOP_st, nullptr, {t, sp, lit(0)}, CGF_High(0));
    op(MOP_st, nullptr, {t, sp, lit(4)}, CGF_Low(0));
    op(MOP_ai, t, {s, lit(3)}, CGF_PAIR_FIRST | CGF_RES_LOW);
    op(MOP_ai, t, {s, lit(4)}, CGF_PAIR_SECOND | CGF_RES_HIGH);
    op(MOP_st, nullptr, {t, sp, lit(8)}, CGF_High(0));
    op(MOP_st, nullptr, {t, sp, lit(12)}, CGF_Low(0));
    stop();
    EXPECT_EQ(run(), (Lines{"<cgr> Renaming result tn10 to tn12 in BB:1", "<cgr> Renaming result tn10 to tn12 in BB:1",
                            "<cgr> Renaming operand tn10 to tn12 in BB:1", "<cgr> Renaming operand tn10 to tn12 in BB:1"}));
    EXPECT_EQ(text(), (Lines{"addic\tTN12L,TN11,0x1", "addic\tTN12H,TN11,0x2", "stw\tTN12H,0x0(TN2)\t--> $TN9",
                             "stw\tTN12L,0x4(TN2)\t--> $TN9", "addic\tTN10L,TN11,0x3", "addic\tTN10H,TN11,0x4",
                             "stw\tTN10H,0x8(TN2)\t--> $TN9", "stw\tTN10L,0xc(TN2)\t--> $TN9"}));
}

TEST_F(block_opt_pass, PairWhoseMateIsTheLastDefinition) {
    // The mate reads the value before the pair; the entry is cleared at the first half, which
    // renames the mate's operand itself.
    TN *t = tn(8), *u = tn(), *w = tn();
    start();
    op(MOP_gprcombine, t, {u, w});
    op(MOP_ai, t, {t, lit(1)}, CGF_PAIR_FIRST | CGF_RES_LOW | CGF_Low(0));
    op(MOP_addze, t, {t}, CGF_PAIR_SECOND | CGF_RES_HIGH | CGF_High(0));
    op(MOP_st, nullptr, {t, sp, lit(0)}, CGF_High(0));
    op(MOP_st, nullptr, {t, sp, lit(4)}, CGF_Low(0));
    stop();
    EXPECT_EQ(run(), (Lines{"<cgr> Renaming result tn10 to tn13 in BB:1", "<cgr> Renaming operand tn10 to tn13 in BB:1",
                            "<cgr> Renaming tn10 to tn13 in BB:1"}));
    EXPECT_EQ(text(), (Lines{"gprcombine\tTN13,TN11,TN12", "addic\tTN10L,TN13L,0x1", "addze\tTN10H,TN13H",
                             "stw\tTN10H,0x0(TN2)\t--> $TN9", "stw\tTN10L,0x4(TN2)\t--> $TN9"}));
}

TEST_F(block_opt_pass, AnAddressUpdateKeepsItsName) {
    // Its operand is the base its access moved under the fresh name; later readers keep
    // reading that name, which holds the moved base.
    TN *a = tn(), *b = tn();
    start();
    op(MOP_ai, a, {r4, lit(0)});
    load(b, a, 4, MOP_lu);
    op(OP_ADDR_UPDATE, a, {a, lit(4)});
    op(MOP_ai, a, {a, lit(8)});
    store(a, sp, 0);
    store(b, sp, 4);
    stop();
    EXPECT_EQ(run(), (Lines{"<cgr> Renaming result tn10 to tn12 in BB:1", "<cgr> Renaming operand tn10 to tn12 in BB:1",
                            "<cgr> Renaming operand tn10 to tn12 in BB:1", "<cgr> Renaming operand tn10 to tn12 in BB:1"}));
    EXPECT_EQ(text(), (Lines{"addic\tTN12,TN4,0x0", "lwzu\tTN11,0x4(TN12)", "OP_ADDR_UPDATE\tTN10,TN12,0x4",
                             "addic\tTN10,TN12,0x8", "stw\tTN10,0x0(TN2)\t--> $TN9", "stw\tTN11,0x4(TN2)\t--> $TN9"}));
}

TEST_F(block_opt_pass, BlocksWithNothingToDo) {
    // No instructions at all; only the markers; one store without markers.
    EXPECT_EQ(run(), Lines{});
    EXPECT_EQ(bb.BB_firstCG, nullptr);
    start();
    stop();
    EXPECT_EQ(run(), Lines{});
    EXPECT_EQ(text(), Lines{});
    bb = BB{};
    bb.BB_num = 1;
    store(r4, sp, 0);
    EXPECT_EQ(run(), Lines{});
    EXPECT_EQ(text(), (Lines{"stw\tTN4,0x0(TN2)\t--> $TN9"}));
}

// A block that makes more TNs than the maps hold: the maps grow, and the liveness bytes, sized
// when the block was set up, are not read past their end (the sanitizer build would see it).
TEST_F(block_opt_pass, NewTnsBeyondTheMapsGrowThem) {
    TN *a = tn();
    const int32_t defs = 120;
    start();
    for (int32_t i = 0; i < defs; i++) op(MOP_ai, a, {a, lit(1)});
    store(a, sp, 0);
    stop();
    uint32_t at_setup = uint32_t(Current_TN) + 100 + 1;
    run();
    EXPECT_GT(Rename_Map.size, at_setup);
    EXPECT_GT(Copy_Map.size, at_setup);
    Lines want;
    int32_t prev = 10;
    for (int32_t i = 0; i < defs - 1; i++) {
        int32_t fresh = 11 + i;
        want.push_back("addic\tTN" + std::to_string(fresh) + ",TN" + std::to_string(prev) + ",0x1");
        prev = fresh;
    }
    want.push_back("addic\tTN10,TN" + std::to_string(prev) + ",0x1");
    want.push_back("stw\tTN10,0x0(TN2)\t--> $TN9");
    EXPECT_EQ(text(), want);
}

TEST_F(block_opt_pass, RenamingChainsCollapse) {
    TN *a = tn(), *b = tn(), *c = tn(), *d = tn();
    Block_Opt_Setup_Maps();
    Rename_Map_Set(a->TN_number, b);
    Rename_Map_Set(b->TN_number, c);
    Rename_Map_Set(c->TN_number, d);
    EXPECT_EQ(Rename_Map_Get(a->TN_number), d);
    EXPECT_EQ(Rename_Map_Get(b->TN_number), d);
    EXPECT_EQ(Rename_Map_Get(c->TN_number), d);
    EXPECT_EQ(Rename_Map_Get(d->TN_number), nullptr);
    // A renaming to itself is none; clearing an entry leaves the others.
    Rename_Map_Set(d->TN_number, d);
    EXPECT_EQ(Rename_Map_Get(d->TN_number), nullptr);
    Rename_Map_Set(b->TN_number, nullptr);
    EXPECT_EQ(Rename_Map_Get(b->TN_number), nullptr);
    EXPECT_EQ(Rename_Map_Get(a->TN_number), d);
    // The next block starts with empty maps.
    Block_Opt_Setup_Maps();
    EXPECT_EQ(Rename_Map_Get(a->TN_number), nullptr);
    EXPECT_EQ(Rename_Map_Get(1000000), nullptr);
    // An entry given another name since no longer follows the first one's renaming, in this
    // block or after the maps were cleared.
    Rename_Map_Set(a->TN_number, b);
    Rename_Map_Set(a->TN_number, c);
    Rename_Map_Set(b->TN_number, d);
    EXPECT_EQ(Rename_Map_Get(a->TN_number), c);
    Block_Opt_Setup_Maps();
    Rename_Map_Set(c->TN_number, a);
    Rename_Map_Set(a->TN_number, b);
    EXPECT_EQ(Rename_Map_Get(c->TN_number), b);
    EXPECT_EQ(Rename_Map_Get(d->TN_number), nullptr);
}

TEST_F(block_opt_pass, FatalStops) {
    struct Case {
        const char *what;
        std::function<void(block_opt_pass &)> act;
        const char *text;
    };
    const Case cases[] = {
        {"the liveness bytes cannot be had",
         [](block_opt_pass &f) {
             Block_Opt_Live_Alloc = [](size_t) -> void * { return nullptr; };
             f.start();
             f.stop();
             CG_optimize(&f.bb);
         },
         "Out of memory in rename_setup Live_TN"},
        {"a map asked to grow below Current_TN",
         [](block_opt_pass &) {
             Block_Opt_Setup_Maps();
             int32_t saved = Current_TN;
             Current_TN = 100000;  // as if the unit had made that many TNs since
             struct Back {
                 int32_t v;
                 ~Back() { Current_TN = v; }
             } back{saved};
             Copy_Map_Set(500, nullptr);
         },
         "Program too big: ran out of temporary names"},
        {"the numbering passes 0x7FFFFFF7",
         [](block_opt_pass &f) {
             Block_Opt_Number_Start = 0x7FFFFFF6u;
             f.start();
             f.store(f.r4, f.sp, 0);
             f.stop();
             CG_optimize(&f.bb);
         },
         "Too many instructions in one block -- cycle count overflow"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        restart();
        Trace_Reset();
        mdtest::StopResult r = mdtest::run_stopping([&] { k.act(*this); });
        EXPECT_NE(r.status, -1);
        EXPECT_NE(r.err.find(k.text), std::string::npos) << r.err;
    }
    // The liveness failure is message 1037, whose number is the exit status.
    restart();
    Trace_Reset();
    Block_Opt_Live_Alloc = [](size_t) -> void * { return nullptr; };
    mdtest::StopResult r = mdtest::run_stopping([&] { CG_optimize(&bb); });
    EXPECT_EQ(r.status, 1037);
    // Two instructions numbered up to 0x7FFFFFF7 are still fine.
    restart();
    Trace_Reset();
    Block_Opt_Number_Start = 0x7FFFFFF6u;
    CGINS *first = start();
    CGINS *last = stop();
    mdtest::StopResult fine = mdtest::run_stopping([&] { CG_optimize(&bb); });
    EXPECT_EQ(fine.status, -1) << fine.err;
    EXPECT_EQ(first->CGINS_num, 0x7FFFFFF6u);
    EXPECT_EQ(last->CGINS_num, 0x7FFFFFF7u);
}

}  // namespace block_opt_pass_test
