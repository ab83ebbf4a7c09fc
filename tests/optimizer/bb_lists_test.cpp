// Predecessor and successor lists, depth-first orders and block deletion on small flow graphs,
// and a property check against a plain recursive model of the same rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "optimizer/flow/bb_lists.h"
#include "optimizer/flow/removed_blocks.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/optimizer/flow_graph.h"

// Named, so that the helpers do not meet those of another test file in one unity batch.
namespace bb_lists_test {

using Rows = std::vector<std::vector<int32_t>>;

Rows rows_of(const ARY &a) {
    Rows out;
    for (uint32_t i = 0; i < a.count; i++) out.push_back(fg::Values(a.lists[i]));
    return out;
}

std::vector<int32_t> row(const ARY &a, int32_t i) { return fg::Values(a.lists[i]); }

TEST(FlowGraphBuilder, DumpsTheChain) {
    fg::Graph g(4);
    TN *x = fg::Tn(), *y = fg::Tn();
    fg::Logif(g[1], 1, x, y, g[2], g[3]);
    fg::Goto(g[2], g[4]);
    fg::Copy_Lit(g[3], x, 7);
    fg::Label(g[4], 12, 0x80);
    EXPECT_EQ(fg::Dump(), "1 LOGIF == ->2,3 f=1\n2 GOTO ->4\n3 GOTO ->4 i=1\n4 RETURN L12/80/0\n");
}

// The other endings and words as the dump writes them.
TEST(FlowGraphBuilder, DumpsEveryEnding) {
    fg::Graph g(6);
    TN *x = fg::Tn(8, 1);
    fg::Vargoto(g[1], x, {g[2], nullptr});
    fg::Vargoto(g[2], x, {});
    fg::Dohead(g[3], g[4], g[5]);
    fg::Logif(g[4], 12, x, x, g[5], nullptr);
    g[4]->BB_moreflag = 0x80;
    g[4]->BB_tb = 0x1c;
    fg::Placeholder(g[5]);
    fg::Call(g[6]);
    fg::Label(g[6], 3, 0, 1u << 29);
    g[6]->BB_num = 9;
    EXPECT_EQ(fg::Dump(), "1 VARGOTO ->2,- f=1\n2 VARGOTO ->*\n3 DOHEAD ->4 tail 5\n4 LOGIF f12 ->5,- mf=80 tb=1c\n"
                          "5 GOTO ->- f=400\n6(9) RETURN f=20 i=2 L3/0/20000000\n");
}

// Edges by ending: one entry per target however often it is named, no edge for a DOHEAD's
// tail, a placeholder or a missing target.
TEST(BuildPredSuccLists, EdgesByEnding) {
    fg::Graph g(7);
    TN *x = fg::Tn();
    fg::Logif(g[1], 2, x, fg::Lit(0), g[2], g[2]);                 // equal targets: one edge
    fg::Vargoto(g[2], x, {g[3], g[4], g[3], nullptr});             // repeated and missing entries
    fg::Dohead(g[3], g[4], g[6]);                                  // the tail is no edge
    fg::Logif(g[4], 1, x, x, nullptr, g[5]);                       // one target missing
    fg::Dotail(g[5], g[6]);
    fg::Placeholder(g[6]);                                         // kept: no predecessor needed
    g[7]->BB_flag |= BBF_ENTRY;                                    // a second entry, RETURN
    Build_Pred_Succ_Lists();
    EXPECT_EQ(rows_of(BB_Succ_Lists), (Rows{{}, {2}, {3, 4}, {4}, {5}, {6}, {}, {}}));
    EXPECT_EQ(rows_of(BB_Pred_Lists), (Rows{{}, {}, {1}, {2}, {2, 3}, {4}, {5}, {}}));
    EXPECT_EQ(Dead_BBs, nullptr);
}

// A VARGOTO without a table reaches the blocks whose labels are address-taken and numbered
// below 100000, in chain order; other labels and flags do not count.
TEST(BuildPredSuccLists, EmptyTableReachesMarkedLabels) {
    fg::Graph g(6);
    fg::Vargoto(g[1], fg::Tn(), {});
    fg::Label(g[2], 99999, 0x80);
    fg::Label(g[3], 100000, 0x80);  // too high a number: unreachable, deleted
    fg::Label(g[4], 7, 0x800);      // kept label, but not a VARGOTO target
    fg::Label(g[5], 3, 0x80);
    fg::Label(g[6], 100001, 0x880);
    for (int32_t i = 2; i <= 6; i++) {
        fg::Return(g[i]);
        g[i]->BB_flag |= BBF_ENTRY;  // keep them all in the chain
    }
    Build_Pred_Succ_Lists();
    EXPECT_EQ(row(BB_Succ_Lists, 1), (std::vector<int32_t>{2, 5}));
    EXPECT_EQ(row(BB_Pred_Lists, 5), (std::vector<int32_t>{1}));
    EXPECT_TRUE(row(BB_Pred_Lists, 3).empty());
    EXPECT_TRUE(row(BB_Pred_Lists, 6).empty());
}

// Deleting a block can leave its successor without predecessors: within one walk a later block
// goes at once, an earlier one on the next build; the build repeats until nothing is left to
// delete, renumbers, and keeps every deleted block on Dead_BBs, the last one deleted first.
TEST(BuildPredSuccLists, CascadingDeletions) {
    fg::Graph g(6);
    fg::Goto(g[1], g[6]);
    fg::Goto(g[2], g[4]);  // reached only from 3
    fg::Goto(g[3], g[2]);  // reached from nothing
    fg::Label(g[3], 40, 0x800);
    fg::Copy_Lit(g[4], fg::Tn(), 1);
    Build_Pred_Succ_Lists();
    EXPECT_EQ(fg::Dump(), "1 GOTO ->2 f=1\n2 RETURN\n");
    EXPECT_EQ(BB_Count, 3);
    // Numbers as they were when each block went: 3 on the first build, the others renumbered.
    EXPECT_EQ(fg::Dump_Dead(),
              "4 GOTO ->4 f=2 mf=800\n3 GOTO ->3 f=2 mf=800\n2 GOTO ->2 f=2 mf=800\n"
              "3 GOTO ->3 f=2 mf=800 L40/800/0\n");
    EXPECT_EQ(rows_of(BB_Succ_Lists), (Rows{{}, {2}, {}}));
    EXPECT_EQ(rows_of(BB_Pred_Lists), (Rows{{}, {}, {1}}));
}

// A block whose label is entered from outside the routine has a predecessor that no ending
// shows: like an entry it stays, and so does the block it leads to.
TEST(BuildPredSuccLists, LabelEnteredFromOutsideStays) {
    fg::Graph g(4);
    fg::Goto(g[1], g[4]);
    fg::Label(g[2], 8, 0, 1u << 29);
    fg::Copy_Lit(g[2], fg::Tn(), 1);
    Build_Pred_Succ_Lists();
    EXPECT_EQ(fg::Dump(), "1 GOTO ->4 f=1\n2 GOTO ->3 i=1 L8/0/20000000\n3 GOTO ->4\n4 RETURN\n");
    EXPECT_EQ(Dead_BBs, nullptr);
    EXPECT_EQ(rows_of(BB_Pred_Lists), (Rows{{}, {}, {}, {2}, {1, 3}}));
}

// A block flagged 0x200 that nothing reaches stays as an empty placeholder (scope markers
// kept, its edges gone); once it is one it is no longer a change, so the build ends.
TEST(BuildPredSuccLists, KeptBlockIsEmptiedOnce) {
    fg::Graph g(4);
    fg::Goto(g[1], g[4]);
    g[2]->BB_flag |= 0x200;
    fg::Scope(g[2]);
    fg::Copy_Lit(g[2], fg::Tn(), 5);
    fg::Lineno(g[2], 9);
    fg::Scope(g[2]);
    Build_Pred_Succ_Lists();
    // Block 3 was reached only from 2: it goes on the next round, when 2 has no edges left.
    EXPECT_EQ(fg::Dump(), "1 GOTO ->3 f=1\n2 GOTO ->- f=600 i=2\n3 RETURN\n");
    EXPECT_EQ(fg::Opcodes(g[2]), (std::vector<int32_t>{OP_SCOPE, OP_SCOPE}));
    EXPECT_EQ(fg::Dump_Dead(), "3 GOTO ->3 f=2 mf=800\n");
    Build_Pred_Succ_Lists();
    EXPECT_EQ(fg::Dump(), "1 GOTO ->3 f=1\n2 GOTO ->- f=600 i=2\n3 RETURN\n");
    EXPECT_EQ(fg::Dump_Dead(), "3 GOTO ->3 f=2 mf=800\n");
}

// Orders: pre-order from entries without predecessors, backward from returns, then the
// fill-up steps.
struct OrderCase {
    const char *name;
    std::function<void(fg::Graph &)> build;
    int32_t blocks;
    std::vector<int32_t> entries, exits;
};

TEST(BuildDFSOrders, Cases) {
    const std::vector<OrderCase> cases = {
        {"diamond", [](fg::Graph &g) {
             fg::Logif(g[1], 1, fg::Tn(), fg::Lit(0), g[3], g[2]);
             fg::Goto(g[2], g[4]);
         }, 4, {1, 3, 4, 2}, {4, 2, 1, 3}},
        // The entry is a loop target: no root, only predecessor-less non-entry blocks appear.
        {"entry is a loop target", [](fg::Graph &g) {
             fg::Logif(g[2], 1, fg::Tn(), fg::Lit(0), g[1], g[3]);
             fg::Return(g[3]);
             fg::Placeholder(g[4]);
         }, 4, {4}, {3, 2, 1, 4}},
        // No RETURN block: every block, highest number first.
        {"no return", [](fg::Graph &g) {
             fg::Goto(g[3], g[2]);
         }, 3, {1, 2, 3}, {3, 2, 1}},
        // A second return after an endless loop: blocks no return is reached from come last.
        {"endless loop beside a return", [](fg::Graph &g) {
             fg::Logif(g[1], 1, fg::Tn(), fg::Lit(0), g[2], g[4]);
             fg::Goto(g[3], g[2]);
         }, 4, {1, 2, 3, 4}, {4, 1, 3, 2}},
        {"one block", [](fg::Graph &) {}, 1, {1}, {1}},
        // Blocks without predecessors that are not entries: kept when 0x200 or placeholders.
        {"placeholders", [](fg::Graph &g) {
             fg::Goto(g[1], g[3]);
             fg::Placeholder(g[2]);
         }, 3, {1, 3, 2}, {3, 1, 2}},
    };
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(c.name);
        fg::Graph g(c.blocks);
        c.build(g);
        Build_Pred_Succ_Lists();
        Build_DFS_Orders();
        EXPECT_EQ(fg::Values(DFS_Entries), c.entries);
        EXPECT_EQ(fg::Values(DFS_Exits), c.exits);
    }
}

