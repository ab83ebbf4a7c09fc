// The optimizer's flow graph and region analysis on a table of small graphs, each checked
// against references written here: edges from the block endings, reachability, a recursive
// depth-first order, natural loops, and the structural rules of the final numbering.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/support/bitvec.h"
#include "optimizer/region/opt_graph.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/optimizer/flow_graph.h"

namespace region_test {

using Edges = std::map<BB *, std::vector<BB *>>;

// Targets of a block as its ending names them (nullptr stands for the dummy exit).
std::vector<BB *> targets(BB *b) {
    std::vector<BB *> out;
    auto add = [&](BB *t) {
        if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    };
    switch (b->BB_ending_type) {
    case BB_GOTO: case BB_DOHEAD: case BB_DOTAIL:
        if (!(b->BB_flag & 0x400) && BB_goto(b)) add(BB_goto(b));
        break;
    case BB_LOGIF: add(BB_branch(b, 0)); add(BB_branch(b, 1)); break;
    case BB_VARGOTO:
        if (BB_vargoto_cnt(b) > 0)
            for (intptr_t i = 0; i < BB_vargoto_cnt(b); i++) add(BB_vargoto_branches(b)[i]);
        else
            for (BB *t = First_BB; t; t = t->BB_next)
                if (t->BB_label && (STL_flags(t->BB_label) & 0x80) && STL_val(t->BB_label) < 100000) add(t);
        break;
    case BB_RETURN: add(nullptr); break;
    default: break;
    }
    return out;
}

struct Case {
    const char *name;
    int32_t blocks;
    std::function<void(fg::Graph &)> shape;
    bool reducible;
    int32_t regions;  // including region 0
};

TN *X() { return fg::Tn(); }

const std::vector<Case> &cases() {
    static const std::vector<Case> table = {
        {"diamond", 4, [](fg::Graph &g) { fg::Logif(g[1], 1, X(), X(), g[2], g[3]); fg::Goto(g[2], g[4]); fg::Goto(g[3], g[4]); }, true, 1},
        {"self_loop", 3, [](fg::Graph &g) { fg::Logif(g[2], 1, X(), X(), g[2], g[3]); }, true, 2},
        {"nested", 6,
         [](fg::Graph &g) {
             fg::Logif(g[4], 1, X(), X(), g[3], g[5]);
             fg::Logif(g[5], 1, X(), X(), g[2], g[6]);
         },
         true, 3},
        {"two_exits_one_block", 5,
         [](fg::Graph &g) {
             fg::Logif(g[2], 1, X(), X(), g[5], g[3]);
             fg::Logif(g[3], 1, X(), X(), g[5], g[4]);
             fg::Goto(g[4], g[2]);
             fg::Logif(g[1], 1, X(), X(), g[2], g[5]);
         },
         true, 2},
        {"vargoto_header", 4,
         [](fg::Graph &g) {
             fg::Label(g[2], 7, 0x80);
             fg::Vargoto(g[1], X(), {g[2], g[4]});
             fg::Logif(g[3], 1, X(), X(), g[2], g[4]);
         },
         false, 2},
        {"dohead_loop", 4,
         [](fg::Graph &g) {
             fg::Dohead(g[1], g[2], g[3]);
             fg::Dotail(g[3], g[2]);
             fg::Logif(g[2], 1, X(), X(), g[3], g[4]);
             fg::Goto(g[3], g[2]);
         },
         true, 2},
        {"irreducible", 4,
         [](fg::Graph &g) {
             fg::Logif(g[1], 1, X(), X(), g[2], g[3]);
             fg::Logif(g[2], 1, X(), X(), g[3], g[4]);
             fg::Logif(g[3], 1, X(), X(), g[2], g[4]);
         },
         false, 2},
        {"entry_header", 3, [](fg::Graph &g) { fg::Logif(g[2], 1, X(), X(), g[1], g[3]); }, true, 1},
        {"return_in_loop", 4,
         [](fg::Graph &g) {
             fg::Logif(g[2], 1, X(), X(), g[3], g[4]);
             fg::Logif(g[3], 1, X(), X(), g[2], g[4]);
             fg::Return(g[4]);
             fg::Goto(g[1], g[2]);
         },
         true, 2},
        {"two_returns", 3, [](fg::Graph &g) { fg::Logif(g[1], 1, X(), X(), g[2], g[3]); fg::Return(g[2]); }, true, 1},
    };
    return table;
}

// Natural loops of the back edges of a recursive depth-first walk, by header.
std::map<BB *, std::set<BB *>> natural_loops(const std::vector<BB *> &blocks) {
    std::map<BB *, std::vector<BB *>> preds;
    for (BB *b : blocks)
        for (BB *t : targets(b))
            if (t) preds[t].push_back(b);
    std::set<BB *> seen, on_path;
    std::map<BB *, std::set<BB *>> loops;
    std::function<void(BB *)> walk = [&](BB *b) {
        seen.insert(b);
        on_path.insert(b);
        for (BB *t : targets(b)) {
            if (!t) continue;
            if (on_path.count(t) && !(t->BB_flag & BBF_ENTRY)) {
                std::set<BB *> &body = loops[t];
                body.insert(t);
                std::vector<BB *> work = {b};
                while (!work.empty()) {
                    BB *y = work.back();
                    work.pop_back();
                    if (body.count(y)) continue;
                    body.insert(y);
                    for (BB *p : preds[y]) work.push_back(p);
                }
            } else if (!seen.count(t)) {
                walk(t);
            }
        }
        on_path.erase(b);
    };
    walk(blocks[0]);
    return loops;
}

struct Built {
    std::vector<BB *> chain;  // real blocks before the analysis
};

void build(fg::Graph &g) {
    Opt_Alloc_Stage(1, int32_t((int64_t(BB_Count) + 100) * 5 / 4));
    Opt_No_Exit = 1;
    ASSERT_EQ(Build_Opt_Flowgraph(g.size()), -1);
}

TEST(OptFlowgraph, EdgesReachAndOrders) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        fg::Graph g(c.blocks);
        c.shape(g);
        build(g);
        int32_t n = g.size();
        for (int32_t i = 1; i <= n; i++) {
            std::vector<int32_t> want;
            for (BB *t : targets(g[i])) want.push_back(t ? t->BB_id : n + 1);
            EXPECT_EQ(fg::Values(Succ_BBs.lists[i]), want) << "block " << i;
            for (int32_t s : want) EXPECT_TRUE(List_Member(&Pred_BBs.lists[s], i));
        }
        EXPECT_EQ(fg::Values(Succ_BBs.lists[0]), std::vector<int32_t>{1});
        EXPECT_EQ(Opt_Graph_Connected(), 1);
        // A recursive pre-order over the successor lists.
        std::vector<int32_t> want;
        std::set<int32_t> seen;
        std::function<void(int32_t)> walk = [&](int32_t v) {
            seen.insert(v);
            want.push_back(v);
            for (int32_t s : fg::Values(Succ_BBs.lists[v]))
                if (s != n + 1 && !seen.count(s)) walk(s);
        };
        walk(1);
        DFS_Entries = LIST{};
        List_Init(&DFS_Entries);
        Opt_Build_DFS_Orders(1, 0);
        EXPECT_EQ(fg::Values(DFS_Entries), want);
        List_Free(&DFS_Entries);
        DFS_Entries = LIST{};
        Opt_Free_Stage(1);
        EXPECT_EQ(fg::Dump().find("f=10000000"), std::string::npos);
    }
}

