// The branch-merging pass as the unit loop runs it, on small graphs built in process: chaining,
// zero tests becoming jumps, merges over several rounds with the clean-up between them, the
// switch that turns merging off, the floating tests whose inverse a NaN defeats, and units
// where there is nothing to do. Final graphs are the clean-up's numbering after the pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/md/opcode_codes.h"
#include "tests/codegen/peephole/branch_merge_fixture.h"

namespace bm_driver_test {

using bmtest::BranchMergeTest;
using bmtest::Filler;

bool in_chain(const BB *b) {
    for (BB *t = First_BB; t; t = t->BB_next)
        if (t == b) return true;
    return false;
}

// The literal values a block loads, in order.
std::string loads(const BB *b) {
    std::string out;
    for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next)
        if (c->INSCH_ins->INS_opcode == OP_ILDLIT)
            out += (out.empty() ? "" : " ") + std::to_string(c->INSCH_ins->INS_opnd[0]->TN_litvalue);
    return out;
}

TEST_F(BranchMergeTest, AZeroTestReachedOnlyWhereTheValueIsNotZeroBecomesAJump) {
    fg::Graph g(5);
    TN *x = fg::Tn();
    Filler(g[1]);
    fg::Logif(g[1], 1, x, fg::Lit(0), g[2], g[3]);
    Filler(g[2]);
    fg::Goto(g[2], g[5]);
    Filler(g[3]);
    fg::Logif(g[3], 1, x, fg::Lit(0), g[4], g[5]);  // entered only where x != 0
    Filler(g[4]);
    fg::Undef(x);
    Merge_Cond_Branches();
    // Block 3 jumps to 5; 4 is unreachable and goes.
    EXPECT_EQ(fg::Dump(), "1 LOGIF == ->2,3 f=1 i=1\n2 GOTO ->4 i=1\n3 GOTO ->4 i=1\n4 RETURN\n");
    EXPECT_EQ(Branch_Merge_Stats.decided, 1);
    EXPECT_EQ(Branch_Merge_Stats.limit_reached, 0);
}

TEST_F(BranchMergeTest, ALiteralLoadedBeforeTheTestDecidesIt) {
    fg::Graph g(3);
    TN *x = fg::Tn();
    fg::Ildlit(g[1], x, 5);
    fg::Logif(g[1], 1, x, fg::Lit(0), g[2], g[3]);
    Filler(g[2]);
    fg::Undef(x);  // written elsewhere too: the clean-up's own folding does not know it
    Merge_Cond_Branches();
    // 1 jumps to its false target 3, 2 goes, and 1 takes in 3.
    EXPECT_EQ(fg::Dump(), "1 RETURN f=1 i=1\n");
}

TEST_F(BranchMergeTest, ABranchIsChainedThroughAnEmptyBlockRepeatingItsTest) {
    fg::Graph g(5);
    TN *x = fg::Tn();
    Filler(g[1]);
    fg::Logif(g[1], 1, x, fg::Lit(0), g[2], g[4]);
    fg::Lineno(g[2], 12);  // still empty
    fg::Logif(g[2], 1, x, fg::Lit(0), g[3], g[4]);
    Filler(g[3]);
    fg::Goto(g[3], g[5]);
    Filler(g[4]);
    fg::Undef(x);
    Merge_Cond_Branches();
    EXPECT_EQ(BB_branch(g[1], 0), g[3]);
    EXPECT_FALSE(in_chain(g[2]));
    EXPECT_EQ(fg::Dump(), "1 LOGIF == ->2,3 f=1 i=1\n2 GOTO ->4 i=1\n3 GOTO ->4 i=1\n4 RETURN\n");
    EXPECT_EQ(Branch_Merge_Stats.chained, 1);
}

// The count-register test decrements as it tests: going past a repeated one would skip a count.
TEST_F(BranchMergeTest, TheLoopCountTestIsNeverChained) {
    fg::Graph g(4);
    TN *count = fg::Tn();
    Filler(g[1]);
    fg::Logif(g[1], 37, count, fg::Lit(0), g[2], g[4]);
    fg::Logif(g[2], 37, count, fg::Lit(0), g[3], g[4]);
    Filler(g[3]);
    BM_Chain_Targets();
    EXPECT_EQ(BB_branch(g[1], 0), g[2]);
    BB_condition(g[1]) = BB_condition(g[2]) = 2;  // the same shape on !=
    BM_Chain_Targets();
    EXPECT_EQ(BB_branch(g[1], 0), g[3]);
}