// Delete_Dead_BB on its own: out of the rows, the chain and BB_Count, onto Dead_BBs; asking
// again for a block no longer in the chain changes nothing.
TEST(DeleteDeadBB, Alone) {
    fg::Graph g(4);
    fg::Logif(g[1], 1, fg::Tn(), fg::Lit(0), g[2], g[3]);
    fg::Goto(g[2], g[3]);
    fg::Copy_Lit(g[2], fg::Tn(), 3);
    Build_Pred_Succ_Lists();
    Delete_Dead_BB(g[2]);
    EXPECT_EQ(rows_of(BB_Succ_Lists), (Rows{{}, {3}, {}, {4}, {}}));
    EXPECT_EQ(rows_of(BB_Pred_Lists), (Rows{{}, {}, {}, {1}, {3}}));
    EXPECT_EQ(fg::Dump(), "1 LOGIF == ->2,3 f=1\n3 GOTO ->4\n4 RETURN\n");
    EXPECT_EQ(fg::Dump_Dead(), "2 GOTO ->2 f=2 mf=800\n");
    EXPECT_EQ(BB_Count, 4);
    Delete_Dead_BB(g[2]);
    Delete_Dead_BB(nullptr);
    EXPECT_EQ(BB_Count, 4);
    EXPECT_EQ(fg::Dump_Dead(), "2 GOTO ->2 f=2 mf=800\n");
    // The first block goes too: First_BB moves on.
    Delete_Dead_BB(g[1]);
    EXPECT_EQ(First_BB, g[3]);
}