TEST(OptFlowgraph, SpecialEndingsAndReach) {
    fg::Graph g(5);
    TN *x = X();
    fg::Logif(g[1], 1, x, x, g[3], g[3]);  // equal targets: a GOTO
    fg::Label(g[3], 5, 0x80);
    fg::Label(g[4], 100000, 0x80);        // too high for a VARGOTO without table
    fg::Vargoto(g[3], x, {});
    fg::Goto(g[4], g[5]);
    g[1]->BB_flag &= ~BBF_ENTRY;           // no entry block: 0 -> 1
    fg::Goto(g[2], g[3]);
    build(g);
    EXPECT_EQ(g[1]->BB_ending_type, BB_GOTO);
    EXPECT_EQ(fg::Values(Succ_BBs.lists[0]), std::vector<int32_t>{1});
    EXPECT_EQ(fg::Values(Succ_BBs.lists[3]), std::vector<int32_t>{3});
    EXPECT_EQ(Opt_Graph_Connected(), 0);  // 2, 4 and 5 are not reached
    EXPECT_EQ(Opt_No_Exit, 0);
    Opt_Free_Stage(1);
}

// A chain of 65,000 blocks (about the most whose order a list holds) is walked without
// recursion.
TEST(OptFlowgraph, LongChainWalks) {
    fg::Graph g(65000);
    build(g);
    EXPECT_EQ(Opt_Graph_Connected(), 1);
    DFS_Entries = LIST{};
    List_Init(&DFS_Entries);
    Opt_Build_DFS_Orders(1, 1);
    EXPECT_EQ(DFS_Entries.count, 65000u);
    EXPECT_EQ(DFS_Exits.count, 65000u);
    List_Free(&DFS_Entries);
    List_Free(&DFS_Exits);
    DFS_Entries = DFS_Exits = LIST{};
    Opt_Free_Stage(1);
}

