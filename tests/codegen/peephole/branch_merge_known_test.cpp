// Known values of branch merging: what each condition's edges tell about the tested value, and
// what is known at the end of a block from its own literal load or from every edge into it,
// on small graphs built in process.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>

#include "core/md/opcode_codes.h"
#include "tests/codegen/peephole/branch_merge_fixture.h"
#include "tests/optimizer/int_conditions.h"

namespace bm_known_test {

using bmtest::BranchMergeTest;
using bmtest::Known;

// --- Edges ----------------------------------------------------------------------------------

// What the edge from a test of x against zero tells on its true and its false side: "0" zero,
// "N" nonzero, "-" nothing.
struct EdgeCase {
    int32_t cond;
    const char *on_true;
    const char *on_false;
};

const EdgeCase edge_cases[] = {
    {1, "0", "N"},   // ==
    {2, "N", "0"},   // !=
    {3, "N", "-"},   // >
    {4, "N", "-"},   // <
    {5, "-", "N"},   // >=
    {6, "-", "N"},   // <=
    {7, "N", "-"},   // u>
    {8, "N", "-"},   // u<: never true against 0, so nothing is known where it fails
    {9, "-", "N"},   // u>=: never false against 0
    {10, "-", "N"},  // u<=
    {35, "-", "-"},  // bit0
    {36, "-", "-"},  // bit1
};

std::string edge(TN *t, BB *p, BB *x) {
    int32_t nonzero = -1;
    if (!Edge_Known_Nonzero(t, p, x, &nonzero)) return "-";
    return nonzero ? "N" : "0";
}

TEST_F(BranchMergeTest, EachConditionsEdgesTellWhatTheTestImplies) {
    for (const EdgeCase &c : edge_cases) {
        fg::Graph g(3);
        TN *x = fg::Tn();
        fg::Logif(g[1], c.cond, x, fg::Lit(0), g[2], g[3]);
        EXPECT_EQ(edge(x, g[1], g[2]), c.on_true) << "condition " << c.cond;
        EXPECT_EQ(edge(x, g[1], g[3]), c.on_false) << "condition " << c.cond;
        // Every value that takes an edge agrees with what the edge claims.
        if (c.cond > 10) continue;
        for (int64_t v : {int64_t(INT32_MIN), int64_t(-1), int64_t(0), int64_t(1), int64_t(INT32_MAX)}) {
            bool holds = opttest::Int_Condition_Holds(c.cond, v, 0, false);
            std::string claim = holds ? c.on_true : c.on_false;
            if (claim == "0") {
                EXPECT_EQ(v, 0) << "condition " << c.cond;
            } else if (claim == "N") {
                EXPECT_NE(v, 0) << "condition " << c.cond;
            }
        }
    }
}

TEST_F(BranchMergeTest, OnlyATestOfTheValueAgainstZeroWithTwoTargetsTellsAnything) {
    struct Case {
        const char *what;
        std::function<void(fg::Graph &, TN *)> build;
        const char *on_true;
    };
    const Case cases[] = {
        {"a literal 0", [](fg::Graph &g, TN *x) { fg::Logif(g[1], 1, x, fg::Lit(0), g[2], g[3]); }, "0"},
        {"an 8-byte literal 0", [](fg::Graph &g, TN *x) { fg::Logif(g[1], 1, x, fg::Lit(0, 8), g[2], g[3]); }, "0"},
        {"the unit's literal 0",
         [](fg::Graph &g, TN *x) {
             Zero_Literal_TN = fg::Tn();
             fg::Logif(g[1], 1, x, Zero_Literal_TN, g[2], g[3]);
         },
         "0"},
        {"the zero register's TN",
         [](fg::Graph &g, TN *x) {
             Zero_TN = fg::Tn();
             fg::Logif(g[1], 1, x, Zero_TN, g[2], g[3]);
         },
         "0"},
        {"a literal 1", [](fg::Graph &g, TN *x) { fg::Logif(g[1], 1, x, fg::Lit(1), g[2], g[3]); }, "-"},
        {"another TN", [](fg::Graph &g, TN *x) { fg::Logif(g[1], 1, x, fg::Tn(), g[2], g[3]); }, "-"},
        {"the value second", [](fg::Graph &g, TN *x) { fg::Logif(g[1], 1, fg::Lit(0), x, g[2], g[3]); }, "-"},
        {"another value tested", [](fg::Graph &g, TN *) { fg::Logif(g[1], 1, fg::Tn(), fg::Lit(0), g[2], g[3]); }, "-"},
        {"both targets one block", [](fg::Graph &g, TN *x) { fg::Logif(g[1], 1, x, fg::Lit(0), g[2], g[2]); }, "-"},
        {"a GOTO", [](fg::Graph &g, TN *) { fg::Goto(g[1], g[2]); }, "-"},
    };
    for (const Case &c : cases) {
        fg::Graph g(3);
        TN *x = fg::Tn();
        c.build(g, x);
        EXPECT_EQ(edge(x, g[1], g[2]), c.on_true) << c.what;
        Zero_Literal_TN = Zero_TN = nullptr;
    }
    // A floating value: the integer rules do not apply.
    fg::Graph g(3);
    TN *f = fg::Tn(8, 1);
    fg::Logif(g[1], 1, f, fg::Lit(0), g[2], g[3]);
    EXPECT_EQ(edge(f, g[1], g[2]), "-");
}

// --- Known values at the end of a block -------------------------------------------------------

struct KnownCase {
    const char *what;
    int32_t blocks;
    // Builds the graph with x the value asked about; returns the block asked.
    std::function<BB *(fg::Graph &, TN *x)> build;
    const char *expect;
};

const KnownCase known_cases[] = {
    {"a literal load in the block itself", 1,
     [](fg::Graph &g, TN *x) {
         fg::Ildlit(g[1], x, 5);
         return g[1];
     },
     "N"},
    {"a literal 0 in the block itself", 1,
     [](fg::Graph &g, TN *x) {
         fg::Ildlit(g[1], x, 0);
         return g[1];
     },
     "0"},
    {"the last write counts: a copy after the literal", 1,
     [](fg::Graph &g, TN *x) {
         fg::Ildlit(g[1], x, 0);
         fg::Copy(g[1], x, fg::Tn());
         return g[1];
     },
     "-"},
    {"the last write counts: the literal after a copy", 1,
     [](fg::Graph &g, TN *x) {
         fg::Copy(g[1], x, fg::Tn());
         fg::Ildlit(g[1], x, 3);
         return g[1];
     },
     "N"},
    {"an entry block that does not write the value", 1,
     [](fg::Graph &g, TN *) {
         bmtest::Filler(g[1]);
         return g[1];
     },
     "-"},
    {"predecessors that agree", 4,
     [](fg::Graph &g, TN *x) {
         fg::Logif(g[1], 1, fg::Tn(), fg::Lit(0), g[2], g[3]);
         fg::Ildlit(g[2], x, 1);
         fg::Goto(g[2], g[4]);
         fg::Ildlit(g[3], x, 7);
         return g[4];
     },
     "N"},
    {"predecessors that disagree", 4,
     [](fg::Graph &g, TN *x) {
         fg::Logif(g[1], 1, fg::Tn(), fg::Lit(0), g[2], g[3]);
         fg::Ildlit(g[2], x, 1);
         fg::Goto(g[2], g[4]);
         fg::Ildlit(g[3], x, 0);
         return g[4];
     },
     "-"},
    {"a predecessor's literal and another's not-equal edge agree", 4,
     [](fg::Graph &g, TN *x) {
         fg::Logif(g[1], 1, x, fg::Lit(0), g[2], g[3]);
         fg::Ildlit(g[2], x, 4);
         fg::Goto(g[2], g[4]);
         bmtest::Filler(g[3]);  // reached where x != 0
         return g[4];
     },
     "N"},
    {"an OP_REGCOPY into the value decides nothing", 3,
     [](fg::Graph &g, TN *x) {
         fg::Ildlit(g[1], x, 1);
         fg::Ins(g[2], OP_REGCOPY, nullptr, {fg::Tn(), x});
         return g[2];
     },
     "-"},
    {"an OP_REGCOPY out of the value writes only its destination", 3,
     [](fg::Graph &g, TN *x) {
         fg::Ildlit(g[1], x, 1);
         fg::Ins(g[2], OP_REGCOPY, nullptr, {x, fg::Tn()});
         return g[2];
     },
     "N"},
    {"a block behind an OP_REGCOPY into the value", 3,
     [](fg::Graph &g, TN *x) {
         fg::Ildlit(g[1], x, 1);
         fg::Ins(g[2], OP_REGCOPY, nullptr, {fg::Tn(), x});
         return g[3];
     },
     "-"},
    {"an entry block reached again by a back edge", 3,
     [](fg::Graph &g, TN *x) {
         fg::Logif(g[1], 1, x, fg::Lit(0), g[2], g[3]);
         fg::Ildlit(g[2], x, 1);
         fg::Goto(g[2], g[1]);
         return g[1];
     },
     "-"},
    {"an address-taken label", 2,
     [](fg::Graph &g, TN *x) {
         fg::Ildlit(g[1], x, 1);
         fg::Label(g[2], 7, 0x80);
         return g[2];
     },
     "-"},
    {"a label entered from outside the routine", 2,
     [](fg::Graph &g, TN *x) {
         fg::Ildlit(g[1], x, 1);
         fg::Label(g[2], 7, 0, 1u << 29);
         return g[2];
     },
     "-"},
    {"a plain label", 2,
     [](fg::Graph &g, TN *x) {
         fg::Ildlit(g[1], x, 1);
         fg::Label(g[2], 7);
         return g[2];
     },
     "N"},
    {"a loop whose back edge tells nothing: the open question", 4,
     [](fg::Graph &g, TN *x) {
         fg::Ildlit(g[1], x, 1);
         fg::Logif(g[2], 1, fg::Tn(), fg::Lit(0), g[3], g[4]);
         bmtest::Filler(g[3]);
         fg::Goto(g[3], g[2]);
         return g[2];
     },
     "-"},
    {"the exit of that loop", 4,
     [](fg::Graph &g, TN *x) {
         fg::Ildlit(g[1], x, 1);
         fg::Logif(g[2], 1, fg::Tn(), fg::Lit(0), g[3], g[4]);
         bmtest::Filler(g[3]);
         fg::Goto(g[3], g[2]);
         return g[4];
     },
     "-"},
    {"a loop whose back edge is taken where x != 0", 4,
     [](fg::Graph &g, TN *x) {
         fg::Ildlit(g[1], x, 1);
         bmtest::Filler(g[2]);
         fg::Logif(g[3], 2, x, fg::Lit(0), g[2], g[4]);
         return g[2];
     },
     "N"},
    {"the false edge of u< carries the block's own value", 3,
     [](fg::Graph &g, TN *x) {
         fg::Ildlit(g[1], x, 5);
         fg::Logif(g[1], 8, x, fg::Lit(0), g[2], g[3]);
         fg::Return(g[2]);
         return g[3];
     },
     "N"},
    {"the false edge of u< from an undecided block", 3,
     [](fg::Graph &g, TN *x) {
         fg::Logif(g[1], 8, x, fg::Lit(0), g[2], g[3]);
         return g[3];
     },
     "-"},
    {"the true edge of u> from an undecided block", 3,
     [](fg::Graph &g, TN *x) {
         fg::Logif(g[1], 7, x, fg::Lit(0), g[2], g[3]);
         return g[2];
     },
     "N"},
    {"the false edge of == after a literal 0: never taken, and it says nonzero", 3,
     [](fg::Graph &g, TN *x) {
         fg::Ildlit(g[1], x, 0);
         fg::Logif(g[1], 1, x, fg::Lit(0), g[2], g[3]);
         fg::Return(g[2]);
         return g[3];
     },
     "N"},
};

TEST_F(BranchMergeTest, KnownValueAtTheEndOfABlock) {
    for (const KnownCase &c : known_cases) {
        fg::Graph g(c.blocks);
        TN *x = fg::Tn();
        BB *asked = c.build(g, x);
        fg::Undef(x);
        EXPECT_EQ(Known(x, asked), c.expect) << c.what;
    }
}

// A literal is never written by a block, so its value is asked of the predecessors like any
// other TN's.
TEST_F(BranchMergeTest, ALiteralIsNeverDefinedByABlock) {
    fg::Graph g(2);
    TN *lit = fg::Lit(0);
    fg::Ins(g[2], OP_ILDLIT, lit, {fg::Lit(3)}, 0);
    EXPECT_EQ(Block_Defines_TN(g[2], lit), nullptr);
    EXPECT_EQ(Known(lit, g[2]), "-");  // block 1, the entry, does not write it
}

// The walk over predecessors keeps its own stack: twenty thousand blocks in a row, the literal
// in the first one.
TEST_F(BranchMergeTest, AChainOfTwentyThousandBlocksIsWalked) {
    fg::Graph g(20000);
    TN *x = fg::Tn();
    fg::Ildlit(g[1], x, 9);
    for (int32_t i = 2; i <= 20000; i++) bmtest::Filler(g[i]);
    fg::Undef(x);
    EXPECT_EQ(Known(x, g[20000]), "N");
    // The same with a back edge to block 2 that tells nothing: undecided all along.
    fg::Logif(g[20000], 1, fg::Tn(), fg::Lit(0), g[2], g[20000]);
    EXPECT_EQ(Known(x, g[19999]), "-");
}

}  // namespace bm_known_test