// A block a caller added with a number at or above BB_Count raises it, so nothing is indexed
// past the rows.
TEST(BuildPredSuccLists, BlockNumberedPastTheCount) {
    fg::Graph g(2);
    BB *extra = g.add(g[1]);
    extra->BB_id = extra->BB_num = 9;
    fg::Goto(g[1], extra);
    fg::Goto(extra, g[2]);
    BB_Count = 3;
    Build_Pred_Succ_Lists();
    EXPECT_EQ(BB_Count, 10);
    EXPECT_EQ(row(BB_Succ_Lists, 9), (std::vector<int32_t>{2}));
    EXPECT_EQ(row(BB_Pred_Lists, 9), (std::vector<int32_t>{1}));
}

// A row longer than the list limit stops the run with the list module's message.
TEST(BuildPredSuccLists, TableBeyondTheListLimit) {
    fg::Graph g(2);
    std::vector<BB *> table;
    BB *last = g[2];
    for (int32_t i = 0; i < 65531; i++) table.push_back(last = g.add(last));
    fg::Vargoto(g[1], fg::Tn(), table);
    mdtest::ShowInternalText show;
    mdtest::StopResult r = mdtest::run_stopping([] { Build_Pred_Succ_Lists(); });
    EXPECT_NE(r.status, -1);
    EXPECT_NE(r.err.find("Out of List len"), std::string::npos) << r.err;
}

