// Expressions into instructions: the general path with its immediate operand, the result size,
// the order of the kids and the zero guard, the operators built under another operator or as a
// fixed form, the bit tests, the reinterpretations and the forms of the POWER family.
#include <gtest/gtest.h>

#include "core/unit/bb.h"
#include "core/irb/irb_expr.h"
#include "core/irb/irb_state.h"
#include "tests/core/irb/irb_expr_unit.h"

namespace {

using irbexpr::ExprUnit;

// Each tree built by Irb_Expr in a fresh unit, against the dump of the blocks.
void check_builds(const std::vector<irbexpr::DumpCase> &cases) { irbexpr::check_dumps(cases, Irb_Expr); }

TEST(irb_expr, GeneralPathImmediateAndResultSize) {
    check_builds({
        {"(OP_IADD (TN a) (C I4 100))", "BB1\n  OP_IADD t1 = a, #100\n"},
        // Beyond 16 bits the literal is loaded first and the add takes two registers.
        {"(OP_IADD (TN a) (C I4 100000))", "BB1\n  OP_ILDLIT t1 = #100000\n  OP_IADD t2 = a, t1\n"},
        // Negated, -32768 would need +32768 in the immediate field.
        {"(=OP_ISUB (TN a) (C I4 -32768))", "BB1\n  OP_ILDLIT t1 = #-32768\n  OP_ISUB t2 = a, t1\n"},
        {"(OP_ISUB (TN a) (C I4 32767))", "BB1\n  OP_ISUB t1 = a, #32767\n"},
        // Logical operators take only the unsigned part of the range; shifts 0..31.
        {"(=OP_BAND (TN a) (C I4 -1))", "BB1\n  OP_ILDLIT t1 = #-1\n  OP_BAND t2 = a, t1\n"},
        {"(=OP_LSHL (TN a) (C I4 31))", "BB1\n  OP_LSHL t1 = a, #31\n"},
        {"(OP_INEGATE (TN a))", "BB1\n  OP_INEGATE t1 = a\n"},
        {"(OP_NOT (TN a))", "BB1\n  OP_BNOT t1 = a\n"},
        {"(OP_LXOR (TN a) (TN b))", "BB1\n  OP_BXOR t1 = a, b\n"},
    });
}

TEST(irb_expr, ResultSizeIsTheTypesAndAtLeastAWord) {
    ExprUnit u;
    TN *wide = Irb_Expr(u.tree("(OP_IADD (TN la) (TN lb))"));
    TN *narrow = Irb_Expr(u.tree("(=OP_IADD (C I2 3) (TN a))"));
    EXPECT_EQ(wide->TN_size, 8);
    EXPECT_EQ(narrow->TN_size, 4);
}

TEST(irb_expr, HeavierSecondKidIsBuiltFirstExceptInWrittenOrderLanguages) {
    check_builds({
        // A leaf first and a tree second: the tree first, the operands in their places.
        {"(=OP_ISUB (TN a) (=OP_IMPY (TN b) (TN c)))", "BB1\n  OP_IMPY t1 = b, c\n  OP_ISUB t2 = a, t1\n"},
        {"(=OP_ISUB (=OP_IADD (TN a) (TN b)) (=TO_COMMA (=OP_IMPY (TN c) (TN d)) (=OP_IADD (TN c) (TN b))))",
         "BB1\n  OP_IADD t1 = c, b\n  OP_IADD t2 = a, b\n  OP_ISUB t3 = t2, t1\n"},
        {"lang=6 (=OP_ISUB (=OP_IADD (TN a) (TN b)) (=TO_COMMA (=OP_IMPY (TN c) (TN d)) (=OP_IADD (TN c) (TN b))))",
         "BB1\n  OP_IADD t1 = a, b\n  OP_IADD t2 = c, b\n  OP_ISUB t3 = t1, t2\n"},
    });
}

TEST(irb_expr, ZeroGuardAndNullCheckOperands) {
    check_builds({
        {"divgrd=1 (=OP_IDIV (TN a) (TN b))", "BB1\n  OP_IDIV t1 = a, b, #0\n"},
        {"divgrd=1 (=OP_IDIV (TN a) (C I4 4))", "BB1\n  OP_IDIV t1 = a, #4\n"},
        {"divgrd=1 (=OP_UDIV (TN a) (C I4 100000))", "BB1\n  OP_ILDLIT t1 = #100000\n  OP_UDIV t2 = a, t1\n"},
        {"divgrd=0 (=OP_IDIV (TN a) (TN b))", "BB1\n  OP_IDIV t1 = a, b\n"},
        {"hooksrc=1 (=OP_NULLCHK (TN a))", "BB1\n  OP_NULLCHK t1 = a, #0\n"},
        {"hooksrc=0 (=OP_NULLCHK (TN a))", "BB1\n  OP_NULLCHK t1 = a\n"},
    });
}

TEST(irb_expr, BitTestsAndFixedForms) {
    check_builds({
        {"(OP_BIT1 (TN a) (C I4 3))", "BB1\n  OP_EXTU t1 = a, #1, #3\n"},
        {"(=OP_BIT0 (TN a) (C I4 3))", "BB1\n  OP_EXTU t1 = a, #1, #3\n  OP_BXOR t2 = t1, #1\n"},
        {"(=OP_RLINM (TN a) (C I4 3) (C I4 0) (C I4 28))", "BB1\n  OP_RLINM t1 = a, #3, #0, #28\n"},
        {"(=OP_MERGE (TN a) (TN b) (C I4 4))", "BB1\n  OP_MERGE t1 = a, b, #4\n"},
        {"(=OP_RANGECHK (TN a) (C I4 10) (TN b))", "BB1\n  OP_RANGECHK t1 = a, #10, b\n"},
        {"(=OP_FMPY_ADDSSS (TN fa) (TN fb) (TN fc))", "BB1\n  OP_FMPY_ADDSSS t1.f = fa, fb, fc\n"},
    });
}

TEST(irb_expr, ExtensionsKeepAValueThatIsAlreadyExtended) {
    check_builds({
        {"(=OP_SEXT14 (=OP_SEXT14 (TN a)))", "BB1\n  OP_SEXT14 t1 = a\n"},
        {"(=OP_ZEXT24 (=OP_SEXT14 (TN a)))", "BB1\n  OP_SEXT14 t1 = a\n  OP_ZEXT24 t2 = t1\n"},
    });
}

TEST(irb_expr, PowerFamilyHoldsSinglesAsDoubles) {
    check_builds({
        {"power=1 (=OP_FSTOD (TN fa))", "BB1\n"},
        {"power=0 (=OP_FSTOD (TN fa))", "BB1\n  OP_FSTOD t1.f = fa\n"},
        {"power=1 hsflt=1 (=OP_FDTOS (TN da))", "BB1\n"},
        {"power=1 hsflt=0 (=OP_FDTOS (TN da))", "BB1\n  OP_FDTOS t1.f = da\n"},
        {"power=0 hsflt=1 (=OP_FDTOS (TN da))", "BB1\n  OP_FDTOS t1.f = da\n"},
    });
    // Without a valid single-precision add the fused single forms are built as 8 bytes.
    for (int power : {0, 1}) {
        ExprUnit u;
        std::string text = "power=" + std::to_string(power) + " (=OP_FMPY_ADDSSS (TN fa) (TN fb) (TN fc))";
        TN *v = Irb_Expr(u.tree(text));
        EXPECT_EQ(v->TN_size, power ? 8 : 4);
    }
}

TEST(irb_expr, UntranslatableAndDamagedTreesStop) {
    struct Case {
        const char *tree, *text;
        bool branch;  // given to Irb_Cond_Branch, else to Irb_Expr
    };
    const Case cases[] = {
        // Never instructions from the first two kids of an operator without a translation.
        {"(=OP_IADD (TN a) (TN b) (TN c))", "no translation for OP_IADD with 3 operands", false},
        {"(=OP_ILT (TN a))", "OP_ILT with 1 operands where 2 are needed", false},
        {"(=TO_SELECT (TN c) (TN x))", "TO_SELECT with 2 operands where 3 are needed", false},
        {"(=TO_LET (ID v))", "TO_LET with 1 operands where 2 are needed", false},
        {"(=OP_EXTU (TN a) (C I4 1))", "OP_EXTU with 2 operands where 3 are needed", false},
        {"(=TO_CFAND (=OP_ILT (TN a) (TN b)))", "TO_CFAND with 1 operands where 2 are needed", true},
        {"(=OP_IGT (TN a))", "OP_IGT with 1 operands where 2 are needed", true},
    };
    for (const Case &c : cases) {
        ExprUnit u;
        ND *t = u.tree(c.tree);
        Word_Stack_Push(&Irb_True_Stack, reinterpret_cast<intptr_t>(Alloc_BB()));
        Word_Stack_Push(&Irb_False_Stack, reinterpret_cast<intptr_t>(Alloc_BB()));
        irbexpr::Stop r = irbexpr::stop_of([&] { c.branch ? Irb_Cond_Branch(t) : (void)Irb_Expr(t); });
        EXPECT_EQ(r.status, 25) << c.tree;
        EXPECT_NE(r.text.find(c.text), std::string::npos) << c.tree << ": " << r.text;
        EXPECT_EQ(u.dump(), "BB1\n") << c.tree;
    }
}

TEST(irb_expr, ImmediateFormOfSmallConstants) {
    ExprUnit u;
    TN *lit = Irb_Expr_Imm(u.tree("(C U2 500)"));
    ASSERT_TRUE(TN_Is_Literal(lit));
    EXPECT_EQ(lit->TN_litvalue, 500);
    EXPECT_EQ(lit->TN_size, 4);
    EXPECT_FALSE(TN_Is_Literal(Irb_Expr_Imm(u.tree("(C I4 40000)"))));
    EXPECT_FALSE(TN_Is_Literal(Irb_Expr_Imm(u.tree("(C I8 5)"))));
}

}  // namespace
