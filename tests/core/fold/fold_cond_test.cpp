// The condition helpers and the rules a table row cannot show: every comparison pair of every
// family checked against the truth of the pair for every ordering of its operands, negation of
// truth constants, the control-flow preference, member selection from constructors, and a shared
// pointer cast that a cast over it must leave alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/ir/aux_types.h"
#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/unit/expr_tree.h"
#include "core/fold/fold.h"
#include "core/fold/fold_rules.h"
#include "core/md/opcode_codes.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/diag/trace.h"
#include "core/unit/tree_types.h"
#include "tests/core/fold/fold_case.h"

namespace {

ND *build(const char *text) {
    std::string error;
    ND *t = foldcase::Build_Case(text, &error);
    EXPECT_NE(t, nullptr) << text << ": " << error;
    return t;
}

// ---- Fold_Compare_Pair ----

// The truth of relation r (0 LT, 1 GT, 2 LE, 3 GE, 4 EQ, 5 NE, 6 ULT, 7 UGT, 8 ULE, 9 UGE) of two
// integers, written from the relations' meaning.
bool int_rel(int r, int32_t x, int32_t y) {
    uint32_t ux = uint32_t(x), uy = uint32_t(y);
    switch (r) {
    case 0: return x < y;
    case 1: return x > y;
    case 2: return x <= y;
    case 3: return x >= y;
    case 4: return x == y;
    case 5: return x != y;
    case 6: return ux < uy;
    case 7: return ux > uy;
    case 8: return ux <= uy;
    default: return ux >= uy;
    }
}

// The same for floating values: every relation but NE is false for an unordered pair.
bool float_rel(int r, double x, double y) {
    switch (r) {
    case 0: return x < y;
    case 1: return x > y;
    case 2: return x <= y;
    case 3: return x >= y;
    case 4: return x == y;
    default: return !(x == y);
    }
}

struct FAMILY {
    const char *name, *type;
    int32_t base, size;
    bool floating;
};

// Evaluates a result of Fold_Compare_Pair over the variables x and y: a constant, or a comparison
// of the family whose kids are x and y in either order.
bool eval_result(const ND *r, const FAMILY &fam, const ST *sx, double xv, double yv, bool *ok) {
    *ok = true;
    int64_t c;
    TCON t;
    if (Is_Const_Node(r, &t)) {
        *ok = Targ_Is_Full_Number64(t, &c) && (c == 0 || c == 1);
        return c == 1;
    }
    int32_t rel = r->ND_op - fam.base;
    if (rel < 0 || rel >= fam.size || ND_Kid_Count(r) != 2) {
        *ok = false;
        return false;
    }
    // Casts that only change the signedness of a word keep its value.
    auto operand = [](const ND *k) {
        while ((k->ND_op == TO_TAS_INT || k->ND_op == TO_TAS_LOG) && ND_Kid_Count(k) == 1) k = ND_Kid(k, 0);
        return k;
    };
    const ND *k0 = operand(ND_Kid(r, 0)), *k1 = operand(ND_Kid(r, 1));
    if (k0->ND_op != TK_ID || k1->ND_op != TK_ID) {
        *ok = false;
        return false;
    }
    double a = k0->ND_val == sx ? xv : yv, b = k1->ND_val == sx ? xv : yv;
    return fam.floating ? float_rel(rel, a, b) : int_rel(rel, int32_t(a), int32_t(b));
}

TEST(FoldingComparePair, EveryPairKeepsTheTruthOfBothComparisonsForEveryOrdering) {
    const FAMILY families[] = {
        {"integer", "I4", OP_ILT, 10, false},
        {"single", "R4", OP_FLTSS, 6, true},
        {"double", "R8", OP_FLTDD, 6, true},
    };
    // Orderings: less, equal, greater; for integers also pairs where the signed and unsigned
    // orders disagree; for floating values one or both NaN (at fltedge 1 only).
    const double nan = std::nan("");
    const std::vector<std::pair<double, double>> int_values = {{1, 2}, {2, 2}, {2, 1}, {-1, 1}, {1, -1}};
    const std::vector<std::pair<double, double>> float_values = {{1, 2}, {2, 2}, {2, 1}, {nan, 1}, {1, nan}, {nan, nan}};
    for (const FAMILY &fam : families) {
        for (int edge = 1; edge <= 2; edge++) {
            int folded = 0;
            for (int ra = 0; ra < fam.size; ra++)
                for (int rb = 0; rb < fam.size; rb++)
                    for (int swapped = 0; swapped < 2; swapped++)
                        for (int32_t conn : {TO_CFAND, TO_CFOR}) {
                            foldcase::Begin_Case();
                            std::string setup = "xopt=2 fltedge=" + std::to_string(edge) + " (ID x " + fam.type + ")";
                            ND *x = build(setup.c_str());
                            ND *y = build((std::string("(ID y ") + fam.type + ")").c_str());
                            const ST *sx = static_cast<const ST *>(x->ND_val);
                            ND *a = Make_Node2(fam.base + ra, x, y);
                            ND *b = swapped ? Make_Node2(fam.base + rb, y, x) : Make_Node2(fam.base + rb, x, y);
                            ND *r = Fold_Compare_Pair(a, b, conn);
                            std::string what = std::string(fam.name) + " fltedge " + std::to_string(edge) + " " +
                                               std::to_string(ra) + (conn == TO_CFAND ? " and " : " or ") +
                                               std::to_string(rb) + (swapped ? " (exchanged)" : "");
                            // Signed relations combine among themselves, unsigned ones only with EQ, NE and each other.
                            bool listed = ra < 6 ? (rb < 6 || ra >= 4) : (rb >= 4);
                            if (!fam.floating) {
                                if (listed) {
                                    EXPECT_NE(r, nullptr) << what;
                                } else {
                                    EXPECT_EQ(r, nullptr) << what;
                                }
                            }
                            if (!r) continue;
                            ++folded;
                            for (auto v : fam.floating ? float_values : int_values) {
                                if (edge >= 2 && (std::isnan(v.first) || std::isnan(v.second))) continue;
                                auto rel = [&](int rr, double p, double q) {
                                    return fam.floating ? float_rel(rr, p, q) : int_rel(rr, int32_t(p), int32_t(q));
                                };
                                bool ta = rel(ra, v.first, v.second);
                                bool tb = swapped ? rel(rb, v.second, v.first) : rel(rb, v.first, v.second);
                                bool want = conn == TO_CFAND ? (ta && tb) : (ta || tb);
                                bool ok;
                                bool got = eval_result(r, fam, sx, v.first, v.second, &ok);
                                ASSERT_TRUE(ok) << what << ": " << foldcase::Prefix(r);
                                EXPECT_EQ(got, want) << what << " at (" << v.first << ", " << v.second << "): "
                                                     << foldcase::Prefix(r);
                            }
                        }
            // The signed block of the integer tables is full; the floating families lose the eight
            // OR cells that ignore unordered operands at fltedge 1.
            if (fam.floating) {
                EXPECT_EQ(folded, edge == 1 ? 2 * 2 * 36 - 2 * 8 : 2 * 2 * 36) << fam.name << " " << edge;
            } else {
                EXPECT_GT(folded, 2 * 2 * 36) << fam.name;
            }
        }
    }
}

TEST(FoldingComparePair, EightByteOperandsAndOtherOperandsGiveNoTree) {
    foldcase::Begin_Case();
    ND *x = build("xopt=2 (ID x I8)"), *y = build("(ID y I8)"), *z = build("(ID z I8)");
    EXPECT_EQ(Fold_Compare_Pair(Make_Node2(OP_ILT, x, y), Make_Node2(OP_IEQ, x, y), TO_CFOR), nullptr);
    ND *u = build("(ID u I4)"), *v = build("(ID v I4)"), *w = build("(ID w I4)");
    EXPECT_EQ(Fold_Compare_Pair(Make_Node2(OP_ILT, u, v), Make_Node2(OP_IEQ, u, w), TO_CFOR), nullptr);
    // An integer comparison with a floating one is not one family.
    ND *f = build("(ID f R8)"), *g = build("(ID g R8)");
    EXPECT_EQ(Fold_Compare_Pair(Make_Node2(OP_FLTDD, f, g), Make_Node2(OP_ILT, f, g), TO_CFOR), nullptr);
    (void)z;
    // Two-byte operands are compared as two-byte values.
    ND *h = build("(ID h I2)"), *k = build("(ID k I2)");
    ND *r = Fold_Compare_Pair(Make_Node2(OP_ILT, h, k), Make_Node2(OP_IEQ, h, k), TO_CFOR);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(foldcase::Prefix(r), "<OP_ILE < h>< k>>");
}

// ---- negation of conditions ----

TEST(FoldingConditions, TruthConstantsOfEveryKindNegateOnlyForZeroAndOne) {
    foldcase::Begin_Case();
    struct ROW {
        int32_t type, leaf;
    } kinds[] = {{BETYPE_I4, TK_INT_CONST}, {BETYPE_U4, TK_LOG_CONST}, {BETYPE_U4, TK_UINT_CONST},
                 {BETYPE_I8, TK_I8_CONST},  {BETYPE_U8, TK_U8_CONST}};
    for (const ROW &k : kinds) {
        for (int64_t v : {0, 1, 2}) {
            ND *c = k.type == BETYPE_I8 || k.type == BETYPE_U8 ? Make_Int64_Const_Node(uint32_t(v), 0, k.type)
                                                                : Make_Int_Const_Node(int32_t(v), k.type);
            if (k.leaf == TK_UINT_CONST) {
                c = Copy_Node(c);
                c->ND_op = TK_UINT_CONST;
            }
            ASSERT_EQ(c->ND_op, k.leaf);
            bool truth = v < 2;
            EXPECT_EQ(Can_Negate_Condition(c), truth ? 1 : 0) << k.leaf << " " << v;
            EXPECT_EQ(Can_Negate_Condition_Any(c), truth ? 1 : 0);
            EXPECT_EQ(Tree_Is_Condition(c), truth ? 1 : 0);
            ND *n = Negate_Condition_Tree(c);
            if (!truth) {
                EXPECT_EQ(n, nullptr);
                continue;
            }
            ASSERT_NE(n, nullptr);
            int64_t got;
            TCON t;
            ASSERT_EQ(ND_Kid_Count(n), 0);
            Const_Node_Tcon(&t, n);
            ASSERT_TRUE(Targ_Is_Full_Number64(t, &got));
            EXPECT_EQ(got, 1 - v);
            // I4 for the word kinds (a retyped copy for TK_UINT_CONST), the 8-byte kinds keep theirs.
            int32_t want_op = k.leaf == TK_LOG_CONST ? TK_INT_CONST : k.leaf;
            EXPECT_EQ(n->ND_op, want_op) << k.leaf;
        }
    }
    // The shared I4 constant 1 is not retyped by the negation of a TK_UINT_CONST 0.
    EXPECT_EQ(Make_Int_Const_Node(1, BETYPE_I4)->ND_op, TK_INT_CONST);
}

TEST(FoldingConditions, FloatingComparisonsNegateStrictlyOnlyAtFltedgeTwo) {
    foldcase::Begin_Case();
    ND *lt = build("fltedge=1 (=OP_FLTSS (ID a R4) (ID b R4))");
    EXPECT_EQ(Can_Negate_Condition(lt), 0);
    EXPECT_EQ(Can_Negate_Condition_Any(lt), 1);
    EXPECT_EQ(Tree_Is_Condition(lt), 1);
    foldcase::Begin_Case();
    lt = build("(=OP_FLTSS (ID a R4) (ID b R4))");
    EXPECT_EQ(Can_Negate_Condition(lt), 1);
    EXPECT_EQ(foldcase::Prefix(Negate_Condition_Tree(lt)), "<OP_FGESS < a>< b>>");
    // Combinations: AND/OR exchange with both kids negated, XOR negates its first kid.
    ND *t = build("(=OP_BAND (=OP_ILT (ID a I4) (ID b I4)) (=OP_IEQ (ID c I4) (ID d I4)))");
    EXPECT_EQ(foldcase::Prefix(Negate_Condition_Tree(t)), "<OP_BOR  <OP_IGE < a>< b>> <OP_INE < c>< d>>>");
    t = build("(=OP_BXOR (=OP_ILT (ID a I4) (ID b I4)) (=OP_IEQ (ID c I4) (ID d I4)))");
    EXPECT_EQ(foldcase::Prefix(Negate_Condition_Tree(t)), "<OP_BXOR  <OP_IGE < a>< b>> <OP_IEQ < c>< d>>>");
    t = build("(=OP_BAND (=OP_ILT (ID a I4) (ID b I4)) (ID v I4))");
    EXPECT_EQ(Can_Negate_Condition(t), 0);
    EXPECT_EQ(Tree_Is_Condition(t), 1);  // an AND with one condition is 0 or 1
    t = build("(=OP_ISUB (C I4 1) (=OP_ILT (ID a I4) (ID b I4)))");
    EXPECT_EQ(Tree_Is_Condition(t), 1);
    t = build("(=OP_BOR (=OP_ILT (ID a I4) (ID b I4)) (ID v I4))");
    EXPECT_EQ(Tree_Is_Condition(t), 0);
}

TEST(FoldingConditions, ControlFlowPreferenceOfEveryOperatorGroupWithAndWithoutSwitch50) {
    struct ROW {
        const char *tree;
        int32_t plain, sw50;
    } rows[] = {
        {"(=TO_CFAND (=OP_ILT (ID a I4) (ID b I4)) (ID c I4))", -1, -1},
        {"(=TO_CFOR (ID a I4) (ID b I4))", -1, -1},
        {"(=TO_CFNOT (ID a I4))", -1, -1},
        {"(=OP_ILT (ID a I4) (ID b I4))", -1, 1},
        {"(=OP_UGE (ID a U4) (ID b U4))", -1, 1},
        {"(=OP_FNEDD (ID a R8) (ID b R8))", -1, 1},
        {"(=OP_FLTSD (ID a R4) (ID b R8))", -1, 1},
        {"(=OP_BIT0 (ID a I4) (C I4 3))", -1, 1},
        {"(=OP_BIT1 (ID a I4) (C I4 3))", -1, 1},
        {"(=OP_BAND (=OP_ILT (ID a I4) (ID b I4)) (=OP_IEQ (ID c I4) (ID d I4)))", -1, 0},
        {"(=OP_BOR (=OP_FLTSS (ID a R4) (ID b R4)) (C I4 1))", -1, 0},
        {"(=OP_BAND (ID a I4) (ID b I4))", 0, 0},
        {"(=OP_IADD (ID a I4) (ID b I4))", 1, 1},
        {"(ID a I4)", 1, 1},
    };
    for (const ROW &r : rows) {
        foldcase::Begin_Case();
        EXPECT_EQ(Cond_Form_Pref(build(r.tree)), r.plain) << r.tree;
        foldcase::Begin_Case();
        std::string with = std::string("sw=50 ") + r.tree;
        EXPECT_EQ(Cond_Form_Pref(build(with.c_str())), r.sw50) << with;
    }
}

TEST(FoldingConditions, SelectPairsWithTwoOddCellsOrAConditionThatCannotBeNegatedGiveNoTree) {
    foldcase::Begin_Case();
    // (p ? 1 : 0) AND (q ? 1 : 1): cells 1, 1, 0, 0 - two odd cells.
    ND *a = build("xopt=2 (=TO_SELECT (=OP_ILT (ID a I4) (ID b I4)) (C I4 1) (C I4 0))");
    ND *b = build("(=TO_SELECT (=OP_ILT (ID c I4) (ID d I4)) (C I4 1) (C I4 1))");
    EXPECT_EQ(Fold_Select_Pair(OP_BAND, a, b), nullptr);
    // The odd cell at (not p, q) needs p negated; a plain variable cannot be.
    ND *p = build("(=TO_SELECT (ID p I4) (C I4 0) (C I4 1))");
    ND *q = build("(=TO_SELECT (ID q I4) (C I4 1) (C I4 0))");
    EXPECT_EQ(Fold_Select_Pair(OP_BAND, p, q), nullptr);
    // A floating comparison at fltedge 1 cannot be negated strictly either.
    foldcase::Begin_Case();
    ND *f = build("xopt=2 fltedge=1 (=TO_SELECT (=OP_FLTSS (ID a R4) (ID b R4)) (C I4 0) (C I4 1))");
    ND *g = build("(=TO_SELECT (ID q I4) (C I4 1) (C I4 0))");
    EXPECT_EQ(Fold_Select_Pair(OP_BAND, f, g), nullptr);
    // OR: the odd cell where neither holds keeps both conditions.
    foldcase::Begin_Case();
    ND *x = build("xopt=2 (=TO_SELECT (ID p I4) (C I4 1) (C I4 0))");
    ND *y = build("(=TO_SELECT (=OP_ILT (ID a I4) (ID b I4)) (C I4 0) (C I4 1))");
    ND *r = Fold_Select_Pair(OP_BOR, x, y);
    ASSERT_NE(r, nullptr);
    // cells: (p,q) 1, (p,!q) 1, (!p,q) 0, (!p,!q) 1 - odd at (not p, q): q negated.
    EXPECT_EQ(foldcase::Prefix(r), "<TO_SELECT  <OP_BOR < p> <OP_IGE < a>< b>>>< I4:1>< I4:0>>");
}

// ---- casts and member selection ----

TEST(FoldingCasts, ASharedPointerCastUnderADereferenceKeepsItsType) {
    foldcase::Begin_Case();
    ND *p = build("(ID p I4)");
    TY *ptr = Aux_Pointer_Type(Be_Type_Tbl[BETYPE_R8]);
    ND *cast = Make_Node2(TO_TAS, Make_Ty_Node(ptr), p);
    ND *deref = Make_Node1(TO_DEREF, cast);
    ND *shared = ND_Kid(deref, 0);
    ASSERT_EQ(Tree_Type(deref), Be_Type_Tbl[BETYPE_R8]);
    ND *r = Make_Folded_Node1(TO_TAS_INT, shared);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(shared->ND_op, TO_TAS);
    EXPECT_EQ(ND_Kid(shared, 0)->ND_val, ptr);
    EXPECT_EQ(Tree_Type(deref), Be_Type_Tbl[BETYPE_R8]);  // the load keeps its size and class
    EXPECT_EQ(foldcase::Prefix(r), "< p>");  // the cast looks through the pointer cast to p
}

TEST(FoldingCasts, AnInnerSignednessCastCollapsesInPlaceForEveryHolder) {
    foldcase::Begin_Case();
    ND *x = build("(ID x I4)");
    ND *holder = Make_Node1(OP_INEGATE, Make_Node1(TO_TAS_LOG, x));
    ND *inner = ND_Kid(holder, 0);
    ND *r = Make_Folded_Node1(TO_TAS_INT, inner);
    EXPECT_EQ(foldcase::Prefix(r), "< x>");
    EXPECT_EQ(inner->ND_op, TK_ID);  // the inner node now holds x's words
    EXPECT_EQ(inner->ND_val, x->ND_val);
    EXPECT_EQ(foldcase::Prefix(holder), "<OP_INEGATE < x>>");
}

ND *field_leaf(FLD *f) {
    ND n{};
    n.ND_op = TO_FLD;
    n.ND_val = f;
    return Copy_Node(&n);
}

TEST(FoldingCasts, MemberSelectionFromAConstructorTakesTheLastPairNamingTheField) {
    foldcase::Begin_Case();
    FLD f{}, g{}, h{};
    f.FLD_type = g.FLD_type = h.FLD_type = Be_Type_Tbl[BETYPE_I4];
    ND *one = Make_Int_Const_Node(1, BETYPE_I4), *two = Make_Int_Const_Node(2, BETYPE_I4);
    ND *last = Make_Ty_Node(Be_Type_Tbl[BETYPE_I4]);
    ND *s = Make_Node3(TO_STRUCT, Make_Node2(TO_SE, one, field_leaf(&f)), Make_Node2(TO_SE, two, field_leaf(&g)), last);
    EXPECT_EQ(foldcase::Prefix(Make_Folded_Node2(TO_MOS, s, field_leaf(&g))), "< I4:2>");
    EXPECT_EQ(foldcase::Prefix(Make_Folded_Node2(TO_MOS, s, field_leaf(&f))), "< I4:1>");
    // A field the constructor does not name: the selection stays.
    ND *m = Make_Folded_Node2(TO_MOS, s, field_leaf(&h));
    EXPECT_EQ(m->ND_op, TO_MOS);
    // The last pair wins when two name the same field.
    ND *s2 = Make_Node3(TO_RAD_STRUCT, Make_Node2(TO_SE, one, field_leaf(&f)), Make_Node2(TO_SE, two, field_leaf(&f)), last);
    EXPECT_EQ(foldcase::Prefix(Make_Folded_Node2(TO_MOS, s2, field_leaf(&f))), "< I4:2>");
    // Through a chain of parentheses the selection is rebuilt on what they hold.
    ND *v = build("(ID v I4)");
    ND *paren = Make_Node1(TO_PAREN, Make_Node1(TO_PAREN, v));
    ND *r = Make_Folded_Node2(TO_MOS, paren, field_leaf(&f));
    ASSERT_EQ(r->ND_op, TO_MOS);
    EXPECT_EQ(ND_Kid(r, 0)->ND_op, TK_ID);
}

}  // namespace