// A long chain: the walks keep their own stack. 65,000 blocks is the most the orders hold;
// 100,000 blocks build their lists and stop at the list limit when the orders are made.
TEST(BuildDFSOrders, LongChain) {
    {
        const int32_t n = 65000;
        fg::Graph g(n);
        Build_Pred_Succ_Lists();
        Build_DFS_Orders();
        std::vector<int32_t> up(n), down(n);
        for (int32_t i = 0; i < n; i++) up[size_t(i)] = i + 1, down[size_t(i)] = n - i;
        EXPECT_EQ(fg::Values(DFS_Entries), up);
        EXPECT_EQ(fg::Values(DFS_Exits), down);
    }
    {
        fg::Graph g(100000);
        Build_Pred_Succ_Lists();
        EXPECT_EQ(row(BB_Pred_Lists, 100000), (std::vector<int32_t>{99999}));
        mdtest::ShowInternalText show;
        mdtest::StopResult r = mdtest::run_stopping([] { Build_DFS_Orders(); });
        EXPECT_NE(r.err.find("Out of List len"), std::string::npos) << r.err;
    }
}

// --- Property: the builder against a plain recursive model -------------------------------------

// A block of the model: its ending and targets by index into the original blocks (0 none).
struct MBlock {
    int32_t id;  // original number
    int32_t ending;
    std::vector<int32_t> targets;  // GOTO/DOHEAD/DOTAIL: 1; LOGIF: 2; VARGOTO: the table
    uint32_t flag;
    uint32_t label_flags;
    int32_t label_val;  // 0: no label
    bool deleted = false;
};

struct Model {
    std::vector<MBlock> chain;  // current chain, in order
    std::vector<int32_t> dead;  // original numbers, last deleted first
    Rows pred, succ;            // by current number
    std::vector<int32_t> entries, exits;
    std::vector<int32_t> num;   // current number by original number (0: gone)
};

void add_unique(std::vector<int32_t> &v, int32_t x) {
    if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}

