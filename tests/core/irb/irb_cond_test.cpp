// Conditions and selections: comparisons as values (branch-free against 0, else through a
// selection), TO_SELECT with and without an arm assigned before the branch, conditional branches
// with the condition table and the short-circuit forms, switches 50 and 42, the literal operand
// of a block's compare, and the choice between the value and control-flow forms of AND / OR.
#include <gtest/gtest.h>

#include "core/unit/bb.h"
#include "core/irb/irb_expr.h"
#include "core/irb/irb_state.h"
#include "tests/core/irb/irb_expr_unit.h"

namespace {

using irbexpr::ExprUnit;

using Cases = std::vector<irbexpr::DumpCase>;

// Each tree built by Irb_Expr in a fresh unit, against the dump of the blocks.
void check_values(const Cases &cases) { irbexpr::check_dumps(cases, Irb_Expr); }

// Each condition branched on against a true block and a false block made for it.
void check_branches(const Cases &cases) {
    for (const irbexpr::DumpCase &c : cases) {
        ExprUnit u;
        ND *t = u.tree(c.tree);
        BB *yes = Alloc_BB(), *no = Alloc_BB();
        yes->BB_id = 90;
        no->BB_id = 91;
        Word_Stack_Push(&Irb_True_Stack, reinterpret_cast<intptr_t>(yes));
        Word_Stack_Push(&Irb_False_Stack, reinterpret_cast<intptr_t>(no));
        Irb_Cond_Branch(t);
        EXPECT_EQ(u.dump(), c.dump) << c.tree;
        EXPECT_EQ(Irb_True_Stack.top, 0) << c.tree;
        EXPECT_EQ(Irb_False_Stack.top, 0) << c.tree;
    }
}

TEST(irb_cond, ComparisonsWithZeroHaveNoBranch) {
    check_values({
        {"(=OP_ILT (TN a) (C I4 0))", "BB1\n  OP_LSHR t1 = a, #31\n  OP_BAND t2 = t1, #1\n"},
        {"(=OP_IGE (TN a) (C I4 0))", "BB1\n  OP_LSHR t1 = a, #31\n  OP_BAND t2 = t1, #1\n  OP_BXOR t3 = t2, #1\n"},
        {"(=OP_IEQ (TN a) (C I4 0))", "BB1\n  OP_LEAD0 t1 = a\n  OP_LSHR t2 = t1, #5\n  OP_BAND t3 = t2, #1\n"},
        {"(=OP_UGT (TN a) (C U4 0))",
         "BB1\n  OP_LEAD0 t1 = a\n  OP_LSHR t2 = t1, #5\n  OP_BAND t3 = t2, #1\n  OP_BXOR t4 = t3, #1\n"},
        {"(=OP_ILE (TN a) (C I4 0))",
         "BB1\n  OP_LEAD0 t1 = a\n  OP_LSHR t2 = a, #26\n  OP_BOR t3 = t1, t2\n  OP_LSHR t4 = t3, #5\n"
         "  OP_BAND t5 = t4, #1\n"},
        {"(=OP_ULT (TN a) (C U4 0))", "BB1\n"},
        {"(=OP_ULT (CALL f) (C U4 0))", "BB1\n  OP_LOADHI t1 = #'f'\n  OP_LOAD t2 = t1, #'f'\n  TO_CALL t3 = t2\n"},
    });
}

TEST(irb_cond, ChoiceOfAndOrForm) {
    struct Case {
        const char *tree;
        int32_t pref, result;
        const char *after;  // the operators of the tree afterwards, leaves left out
    };
    const Case cases[] = {
        {"(=OP_BAND (=OP_ILT (TN a) (TN b)) (=OP_IGT (TN c) (TN e)))", 1, -1, "TO_CFAND(OP_ILT, OP_IGT)"},
        {"(=OP_BAND (TN a) (TN b))", -1, 1, "OP_BAND"},
        {"(=OP_BAND (=OP_ILT (TN a) (TN b)) (TN c))", -1, -1, "TO_CFAND(OP_ILT, OP_BAND)"},
        {"(=OP_BAND (=OP_ILT (TN a) (TN b)) (TN c))", 1, 1, "OP_BAND(OP_ILT)"},
        {"(=OP_BOR (=OP_ILT (TN a) (TN b)) (TN c))", -1, -1, "TO_CFOR(OP_ILT)"},
        {"(=OP_BAND (=OP_BAND (TN a) (TN b)) (=OP_ILT (TN c) (TN e)))", 1, 1, "OP_BAND(OP_BAND, OP_ILT)"},
        {"(=OP_BAND (=OP_BAND (TN a) (TN b)) (=OP_ILT (TN c) (TN e)))", -1, -1, "TO_CFAND(OP_BAND(OP_BAND), OP_ILT)"},
        {"(=OP_BAND (=OP_ILT (TN a) (TN b)) (=OP_ILT (CALL f) (TN e)))", -1, 1, "OP_BAND(OP_ILT, OP_ILT(TO_CALL))"},
        {"lang=1 (=OP_BAND (=OP_ILT (TN a) (TN b)) (=OP_ILT (CALL f) (TN e)))", -1, -1,
         "TO_CFAND(OP_ILT, OP_ILT(TO_CALL))"},
        {"sw=50 (=OP_BAND (=OP_ILT (TN a) (TN b)) (=OP_IGT (TN c) (TN e)))", -1, 1, "OP_BAND(OP_ILT, OP_IGT)"},
    };
    for (const Case &c : cases) {
        ExprUnit u;
        ND *t = u.tree(c.tree);
        EXPECT_EQ(Choose_And_Or_Form(t, c.pref), c.result) << c.tree;
        EXPECT_EQ(irbexpr::Shape(t), c.after) << c.tree;
    }
}

TEST(irb_cond, ZeroConstantsAndAssignedSymbols) {
    ExprUnit u;
    struct Zero {
        const char *tree;
        int32_t zero;
    };
    for (const Zero &z : {Zero{"(C I4 0)", 1}, Zero{"(C U4 0)", 1}, Zero{"(C I2 0)", 0}, Zero{"(C I4 1)", 0},
                          Zero{"(C I8 0)", 0}, Zero{"(TN a)", 0}})
        EXPECT_EQ(Is_Zero_Int_Const(u.tree(z.tree)), z.zero) << z.tree;
    ST *v = u.var("v", BETYPE_I4, 8);
    ST *w = u.var("w", BETYPE_I4, 12);
    ND *t = u.tree("(=TO_COMMA (=OP_IADD (TN a) (=TO_LET (ID v) (TN b))) (TN c))");
    EXPECT_EQ(Tree_Assigns_ST(t, v), 1);
    EXPECT_EQ(Tree_Assigns_ST(t, w), 0);
    EXPECT_EQ(Tree_Assigns_ST(u.tree("(=TO_LET (TN a) (ID v))"), v), 0);
    ND *inl = u.tree("(=TO_INLINE_CALL (TN a))");
    irbexpr::Stop r = irbexpr::stop_of([&] { Tree_Assigns_ST(inl, v); });
    EXPECT_EQ(r.status, 25);
    EXPECT_NE(r.text.find("TO_INLINE_CALL should had been converted to TO_CALL"), std::string::npos) << r.text;
}

}  // namespace