// Region of a final number, and whether region q lies in r.
bool nested(int32_t q, int32_t r) {
    for (; q >= 0; q = Rgn_Table[q]->parntrgnnum)
        if (q == r) return true;
    return false;
}

void check_regions(const Case &c, fg::Graph &g) {
    std::vector<BB *> before;
    for (BB *b = First_BB; b; b = b->BB_next) before.push_back(b);
    auto loops = natural_loops(before);
    build(g);
    ASSERT_EQ(Opt_Graph_Connected(), 1);
    Opt_Alloc_Stage(2, 0);
    ASSERT_EQ(cfa_find_regions_entry(0), 0);
    Opt_Free_Stage(2);
    cfa_order_and_nest(0);
    EXPECT_EQ(Rgn_Count, c.regions);
    // Every number is a block; the dummy exit is the last.
    for (int32_t f = 0; f < Cur_BBcnt; f++) ASSERT_NE(Opt_BB_Table[f], nullptr) << f;
    EXPECT_TRUE(Opt_BB_Table[Cur_BBcnt - 1]->BB_flag & BBF_DUMMY_EXIT);
    // Slices: contiguous, header first, counts and levels.
    for (int32_t i = 0; i < Rgn_Count; i++) {
        RGN *r = Rgn_Table[i];
        EXPECT_EQ(r->rgnnum, i);
        for (int32_t f = 0; f < Cur_BBcnt - 1; f++) EXPECT_EQ(BB_Rgn[f] == i, f >= r->hdrbbnum && f <= r->lastbbnum);
        int32_t all = r->bbcnt;
        for (int32_t j = 1; j < Rgn_Count; j++)
            if (Rgn_Table[j]->parntrgnnum == i) all += Rgn_Table[j]->allbbcnt;
        EXPECT_EQ(r->allbbcnt, all);
        if (i == 0) continue;
        EXPECT_EQ(r->rgnlev, Rgn_Table[r->parntrgnnum]->rgnlev + 1);
        EXPECT_TRUE(Opt_BB_Table[r->hdrbbnum]->BB_flag & (BBF_PROPER_HDR | BBF_IMPROPER_HDR));
        EXPECT_EQ(PH_Region[r->phbbnum], i);
        EXPECT_TRUE(nested(BB_Rgn[r->phbbnum], r->parntrgnnum) && BB_Rgn[r->phbbnum] == r->parntrgnnum);
    }
    EXPECT_EQ(Cur_BBcnt, Rgn_Table[0]->allbbcnt + 1);
    for (int32_t f = 1; f < Cur_BBcnt - 1; f++) {
        BB *b = Opt_BB_Table[f];
        if (b->BB_flag & (BBF_PH | BBF_PE)) continue;
        EXPECT_EQ(b->BB_nest, Rgn_Table[BB_Rgn[f]]->rgnlev) << f;
    }
    // The final graph shows the endings, through the PE blocks.
    for (int32_t f = 1; f < Cur_BBcnt - 1; f++) {
        BB *b = Opt_BB_Table[f];
        if (b->BB_flag & (BBF_PH | BBF_PE)) continue;
        std::set<BB *> got;
        for (int32_t s : fg::Values(Succ_BBs.lists[f])) {
            if (Opt_BB_Table[s]->BB_flag & BBF_PH) continue;  // where a nested region is entered
            while (Opt_BB_Table[s]->BB_flag & BBF_PE && !(Opt_BB_Table[s]->BB_flag & BBF_DUMMY_EXIT)) {
                std::vector<int32_t> next = fg::Values(Succ_BBs.lists[s]);
                ASSERT_EQ(next.size(), 1u);
                s = next[0];
            }
            got.insert(Opt_BB_Table[s]->BB_flag & BBF_DUMMY_EXIT ? nullptr : Opt_BB_Table[s]);
        }
        std::vector<BB *> t = targets(b);
        EXPECT_EQ(got, std::set<BB *>(t.begin(), t.end())) << f;
        for (int32_t s : fg::Values(Succ_BBs.lists[f])) EXPECT_TRUE(List_Member(&Pred_BBs.lists[s], f));
    }
    // Reducible graphs: each region's original blocks are the natural loop of its header.
    if (c.reducible) {
        EXPECT_EQ(int32_t(loops.size()), Rgn_Count - 1);
        for (int32_t i = 1; i < Rgn_Count; i++) {
            BB *h = Opt_BB_Table[Rgn_Table[i]->hdrbbnum];
            std::set<BB *> got;
            for (int32_t f = 1; f < Cur_BBcnt - 1; f++)
                if (nested(BB_Rgn[f], i) && std::find(before.begin(), before.end(), Opt_BB_Table[f]) != before.end())
                    got.insert(Opt_BB_Table[f]);
            EXPECT_EQ(got, loops[h]) << "region " << i;
        }
    }
    // Per-region order and safe blocks of proper regions.
    for (int32_t i = 1; i < Rgn_Count; i++) {
        RGN *r = Rgn_Table[i];
        if (r->flags & RGNF_IMPROPER) continue;
        for (int32_t f = r->hdrbbnum; f <= r->lastbbnum; f++)
            for (int32_t s : fg::Values(Succ_BBs.lists[f]))
                if (s > r->hdrbbnum && s <= r->lastbbnum) {
                    EXPECT_LT(f, s);
                }
        auto reaches_end = [&](int32_t without) {
            std::set<int32_t> seen = {r->hdrbbnum};
            std::vector<int32_t> work = {r->hdrbbnum};
            while (!work.empty()) {
                int32_t v = work.back();
                work.pop_back();
                if (v != r->hdrbbnum || without != r->hdrbbnum) {
                    BB *b = Opt_BB_Table[v];
                    if (b->BB_flag & (BBF_LATCH | BBF_RGN_EXIT)) return true;
                }
                for (int32_t s : fg::Values(Succ_BBs.lists[v]))
                    if (s != without && s >= r->hdrbbnum && s <= r->lastbbnum && s != r->hdrbbnum && !seen.count(s)) {
                        seen.insert(s);
                        work.push_back(s);
                    }
            }
            return false;
        };
        for (int32_t f = r->hdrbbnum + 1; f <= r->lastbbnum; f++)
            if (Opt_BB_Table[f]->BB_flag & BBF_SAFE) {
                EXPECT_FALSE(reaches_end(f)) << "safe " << f;
            }
    }
    Opt_Free_Stage(5);
    for (BB *b = First_BB; b; b = b->BB_next)
        EXPECT_FALSE(b->BB_flag & (BBF_PH | BBF_PE | BBF_DUMMY_ENTRY | BBF_DUMMY_EXIT)) << fg::Dump();
}

