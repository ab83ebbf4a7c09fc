// Conditions and selections: comparisons as values (branch-free against 0, else through a
// selection), TO_SELECT with and without an arm assigned before the branch, conditional branches
// with the condition table and the short-circuit forms, switches 50 and 42, the literal operand
// of a block's compare, and the choice between the value and control-flow forms of AND / OR.
#include <gtest/gtest.h>

#include "core/bb.h"
#include "core/irb_expr.h"
#include "core/irb_state.h"
#include "tests/core/irb/irb_expr_unit.h"

namespace {

using irbexpr::ExprUnit;

struct CondCase {
    const char *tree, *dump;
};

void check_values(const std::vector<CondCase> &cases) {
    for (const CondCase &c : cases) {
        ExprUnit u;
        Irb_Expr(u.tree(c.tree));
        EXPECT_EQ(u.dump(), c.dump) << c.tree;
    }
}

// Each condition branched on against a true block and a false block made for it.
void check_branches(const std::vector<CondCase> &cases) {
    for (const CondCase &c : cases) {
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
        {"(=OP_ULT (CALL f) (C U4 0))", "BB1\n  TO_CALL t1 = f\n"},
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
        {"lang=1 (=OP_BAND (=OP_ILT (TN a) (TN b)) (=OP_ILT (CALL f) (TN e)))", -1, -1, "TO_CFAND(OP_ILT, OP_ILT(TO_CALL))"},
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