namespace {

TEST(irb_cond, BranchesTakeTheConditionTableAndLiteralOperands) {
    check_branches({
        {"(=OP_ILT (TN a) (TN b))", "BB1\n  if a 4 b BB90 else BB91\n"},
        {"(=OP_UGE (TN a) (TN b))", "BB1\n  if a 9 b BB90 else BB91\n"},
        {"(=OP_FLTDD (TN da) (TN db))", "BB1\n  if da 32 db BB90 else BB91\n"},
        {"(=OP_FNESS (TN fa) (TN fb))", "BB1\n  if fa 12 fb BB90 else BB91\n"},
        {"(=OP_BIT1 (TN a) (C I4 3))", "BB1\n  if a 36 #3 BB90 else BB91\n"},
        {"(=OP_ILT (TN a) (C I4 -1))", "BB1\n  if a 4 #-1 BB90 else BB91\n"},
        {"(=OP_IEQ (TN a) (C I4 0))", "BB1\n  if a 1 #0 BB90 else BB91\n"},
        // An unsigned compare never takes a negative immediate, and beyond 16 bits none fits.
        {"(=OP_ULT (TN a) (C I4 -1))", "BB1\n  OP_ILDLIT t1 = #-1\n  if a 8 t1 BB90 else BB91\n"},
        {"(=OP_ULT (TN a) (C U4 32767))", "BB1\n  if a 8 #32767 BB90 else BB91\n"},
        {"(=OP_ULT (TN a) (C U4 32768))", "BB1\n  OP_ILDLIT t1 = #32768\n  if a 8 t1 BB90 else BB91\n"},
        {"(=OP_IGT (TN a) (C I4 40000))", "BB1\n  OP_ILDLIT t1 = #40000\n  if a 3 t1 BB90 else BB91\n"},
        // Anything else is tested against 0.
        {"(TN a)", "BB1\n  if a 2 #0 BB90 else BB91\n"},
        {"(=OP_IADD (TN a) (TN b))", "BB1\n  OP_IADD t1 = a, b\n  if t1 2 #0 BB90 else BB91\n"},
        {"(=TO_CFNOT (=OP_ILT (TN a) (TN b)))", "BB1\n  if a 4 b BB91 else BB90\n"},
        {"(=TO_PAREN (=OP_ILT (TN a) (TN b)))", "BB1\n  if a 4 b BB90 else BB91\n"},
        // Switch 42: the bit of the compare-to-condition value, unless comparing with 0.
        {"sw=42 (=OP_ILT (TN a) (TN b))", "BB1\n  OP_ICMP t1 = a, b\n  if t1 36 #6 BB90 else BB91\n"},
        {"sw=42 (=OP_UGT (TN a) (C U4 7))", "BB1\n  OP_ICMP t1 = a, #7\n  if t1 36 #8 BB90 else BB91\n"},
        {"sw=42 (=OP_FGEDD (TN da) (TN db))", "BB1\n  OP_FCMPDD t1 = da, db\n  if t1 36 #7 BB90 else BB91\n"},
        {"sw=42 (=OP_ILT (TN a) (C I4 0))", "BB1\n  if a 4 #0 BB90 else BB91\n"},
    });
}

TEST(irb_cond, ShortCircuitBranchesTestTheSecondOperandInANewBlock) {
    check_branches({
        {"(=TO_CFAND (=OP_ILT (TN a) (TN b)) (=OP_IGT (TN c) (TN e)))",
         "BB1\n  if a 4 b BB2 else BB91\nBB2\n  if c 3 e BB90 else BB91\n"},
        {"(=TO_CFOR (=OP_ILT (TN a) (TN b)) (=OP_IGT (TN c) (TN e)))",
         "BB1\n  if a 4 b BB90 else BB2\nBB2\n  if c 3 e BB90 else BB91\n"},
        {"(=OP_BAND (=OP_ILT (TN a) (TN b)) (=OP_IGT (TN c) (TN e)))",
         "BB1\n  if a 4 b BB2 else BB91\nBB2\n  if c 3 e BB90 else BB91\n"},
        // Not a condition beside one: its low bit is tested.
        {"(=OP_BAND (=OP_ILT (TN a) (TN b)) (TN c))",
         "BB1\n  if a 4 b BB2 else BB91\nBB2\n  OP_BAND t1 = c, #1\n  if t1 2 #0 BB90 else BB91\n"},
        {"(=TO_CFNOT (=TO_CFOR (=OP_ILT (TN a) (TN b)) (=OP_IGT (TN c) (TN e))))",
         "BB1\n  if a 4 b BB91 else BB2\nBB2\n  if c 3 e BB91 else BB90\n"},
    });
}

}  // namespace

