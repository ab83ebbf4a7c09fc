// The folder's trace lines, Refold_Node in place, and the loop guard. The rule tables themselves
// run through foldtest; these are the behaviours a table row cannot show.
#include <gtest/gtest.h>

#include <string>

#include "core/unit/const_nodes.h"
#include "core/unit/expr_tree.h"
#include "core/fold/fold.h"
#include "core/md/opcode_codes.h"
#include "core/tcon/tcon.h"
#include "tests/core/fold/fold_case.h"

namespace {

// The capture covers only Build_Case, so the folds done while the tree is being built are what
// leave the lines. A case that builds no tree fails the test without stopping it, and whatever
// text was captured is still returned for the caller to compare.
std::string traced(const char *text) {
    foldcase::Begin_Case();
    std::string error;
    testing::internal::CaptureStdout();
    ND *tree = foldcase::Build_Case(text, &error);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(tree, nullptr) << error;
    return out;
}

// Each wanted string is the whole captured text, newline included, so a second trace line from the
// same case fails its row just as a wrong rule number does. An empty string means that building
// the case must print nothing at all.
TEST(FoldingTrace, OneLinePerFoldWithTheRuleAndTheOperatorPassedIn) {
    struct ROW {
        const char *text, *want;
    } rows[] = {
        {"trace=1 (OP_IADD (C I4 5) (ID x I4))", "Make_Folded_Node 30 (OP_IADD,  I4:5,x,) =x+ I4:5\n"},
        {"trace=1 (OP_IADD (ID x I4) (C I4 0))", "Make_Folded_Node 101 (OP_IADD, x, I4:0,) =x\n"},
        {"trace=1 (OP_ISUB (ID a I4) (ID a I4))", "Make_Folded_Node 121 (OP_ISUB, a,a,) = I4:0\n"},
        {"trace=1 (OP_IMPY (ID x I4) (C I4 1))", "Make_Folded_Node 201 (OP_IMPY, x, I4:1,) =x\n"},
        {"trace=1 (OP_UMOD (ID x U4) (C U4 16))", "Make_Folded_Node 252 (OP_UMOD, x, U4:16,) =x& U4:15\n"},
        {"trace=1 (OP_ASHL (ID x I4) (C I4 0))", "Make_Folded_Node 301 (OP_ASHL, x, I4:0,) =x\n"},
        {"trace=1 (OP_EXTU (C I4 240) (C I4 4) (C I4 4))",
         "Make_Folded_Node 313 (OP_EXTU,  I4:240, I4:4, I4:4) = I4:15\n"},
        {"trace=1 (OP_SEXT24 (=OP_SEXT12 (ID x I1)))", "Make_Folded_Node 325 (OP_SEXT24, OP_SEXT12(x),,) =OP_SEXT14(x)\n"},
        {"trace=1 (OP_IADD (C I4 2) (C I4 3))", "Make_Folded_Node 20 (OP_IADD,  I4:2, I4:3,) = I4:5\n"},
        {"trace=1 (OP_COPY (ID x I4))", "Make_Folded_Node 9 (OP_COPY, x,,) =x\n"},
        // The comparison, bitwise and cast families have numbers of their own.
        {"trace=1 (OP_ILT (ID x I4) (ID x I4))", "Make_Folded_Node 602 (OP_ILT, x,x,) = I4:0\n"},
        {"trace=1 (TO_SELECT (C I4 1) (ID a I4) (ID b I4))", "Make_Folded_Node 641 (TO_SELECT,  I4:1,a,b) =a\n"},
        {"trace=1 (OP_BXOR (ID x I4) (ID x I4))", "Make_Folded_Node 752 (OP_BXOR, x,x,) = I4:0\n"},
        {"trace=1 (TO_PAREN (ID v I4))", "Make_Folded_Node 883 (TO_PAREN, v,,) =v\n"},
        // Nothing folds: no line, also for operators without rules.
        {"trace=1 (OP_IADD (ID x I4) (ID y I4))", ""},
        {"trace=1 (OP_BXOR (ID x I4) (ID y I4))", ""},
        // The switch is off by default.
        {"(OP_IADD (ID x I4) (C I4 0))", ""},
    };
    for (const ROW &r : rows) EXPECT_EQ(traced(r.text), r.want) << r.text;
}

TEST(FoldingRefold, FourConstantsOfARotateAndMaskBecomeOneConstant) {
    foldcase::Begin_Case();
    // The first operand is written unsigned and then cast, since 0x80000001 is above the largest
    // int32_t value.
    ND *n = Make_Node4(OP_RLINM, Make_Int_Const_Node(int32_t(0x80000001u), BETYPE_I4), Make_Int_Const_Node(1, BETYPE_I4),
                       Make_Int_Const_Node(30, BETYPE_I4), Make_Int_Const_Node(31, BETYPE_I4));
    ND *at = n;
    // The result is read back through the same pointer, so the four-kid node itself has to turn
    // into the constant; no new node is handed to the caller.
    Refold_Node(n);
    EXPECT_EQ(n, at);
    TCON c;
    // Is_Const_Node gives the constant's type code and fills c. The assert ends the test on a
    // mismatch, so c is read only once the node is known to be a constant.
    ASSERT_EQ(Is_Const_Node(n, &c), BETYPE_I4);
    EXPECT_EQ(Targ_To_Host(c), 3);  // rotated left by one: 0x00000003, bits 30-31 kept
    // Make_Folded_Node4 refolds the node it builds.
    ND *m = Make_Folded_Node4(OP_RLINM, Make_Int_Const_Node(0xF0, BETYPE_I4), Make_Int_Const_Node(4, BETYPE_I4),
                              Make_Int_Const_Node(0, BETYPE_I4), Make_Int_Const_Node(23, BETYPE_I4));
    ASSERT_EQ(Is_Const_Node(m, &c), BETYPE_I4);
    // Rotating 0xF0 left by 4 gives 0xF00. Bits 0 to 23 from the top form the mask 0xFFFFFF00,
    // which clears just the low byte, so nothing of the value is lost.
    EXPECT_EQ(Targ_To_Host(c), 0xF00);  // bits 0-23 from the top keep all of 0xF00
}

TEST(FoldingRefold, ANonConstantKidLeavesTheNodeAsItWas) {
    foldcase::Begin_Case();
    std::string error;
    ND *x = foldcase::Build_Case("(ID x I4)", &error);
    ND *n = Make_Node4(OP_RLINM, x, Make_Int_Const_Node(1, BETYPE_I4), Make_Int_Const_Node(0, BETYPE_I4),
                       Make_Int_Const_Node(31, BETYPE_I4));
    // This copies the node's words, not its address: Refold_Node works on the node itself, so a
    // second pointer would show the changed words and the comparisons below would prove nothing.
    ND before = *n;
    Refold_Node(n);
    EXPECT_EQ(n->ND_op, OP_RLINM);
    EXPECT_EQ(n->ND_val, before.ND_val);
    EXPECT_EQ(n->ND_header, before.ND_header);
    // Another four-kid operator is not refolded either.
    ND *k = Make_Int_Const_Node(1, BETYPE_I4);
    // All four kids are constants, so here it is the operator, not a kid, that has to keep the
    // node from folding.
    ND *other = Make_Node4(OP_EXTU, k, k, k, k);
    Refold_Node(other);
    EXPECT_EQ(other->ND_op, OP_EXTU);
}

TEST(FoldingRefold, AOneKidNodeKeepsItsAddressAndTakesTheResultsWords) {
    foldcase::Begin_Case();
    std::string error;
    ND *x = foldcase::Build_Case("(ID x I4)", &error);
    // Make_Node1 leaves the double negation standing, which gives Refold_Node something to fold:
    // the outer negation of a negation of x has to become x.
    ND *neg = Make_Node1(OP_INEGATE, x);
    ND *n = Make_Node1(OP_INEGATE, neg);
    ND *at = n;
    Refold_Node(n);
    EXPECT_EQ(n, at);
    EXPECT_EQ(n->ND_op, TK_ID);
    // After the fold n carries the identifier's operator and value, while x remains a separate
    // node at its own address.
    EXPECT_EQ(n->ND_val, x->ND_val);
    // Three kids: a constant bit field.
    ND *k4 = Make_Int_Const_Node(4, BETYPE_I4);
    // The field is the 4 bits of 0xF0 from bit 4 up, binary 1111. Read as signed, its top bit
    // makes it -1; OP_EXTU gives 15 for the same operands in the trace rows above.
    ND *f = Make_Node3(OP_EXTS, Make_Int_Const_Node(0xF0, BETYPE_I4), k4, k4);
    Refold_Node(f);
    TCON c;
    ASSERT_EQ(Is_Const_Node(f, &c), BETYPE_I4);
    EXPECT_EQ(Targ_To_Host(c), -1);
    // A node that does not fold stays as it was.
    ND *y = Make_Node2(OP_IADD, x, x);
    Refold_Node(y);
    EXPECT_EQ(y->ND_op, OP_IADD);
}

TEST(FoldingGuard, MissingKidsGiveNoTree) {
    foldcase::Begin_Case();
    EXPECT_EQ(Make_Folded_Node(OP_IADD, nullptr, nullptr, nullptr), nullptr);
    Refold_Node(nullptr);
    // Neither the missing kids nor the null node may count as a fold that gave up, because
    // foldtest reports a nonzero count as a failure.
    EXPECT_EQ(Fold_Runaway_Count, 0);
}

TEST(FoldingPredicates, NegateCompareOpFollowsFltedgeAndKQ) {
    // A want of 0 means that there is no negated operator: OP_IADD is no comparison, and with
    // fltedge=1 a floating comparison is refused when strict is 1 but negated when it is 0. With
    // KQ=1 the double operators are answered with the single ones, so OP_FLTDD gives OP_FGESS.
    struct ROW {
        const char *settings;
        int32_t op, strict, want;
    } rows[] = {
        {"", OP_ILT, 1, OP_IGE}, {"", OP_UGT, 1, OP_ULE}, {"", OP_BIT0, 1, OP_BIT1}, {"", OP_IEQ, 0, OP_INE},
        {"", OP_FLTSS, 1, OP_FGESS}, {"fltedge=1", OP_FLTSS, 1, 0}, {"fltedge=1", OP_FLTSS, 0, OP_FGESS},
        {"", OP_FLTDD, 1, OP_FGEDD}, {"KQ=1", OP_FLTDD, 1, OP_FGESS}, {"KQ=1", OP_FNEDD, 0, OP_FEQSS},
        {"fltedge=1", OP_FEQDD, 1, 0}, {"", OP_IADD, 0, 0}, {"", OP_FLTSD, 0, 0},
    };
    for (const ROW &r : rows) {
        // Each row needs a fresh case so that settings do not carry over: the OP_FLTDD row without
        // settings follows rows with fltedge=1 and would otherwise get 0 instead of OP_FGEDD.
        foldcase::Begin_Case();
        std::string error;
        // The tree itself is not used. The case is built so that the settings at the head of its
        // text are in force when Negate_Compare_Op is asked.
        ASSERT_NE(foldcase::Build_Case(std::string(r.settings) + " (ID x I4)", &error), nullptr) << error;
        EXPECT_EQ(Negate_Compare_Op(r.op, r.strict), r.want) << r.settings << " " << r.op;
    }
}

// The predicates on trees built from case text (plain operators, so the shapes stay as written).
TEST(FoldingPredicates, SafetySamenessAndNonzero) {
    // A nonzero of 0 means not known to be nonzero, so a plain identifier gets it as well as the
    // constant 0. The I8 row has only zeros in its low 32 bits and catches a test that looks at
    // one word. One addition is safe, two nested ones are not, and the comparison becomes safe
    // only with sw=50.
    struct ROW {
        const char *settings, *tree;
        int32_t safe, nonzero;
    } rows[] = {
        {"", "(ID x I4)", 1, 0},
        {"", "(VID v I4)", 0, 0},
        {"", "(C I4 5)", 1, 1},
        {"", "(C I4 0)", 1, 0},
        {"", "(C I8 0x100000000)", 1, 1},
        {"", "(=TO_ADDR (ID x I4))", 0, 1},
        {"", "(=TO_TAS_INT (=TO_ADDR (=TO_ARRAYELT (ARR t I4 4) (ID i I4))))", 0, 1},
        {"", "(=OP_IADD (ID x I4) (C I4 1))", 1, 0},
        {"", "(=OP_IADD (=OP_IADD (ID x I4) (C I4 1)) (C I4 1))", 0, 0},
        {"", "(=OP_ILT (ID x I4) (ID y I4))", 0, 0},
        {"sw=50", "(=OP_ILT (ID x I4) (ID y I4))", 1, 0},
        {"", "(=TO_TAS_LOG (ID x I4))", 1, 0},
    };
    for (const ROW &r : rows) {
        foldcase::Begin_Case();
        std::string error;
        ND *t = foldcase::Build_Case(std::string(r.settings) + " " + r.tree, &error);
        ASSERT_NE(t, nullptr) << error;
        EXPECT_EQ(Tree_Is_Safe_To_Evaluate(t), r.safe) << r.settings << " " << r.tree;
        EXPECT_EQ(Tree_Is_Known_Nonzero(t), r.nonzero) << r.tree;
    }
    // Operand order counts unless xopt=2 is set; then a+b matches b+a, and a<b matches b>a but not
    // a>b. Equal text is not enough by itself: two calls of f, or two VID nodes of v, are reported
    // as different.
    struct SAME {
        const char *settings, *a, *b;
        int32_t same;
    } pairs[] = {
        {"", "(=OP_IADD (ID a I4) (ID b I4))", "(=OP_IADD (ID a I4) (ID b I4))", 1},
        {"", "(=OP_IADD (ID a I4) (ID b I4))", "(=OP_IADD (ID b I4) (ID a I4))", 0},
        {"xopt=2", "(=OP_IADD (ID a I4) (ID b I4))", "(=OP_IADD (ID b I4) (ID a I4))", 1},
        {"xopt=2", "(=OP_ILT (ID a I4) (ID b I4))", "(=OP_IGT (ID b I4) (ID a I4))", 1},
        {"xopt=2", "(=OP_ILT (ID a I4) (ID b I4))", "(=OP_IGT (ID a I4) (ID b I4))", 0},
        {"", "(CALL f I4)", "(CALL f I4)", 0},
        {"", "(VID v I4)", "(VID v I4)", 0},
        {"", "(C I4 7)", "(C I4 7)", 1},
    };
    for (const SAME &p : pairs) {
        foldcase::Begin_Case();
        std::string error;
        // Both trees of a pair belong to one case, with no Begin_Case between them, and the
        // settings are repeated in front of the second text.
        ND *a = foldcase::Build_Case(std::string(p.settings) + " " + p.a, &error);
        ND *b = foldcase::Build_Case(std::string(p.settings) + " " + p.b, &error);
        ASSERT_TRUE(a && b) << error;
        EXPECT_EQ(Fold_Same_Tree(a, b), p.same) << p.settings << " " << p.a << " " << p.b;
    }
    foldcase::Begin_Case();
    std::string error;
    ND *cast = foldcase::Build_Case("(=TO_TAS_INT (=TO_TAS (TY U4) (=TO_TAS_LOG (ID x I4))))", &error);
    ASSERT_NE(cast, nullptr) << error;
    // Three layers have to come off, TO_TAS_INT, TO_TAS with its U4 type and TO_TAS_LOG, before
    // the identifier shows.
    EXPECT_EQ(Strip_Int_Casts(cast)->ND_op, TK_ID);
    TCON c;
    EXPECT_EQ(Is_Const_Node(Make_Truth_Const(1), &c), BETYPE_I4);
    EXPECT_EQ(Targ_To_Host(c), 1);
}

// Both functions give the position of the single set bit, and -1 when there is not exactly one: 0
// has none and 6 has two. The last value has a bit in each 32-bit half, so a check of either half
// alone would take it for a power of two.
TEST(FoldingPredicates, PowersOfTwo) {
    EXPECT_EQ(Bit_Number(1), 0);
    EXPECT_EQ(Bit_Number(0x80000000u), 31);
    EXPECT_EQ(Bit_Number(0), -1);
    EXPECT_EQ(Bit_Number(6), -1);
    EXPECT_EQ(Log2_64(uint64_t(1) << 63), 63);
    EXPECT_EQ(Log2_64(0x100000000ull), 32);
    EXPECT_EQ(Log2_64(0x100000001ull), -1);
}

}  // namespace