TEST(Regions, TableOfGraphs) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        fg::Graph g(c.blocks);
        c.shape(g);
        check_regions(c, g);
    }
}

// The chain after the analysis: holders as blocks of their own, retargeted endings.
TEST(Regions, HoldersInTheChain) {
    {
        fg::Graph g(5);
        fg::Logif(g[1], 1, X(), X(), g[2], g[5]);
        fg::Logif(g[2], 1, X(), X(), g[5], g[3]);
        fg::Logif(g[3], 1, X(), X(), g[5], g[4]);
        fg::Goto(g[4], g[2]);
        check_regions({"two_exits", 5, nullptr, true, 2}, g);
        // A pre-holder before 2 (block 1 has two successors) and one post-holder before 5.
        // Final numbers first, the block's own number in parentheses.
        EXPECT_EQ(fg::Dump(), "1 LOGIF == ->2,7 f=1\n2(6) GOTO ->8 f=8000\n8(2) LOGIF == ->6,9 f=1384000\n"
                              "9(3) LOGIF == ->6,10 f=1180000\n10(4) GOTO ->8 f=980000\n6(7) GOTO ->7 f=10000\n"
                              "7(5) RETURN f=3000000\n");
    }
    {
        // A switch reaches the header: the header's record becomes the pre-holder and keeps the label.
        fg::Graph g(4);
        fg::Label(g[2], 7, 0x80);
        fg::Vargoto(g[1], X(), {g[2], g[4]});
        fg::Logif(g[3], 1, X(), X(), g[2], g[4]);
        check_regions({"vargoto", 4, nullptr, false, 2}, g);
        EXPECT_EQ(fg::Dump(), "1 VARGOTO ->2,6 f=1\n2 GOTO ->7 f=8000 L7/80/0\n7(5) GOTO ->8 f=384000\n"
                              "8(3) LOGIF == ->7,5 f=1984000\n5(6) GOTO ->6 f=10000\n6(4) RETURN f=3000000\n");
    }
    {
        // The same with a header that is its own latch: the copy's ending goes back to the copy,
        // so the pre-holder runs once, before the first pass.
        fg::Graph g(3);
        fg::Label(g[2], 7, 0x80);
        fg::Vargoto(g[1], X(), {g[2], g[3]});
        fg::Logif(g[2], 1, X(), X(), g[2], g[3]);
        check_regions({"vargoto_self", 3, nullptr, true, 2}, g);
        EXPECT_EQ(fg::Dump(), "1 VARGOTO ->2,6 f=1\n2 GOTO ->7 f=8000 L7/80/0\n7(4) LOGIF == ->7,5 f=1b84000\n"
                              "5 GOTO ->6 f=10000\n6(3) RETURN f=3000000\n");
    }
}