TEST_F(BranchMergeTest, ATwoBlockCycleOfEmptySameTestBlocksFinishes) {
    fg::Graph g(4);
    TN *x = fg::Tn();
    Filler(g[1]);
    fg::Logif(g[1], 1, x, fg::Lit(0), g[2], g[4]);
    fg::Logif(g[2], 1, x, fg::Lit(0), g[3], g[4]);
    fg::Logif(g[3], 1, x, fg::Lit(0), g[2], g[4]);
    fg::Undef(x);
    Merge_Cond_Branches();
    // Where x is 0 the program loops for ever, as it did; the loop is one empty block now.
    EXPECT_EQ(fg::Dump(), "1 LOGIF == ->2,3 f=1 i=1\n2 GOTO ->2\n3 RETURN\n");
    EXPECT_EQ(Branch_Merge_Stats.limit_reached, 0);
}

TEST_F(BranchMergeTest, ALoopWithoutInformationOnItsBackEdgeKeepsTheTestBehindIt) {
    fg::Graph g(6);
    TN *x = fg::Tn();
    fg::Ildlit(g[1], x, 1);
    Filler(g[2]);
    fg::Logif(g[2], 1, fg::Tn(), fg::Lit(0), g[3], g[4]);
    Filler(g[3]);
    fg::Goto(g[3], g[2]);
    fg::Logif(g[4], 1, x, fg::Lit(0), g[5], g[6]);
    Filler(g[5]);
    fg::Undef(x);
    const char *const unchanged =
        "1 GOTO ->2 f=1 i=1\n2 LOGIF == ->3,4 i=1\n3 GOTO ->2 i=1\n4 LOGIF == ->5,6\n5 GOTO ->6 i=1\n6 RETURN\n";
    EXPECT_EQ(fg::Dump(), unchanged);
    Merge_Cond_Branches();
    EXPECT_EQ(fg::Dump(), unchanged);
    EXPECT_EQ(Branch_Merge_Stats.decided, 0);
}

// Building the lists must not drop a block that only an entry from outside the routine
// reaches; the clean-up keeps it, and so does the pass.
TEST_F(BranchMergeTest, ABlockEnteredFromOutsideTheRoutineStays) {
    fg::Graph g(4);
    TN *x = fg::Tn();
    Filler(g[1]);
    fg::Logif(g[1], 1, x, fg::Lit(0), g[2], g[4]);
    Filler(g[2]);
    fg::Goto(g[2], g[4]);
    Filler(g[3]);
    fg::Label(g[3], 5, 0, 1u << 29);
    fg::Undef(x);
    const char *const kept = "1 LOGIF == ->2,4 f=1 i=1\n2 GOTO ->4 i=1\n3 GOTO ->4 i=1 L5/0/20000000\n4 RETURN\n";
    Compress_BBs();
    EXPECT_EQ(fg::Dump(), kept);
    Merge_Cond_Branches();
    EXPECT_EQ(fg::Dump(), kept);
}

TEST_F(BranchMergeTest, AUnitWithoutBlocks) {
    fg::Graph g(0);
    Merge_Cond_Branches();
    EXPECT_EQ(First_BB, nullptr);
    EXPECT_EQ(Branch_Merge_Stats.repetitions, 0);
}

// Tests against other values, floating tests and tests without empty targets count for nothing:
// the pass stops after its first look, before numbering the blocks or building any list.
TEST_F(BranchMergeTest, WhenTheSurveyCountsNothingThePassStopsAtOnce) {
    fg::Graph g(4);
    Filler(g[1]);
    fg::Logif(g[1], 4, fg::Tn(), fg::Tn(), g[2], g[3]);
    Filler(g[2]);
    fg::Logif(g[2], 29, fg::Tn(8, 1), fg::Lit(0), g[3], g[4]);  // floating, its false target empty
    Filler(g[3]);
    for (int32_t i = 1; i <= 4; i++) g[i]->BB_num = 10 * i;
    Merge_Cond_Branches();
    EXPECT_EQ(Branch_Merge_Stats.repetitions, 1);
    EXPECT_EQ(BB_Pred_Lists.lists, nullptr);
    for (int32_t i = 1; i <= 4; i++) EXPECT_EQ(g[i]->BB_num, 10 * i);
}

// Three shapes in a row on one test and its inverse: each round merges a pair, the clean-up
// drops the merged blocks, and the next round finds the next pair.
TEST_F(BranchMergeTest, ShapesInARowAreMergedRoundByRound) {
    fg::Graph g(10);
    TN *x = fg::Tn(), *y = fg::Tn();
    fg::Logif(g[1], 4, x, y, g[2], g[3]);
    fg::Goto(g[2], g[4]);
    fg::Goto(g[3], g[4]);
    fg::Logif(g[4], 4, x, y, g[5], g[6]);
    fg::Goto(g[5], g[7]);
    fg::Goto(g[6], g[7]);
    fg::Logif(g[7], 5, x, y, g[8], g[9]);  // >=: the inverse
    fg::Goto(g[8], g[10]);
    fg::Goto(g[9], g[10]);
    const int32_t values[] = {0, 0, 10, 11, 20, 30, 31, 40, 50, 51, 60};
    for (int32_t i = 2; i <= 10; i++) fg::Ildlit(g[i], fg::Tn(), values[i]);
    Merge_Cond_Branches();
    EXPECT_EQ(fg::Dump(), "1 LOGIF < ->2,3 f=1\n2 GOTO ->4 i=3\n3 GOTO ->4 i=3\n4 RETURN i=3\n");
    EXPECT_EQ(loads(g[2]), "10 30 51");
    EXPECT_EQ(loads(g[3]), "11 31 50");
    EXPECT_EQ(loads(g[10]), "20 40 60");
    EXPECT_EQ(Branch_Merge_Stats.merged, 2);
}