void model_edges(Model &m) {
    size_t n = m.chain.size();
    m.pred.assign(n + 1, {});
    m.succ.assign(n + 1, {});
    auto edge = [&](size_t from, int32_t to_orig) {
        if (!to_orig || !m.num[size_t(to_orig)]) return;
        int32_t to = m.num[size_t(to_orig)];
        if (std::find(m.succ[from].begin(), m.succ[from].end(), to) != m.succ[from].end()) return;
        m.succ[from].push_back(to);
        m.pred[size_t(to)].push_back(int32_t(from));
    };
    for (size_t i = 0; i < n; i++) {
        const MBlock &b = m.chain[i];
        if (b.ending == BB_GOTO && (b.flag & 0x400)) continue;
        if (b.ending == BB_VARGOTO && b.targets.empty()) {
            for (const MBlock &t : m.chain)
                if (t.label_val && (t.label_flags & 0x80) && t.label_val < 100000) edge(i + 1, t.id);
            continue;
        }
        for (int32_t t : b.targets) edge(i + 1, t);
    }
}

void model_renumber(Model &m) {
    std::fill(m.num.begin(), m.num.end(), 0);
    for (size_t i = 0; i < m.chain.size(); i++) m.num[size_t(m.chain[i].id)] = int32_t(i + 1);
}

void model_build(Model &m) {
    for (;;) {
        model_renumber(m);
        model_edges(m);
        bool changed = false;
        for (size_t i = 0; i < m.chain.size();) {
            MBlock &b = m.chain[i];
            int32_t number = m.num[size_t(b.id)];
            if (!m.pred[size_t(number)].empty() || (b.flag & 0x401)) {
                i++;
                continue;
            }
            changed = true;
            if (b.flag & 0x200) {
                b.flag |= 0x400;
                b.ending = BB_GOTO;
                b.targets = {0};
                i++;
                continue;
            }
            // Out of every row, as the rule says, by scanning them all.
            for (auto &r : m.pred) r.erase(std::remove(r.begin(), r.end(), number), r.end());
            for (auto &r : m.succ) r.erase(std::remove(r.begin(), r.end(), number), r.end());
            m.succ[size_t(number)].clear();
            m.dead.insert(m.dead.begin(), b.id);
            m.chain.erase(m.chain.begin() + std::ptrdiff_t(i));
        }
        if (!changed) return;
    }
}

void model_walk(const Rows &rows, int32_t n, std::vector<bool> &seen, std::vector<int32_t> &out) {
    seen[size_t(n)] = true;
    out.push_back(n);
    for (int32_t s : rows[size_t(n)])
        if (!seen[size_t(s)]) model_walk(rows, s, seen, out);
}

void model_orders(Model &m) {
    size_t n = m.chain.size();
    std::vector<bool> seen(n + 1, false);
    for (size_t i = 0; i < n; i++)
        if (m.pred[i + 1].empty() && (m.chain[i].flag & 1) && !seen[i + 1]) model_walk(m.succ, int32_t(i + 1), seen, m.entries);
    seen.assign(n + 1, false);
    for (size_t i = 0; i < n; i++)
        if (m.chain[i].ending == BB_RETURN && !seen[i + 1]) model_walk(m.pred, int32_t(i + 1), seen, m.exits);
    for (int32_t k = int32_t(n); k >= 1; k--)
        if (std::find(m.exits.begin(), m.exits.end(), k) == m.exits.end()) m.exits.push_back(k);
    for (size_t i = 0; i < n; i++)
        if (m.pred[i + 1].empty() && !(m.chain[i].flag & 1)) add_unique(m.entries, int32_t(i + 1));
}