namespace {

TEST(irb_cond, SelectionsAssignASimpleArmBeforeTheBranch) {
    check_values({
        // The temporary is set to 0 first; the true block sets 1, the false block is empty.
        {"(=OP_ILT (TN a) (C I4 5))",
         "BB1\n  OP_STORE t1 = zero, sp, #64\n  if a 4 #5 BB2 else BB3\n"
         "BB2\n  OP_ILDLIT t2 = #1\n  OP_STORE t3 = t2, sp, #64\n  goto BB4\n" "BB3\n  goto BB4\n"
         "BB4\n  OP_LOAD t4 = sp, #64\n"},
        {"(=TO_SELECT (TN c) (TN x) (C I4 0))",
         "BB1\n  OP_STORE t1 = zero, sp, #64\n  if c 2 #0 BB2 else BB3\n"
         "BB2\n  OP_STORE t2 = x, sp, #64\n  goto BB4\n" "BB3\n  goto BB4\n" "BB4\n  OP_LOAD t3 = sp, #64\n"},
        // A simple first arm: the comparison negated, 7 assigned first and y in the true block.
        {"(=TO_SELECT (=OP_ILT (TN a) (TN b)) (C I4 7) (TN y))",
         "BB1\n  OP_ILDLIT t1 = #7\n  OP_STORE t2 = t1, sp, #64\n  if a 5 b BB2 else BB3\n"
         "BB2\n  OP_STORE t3 = y, sp, #64\n  goto BB4\n" "BB3\n  goto BB4\n" "BB4\n  OP_LOAD t4 = sp, #64\n"},
        // Neither arm simple: each in its own block.
        {"(=TO_SELECT (=OP_ILT (TN a) (TN b)) (TN x) (TN y))",
         "BB1\n  if a 4 b BB2 else BB3\n" "BB2\n  OP_STORE t1 = x, sp, #64\n  goto BB4\n"
         "BB3\n  OP_STORE t2 = y, sp, #64\n  goto BB4\n" "BB4\n  OP_LOAD t3 = sp, #64\n"},
        // A constant condition picks its arm.
        {"(=TO_SELECT (C I4 0) (TN x) (TN y))", "BB1\n"},
        // x == 0 for a comparison x selects between 0 and 1 on x itself.
        {"model=0 (=OP_IEQ (=OP_ILT (TN a) (TN b)) (C I4 0))",
         "BB1\n  OP_ILDLIT t1 = #1\n  OP_STORE t2 = t1, sp, #64\n  if a 4 b BB2 else BB3\n"
         "BB2\n  OP_STORE t3 = zero, sp, #64\n  goto BB4\n" "BB3\n  goto BB4\n" "BB4\n  OP_LOAD t4 = sp, #64\n"},
    });
}

TEST(irb_cond, FloatingSelectionIsNegatedOnlyWhereNaNMayBeIgnored) {
    // At fltedge 1 not (a < b) is not a >= b: no early arm, each arm in its own block.
    check_values({
        {"fltedge=1 (=TO_SELECT (=OP_FLTDD (TN da) (TN db)) (C I4 7) (TN y))",
         "BB1\n  if da 32 db BB2 else BB3\n" "BB2\n  OP_ILDLIT t1 = #7\n  OP_STORE t2 = t1, sp, #64\n  goto BB4\n"
         "BB3\n  OP_STORE t3 = y, sp, #64\n  goto BB4\n" "BB4\n  OP_LOAD t4 = sp, #64\n"},
        {"fltedge=2 (=TO_SELECT (=OP_FLTDD (TN da) (TN db)) (C I4 7) (TN y))",
         "BB1\n  OP_ILDLIT t1 = #7\n  OP_STORE t2 = t1, sp, #64\n  if da 33 db BB2 else BB3\n"
         "BB2\n  OP_STORE t3 = y, sp, #64\n  goto BB4\n" "BB3\n  goto BB4\n" "BB4\n  OP_LOAD t4 = sp, #64\n"},
    });
}

TEST(irb_cond, SwitchFiftyBuildsComparisonsAndSelectionsAsArithmetic) {
    check_values({
        {"sw=50 (=OP_ILT (TN a) (TN b))", "BB1\n  OP_ILT t1 = a, b\n"},
        {"sw=50 sw=42 (=OP_ILT (TN a) (TN b))",
         "BB1\n  OP_ICMP t1 = a, b\n  OP_EXTU t2 = t1, #1, #6\n"},
        {"sw=50 sw=42 (=OP_ILT (TN a) (C I4 0))", "BB1\n  OP_ILT t1 = a, #0\n"},
        {"sw=50 (=OP_FLTDD (TN da) (TN db))", "BB1\n  OP_FLTDD t1 = da, db\n"},
        // d = 1: c + y; otherwise ((-c) AND d) + y, with c negated when x < y.
        {"sw=50 (=TO_SELECT (=OP_ILT (TN a) (TN b)) (C I4 6) (C I4 5))",
         "BB1\n  OP_ILT t1 = a, b\n  OP_IADD t2 = t1, #5\n"},
        {"sw=50 (=TO_SELECT (=OP_ILT (TN a) (TN b)) (C I4 10) (C I4 3))",
         "BB1\n  OP_ILT t1 = a, b\n  OP_INEGATE t2 = t1\n  OP_BAND t3 = t2, #7\n  OP_IADD t4 = t3, #3\n"},
        {"sw=50 (=TO_SELECT (=OP_ILT (TN a) (TN b)) (C I4 3) (C I4 10))",
         "BB1\n  OP_IGE t1 = a, b\n  OP_INEGATE t2 = t1\n  OP_BAND t3 = t2, #7\n  OP_IADD t4 = t3, #3\n"},
    });
}

TEST(irb_cond, ShortCircuitValues) {
    check_values({
        // Both conditions and the second safe to evaluate (comparisons are, under switch 50):
        // the AND of the two values.
        {"sw=50 (=TO_CFAND (=OP_ILT (TN a) (TN b)) (=OP_IGT (ID v) (C I4 7)))",
         "BB1\n  OP_ILT t1 = a, b\n  OP_LOAD t2 = sp, #8\n  OP_IGT t3 = t2, #7\n  OP_BAND t4 = t1, t3\n"},
        {"(=TO_CFAND (=OP_ILT (TN a) (TN b)) (=OP_IGT (TN c) (TN e)))",
         "BB1\n  OP_STORE t1 = zero, sp, #64\n  if a 4 b BB2 else BB4\n" "BB2\n  if c 3 e BB3 else BB4\n"
         "BB3\n  OP_ILDLIT t2 = #1\n  OP_STORE t3 = t2, sp, #64\n  goto BB5\n" "BB4\n  goto BB5\n"
         "BB5\n  OP_LOAD t4 = sp, #64\n"},
        // A call in the second operand: a selection between 1 and 0 on the control flow.
        {"(=TO_CFOR (=OP_ILT (TN a) (TN b)) (=OP_IGT (CALL f) (TN e)))",
         "BB1\n  OP_STORE t1 = zero, sp, #64\n  if a 4 b BB3 else BB2\n"
         "BB2\n  OP_LOADHI t2 = #'f'\n  OP_LOAD t3 = t2, #'f'\n  TO_CALL t4 = t3\n  if t4 3 e BB3 else BB4\n"
         "BB3\n  OP_ILDLIT t5 = #1\n  OP_STORE t6 = t5, sp, #64\n  goto BB5\n" "BB4\n  goto BB5\n"
         "BB5\n  OP_LOAD t7 = sp, #64\n"},
    });
}

}  // namespace