// With trace kind 25 bit 0x40 the shapes stay apart; chaining and the zero tests go on.
TEST_F(BranchMergeTest, TheTraceSwitchStopsMergingOnly) {
    for (int32_t off : {1, 0}) {
        Trace_Reset();
        Branch_Merge_Reset();
        if (off) Parse_Trace_Flag("-tt25,0x40");
        fg::Graph g(12);
        TN *x = fg::Tn(), *v = fg::Tn(), *y = fg::Tn(), *z = fg::Tn();
        // Chaining: 2 repeats 1's test.
        Filler(g[1]);
        fg::Logif(g[1], 1, x, fg::Lit(0), g[2], g[4]);
        fg::Logif(g[2], 1, x, fg::Lit(0), g[3], g[4]);
        Filler(g[3]);
        // A zero test decided by the literal before it.
        fg::Ildlit(g[4], v, 3);
        fg::Logif(g[4], 2, v, fg::Lit(0), g[6], g[5]);
        Filler(g[5]);
        // Two shapes on y < z.
        Filler(g[6]);
        fg::Logif(g[6], 4, y, z, g[7], g[8]);
        fg::Goto(g[7], g[9]);
        Filler(g[7]);
        Filler(g[8]);
        Filler(g[9]);
        fg::Logif(g[9], 4, y, z, g[10], g[11]);
        fg::Goto(g[10], g[12]);
        Filler(g[10]);
        Filler(g[11]);
        fg::Undef(x);
        fg::Undef(v);
        Merge_Cond_Branches();
        EXPECT_EQ(BB_branch(g[1], 0), g[3]) << "off " << off;
        EXPECT_EQ(Branch_Merge_Stats.chained, 1) << "off " << off;
        EXPECT_EQ(Branch_Merge_Stats.decided, 1) << "off " << off;
        EXPECT_EQ(Branch_Merge_Stats.merged, off ? 0 : 1) << "off " << off;
        EXPECT_EQ(in_chain(g[9]), off != 0) << "off " << off;
    }
}

// Floating tests: the same test is always merged; an ordered test and its inverse only where a
// NaN takes opposite edges of them, whatever an earlier unit left in the condition table.
TEST_F(BranchMergeTest, FloatingShapesOnInverseTestsFollowTheNaNRule) {
    struct Case {
        int32_t fltedge;
        int32_t oform;
        int32_t table_cleared;  // the table as a unit's expansion set-up left it
        int32_t cond_a, cond_b;
        int32_t merged;
    };
    const Case cases[] = {
        {2, OFORM_QXV, 0, 32, 33, 1},  // dd< then dd>=
        {3, OFORM_EABI, 1, 32, 33, 1},
        {1, OFORM_QXV, 0, 32, 33, 0},  // a NaN fails both: no inverse
        {0, OFORM_QXV, 0, 14, 15, 0},  // ss< then ss>=
        {2, OFORM_WINCE, 0, 32, 33, 0},
        {2, OFORM_XML, 0, 31, 34, 0},  // dd> then dd<=
        {1, OFORM_QXV, 0, 32, 32, 1},  // the same test
        {1, OFORM_QXV, 0, 29, 30, 1},  // dd== then dd!=: equality keeps its inverse
    };
    for (const Case &c : cases) {
        Branch_Merge_Reset();
        Control_Table[CTRL_fltedge].current = c.fltedge;
        Object_Format = c.oform;
        Cond_Table_Unit_Setup(c.table_cleared);
        fg::Graph g(7);
        TN *x = fg::Tn(8, 1), *y = fg::Tn(8, 1);
        fg::Logif(g[1], c.cond_a, x, y, g[2], g[3]);
        fg::Goto(g[2], g[4]);
        fg::Logif(g[4], c.cond_b, x, y, g[5], g[6]);
        fg::Goto(g[5], g[7]);
        for (int32_t i = 2; i <= 7; i++) Filler(g[i]);
        Merge_Cond_Branches();
        EXPECT_EQ(Branch_Merge_Stats.merged, c.merged)
            << "fltedge " << c.fltedge << " oform " << c.oform << " " << c.cond_a << "/" << c.cond_b;
        EXPECT_EQ(in_chain(g[4]), !c.merged);
    }
}

}  // namespace bm_driver_test
