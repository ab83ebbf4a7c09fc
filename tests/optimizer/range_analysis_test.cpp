// Known-condition propagation on small in-process graphs: decided tests become GOTOs, edges are
// sent past empty decided blocks, small blocks are copied for the predecessor that decides them,
// and what must not be decided is not.
#include <gtest/gtest.h>

#include <string>

#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/md/dedicated_regs.h"
#include "core/md/md_unit_setup.h"
#include "core/unit/expr_tree.h"
#include "core/run/phase.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/tcon/tcon_settings.h"
#include "core/diag/trace.h"
#include "core/ir/type_codes.h"
#include "optimizer/flow/compress.h"
#include "optimizer/flow/range_analysis.h"
#include "tests/optimizer/flow_graph.h"

namespace range_analysis_test {

using fg::Graph;

// Controls of one test, restored afterwards; the analysis starts as for a new run.
struct RangeControls {
    intptr_t saved_range = Control_Table[CTRL_range].current;
    intptr_t saved_fltedge = Control_Table[CTRL_fltedge].current;
    const char *saved_name = Cur_PU_Name;
    explicit RangeControls(int32_t range, int32_t fltedge = 1) {
        Control_Table[CTRL_range].current = range;
        Control_Table[CTRL_fltedge].current = fltedge;
        Cur_PU_Name = "f";
        Range_Analysis_Reset();
    }
    ~RangeControls() {
        Control_Table[CTRL_range].current = saved_range;
        Control_Table[CTRL_fltedge].current = saved_fltedge;
        Cur_PU_Name = saved_name;
        Clear_Trace(25, 32);
        Range_Analysis_Reset();
    }
};

// A TN written in more than one place: nothing is known of it but what the flow says.
TN *var(int32_t size = 4) {
    TN *t = fg::Tn(size);
    fg::Undef(t);
    return t;
}

// x = value in b, with x keeping no defining instruction.
void assign(BB *b, TN *x, int32_t value) {
    fg::Copy_Lit(b, x, value);
    fg::Undef(x);
}

int32_t chain_size() { return int32_t(fg::Chain().size()); }

constexpr int32_t EQ = 1, NE = 2, GT = 3, LT = 4, GE = 5, LE = 6, UGT = 7, ULT = 8, UGE = 9, ULE = 10;

// 1: x == 5 ? 2 : 3; 2 and 3 go to 4; 4 tests x == 5 again (after `filler` instructions) and
// goes to 5 or 6.
void repeated_test(Graph &g, TN *x, int32_t filler, bool call = false) {
    TN *y = var();
    fg::Logif(g[1], EQ, x, fg::Lit(5), g[2], g[3]);
    fg::Goto(g[2], g[4]);
    fg::Goto(g[3], g[4]);
    for (int32_t i = 0; i < filler; i++) assign(g[4], y, i);
    if (call) fg::Call(g[4]);
    fg::Logif(g[4], EQ, x, fg::Lit(5), g[5], g[6]);
    fg::Return(g[5]);
    fg::Return(g[6]);
}

TEST(RangeAnalysis, RepeatedEqualityTestIsBypassedOrCopied) {
    struct Case {
        int32_t filler;
        const char *after;
    };
    const Case cases[] = {
        // Empty: each predecessor goes straight to the decided target.
        {0, "1 LOGIF == ->2,3 f=1\n2 GOTO ->5\n3 GOTO ->6\n4 LOGIF == ->5,6\n5 RETURN\n6 RETURN\n"},
        // One instruction: block 2 gets a copy (placed before its target, already a GOTO); then
        // block 3 is the only predecessor left and decides block 4 itself.
        {1, "1 LOGIF == ->2,3 f=1\n2 GOTO ->5\n3 GOTO ->4\n4 GOTO ->7 i=1\n5 GOTO ->6 i=1\n6 RETURN\n7 RETURN\n"},
    };
    for (const Case &c : cases) {
        RangeControls rc(2);
        Graph g(6);
        TN *x = var();
        repeated_test(g, x, c.filler);
        EXPECT_EQ(range_analysis(1), 1) << c.filler;
        EXPECT_EQ(fg::Dump(), c.after) << c.filler;
        EXPECT_EQ(BB_Count, chain_size() + 1);
    }
}

TEST(RangeAnalysis, ThroughTheCleanUp) {
    // The clean-up runs the analysis as its fourth step, then removes the test block it left
    // unreachable and merges each return into its only predecessor.
    RangeControls rc(2);
    Graph g(6);
    TN *x = var();
    repeated_test(g, x, 0);
    assign(g[2], var(), 1);
    assign(g[3], var(), 2);
    // Different results, so the two empty returns are not joined first.
    fg::Return(g[5], var());
    fg::Return(g[6], var());
    EXPECT_EQ(Compress_BBs(), 1);
    EXPECT_EQ(fg::Dump(), "1 LOGIF == ->2,3 f=1\n2 RETURN i=1\n3 RETURN i=1\n");
    EXPECT_EQ(BB_Count, 4);
}

TEST(RangeAnalysis, LargeBlocksAndCallsAreNotCopied) {
    struct Case {
        int32_t filler;
        bool call;
        int32_t copies;
    };
    const Case cases[] = {{4, false, 1}, {5, false, 0}, {1, true, 0}, {0, true, 0}};
    for (const Case &c : cases) {
        RangeControls rc(2);
        Graph g(6);
        TN *x = var();
        repeated_test(g, x, c.filler, c.call);
        range_analysis(1);
        EXPECT_EQ(chain_size(), 6 + c.copies) << c.filler << " " << c.call;
        // Not copied: block 4 keeps its test, reached on both edges.
        if (!c.copies) {
            EXPECT_EQ(g[4]->BB_ending_type, BB_LOGIF) << c.filler << " " << c.call;
        }
    }
}

TEST(RangeAnalysis, AssignedValuesDecideSignedAndUnsignedTests) {
    struct Case {
        int32_t value, cond, limit;
        bool taken;
    };
    const Case cases[] = {
        {3, LT, 10, true},   {-1, LT, 10, true},  {-1, ULT, 10, false}, {3, ULT, 10, true},
        {10, LT, 10, false}, {10, LE, 10, true},  {11, UGE, 10, true},  {-5, UGT, 10, true},
        {7, EQ, 7, true},    {7, NE, 7, false},   {9, GT, 10, false},   {10, GE, 10, true},
        {0, ULE, 0, true},
    };
    for (const Case &c : cases) {
        RangeControls rc(1);
        Graph g(3);
        TN *x = var();
        assign(g[1], x, c.value);
        fg::Logif(g[1], c.cond, x, fg::Lit(c.limit), g[2], g[3]);
        fg::Return(g[2]);
        EXPECT_EQ(range_analysis(1), 1) << c.value << " " << c.cond;
        ASSERT_EQ(g[1]->BB_ending_type, BB_GOTO) << c.value << " " << c.cond;
        EXPECT_EQ(BB_goto(g[1]), c.taken ? g[2] : g[3]) << c.value << " " << c.cond;
    }
}

TEST(RangeAnalysis, ClosureDecidesEqualityFromBothBoundsOnlyAboveOne) {
    for (int32_t level : {1, 2}) {
        RangeControls rc(level);
        Graph g(6);
        TN *x = var(), *y = var();
        fg::Logif(g[1], LE, x, fg::Lit(5), g[2], g[4]);
        fg::Logif(g[2], GE, x, fg::Lit(5), g[3], g[4]);
        assign(g[3], y, 1);
        fg::Logif(g[3], EQ, x, fg::Lit(5), g[5], g[6]);
        fg::Return(g[4]);
        fg::Return(g[5]);
        range_analysis(1);
        EXPECT_EQ(fg::Dump_Block(g[3]), level == 1 ? "3 LOGIF == ->5,6 i=1\n" : "3 GOTO ->5 i=1\n") << level;
    }
}

TEST(RangeAnalysis, ConstantFirstOperandAndTwoConstants) {
    RangeControls rc(1);
    Graph g(5);
    TN *x = var();
    assign(g[1], x, 3);
    // 10 > x holds for x = 3: decided through the swapped condition.
    fg::Logif(g[1], GT, fg::Lit(10), x, g[2], g[5]);
    // Two literals: folded by arithmetic; 8-byte literals compare at their whole width.
    fg::Logif(g[2], ULT, fg::Lit(-1, 8), fg::Lit(0, 8), g[5], g[3]);
    fg::Logif(g[3], LT, fg::Lit(-1, 8), fg::Lit(0, 8), g[4], g[5]);
    EXPECT_EQ(range_analysis(1), 1);
    EXPECT_EQ(fg::Dump(), "1 GOTO ->2 f=1 i=1\n2 GOTO ->3\n3 GOTO ->4\n4 GOTO ->5\n5 RETURN\n");
}

TEST(RangeAnalysis, OnlyLiteralLoadsAndConstantTreesDefineAKnownTn) {
    RangeControls rc(2);
    Graph g(4);
    TN *i = fg::Tn(), *n = var(), *seven = fg::Tn(), *x = var();
    // i = 0 is i's defining instruction but not its only write (the loop steps it): the loop
    // test stays.
    fg::Copy_Lit(g[1], i, 0);
    fg::Goto(g[1], g[2]);
    fg::Logif(g[2], LT, i, n, g[3], g[4]);
    fg::Ins(g[3], OP_IADD, i, {i, fg::Lit(1)}, 0);
    fg::Goto(g[3], g[2]);
    // seven is defined by a literal load: a constant wherever it is read.
    fg::Ildlit(g[4], seven, 7);
    assign(g[4], x, 7);
    fg::Logif(g[4], EQ, x, seven, g[1], g[4]);
    range_analysis(1);
    // Block 4 is decided on its own (x = 7 again on the loop edge); block 2 first got a copy of
    // it (5, after 4: its target is the first block), already a GOTO.
    EXPECT_EQ(fg::Dump(), "1 GOTO ->2 f=1 i=1\n2 LOGIF < ->3,5\n3 GOTO ->2 i=1\n4 GOTO ->1 i=2\n5 GOTO ->1 i=2\n");
}

TEST(RangeAnalysis, ZeroTnsCountOnlyWithTheirZeroRegister) {
    for (int32_t row : {0, 1}) {
        RangeControls rc(2);
        Graph g(3);
        MD_DEDICATED saved_rows = MD_Dedicated;
        TN *saved_zero = Zero_TN;
        MD_Dedicated.zero = row;
        Zero_TN = fg::Tn();
        TN *x = var();
        assign(g[1], x, 0);
        fg::Logif(g[1], EQ, x, Zero_TN, g[2], g[3]);
        fg::Return(g[2]);
        range_analysis(1);
        EXPECT_EQ(g[1]->BB_ending_type, row ? BB_GOTO : BB_LOGIF) << row;
        Zero_TN = saved_zero;
        MD_Dedicated = saved_rows;
    }
}

TEST(RangeAnalysis, EightByteValues) {
    RangeControls rc(1);
    Graph g(4);
    TN *x = var(8);
    fg::Ins(g[1], OP_COPY, x, {fg::Lit(-1, 8)});
    fg::Undef(x);
    // -1 as an 8-byte value is the unsigned maximum, above 4294967295.
    fg::Logif(g[1], UGT, x, fg::Lit(-1, 8), g[4], g[2]);
    fg::Logif(g[2], LT, x, fg::Lit(0, 8), g[3], g[4]);
    fg::Return(g[3]);
    range_analysis(1);
    // Block 1 goes to 2, whose test its edge decides: the jump is sent on to 3.
    EXPECT_EQ(fg::Dump(), "1 GOTO ->3 f=1 i=1\n2 LOGIF < ->3,4\n3 RETURN\n4 RETURN\n");
}

TEST(RangeAnalysis, BitTestsAndUnknownValuesStay) {
    RangeControls rc(2);
    Graph g(4);
    TN *x = var(), *y = var();
    assign(g[1], x, 4);
    fg::Logif(g[1], 35, x, fg::Lit(2), g[2], g[3]);     // bit test: no relation
    fg::Logif(g[2], EQ, x, y, g[3], g[4]);              // nothing known of y
    fg::Return(g[3]);
    EXPECT_EQ(range_analysis(1), 0);
    EXPECT_EQ(fg::Dump(), "1 LOGIF bit0 ->2,3 f=1 i=1\n2 LOGIF == ->3,4\n3 RETURN\n4 RETURN\n");
}

TEST(RangeAnalysis, NoRecordReturnsAtOnce) {
    RangeControls rc(2);
    Set_Trace(25, 32);
    Graph g(3);
    TN *x = var(), *y = var();
    fg::Logif(g[1], EQ, x, y, g[2], g[3]);
    irtest::TraceCapture tc;
    EXPECT_EQ(range_analysis(1), 0);
    EXPECT_EQ(tc.text(), "PKV entered\nPKR n_bits = 0\n");
}

TEST(RangeAnalysis, AdditionCarriesRelationsOnlyWithoutOverflow) {
    struct Case {
        int32_t xcond, xlimit;  // the test of x in block 1 (its true edge leads on)
        int32_t op, k;          // t = x + k (OP_COPY: t = x)
        int32_t tcond, tlimit;
        bool decided;
    };
    const Case cases[] = {
        {LE, 5, OP_IADD, 1, LE, 6, true},
        {EQ, 7, OP_IADD, 3, EQ, 10, true},
        {LE, 5, OP_COPY, 0, LE, 5, true},
        {ULE, 5, OP_UADD, 1, ULE, 6, true},
        {UGE, 5, OP_IADD, -1, UGE, 4, true},
        {GE, 0, OP_IADD, 1, GE, 1, false},                 // x = 2147483647 wraps
        {LT, 100, OP_IADD, -1, LT, 99, false},             // x = -2147483648 wraps
        {EQ, 2147483647, OP_IADD, 1, EQ, INT32_MIN, false},
        {ULE, 5, OP_IADD, -1, ULE, 4, false},              // x = 0 wraps below zero
        {NE, 3, OP_IADD, 1, NE, 4, false},
        {NE, 3, OP_COPY, 0, NE, 3, true},
    };
    for (const Case &c : cases) {
        RangeControls rc(2);
        Graph g(4);
        TN *x = var(), *t = var();
        fg::Logif(g[1], c.xcond, x, fg::Lit(c.xlimit), g[2], g[4]);
        if (c.op == OP_COPY) fg::Copy(g[2], t, x);
        else fg::Ins(g[2], c.op, t, {x, fg::Lit(c.k)});
        fg::Logif(g[2], c.tcond, t, fg::Lit(c.tlimit), g[3], g[4]);
        fg::Return(g[3]);
        range_analysis(1);
        EXPECT_EQ(g[2]->BB_ending_type, c.decided ? BB_GOTO : BB_LOGIF)
            << c.xcond << " " << c.xlimit << " k " << c.k << " " << c.tcond << " " << c.tlimit;
        if (c.decided) {
            EXPECT_EQ(BB_goto(g[2]), g[3]);
        }
    }
}

TEST(RangeAnalysis, XRedefinedAfterTheAdditionCarriesNothing) {
    RangeControls rc(2);
    Graph g(4);
    TN *x = var(), *t = var();
    fg::Logif(g[1], LE, x, fg::Lit(5), g[2], g[4]);
    fg::Add(g[2], t, x, fg::Lit(1));
    fg::Add(g[2], x, x, fg::Lit(100));
    fg::Undef(x);
    fg::Logif(g[2], LE, t, fg::Lit(6), g[3], g[4]);
    fg::Return(g[3]);
    range_analysis(1);
    EXPECT_EQ(g[2]->BB_ending_type, BB_LOGIF);
}

TEST(RangeAnalysis, PredecessorEndings) {
    RangeControls rc(2);
    Graph g(7);
    TN *x = var(), *s = var();
    // 1 switches to 2 or 3; 2 sets x = 5 and switches to the empty test 4 (a VARGOTO is never
    // retargeted); 3 is a LOGIF on x with both targets 4, made a GOTO first.
    fg::Vargoto(g[1], s, {g[2], g[3]});
    assign(g[2], x, 5);
    fg::Vargoto(g[2], s, {g[4], g[6]});
    fg::Logif(g[3], GT, x, fg::Lit(0), g[4], g[4]);
    fg::Logif(g[4], EQ, x, fg::Lit(5), g[5], g[6]);
    fg::Return(g[5]);
    fg::Return(g[6]);
    range_analysis(1);
    EXPECT_EQ(fg::Dump(), "1 VARGOTO ->2,3 f=1\n2 VARGOTO ->4,6 i=1\n3 GOTO ->4\n4 LOGIF == ->5,6\n5 RETURN\n6 RETURN\n"
                          "7 RETURN\n");
}

TEST(RangeAnalysis, EndingsToNoBlock) {
    RangeControls rc(2);
    Graph g(6);
    TN *x = var(), *s = var();
    // Decided tests whose target is none stay tests; a placeholder and a VARGOTO without a
    // table lead nowhere the analysis follows.
    assign(g[1], x, 5);
    fg::Goto(g[1], g[4]);
    assign(g[2], x, 5);
    fg::Logif(g[2], EQ, x, fg::Lit(5), nullptr, nullptr);
    fg::Placeholder(g[3]);
    fg::Logif(g[4], NE, x, fg::Lit(5), g[5], nullptr);
    fg::Vargoto(g[5], s, {});
    range_analysis(1);
    EXPECT_EQ(fg::Dump(), "1 GOTO ->4 f=1 i=1\n2 LOGIF == ->-,- i=1\n3 GOTO ->- f=400\n4 LOGIF != ->5,-\n"
                          "5 VARGOTO ->*\n6 RETURN\n");
}

TEST(RangeAnalysis, CopyCarriesNoLabelOrEntry) {
    RangeControls rc(2);
    Graph g(5);
    TN *x = var(), *y = var();
    // The entry block 1 is also a loop target: 2 (x = 5) and 3 (x = 6) jump back to it.
    fg::Label(g[1], 3, 0x80);
    assign(g[1], y, 0);
    fg::Logif(g[1], EQ, x, fg::Lit(5), g[4], g[5]);
    assign(g[2], x, 5);
    fg::Goto(g[2], g[1]);
    assign(g[3], x, 6);
    fg::Goto(g[3], g[1]);
    fg::Logif(g[4], EQ, y, fg::Lit(0), g[2], g[3]);
    fg::Return(g[5]);
    range_analysis(1);
    // Block 2 reaches a copy of 1 that goes straight to 4 (block 3, the one predecessor left,
    // keeps its jump); the original keeps its label, entry flag and entry record.
    ASSERT_EQ(g[2]->BB_ending_type, BB_GOTO);
    BB *copy = BB_goto(g[2]);
    ASSERT_NE(copy, g[1]);
    EXPECT_EQ(copy->BB_label, nullptr);
    EXPECT_EQ(copy->BB_entry, nullptr);
    EXPECT_EQ(copy->BB_flag & BBF_ENTRY, 0u);
    EXPECT_EQ(fg::Ins_Count(copy), 1);
    EXPECT_EQ(copy->BB_firstINSCH->INSCH_ins, g[1]->BB_firstINSCH->INSCH_ins);
    EXPECT_EQ(g[1]->BB_label != nullptr && g[1]->BB_entry != nullptr && (g[1]->BB_flag & BBF_ENTRY), true);
    int32_t labelled = 0;
    for (BB *b = First_BB; b; b = b->BB_next) labelled += b->BB_label != nullptr;
    EXPECT_EQ(labelled, 1);
}

// Blocks 2..k+1 each set x and jump to block m, which tests x == 1 after one instruction;
// block 1 switches to them. Unreachable filler blocks bring the unit to `blocks` blocks.
int32_t copies_made(int32_t blocks, int32_t preds) {
    Graph g(blocks);
    TN *x = var(), *s = var(), *y = var();
    int32_t m = preds + 2;
    std::vector<BB *> table;
    for (int32_t i = 2; i <= preds + 1; i++) {
        assign(g[i], x, i - 1);
        fg::Goto(g[i], g[m]);
        table.push_back(g[i]);
    }
    fg::Vargoto(g[1], s, table);
    assign(g[m], y, 0);
    fg::Logif(g[m], EQ, x, fg::Lit(1), g[m + 1], g[m + 2]);
    for (int32_t i = m + 1; i <= blocks; i++) fg::Return(g[i]);
    range_analysis(1);
    return chain_size() - blocks;
}

TEST(RangeAnalysis, CopyBudgetIsAnEighthOfTheBlocksPlusTwo) {
    struct Case {
        int32_t blocks, copies;
    };
    for (const Case &c : {Case{22, 4}, Case{23, 5}}) {
        RangeControls rc(2);
        EXPECT_EQ(copies_made(c.blocks, 8), c.copies) << c.blocks;
    }
}

TEST(RangeAnalysis, GateOncePerUnitBelowThree) {
    struct Case {
        int32_t level, runs_before_new_unit, runs_after;
    };
    for (const Case &c : {Case{2, 1, 2}, Case{3, 2, 3}}) {
        RangeControls rc(c.level);
        Set_Trace(25, 32);
        Graph g(3);
        TN *x = var();
        assign(g[1], x, 1);
        fg::Logif(g[1], EQ, x, fg::Lit(1), g[2], g[3]);
        irtest::TraceCapture tc;
        auto runs = [&] {
            std::string t = tc.text();
            int32_t n = 0;
            for (size_t p = t.find("PKV entered"); p != std::string::npos; p = t.find("PKV entered", p + 1)) n++;
            return n;
        };
        range_analysis(1);
        range_analysis(2);
        EXPECT_EQ(runs(), c.runs_before_new_unit) << c.level;
        Range_Analysis_Unit_Start();
        range_analysis(1);
        EXPECT_EQ(runs(), c.runs_after) << c.level;
    }
}

TEST(RangeAnalysis, RefusedCopyOpensTheGateAgain) {
    RangeControls rc(2);
    Set_Trace(25, 32);
    Graph g(6);
    TN *x = var();
    repeated_test(g, x, 5);
    irtest::TraceCapture tc;
    range_analysis(1);
    range_analysis(2);
    std::string t = tc.text();
    EXPECT_NE(t.find("PKV entered", t.find("PKV entered") + 1), std::string::npos);
}

TEST(RangeAnalysis, TraceLines) {
    RangeControls rc(1);
    Set_Trace(25, 32);
    Graph g(6);
    TN *x = var();
    repeated_test(g, x, 1);
    irtest::TraceCapture tc;
    range_analysis(1);
    EXPECT_EQ(tc.text(),
              "PKV entered\n"
              "PKR n_bits = 20\n"
              "PKR starting top_loop\n"
              "    more bits in BB2\n"
              "    more bits in BB3\n"
              "PKV changed target 2->BB4 to ->BB7\n"
              "PKV Duplicated block 4 to BB7. pred=BB2 x=BB5.1 instrs\n"
              "PKV simplified-0 BB7(5,6) in f\n"
              "    BB7 simplified to goto BB5\n"
              "    more bits in BB4\n"
              "PKV simplified-0 BB4(5,6) in f\n"
              "    BB4 simplified to goto BB6\n"
              "    more bits in BB5\n"
              "    more bits in BB6\n");
}

// Floating constants come from constant trees; the scope gives the constant leaves their types.
struct FloatScope {
    TY types[12]{};
    TY *saved[12];
    FloatScope() {
        Init_Tree_Statics();
        Const_Nodes_Reset();
        for (int32_t i = 0; i < 12; ++i) {
            saved[i] = Be_Type_Tbl[i];
            types[i].TY_kind = KIND_SCALAR;
            types[i].TY_btype = uint8_t(i);
            Be_Type_Tbl[i] = &types[i];
        }
    }
    ~FloatScope() {
        for (int32_t i = 0; i < 12; ++i) Be_Type_Tbl[i] = saved[i];
        Const_Nodes_Reset();
    }
};

// A TN defined by a load of the floating constant v.
TN *float_const(BB *b, int32_t type, double v) {
    TN *t = fg::Tn(type == BETYPE_R4 ? 4 : 8, 1);
    TCON c;
    Host_To_Targ_Float(&c, type, v);
    INS *ins = fg::Ins(b, OP_COPY, t, {fg::Lit(0)});
    ins->INS_AST = Make_Const_Node(c);
    return t;
}

TEST(RangeAnalysis, FloatingTests) {
    struct Case {
        int32_t fltedge;
        int32_t first_cond;   // test of x against 1.0 in block 1
        int32_t second_cond;  // test in block 3, reached on block 1's false edge
        bool decided;
    };
    const Case cases[] = {
        {1, 14, 15, false},  // ss<, then ss>= on the false edge: a NaN takes that edge too
        {2, 14, 15, true},
        {1, 15, 16, false},  // ss>=, then ss<= on the false edge (ss< implies ss<=)
        {2, 15, 16, true},
        {3, 13, 16, true},   // ss>, then ss<= on the false edge
    };
    for (const Case &c : cases) {
        RangeControls rc(2, c.fltedge);
        FloatScope fs;
        Graph g(5);
        TN *one = float_const(g[1], BETYPE_R4, 1.0);
        TN *x = fg::Tn(4, 1);
        fg::Logif(g[1], c.first_cond, x, one, g[2], g[3]);
        fg::Return(g[2]);
        assign(g[3], var(), 0);
        fg::Logif(g[3], c.second_cond, x, one, g[4], g[5]);
        fg::Return(g[4]);
        range_analysis(1);
        EXPECT_EQ(g[3]->BB_ending_type, c.decided ? BB_GOTO : BB_LOGIF) << c.fltedge << " " << c.first_cond;
    }
}

TEST(RangeAnalysis, FloatingAssignmentsDecideOnlySamePrecisionForms) {
    struct Case {
        int32_t cond;  // x (single) against the constant
        int32_t const_type;
        bool decided;
    };
    const Case cases[] = {{11, BETYPE_R4, true}, {13, BETYPE_R4, true}, {17, BETYPE_R8, false}, {19, BETYPE_R8, false}};
    for (const Case &c : cases) {
        RangeControls rc(2);
        FloatScope fs;
        Graph g(3);
        TN *x = fg::Tn(4, 1);
        TN *src = float_const(g[1], BETYPE_R4, 2.0);
        fg::Copy(g[1], x, src);
        fg::Undef(x);
        TN *k = float_const(g[1], c.const_type, c.cond == 13 ? 1.0 : 2.0);
        fg::Logif(g[1], c.cond, x, k, g[2], g[3]);
        fg::Return(g[2]);
        range_analysis(1);
        EXPECT_EQ(g[1]->BB_ending_type, c.decided ? BB_GOTO : BB_LOGIF) << c.cond;
    }
}

}  // namespace range_analysis_test
