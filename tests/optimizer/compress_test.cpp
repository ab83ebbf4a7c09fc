// The flow-graph clean-up on small graphs built in process: bypassing empty jumps, folding known
// branches, joining empty returns, removing unreachable blocks, merging a block with its only
// successor, the pass loop with its result, numbering and trace headings.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/run/controls.h"
#include "core/md/dedicated_regs.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/diag/trace.h"
#include "optimizer/flow/cflow.h"
#include "optimizer/flow/compress.h"
#include "optimizer/flow/reorder.h"
#include "tests/optimizer/flow_graph.h"

namespace cf_compress_test {

using fg::Graph;

// Controls and trace words that a test changes are put back afterwards.
class Compress : public ::testing::Test {
protected:
    intptr_t saved_fltedge = Control_Table[CTRL_fltedge].current;
    intptr_t saved_range = Control_Table[CTRL_range].current;
    void SetUp() override {
        Trace_Reset();
        Compress_Reset();
        Control_Table[CTRL_fltedge].current = 0;
        Control_Table[CTRL_range].current = 0;
    }
    void TearDown() override {
        Trace_Reset();
        Compress_Reset();
        Control_Table[CTRL_fltedge].current = saved_fltedge;
        Control_Table[CTRL_range].current = saved_range;
    }
};

// Blocks that hold a plain instruction, so that neither bypassing nor the empty-return rules
// touch them.
void fill(BB *b) { fg::Add(b, fg::Tn(), fg::Tn(), fg::Lit(1)); }

// --- Folding a LOGIF ------------------------------------------------------------------------

// Which way a LOGIF on the given operands folds: "T" to the true target, "F" to the false one,
// "-" not at all.
struct FoldCase {
    const char *what;
    int32_t condition;
    // Operand kinds: 'L' a 4-byte literal of the value, 'W' an 8-byte literal, 'T' a fresh 4-byte
    // TN, 'D' a fresh 8-byte TN, 'S' the same TN as the other operand, 'I' a TN loaded by
    // OP_ILDLIT of the value.
    char kind1;
    int32_t value1;
    char kind2;
    int32_t value2;
    const char *expect;
};

const FoldCase fold_cases[] = {
    // Both values known: signed, unsigned and bit tests.
    {"3 > 2", 3, 'L', 3, 'L', 2, "T"},
    {"-1 < 0", 4, 'L', -1, 'L', 0, "T"},
    {"-1 u< 0", 8, 'L', -1, 'L', 0, "F"},
    {"-1 u> 5", 7, 'L', -1, 'L', 5, "T"},
    {"7 == 7", 1, 'L', 7, 'L', 7, "T"},
    {"7 != 7", 2, 'L', 7, 'L', 7, "F"},
    {"5 >= 6", 5, 'L', 5, 'L', 6, "F"},
    {"u<= equal", 10, 'L', 9, 'L', 9, "T"},
    {"bit 2 of 4 is set: bit0 false", 35, 'L', 4, 'L', 2, "F"},
    {"bit 2 of 4 is set: bit1 true", 36, 'L', 4, 'L', 2, "T"},
    {"bit 34 is bit 2", 36, 'L', 4, 'L', 34, "T"},
    {"loaded literal", 3, 'I', 10, 'L', 3, "T"},
    {"8-byte literals", 4, 'W', -5, 'W', 2, "T"},
    {"floating code on known values is not decided", 11, 'L', 1, 'L', 1, "-"},
    // Only the second operand known, at an end of the range.
    {"x > INT_MAX", 3, 'T', 0, 'L', INT32_MAX, "F"},
    {"x < INT_MIN", 4, 'T', 0, 'L', INT32_MIN, "F"},
    {"x >= INT_MIN", 5, 'T', 0, 'L', INT32_MIN, "T"},
    {"x <= INT_MAX", 6, 'T', 0, 'L', INT32_MAX, "T"},
    {"x u> all ones", 7, 'T', 0, 'L', -1, "F"},
    {"x u< 0", 8, 'T', 0, 'L', 0, "F"},
    {"x u>= 0", 9, 'T', 0, 'L', 0, "T"},
    {"x u<= all ones", 10, 'T', 0, 'L', -1, "T"},
    {"x > INT_MAX - 1", 3, 'T', 0, 'L', INT32_MAX - 1, "-"},
    {"x == INT_MAX", 1, 'T', 0, 'L', INT32_MAX, "-"},
    {"literal first is not tested", 4, 'L', INT32_MAX, 'T', 0, "-"},
    {"8-byte second operand", 3, 'T', 0, 'W', INT32_MAX, "-"},
    {"8-byte first operand against the 32-bit end", 3, 'D', 0, 'L', INT32_MAX, "-"},
    // A TN against itself.
    {"x == x", 1, 'T', 0, 'S', 0, "T"},
    {"x != x", 2, 'T', 0, 'S', 0, "F"},
    {"x u< x", 8, 'T', 0, 'S', 0, "F"},
    {"x u>= x", 9, 'T', 0, 'S', 0, "T"},
    {"x bit0 x", 35, 'T', 0, 'S', 0, "-"},
    {"unknown against unknown", 1, 'T', 0, 'T', 0, "-"},
};

TN *operand(char kind, int32_t value, TN *other, BB *def_block) {
    switch (kind) {
    case 'L': return fg::Lit(value);
    case 'W': return fg::Lit(value, 8);
    case 'T': return fg::Tn();
    case 'D': return fg::Tn(8);
    case 'S': return other;
    case 'I': {
        TN *t = fg::Tn();
        fg::Ildlit(def_block, t, value);
        return t;
    }
    default: return nullptr;
    }
}

TEST_F(Compress, FoldKnownLogifTable) {
    for (const FoldCase &c : fold_cases) {
        SCOPED_TRACE(c.what);
        Graph g(3);
        TN *x = operand(c.kind1, c.value1, nullptr, g[1]);
        TN *y = operand(c.kind2, c.value2, x, g[1]);
        fg::Logif(g[1], c.condition, x, y, g[2], g[3]);
        Cflow_Changed = 0;
        int32_t folded = fold_known_logif(g[1]);
        std::string got = !folded ? "-" : BB_goto(g[1]) == g[2] ? "T" : "F";
        EXPECT_EQ(got, c.expect);
        EXPECT_EQ(Cflow_Changed, folded);
        EXPECT_EQ(g[1]->BB_ending_type, folded ? BB_GOTO : BB_LOGIF);
    }
}

TEST_F(Compress, KnownValuesThroughOrAndZeroRegisters) {
    Graph g(3);
    TN *a = fg::Tn(), *b = fg::Tn(), *both = fg::Tn(), *loop = fg::Tn();
    fg::Ildlit(g[1], a, 0x10);
    fg::Copy_Lit(g[1], b, 0x01);  // a copy is no known value
    TN *lit = fg::Lit(0x01);
    fg::Bor(g[1], both, a, lit);
    fg::Bor(g[1], loop, loop, lit);  // reads itself: never known, and no endless walk
    int32_t v = 0;
    EXPECT_TRUE(cflow_known_value(both, &v, true));
    EXPECT_EQ(v, 0x11);
    EXPECT_FALSE(cflow_known_value(both, &v, false));
    EXPECT_FALSE(cflow_known_value(b, &v, true));
    EXPECT_FALSE(cflow_known_value(loop, &v, true));
    EXPECT_FALSE(cflow_known_value(nullptr, &v, true));

    // Zero_TN is zero only while the machine description gives it the zero register.
    TN *saved_zero = Zero_TN;
    int32_t saved_row = MD_Dedicated.zero;
    Zero_TN = fg::Tn();
    MD_Dedicated.zero = 0;
    EXPECT_FALSE(cflow_known_value(Zero_TN, &v, true));
    MD_Dedicated.zero = 1;
    v = 5;
    EXPECT_TRUE(cflow_known_value(Zero_TN, &v, true));
    EXPECT_EQ(v, 0);
    Zero_TN = saved_zero;
    MD_Dedicated.zero = saved_row;
}

TEST_F(Compress, FloatingSelfTestFoldsOnlyWhenTrusted) {
    // "ss==" and "dd<" of a floating TN against itself: a NaN would make either wrong.
    const struct {
        int32_t condition, fltedge;
        const char *expect;
    } cases[] = {{11, 0, "-"}, {11, 2, "-"}, {11, 3, "T"}, {32, 3, "F"}, {16, 3, "T"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.condition * 10 + c.fltedge);
        Graph g(3);
        Control_Table[CTRL_fltedge].current = c.fltedge;
        TN *f = fg::Tn(4, 1);
        fg::Logif(g[1], c.condition, f, f, g[2], g[3]);
        int32_t folded = fold_known_logif(g[1]);
        EXPECT_EQ(!folded ? "-" : BB_goto(g[1]) == g[2] ? "T" : "F", std::string(c.expect));
    }
}

TEST_F(Compress, LogifWithOneTargetBecomesGotoUnlessTargetsAreNone) {
    Graph g(3);
    fg::Logif(g[1], 1, fg::Tn(), fg::Tn(), g[3], g[3]);
    EXPECT_EQ(fold_known_logif(g[1]), 1);
    EXPECT_EQ(BB_goto(g[1]), g[3]);

    Graph h(2);
    fg::Logif(h[1], 1, fg::Tn(), fg::Tn(), nullptr, nullptr);
    fg::Label(h[2], 2, 0x80);
    EXPECT_EQ(fold_known_logif(h[1]), 0);
    EXPECT_EQ(Compress_BBs(), 0);
    EXPECT_EQ(h[1]->BB_ending_type, BB_LOGIF);
}

// --- Folding a VARGOTO ----------------------------------------------------------------------

TEST_F(Compress, FoldKnownVargoto) {
    const struct {
        const char *what;
        int32_t selector;  // the literal's value
        bool by_or;        // the selector is an OP_BOR of it with 0
        int32_t expect;    // the block jumped to, 0 for no fold
    } cases[] = {
        {"first entry", 1, false, 2},
        {"last entry", 3, false, 4},
        {"below the table", 0, false, 0},
        {"past the table", 4, false, 0},
        {"no OR for a selector", 2, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Graph g(4);
        TN *sel = fg::Tn();
        if (c.by_or) fg::Bor(g[1], sel, fg::Lit(c.selector), fg::Lit(0));
        else fg::Ildlit(g[1], sel, c.selector);
        fg::Vargoto(g[1], sel, {g[2], g[3], g[4]});
        int32_t folded = fold_known_vargoto(g[1]);
        EXPECT_EQ(folded, c.expect ? 1 : 0);
        if (c.expect) EXPECT_EQ(BB_goto(g[1]), g[c.expect]);
        else EXPECT_EQ(g[1]->BB_ending_type, BB_VARGOTO);
    }
}

TEST_F(Compress, SwitchOnConstantMatchingNoCaseLosesTheSwitch) {
    // A range guard on the constant 9 sends it to the default; the switch after the guard has
    // a selector outside its table and becomes unreachable instead of stopping the run.
    Graph g(5);
    TN *sel = fg::Tn();
    fg::Ildlit(g[1], sel, 9);
    fg::Logif(g[1], 7, sel, fg::Lit(2), g[5], g[2]);  // u> 2: to the default
    fg::Vargoto(g[2], sel, {g[3], g[4], g[5]});
    fill(g[3]);
    fill(g[4]);
    fill(g[5]);
    fg::Return(g[3]);
    fg::Return(g[4]);
    EXPECT_EQ(Compress_BBs(), 1);
    EXPECT_EQ(fg::Dump(), "1 RETURN f=1 i=2\n");
}

// --- Bypassing empty blocks -------------------------------------------------------------------

TEST_F(Compress, ChainOfEmptyGotosIntoLoopIsBypassed) {
    // 1 -> 2 -> 3 (empty) -> 4, a loop 4 <-> 5 left by 5's test, then 6.
    Graph g(6);
    fill(g[1]);
    fg::Scope(g[2]);
    fg::Lineno(g[3], 7);
    fill(g[4]);
    fill(g[5]);
    fill(g[6]);
    g[2]->BB_branch_line = 20;
    g[3]->BB_branch_line = 30;
    fg::Goto(g[4], g[5]);
    fg::Logif(g[5], 1, fg::Tn(), fg::Tn(), g[4], g[6]);
    EXPECT_EQ(skip_empty_gotos(g[2]), g[4]);
    EXPECT_EQ(Compress_BBs(), 1);
    // 2 and 3 are gone: 1 jumps straight into the loop, with the line of the first block it
    // passed; the loop's two blocks became one.
    EXPECT_EQ(fg::Dump(), "1 GOTO ->2 f=1 i=1\n2 LOGIF == ->2,3 i=2\n3 RETURN i=1\n");
    EXPECT_EQ(g[1]->BB_branch_line, 20);
}

TEST_F(Compress, BypassStopsAtBlocksThatMustStay) {
    // Each row: what the empty block 2 carries; it is kept as the target of 1 when it must stay.
    const struct {
        const char *what;
        uint32_t flag, moreflag, label_flags, label_moreflags;
        bool keeps;
    } cases[] = {
        {"plain empty block", 0, 0, 0, 0, false},
        {"entry block", 0x1, 0, 0, 0, true},
        {"pinned label (bit 29)", 0, 0, 0, 1u << 29, true},
        {"pinned label (bit 4)", 0, 0, 0, 1u << 4, true},
        {"pinned label (bit 5)", 0, 0, 0, 1u << 5, true},
        {"address-taken label", 0, 0, 0x80, 0, false},
        {"address-taken label with 0x20", 0, 0x20, 0x80, 0, true},
        {"0x20 alone", 0, 0x20, 0, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Graph g(3);
        fill(g[1]);
        fill(g[3]);
        g[2]->BB_flag |= c.flag;
        g[2]->BB_moreflag |= c.moreflag;
        if (c.label_flags || c.label_moreflags) fg::Label(g[2], 12, c.label_flags, c.label_moreflags);
        EXPECT_EQ(skip_empty_gotos(g[2]), c.keeps ? g[2] : g[3]);
    }
}

TEST_F(Compress, CycleOfEmptyGotosEnds) {
    // 1 jumps into an empty cycle 2 -> 3 -> 4 -> 2; extra blocks change BB_Count so that the
    // bounded walk ends on each member of the cycle in turn.
    for (int32_t extra = 0; extra < 3; extra++) {
        SCOPED_TRACE(extra);
        Graph g(4 + extra);
        fill(g[1]);
        fg::Goto(g[4], g[2]);
        for (int32_t i = 5; i <= 4 + extra; i++) fill(g[i]);
        BB *end = skip_empty_gotos(g[2]);
        EXPECT_TRUE(end == g[2] || end == g[3] || end == g[4]);
        Compress_BBs();
        // The entry still leads into what is left of the cycle, an empty block that loops.
        BB *t = BB_goto(First_BB);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(BB_Is_Empty(t));
        EXPECT_EQ(t->BB_ending_type, BB_GOTO);
        EXPECT_EQ(First_BB->BB_next, t);
        // A second clean-up finds nothing more to do.
        EXPECT_EQ(Compress_BBs(), 0);
    }
}

// --- Empty returns ----------------------------------------------------------------------------

TEST_F(Compress, EmptyReturnsWithEqualFieldsJoinTheLast) {
    // 1 tests and returns through three empty returns (2, 4, 6) with the same value; 3 and 5
    // hold code and return by themselves.
    Graph g(6);
    TN *r = fg::Tn();
    TN *c = fg::Tn();
    fg::Logif(g[1], 1, c, fg::Lit(0), g[2], g[3]);
    fill(g[1]);
    fill(g[3]);
    fill(g[5]);
    fg::Return(g[2], r);
    fg::Logif(g[3], 2, c, fg::Lit(1), g[4], g[5]);
    fg::Return(g[4], r);
    fg::Return(g[5], r);
    fg::Return(g[6], r);
    delete_empty_branches();
    // 2 and 4 jump to 6, and the tests then pass them by; 5 falls into 6 with the same
    // results, so it jumps there as well.
    EXPECT_EQ(fg::Dump(),
              "1 LOGIF == ->6,3 f=1 i=1\n2 GOTO ->6\n3 LOGIF != ->6,5 i=1\n4 GOTO ->6\n5 GOTO ->6 i=1\n6 RETURN\n");
    EXPECT_EQ(Compress_BBs(), 1);
    EXPECT_EQ(fg::Dump(), "1 LOGIF == ->4,2 f=1 i=1\n2 LOGIF != ->4,3 i=1\n3 GOTO ->4 i=1\n4 RETURN\n");
}

TEST_F(Compress, EmptyReturnsWithOtherFieldsStayApart) {
    Graph g(4);
    TN *c = fg::Tn();
    fill(g[1]);
    fill(g[3]);
    fg::Logif(g[1], 1, c, fg::Lit(0), g[2], g[3]);
    fg::Return(g[2], fg::Tn());
    fg::Logif(g[3], 1, c, fg::Lit(1), g[4], g[2]);
    fg::Return(g[4], nullptr, nullptr, fg::Tn());
    EXPECT_EQ(Compress_BBs(), 0);
    EXPECT_EQ(g[2]->BB_ending_type, BB_RETURN);
    EXPECT_EQ(g[4]->BB_ending_type, BB_RETURN);
}

// --- Unreachable blocks -----------------------------------------------------------------------

TEST_F(Compress, UnreachableBlocksAreRemovedOrKept) {
    // 1 returns; 2 .. 6 are unreachable, each with one thing that decides its fate.
    Graph g(6);
    fill(g[1]);
    fg::Return(g[1]);
    fg::Scope(g[2]);
    fill(g[2]);
    g[2]->BB_flag |= 0x200;            // must stay: emptied to a placeholder, its scope kept
    fill(g[3]);
    fg::Label(g[3], 30, 0x800);        // its label must stay defined
    fill(g[4]);
    fg::Label(g[4], 40, 0x80);         // address-taken: reachable from outside
    fill(g[5]);
    fg::Label(g[5], 50, 0, 1u << 29);  // pinned by bit 29: also reachable from outside
    fill(g[6]);
    fg::Label(g[6], 60);               // a plain label: removed with its block
    for (int32_t i = 2; i <= 6; i++) fg::Return(g[i]);
    EXPECT_EQ(Compress_BBs(), 1);
    EXPECT_EQ(fg::Dump(), "1 RETURN f=1 i=1\n2 GOTO ->- f=600 i=1\n3 RETURN i=1 L40/80/0\n4 RETURN i=1 L50/0/20000000\n");
    EXPECT_EQ(fg::Opcodes(g[2]), std::vector<int32_t>{OP_SCOPE});
    EXPECT_EQ(fg::Dump_Dead(), "3 RETURN mf=800 L30/800/0\n");
    EXPECT_EQ(BB_Count, 5);
    // Emptied once, the placeholder is no change the next time.
    EXPECT_EQ(Compress_BBs(), 0);
}

TEST_F(Compress, VargotoWithoutTableReachesOnlyAddressTakenLabels) {
    // 1 jumps through a table it does not have: 3 (address-taken) stays, 2 and 4 go; 4's label
    // is kept on the dead chain, 2's is not.
    Graph g(4);
    for (int32_t i = 1; i <= 4; i++) fill(g[i]);
    fg::Vargoto(g[1], fg::Tn(), {});
    fg::Label(g[2], 20);
    fg::Label(g[3], 30, 0x80);
    fg::Return(g[3]);
    fg::Label(g[4], 40, 0x800);
    EXPECT_EQ(Compress_BBs(), 1);
    EXPECT_EQ(fg::Dump(), "1 VARGOTO ->* f=1 i=1\n2 RETURN i=1 L30/80/0\n");
    EXPECT_EQ(fg::Dump_Dead(), "4 RETURN mf=800 L40/800/0\n");
}

TEST_F(Compress, DoheadWithUnreachableTailBecomesGoto) {
    Graph g(4);
    fill(g[1]);
    fill(g[2]);
    fill(g[3]);
    fg::Dohead(g[1], g[2], g[3]);
    fg::Goto(g[2], g[4]);
    g[1]->BB_flag |= 0x10;  // no merging, to see the ending alone
    g[2]->BB_flag |= 0x10;
    fg::Return(g[3]);
    Compress_BBs();
    EXPECT_EQ(fg::Dump(), "1 GOTO ->2 f=11 i=1\n2 GOTO ->3 f=10 i=1\n3 RETURN\n");
}

TEST_F(Compress, UnitsOfOneKind) {
    {
        Graph g(0);
        EXPECT_EQ(Compress_BBs(), 0);
        Reorder_BBs();
        EXPECT_EQ(First_BB, nullptr);
    }
    {
        Graph g(1);
        EXPECT_EQ(Compress_BBs(), 0);
        EXPECT_EQ(fg::Dump(), "1 RETURN f=1\n");
    }
    {
        // An entry and a return with code: merged into one.
        Graph g(2);
        fill(g[1]);
        fill(g[2]);
        EXPECT_EQ(Compress_BBs(), 1);
        EXPECT_EQ(fg::Dump(), "1 RETURN f=1 i=2\n");
        EXPECT_EQ(BB_Count, 2);
    }
    {
        // Every block must stay: the unreachable ones become placeholders, nothing merges.
        Graph g(3);
        for (int32_t i = 1; i <= 3; i++) g[i]->BB_flag |= 0x200;
        fill(g[1]);
        fg::Return(g[1]);
        EXPECT_EQ(Compress_BBs(), 1);
        EXPECT_EQ(fg::Dump(), "1 RETURN f=201 i=1\n2 GOTO ->- f=600\n3 GOTO ->- f=600\n");
    }
}

TEST_F(Compress, BlockNumberedAboveCountRaisesIt) {
    Graph g(2);
    fill(g[1]);
    fg::Logif(g[1], 1, fg::Tn(), fg::Tn(), g[2], g[2]);
    BB *late = g.add(g[1]);
    late->BB_id = late->BB_num = 40;  // made by a later pass, not yet numbered
    fill(late);
    fg::Goto(late, g[2]);
    cflow_index_bbs();
    EXPECT_EQ(BB_Count, 41);
    EXPECT_EQ(BB_By_Number[40], late);
    EXPECT_EQ(BB_Chain_Pred[2], late);
    pass_release();
    cflow_forget_tables();
    Compress_BBs();
    // 40 was unreachable; after the clean-up both numbers follow the chain again.
    EXPECT_EQ(fg::Dump(), "1 RETURN f=1 i=1\n");
    EXPECT_EQ(BB_Count, 2);
}

TEST_F(Compress, SecondNumbersFollowTheChainOnceABlockLeft) {
    // 1 -> 3 (2 unreachable); 3 and 4 are kept apart by the merge class.
    Graph g(4);
    fill(g[1]);
    fill(g[2]);
    fill(g[3]);
    fill(g[4]);
    fg::Goto(g[1], g[3]);
    g[4]->BB_moreflag |= 0x20;
    EXPECT_EQ(Compress_BBs(), 1);
    EXPECT_EQ(fg::Dump(), "1 GOTO ->2 f=1 i=2\n2 RETURN mf=20 i=1\n");
    // Without a removal the second numbers stay as they were.
    Graph h(3);
    fill(h[1]);
    fill(h[2]);
    fill(h[3]);
    fg::Goto(h[1], h[3]);
    fg::Goto(h[3], h[2]);
    h[2]->BB_moreflag |= 0x20;
    h[3]->BB_flag |= 0x10;
    h[1]->BB_flag |= 0x10;
    h[1]->BB_num = 9;
    EXPECT_EQ(Compress_BBs(), 0);
    EXPECT_EQ(h[1]->BB_num, 9);
}

// --- Merging -----------------------------------------------------------------------------------

TEST_F(Compress, MergeTakesTheSuccessorsEndingAndFlags) {
    Graph g(3);
    fill(g[1]);
    fill(g[2]);
    fill(g[3]);
    g[1]->BB_flag |= 0x200 | 0x20;  // kept, and it holds a call
    g[1]->BB_nest = 1;
    g[1]->BB_first_line = 10;
    g[1]->BB_last_line = 11;
    g[2]->BB_flag |= 0x10 | 0x8;
    g[2]->BB_moreflag |= 0x4;
    g[2]->BB_nest = 3;
    g[2]->BB_last_line = 21;
    g[2]->BB_branch_line = 22;
    TN *c = fg::Tn();
    fg::Logif(g[2], 3, c, fg::Lit(1), g[3], g[3]);
    cflow_index_bbs();
    merge_bb_into(g[1], g[2]);
    EXPECT_EQ(fg::Ins_Count(g[1]), 2);
    EXPECT_EQ(fg::Ins_Count(g[2]), 0);
    EXPECT_EQ(g[1]->BB_flag, 0x1u | 0x200 | 0x20 | 0x10 | 0x8);
    EXPECT_EQ(g[1]->BB_moreflag, 0x4u);
    EXPECT_EQ(g[1]->BB_nest, 3);
    EXPECT_EQ(g[1]->BB_first_line, 10);
    EXPECT_EQ(g[1]->BB_last_line, 21);
    EXPECT_EQ(g[1]->BB_branch_line, 22);
    EXPECT_EQ(g[1]->BB_ending_type, BB_LOGIF);
    EXPECT_EQ(BB_condval1(g[1]), c);
    EXPECT_EQ(BB_branch(g[1], 1), g[3]);
}

TEST_F(Compress, MergeRefusals) {
    // 1 GOTO 2, both with code; each row changes one thing and says whether 2 still merges into 1.
    const struct {
        const char *what;
        uint32_t flag1, flag2, moreflag1, moreflag2, label_flags, label_moreflags;
        bool second_predecessor, switch52;
        bool merges;
    } cases[] = {
        {"plain", 0, 0, 0, 0, 0, 0, false, false, true},
        {"both carry 0x20", 0, 0, 0x20, 0x20, 0, 0, false, false, true},
        {"0x20 on one side", 0, 0, 0x20, 0, 0, 0, false, false, false},
        {"may not absorb", 0x10, 0, 0, 0, 0, 0, false, false, false},
        {"target must stay", 0, 0x200, 0, 0, 0, 0, false, false, false},
        {"address-taken label", 0, 0, 0, 0, 0x80, 0, false, false, false},
        {"kept label (0x800) merges", 0, 0, 0, 0, 0x800, 0, false, false, true},
        {"pinned label", 0, 0, 0, 0, 0, 1u << 29, false, false, false},
        {"two predecessors", 0, 0, 0, 0, 0, 0, true, false, false},
        {"switch 52, target returns", 0, 0, 0, 0, 0, 0, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Trace_Reset();
        if (c.switch52) Set_Trace(TK_SWITCH, 52);
        Graph g(3);
        fill(g[1]);
        fill(g[2]);
        fill(g[3]);
        g[1]->BB_flag |= c.flag1;
        g[2]->BB_flag |= c.flag2;
        g[1]->BB_moreflag |= c.moreflag1;
        g[2]->BB_moreflag |= c.moreflag2;
        if (c.label_flags || c.label_moreflags) fg::Label(g[2], 7, c.label_flags, c.label_moreflags);
        // 2 returns; 3 is reached from 1's test so that 1 is a LOGIF only when 2 needs a
        // second predecessor.
        fg::Return(g[2]);
        if (c.second_predecessor) {
            fg::Logif(g[1], 1, fg::Tn(), fg::Tn(), g[3], g[2]);
            fg::Goto(g[3], g[2]);
            g[3]->BB_flag |= 0x10;
        } else {
            fg::Goto(g[1], g[2]);
        }
        Compress_BBs();
        bool merged = fg::Ins_Count(g[1]) >= 2 && g[1]->BB_ending_type == BB_RETURN;
        EXPECT_EQ(merged, c.merges);
    }
    Trace_Reset();
    // Under switch 52 a target that ends in GOTO still merges.
    Set_Trace(TK_SWITCH, 52);
    Graph g(3);
    fill(g[1]);
    fill(g[2]);
    fill(g[3]);
    g[3]->BB_moreflag |= 0x20;
    Compress_BBs();
    EXPECT_EQ(fg::Dump(), "1 GOTO ->2 f=1 i=2\n2 RETURN mf=20 i=1\n");
}

TEST_F(Compress, CycleOfMergeCandidatesEnds) {
    // The entry leads into a cycle 2 -> 3 -> 4 -> 2 of blocks with code, each the only
    // predecessor of the next but for 2, which the entry reaches too.
    Graph g(4);
    for (int32_t i = 1; i <= 4; i++) fill(g[i]);
    fg::Goto(g[4], g[2]);
    EXPECT_EQ(Compress_BBs(), 1);
    EXPECT_EQ(fg::Dump(), "1 GOTO ->2 f=1 i=1\n2 GOTO ->2 i=3\n");
}

TEST_F(Compress, LongChainMergesIntoOneBlock) {
    // 100,000 blocks in a row: every walk keeps its own stack.
    constexpr int32_t n = 100000;
    Graph g(n);
    for (int32_t i = 1; i <= n; i++) fill(g[i]);
    EXPECT_EQ(Compress_BBs(), 1);
    EXPECT_EQ(fg::Chain(), std::vector<int32_t>{1});
    EXPECT_EQ(fg::Ins_Count(g[1]), n);
    EXPECT_EQ(BB_Count, 2);
}

TEST_F(Compress, LongRunOfEmptyBlocksIsPassedOnce) {
    // 100,000 empty blocks between the entry and the return: every one is passed by, and each
    // is walked once, not once for every block before it.
    constexpr int32_t n = 100000;
    Graph g(n);
    fill(g[1]);
    fill(g[n]);
    Compress_BBs();
    EXPECT_EQ(fg::Dump(), "1 RETURN f=1 i=2\n");
}

TEST_F(Compress, LongChainOfTestsStaysReachable) {
    // Each block tests and goes on or leaves to the last: nothing merges, nothing is lost.
    constexpr int32_t n = 100000;
    Graph g(n);
    TN *c = fg::Tn(), *zero = fg::Lit(0);
    for (int32_t i = 1; i < n; i++) {
        fill(g[i]);
        fg::Logif(g[i], 1, c, zero, g[n], g[i + 1]);
    }
    fill(g[n]);
    Compress_BBs();
    EXPECT_EQ(int32_t(fg::Chain().size()), n);
}

// --- The pass loop and its traces ------------------------------------------------------------

std::vector<std::string> headings(const std::string &text) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = text.find("CONTROL FLOW GRAPH", at)) != std::string::npos) {
        size_t end = text.find(" *** ", at);
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

TEST_F(Compress, TraceHeadingsNameTheStepThatChanged) {
    Graph g(3);
    fill(g[1]);
    fill(g[3]);
    fg::Logif(g[1], 1, fg::Tn(), fg::Tn(), g[2], g[3]);  // 2 is empty
    Set_Trace(25, 1 | 4);
    irtest::TraceCapture cap;
    EXPECT_EQ(Compress_BBs(), 1);
    // Pass 1 sends the test past 2 and removes 2; pass 2 finds both targets alike, makes the
    // test a jump and merges; pass 3 changes nothing. BB_Count was 4 at the start, so the count
    // begins at 7.
    EXPECT_EQ(headings(cap.text()),
              (std::vector<std::string>{
                  "CONTROL FLOW GRAPH, (1) BEFORE COMPRESSING BASIC BLOCKS: ",
                  "CONTROL FLOW GRAPH, AFTER DELETING UNREACHABLE BLOCKS:",
                  "CONTROL FLOW GRAPH, RETRY(2.7) COMPRESSING BASIC BLOCKS: changed at delete_empty_branches",
                  "CONTROL FLOW GRAPH, AFTER DELETING UNREACHABLE BLOCKS:",
                  "CONTROL FLOW GRAPH, RETRY(3.6) COMPRESSING BASIC BLOCKS: changed at delete_empty_branches",
                  "CONTROL FLOW GRAPH, AFTER DELETING UNREACHABLE BLOCKS:",
              }));
    EXPECT_NE(cap.text().find(" *** tr25 dump, CONTROL FLOW GRAPH, (1) BEFORE"), std::string::npos);
    // The pass counter runs on across calls.
    irtest::TraceCapture again;
    Compress_BBs();
    EXPECT_EQ(headings(again.text()).front(), "CONTROL FLOW GRAPH, (4) BEFORE COMPRESSING BASIC BLOCKS: ");
}

}  // namespace cf_compress_test

namespace cf_compress_property {
using cf_compress_test::fill;
using fg::Graph;
}  // namespace cf_compress_property

namespace cf_compress_property {

// Random graphs (fixed seeds) of blocks that are empty or hold one marked instruction, with
// GOTO, LOGIF (on unknown values), VARGOTO and RETURN endings and a few flags and labels. The
// clean-up must end, leave no branch into a block outside the chain, number the chain 1 .. n,
// and keep exactly the marked instructions that the entry could reach before; reordering then
// keeps the same blocks.
struct Rng {
    uint32_t s;
    uint32_t next() {
        s = s * 1103515245u + 12345u;
        return s >> 16;
    }
    int32_t below(int32_t n) { return int32_t(next() % uint32_t(n)); }
};

std::set<INS *> reachable_marks() {
    std::set<BB *> seen;
    std::set<INS *> marks;
    std::vector<BB *> stack;
    auto push = [&](BB *b) {
        if (b && seen.insert(b).second) stack.push_back(b);
    };
    for (BB *b = First_BB; b; b = b->BB_next)
        if ((b->BB_flag & 0x1) || (b->BB_label && (b->BB_label->ST_flags & 0x80))) push(b);
    while (!stack.empty()) {
        BB *b = stack.back();
        stack.pop_back();
        for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next)
            if (c->INSCH_ins->INS_opcode == OP_IADD) marks.insert(c->INSCH_ins);
        switch (b->BB_ending_type) {
        case BB_GOTO: push(BB_goto(b)); break;
        case BB_LOGIF: push(BB_branch(b, 0)); push(BB_branch(b, 1)); break;
        case BB_VARGOTO:
            for (intptr_t i = 0; i < BB_vargoto_cnt(b); i++) push(BB_vargoto_branches(b)[i]);
            break;
        default: break;
        }
    }
    return marks;
}

TEST(CompressProperty, RandomGraphsKeepWhatTheEntryReaches) {
    for (uint32_t seed = 1; seed <= 400; seed++) {
        SCOPED_TRACE(seed);
        Rng r{seed};
        int32_t n = 2 + r.below(11);
        Graph g(n);
        for (int32_t i = 1; i <= n; i++) {
            BB *b = g[i];
            if (r.below(3)) fill(b);
            int32_t kind = r.below(10);
            BB *t1 = g[1 + r.below(n)], *t2 = g[1 + r.below(n)];
            if (kind < 4) fg::Goto(b, t1);
            else if (kind < 7) fg::Logif(b, 1 + r.below(10), fg::Tn(), fg::Tn(), t1, t2);
            else if (kind < 8) fg::Vargoto(b, fg::Tn(), {t1, t2, g[1 + r.below(n)]});
            else fg::Return(b, r.below(2) ? nullptr : fg::Tn());
            if (r.below(8) == 0) b->BB_flag |= 0x200;
            if (r.below(8) == 0) b->BB_flag |= 0x10;
            if (r.below(10) == 0) fg::Label(b, 100 + i, r.below(2) ? 0x80u : 0x800u);
        }
        std::set<INS *> before = reachable_marks();
        Compress_BBs();
        std::set<INS *> after = reachable_marks();
        EXPECT_EQ(before, after);
        std::set<BB *> chain;
        int32_t count = 0;
        for (BB *b = First_BB; b; b = b->BB_next) {
            chain.insert(b);
            EXPECT_EQ(b->BB_id, ++count);
        }
        EXPECT_GE(BB_Count, count + 1);
        for (BB *b = First_BB; b; b = b->BB_next) {
            EXPECT_LT(b->BB_num, BB_Count);
            std::vector<BB *> targets;
            if (b->BB_ending_type == BB_GOTO && !(b->BB_flag & 0x400)) targets.push_back(BB_goto(b));
            if (b->BB_ending_type == BB_LOGIF) targets = {BB_branch(b, 0), BB_branch(b, 1)};
            if (b->BB_ending_type == BB_VARGOTO)
                for (intptr_t i = 0; i < BB_vargoto_cnt(b); i++) targets.push_back(BB_vargoto_branches(b)[i]);
            for (BB *t : targets) EXPECT_TRUE(chain.count(t)) << fg::Dump();
        }
        // A second clean-up has nothing left to do.
        EXPECT_EQ(Compress_BBs(), 0) << fg::Dump();
        // Reordering only moves blocks: the same blocks stay, numbered in chain order.
        for (BB *b = First_BB; b; b = b->BB_next) {
            b->BB_tb = r.below(4) == 0 ? 1 : 0;
            if (r.below(4) == 0) b->BB_moreflag |= 0x80;
        }
        if (r.below(2)) Set_Trace(TK_SWITCH, 26);
        Reorder_BBs();
        Trace_Reset();
        EXPECT_EQ(reachable_marks(), before);
        std::set<BB *> reordered;
        count = 0;
        for (BB *b = First_BB; b; b = b->BB_next) {
            reordered.insert(b);
            EXPECT_EQ(b->BB_id, ++count);
        }
        EXPECT_EQ(reordered, chain);
    }
}

}  // namespace cf_compress_property