// A loop that leaves to the entry block: nothing is put in front of the unit's first block.
TEST(Regions, NoHolderBeforeTheEntry) {
    fg::Graph g(3);
    fg::Logif(g[1], 1, X(), X(), g[2], g[3]);
    fg::Logif(g[2], 1, X(), X(), g[2], g[1]);
    check_regions({"exit_to_entry", 3, nullptr, true, 2}, g);
    EXPECT_EQ(First_BB, g[1]);
    EXPECT_EQ(fg::Chain().front(), 1);
    EXPECT_TRUE(First_BB->BB_flag & BBF_ENTRY);
}

// More made blocks than the table has rows: the tables grow and keep their contents.
TEST(Regions, TablesGrow) {
    const int32_t loops = 200;
    fg::Graph g(3 * loops + 1);
    for (int32_t k = 0; k < loops; k++) {
        BB *a = g[3 * k + 1], *b = g[3 * k + 2], *c = g[3 * k + 3];
        fg::Logif(a, 1, X(), X(), b, c);
        fg::Logif(b, 1, X(), X(), b, c);
        (void)c;
    }
    int32_t size = int32_t((int64_t(BB_Count) + 100) * 5 / 4);
    check_regions({"many", 0, nullptr, true, loops + 1}, g);
    EXPECT_GT(Cur_PHEnum + 0, size);
}

TEST(Regions, ExitlessInnerLoop) {
    fg::Graph g(4);
    fg::Logif(g[1], 1, X(), X(), g[2], g[4]);
    fg::Goto(g[3], g[2]);
    build(g);
    Opt_Alloc_Stage(2, 0);
    EXPECT_EQ(cfa_find_regions_entry(0), 1);
    Opt_Free_Stage(2);
    Opt_Free_Stage(1);
    EXPECT_EQ(fg::Dump(), "1 LOGIF == ->2,4 f=1\n2 GOTO ->3 f=200000\n3 GOTO ->2 f=800000\n4 RETURN f=3000000\n");
}