MBlock random_block(std::mt19937 &rng, int32_t id, int32_t n) {
    auto target = [&] { return rng() % 10 == 0 ? 0 : int32_t(rng() % uint32_t(n)) + 1; };
    MBlock b{id, 0, {}, 0, 0, 0};
    switch (rng() % 10) {
    case 0: case 1: case 2: b.ending = BB_GOTO; b.targets = {target()}; break;
    case 3: case 4: case 5: b.ending = BB_LOGIF; b.targets = {target(), target()}; break;
    case 6: {
        b.ending = BB_VARGOTO;
        int32_t k = int32_t(rng() % 4);
        for (int32_t i = 0; i < k; i++) b.targets.push_back(target());
        break;
    }
    case 7: b.ending = BB_DOHEAD; b.targets = {target()}; break;
    default: b.ending = BB_RETURN; break;
    }
    if (rng() % 6 == 0) b.flag |= 1;
    if (rng() % 10 == 0) b.flag |= 0x200;
    if (b.ending == BB_GOTO && rng() % 12 == 0) b.flag |= 0x400, b.targets = {0};
    if (rng() % 4 == 0) {
        b.label_val = rng() % 5 == 0 ? 100000 + int32_t(rng() % 3) : int32_t(rng() % 1000) + 1;
        b.label_flags = rng() % 2 ? 0x80u : 0x800u;
    }
    return b;
}

TEST(BlockListsProperty, AgreesWithRecursiveModel) {
    int32_t deleted = 0, emptied = 0;
    for (uint32_t seed = 1; seed <= 300; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        int32_t n = int32_t(rng() % 14) + 1;
        Model m;
        for (int32_t i = 1; i <= n; i++) m.chain.push_back(random_block(rng, i, n));
        m.num.assign(size_t(n) + 1, 0);

        fg::Graph g(n);
        g[1]->BB_flag = 0;
        for (const MBlock &b : m.chain) {
            BB *bb = g[b.id];
            auto at = [&](size_t k) { return b.targets[k] ? g[b.targets[k]] : nullptr; };
            switch (b.ending) {
            case BB_GOTO: fg::Goto(bb, at(0)); break;
            case BB_LOGIF: fg::Logif(bb, 1, fg::Tn(), fg::Lit(0), at(0), at(1)); break;
            case BB_VARGOTO: {
                std::vector<BB *> t;
                for (size_t k = 0; k < b.targets.size(); k++) t.push_back(at(k));
                fg::Vargoto(bb, fg::Tn(), t);
                break;
            }
            case BB_DOHEAD: fg::Dohead(bb, at(0), g[n]); break;
            default: fg::Return(bb); break;
            }
            bb->BB_flag = b.flag;
            if (b.label_val) fg::Label(bb, b.label_val, b.label_flags);
        }
        model_build(m);
        deleted += int32_t(m.dead.size());
        for (const MBlock &b : m.chain) emptied += (b.flag & 0x600) == 0x600;
        model_renumber(m);
        model_orders(m);

        Build_Pred_Succ_Lists();
        Build_DFS_Orders();
        std::vector<int32_t> chain_ids, dead_ids;
        for (BB *b = First_BB; b; b = b->BB_next) chain_ids.push_back(int32_t(std::find(g.bbs.begin(), g.bbs.end(), b) - g.bbs.begin()));
        for (BB *b = Dead_BBs; b; b = b->BB_next) dead_ids.push_back(int32_t(std::find(g.bbs.begin(), g.bbs.end(), b) - g.bbs.begin()));
        std::vector<int32_t> model_ids;
        for (const MBlock &b : m.chain) model_ids.push_back(b.id);
        ASSERT_EQ(chain_ids, model_ids);
        EXPECT_EQ(dead_ids, m.dead);
        EXPECT_EQ(BB_Count, int32_t(m.chain.size()) + 1);
        EXPECT_EQ(rows_of(BB_Succ_Lists), m.succ);
        EXPECT_EQ(rows_of(BB_Pred_Lists), m.pred);
        EXPECT_EQ(fg::Values(DFS_Entries), m.entries);
        EXPECT_EQ(fg::Values(DFS_Exits), m.exits);
        int32_t k = 1;
        for (BB *b = First_BB; b; b = b->BB_next, k++) {
            EXPECT_EQ(b->BB_id, k);
            EXPECT_EQ(b->BB_num, k);
            EXPECT_EQ(b->BB_flag, m.chain[size_t(k - 1)].flag);
        }
    }
    // The generated graphs do exercise both ways of dealing with an unreachable block.
    EXPECT_GT(deleted, 100);
    EXPECT_GT(emptied, 10);
}

}  // namespace bb_lists_test