TEST(Regions, InternalErrorsThroughSeams) {
    for (int32_t which = 0; which < 2; which++) {
        fg::Graph g(3);
        fg::Logif(g[2], 1, X(), X(), g[2], g[3]);
        build(g);
        Opt_Alloc_Stage(2, 0);
        ASSERT_EQ(cfa_find_regions_entry(0), 0);
        Opt_Free_Stage(2);
        (which ? Cfa_Test_Header_Skew : Cfa_Test_Count_Skew) = 1;
        mdtest::StopResult r = mdtest::run_stopping([] { cfa_order_and_nest(0); });
        Cfa_Test_Header_Skew = Cfa_Test_Count_Skew = 0;
        EXPECT_NE(r.status, -1);
        EXPECT_NE(r.err.find("(F); "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("region_order."), std::string::npos) << r.err;
        Opt_Graph_Reset();
    }
}

TEST(OptStages, EveryStageGivesBack) {
    fg::Graph g(3);
    fg::Logif(g[2], 1, X(), X(), g[2], g[3]);
    build(g);
    Opt_Alloc_Stage(2, 0);
    ASSERT_EQ(cfa_find_regions_entry(0), 0);
    Opt_Free_Stage(2);
    cfa_order_and_nest(0);
    Opt_Alloc_Stage(3, Cur_BBcnt);
    Opt_Alloc_Stage(4, Rgn_Count);
    Opt_Alloc_Stage(5, 100);
    for (int32_t s = 6; s <= 10; s++) Opt_Alloc_Stage_Sets(s, 0, Cur_BBcnt - 1, 50);
    Opt_Free_Stage_Sets(6);
    Opt_Free_Stage_Sets(11);
    Opt_Free_Stage(4);
    Opt_Free_Stage(3);
    Opt_Free_Stage(5);
    EXPECT_EQ(Opt_BB_Table, nullptr);
    EXPECT_EQ(Rgn_Table, nullptr);
}

// The local sets of stage 6 share one background record among the blocks that hold nothing
// else: a block's change goes to its own record and is seen by that block only; a vector back at
// its background shares again, and one that still differs keeps its record.
TEST(OptStages, LocalSetsShareTheirBackground) {
    constexpr int32_t BLOCKS = 600, WIDTH = 70;  // more blocks than one chunk of records
    Opt_Alloc_Stage_Sets(6, 0, BLOCKS - 1, WIDTH - 1);
    struct Row {
        int32_t index;
        bool ones;  // the family's fill
    };
    for (Row r : {Row{5, false}, Row{10, true}}) {
        SCOPED_TRACE(r.index);
        BV **f = Opt_Stage_Family(6, r.index);
        ASSERT_NE(f, nullptr);
        const int32_t background = r.ones ? 1 : 0;
        for (int32_t b = 0; b < BLOCKS; b++) {
            BV *v = Opt_Own_Vector(f, b);
            EXPECT_EQ(v, f[b]);
            EXPECT_EQ(BV_Bit(v, 3), background);
            if (b % 3 == 0) background ? BV_Clear_Bit(v, 3) : BV_Set_Bit(v, 3);
            if (b % 5 == 0) background ? BV_Clear_Bit(v, WIDTH - 1) : BV_Set_Bit(v, WIDTH - 1);
            if (b % 5 == 0) background ? BV_Set_Bit(v, WIDTH - 1) : BV_Clear_Bit(v, WIDTH - 1);
            Opt_Settle_Vector(f, b);
        }
        for (int32_t b = 0; b < BLOCKS; b++) {
            EXPECT_EQ(BV_Bit(f[b], 3), b % 3 == 0 ? 1 - background : background);
            EXPECT_EQ(BV_Bit(f[b], WIDTH - 1), background);
            EXPECT_EQ(BV_Count(f[b]), (background ? WIDTH : 0) + (b % 3 == 0 ? (background ? -1 : 1) : 0));
        }
        // The blocks at their background read one record, the others each their own.
        EXPECT_EQ(f[1], f[2]);
        EXPECT_NE(f[0], f[3]);
        EXPECT_NE(f[0], f[1]);
        // Owned again, a block's record is its own until it settles.
        BV *again = Opt_Own_Vector(f, 1);
        EXPECT_NE(again, f[2]);
        EXPECT_EQ(Opt_Own_Vector(f, 1), again);
        Opt_Settle_Vector(f, 1);
        EXPECT_EQ(f[1], f[2]);
    }
    // Families of the other stages are the blocks' own records throughout.
    Opt_Alloc_Stage_Sets(7, 0, BLOCKS - 1, WIDTH - 1);
    BV **av_in = Opt_Stage_Family(7, 0);
    EXPECT_EQ(Opt_Own_Vector(av_in, 4), av_in[4]);
    EXPECT_NE(av_in[4], av_in[5]);
    Opt_Free_Stage_Sets(11);
    EXPECT_EQ(Opt_Stage_Family(6, 5), nullptr);
}

}  // namespace region_test
