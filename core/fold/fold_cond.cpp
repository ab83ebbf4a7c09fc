// Folding of comparisons and conditions: the condition helpers (negation of a condition tree,
// truth-value tests, the control-flow preference), comparisons at the extremes and of the same
// operands, single-bit tests, conditional forms, the short-circuit operators and the combination
// of two comparisons of the same operands by a fixed table.
//
// Rule numbers: integer relational 601-603; floating comparisons 611-612; integer equality
// 621-633; equality tail 635; conditional forms 641-644; TO_CFAND 651-655; TO_CFOR 661-665.
#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/unit/expr_tree.h"
#include "core/fold/fold.h"
#include "core/fold/fold_rules.h"
#include "core/unit/ins.h"
#include "core/md/opcode_codes.h"
#include "core/ir/symtab.h"
#include "core/diag/trace.h"
#include "core/unit/tree_types.h"

namespace {

// Relies on the ten integer comparisons being consecutive opcodes, from OP_ILT to OP_UGE;
// family_base and the pair tables depend on the same order.
bool is_int_compare(int32_t op) { return op >= OP_ILT && op <= OP_UGE; }

// The value 0 or 1 of a constant leaf that may stand for a truth value; false for others.
// (A TK_UINT_CONST leaf holds its constant like the others but is not one of Is_Const_Node's kinds.)
bool truth_leaf(const ND *t, int64_t *v) {
    int32_t op = t->ND_op;
    bool word = op == TK_INT_CONST || op == TK_LOG_CONST || op == TK_UINT_CONST;
    if ((!word && op != TK_I8_CONST && op != TK_U8_CONST) || ND_Kid_Count(t) != 0) return false;
    TCON c;
    Const_Node_Tcon(&c, t);
    int64_t x;
    if (!Targ_Is_Full_Number64(c, &x)) return false;
    // Only the low 32 bits count for a word constant, so they are sign-extended before the test
    // for 0 or 1. v is written only on success.
    if (word) x = int32_t(uint32_t(uint64_t(x)));
    if (x != 0 && x != 1) return false;
    *v = x;
    return true;
}

// Answers beforehand whether Negate_Condition_Tree can succeed, and so must accept no more than
// that function handles. Combined conditions need both sides negatable; leaves qualify only with
// the value 0 or 1.
int32_t can_negate(const ND *t, int32_t strict) {
    int32_t op = t->ND_op;
    if (Negate_Compare_Op(op, strict)) return 1;
    if (op == TO_CFAND || op == TO_CFOR || op == OP_BAND || op == OP_BOR || op == OP_BXOR)
        return ND_Kid_Count(t) == 2 && can_negate(Fold_Kid(t, 0), strict) && can_negate(Fold_Kid(t, 1), strict);
    int64_t v;
    return truth_leaf(t, &v) ? 1 : 0;
}

int32_t opposite_equality(int32_t op) { return op == OP_IEQ ? OP_INE : OP_IEQ; }

ND *i4(int32_t v) { return Make_Int_Const_Node(v, BETYPE_I4); }

// ---- integer relational comparisons ----

// The constant outcome of op against c when c is the extreme that decides it, given the extremes
// of the width: -1 when c decides nothing.
int32_t extreme_outcome(int32_t op, int64_t c, int64_t smin, int64_t smax) {
    // c is a sign-extended value, so -1 stands for the largest unsigned number in either width and
    // the unsigned cases need no limits passed in. For example, x ULE -1 holds for every x and
    // gives 1, and x ULT 0 never holds and gives 0.
    switch (op) {
    case OP_ILT: return c == smin ? 0 : -1;
    case OP_IGE: return c == smin ? 1 : -1;
    case OP_ILE: return c == smax ? 1 : -1;
    case OP_IGT: return c == smax ? 0 : -1;
    case OP_ULT: return c == 0 ? 0 : -1;
    case OP_UGE: return c == 0 ? 1 : -1;
    case OP_ULE: return c == -1 ? 1 : -1;
    case OP_UGT: return c == -1 ? 0 : -1;
    default: return -1;
    }
}

ND *fold_int_relational(FOLD &f) {
    if (f.not64 && f.isint1) {
        int32_t r = extreme_outcome(f.op, int64_t(Fold_C32(f)), INT32_MIN, INT32_MAX);
        // The constant must equal its own sign-extended low half. A value of 4294967295 has the
        // low half -1 but is not -1, so it is left alone.
        if (r >= 0 && f.val1 == int64_t(Fold_C32(f))) {
            if (f.pure0) return Fired(f, 601, i4(r));
            // The outcome is known, but k0 must still be evaluated: the comma keeps it for its
            // effects and yields the constant.
            return Fired(f, 601, Make_Node2(TO_COMMA, Make_Node1(TO_JUST_EXPR, f.k0), i4(r)));
        }
    }
    if (Fold_Same_Tree(f.k0, f.k1)) {
        bool holds = f.op == OP_ILE || f.op == OP_IGE || f.op == OP_ULE || f.op == OP_UGE;
        // For equal operands the relations that include equality hold and the strict ones do not.
        return Fired(f, 602, i4(holds ? 1 : 0));
    }
    // The same test with the 64-bit extremes. There is no comma form here, so an operand with
    // effects leaves the comparison as it is.
    if (f.isint1 && f.pure0) {
        int32_t r = extreme_outcome(f.op, f.val1, INT64_MIN, INT64_MAX);
        if (r >= 0) return Fired(f, 603, i4(r));
    }
    return nullptr;
}

// ---- floating comparisons and the equality tail ----

ND *equality_tail(FOLD &f) {
    // Sees through a selection between two constants: (p ? 3 : 5) == 5 becomes the negation of p,
    // and (p ? 3 : 5) != 5 becomes p. The two constants must differ, or the comparison would say
    // nothing about p. A constant that matches neither is left alone.
    if (!f.c1 || !Fold_Is(f.k0, TO_SELECT, 3)) return nullptr;
    ND *cond = Fold_Kid(f.k0, 0), *a = Fold_Kid(f.k0, 1), *b = Fold_Kid(f.k0, 2);
    if (!Fold_Is_Const(a) || !Fold_Is_Const(b) || Fold_Same_Tree(a, b)) return nullptr;
    bool equality = f.op == OP_IEQ || f.op == OP_FEQSS || f.op == OP_FEQDD;
    if (Fold_Same_Tree(f.k1, a)) return Fired(f, 635, equality ? cond : Make_Folded_Node1(TO_CFNOT, cond));
    if (Fold_Same_Tree(f.k1, b)) return Fired(f, 635, equality ? Make_Folded_Node1(TO_CFNOT, cond) : cond);
    return nullptr;
}

ND *fold_float_compare(FOLD &f) {
    // pos is the position within the family, in the order LT GT LE GE EQ NE. With equal operands,
    // positions 0 and 1 are false and 2 and 3 are true.
    int32_t pos = f.op - (f.op >= OP_FLTDD ? OP_FLTDD : OP_FLTSS);
    int32_t edge = Ctrl_Int(CTRL_fltedge);
    if (pos < 4) {
        // A NaN is unordered even with itself, so x <= x is false for it; the constant answer
        // therefore needs fltedge 2.
        if (edge >= 2 && Fold_Same_Tree(f.k0, f.k1)) return Fired(f, 611, i4(pos < 2 ? 0 : 1));
        return nullptr;
    }
    // x == x is the usual NaN test, so folding it away takes the higher level 3. The upper bound
    // on the opcode limits this to the single family; double equality goes on to the tail.
    if (f.op <= OP_FNESS && edge >= 3 && Fold_Same_Tree(f.k0, f.k1))
        return Fired(f, 612, Make_Truth_Const(f.op == OP_FEQSS ? 1 : 0));
    return equality_tail(f);
}

// ---- integer equality ----

// Bit test of x at bit n: OP_BIT1 when bit1, else OP_BIT0; plain.
ND *bit_test(bool bit1, ND *x, ND *n) { return Make_Node2(bit1 ? OP_BIT1 : OP_BIT0, x, n); }

bool const_kid(const ND *t, int32_t i, int64_t *v) { return Fold_Is_Int_Const(Fold_Kid(t, i), v) != 0; }

// Rules 1 to 6: masks that can never match, and single-bit tests.
ND *fold_bit_equality(FOLD &f) {
    ND *k0 = f.k0;
    int32_t c32 = Fold_C32(f);
    bool eq = f.op == OP_IEQ;
    int64_t m;
    // x & m cannot have a bit outside m, and x | m cannot lack a bit of m. So (x & 0xF0) == 1 and
    // (x | 4) == 3 never hold, and the equality folds to 0, the inequality to 1. x is dropped,
    // hence pure0.
    if ((Fold_Is(k0, OP_BAND, 2) || Fold_Is(k0, OP_BOR, 2)) && const_kid(k0, 1, &m) && f.pure0) {
        uint32_t mm = uint32_t(m), c = uint32_t(c32);
        bool never = k0->ND_op == OP_BAND ? (c & ~mm) != 0 : (mm & ~c) != 0;
        if (never) return Fired(f, 621, i4(eq ? 0 : 1));
    }
    // (~x & 8) == 0 says that bit 3 of x is set, so it becomes (x & 8) != 0. This has to precede
    // rule 623, which would match the same mask and build a bit test on ~x instead.
    if (c32 == 0 && Fold_Is(k0, OP_BAND, 2) && Fold_Is(Fold_Kid(k0, 0), OP_BNOT, 1) && const_kid(k0, 1, &m) &&
        Bit_Number(uint32_t(m)) >= 0)
        return Fired(f, 622, Fold2(opposite_equality(f.op), Fold2(OP_BAND, Fold_Kid(Fold_Kid(k0, 0), 0), Fold_Kid(k0, 1)), f.k1));
    if (Fold_Is(k0, OP_BAND, 2) && const_kid(k0, 1, &m) && uint32_t(m) != 0) {
        uint32_t k = uint32_t(m);
        int32_t n = Bit_Number(k);
        // Comparing with 0 and comparing with the mask are opposite questions, and the inequality
        // flips each. For (x & 8) == 0, eq and c32 == 0 are both true, which gives OP_BIT0 at bit
        // 3; (x & 8) == 8 gives OP_BIT1.
        if (n >= 0 && (c32 == 0 || uint32_t(c32) == k)) return Fired(f, 623, bit_test(eq != (c32 == 0), Fold_Kid(k0, 0), i4(n)));
    }
    // The mirrored case, with a mask that has every bit but one. In x | 0xFFFFFFFB only bit 2
    // depends on x: the result is -1 when that bit is set and the mask itself when it is clear.
    if (Fold_Is(k0, OP_BOR, 2) && const_kid(k0, 1, &m) && uint32_t(m) != 0) {
        uint32_t k = uint32_t(m);
        int32_t n = Bit_Number(~k);
        if (n >= 0 && (c32 == -1 || uint32_t(c32) == k)) return Fired(f, 624, bit_test(eq == (c32 == -1), Fold_Kid(k0, 0), i4(n)));
    }
    // The remaining rules handle trees whose value is 0 or 1, so no other constant is of interest.
    if (c32 != 0 && c32 != 1) return nullptr;
    int64_t s;
    // ((x & 16) >> 4) is 1 exactly when bit 4 of x is set, so the mask must be the bit that the
    // shift brings down to position 0. The range check on s keeps 1u << s defined.
    if ((Fold_Is(k0, OP_LSHR, 2) || Fold_Is(k0, OP_ASHR, 2)) && const_kid(k0, 1, &s) && s >= 0 && s < 32 &&
        Fold_Is(Fold_Kid(k0, 0), OP_BAND, 2) && const_kid(Fold_Kid(k0, 0), 1, &m) && uint32_t(m) == (1u << s)) {
        // An arithmetic shift of bit 31 gives -1, not 1: no bit test there.
        if (k0->ND_op == OP_LSHR || s < 31)
            return Fired(f, 625, bit_test(eq == (c32 == 1), Fold_Kid(Fold_Kid(k0, 0), 0), i4(int32_t(s))));
    }
    int64_t w;
    // An extracted field one bit wide is a bit test already. Its position, kid 2, is passed on as
    // a tree and need not be constant.
    if (Fold_Is(k0, OP_EXTU, 3) && const_kid(k0, 1, &w) && w == 1)
        return Fired(f, 626, bit_test(eq == (c32 == 1), Fold_Kid(k0, 0), Fold_Kid(k0, 2)));
    return nullptr;
}

// The cast that compares an extended value in its source width, and the bound of the constant.
struct EXT_CAST {
    int32_t ext, cast;
    int64_t bound;
    bool converts;  // the constant is converted to the cast's type as well
};
// Each bound is the largest positive value of the signed source width. Up to there a constant has
// the same value under sign and zero extension; one step further, 0x80 in a byte would be -128
// under one and 128 under the other.
const EXT_CAST Ext_Casts[] = {
    {OP_SEXT14, TO_TAS_INT, 0x7F, false},      {OP_SEXT24, TO_TAS_INT, 0x7FFF, false},
    {OP_ZEXT14, TO_TAS_LOG, 0x7F, false},      {OP_ZEXT24, TO_TAS_LOG, 0x7FFF, false},
    {OP_SEXT18, TO_TAS_INT, 0x7F, true},       {OP_SEXT28, TO_TAS_INT, 0x7FFF, true},
    {OP_SEXT48, TO_TAS_INT, 0x7FFFFFFF, true}, {OP_ZEXT18, TO_TAS_LOG, 0x7F, true},
    {OP_ZEXT28, TO_TAS_LOG, 0x7FFF, true},     {OP_ZEXT48, TO_TAS_LOG, 0x7FFFFFFF, true},
};

// Rule 7: any width.
ND *fold_const_equality(FOLD &f) {
    ND *k0 = f.k0;
    int64_t c = f.val1, m;
    bool eq = f.op == OP_IEQ;
    // With a single bit c, x & c is either 0 or c, so comparing it with c for equality is
    // comparing it with 0 for inequality. Narrow comparisons have mostly gone to rule 623 by now;
    // this form also serves 64-bit ones.
    if (Log2_64(uint64_t(c)) >= 0 && Fold_Is(k0, OP_BAND, 2) && const_kid(k0, 1, &m) && m == c && f.m0)
        return Fired(f, 627, Fold2(opposite_equality(f.op), k0, Fold_Zero(f.m0)));
    if (c == 0 || c == 1) {
        // "holds" are the forms k0 = 1 and k0 != 0, which are k0 itself for a truth value.
        bool holds = eq == (c == 1);
        int32_t count = ND_Kid_Count(k0);
        // A comma has the value of its last kid, so only that kid has to be a condition. The kids
        // before it are kept in order for their effects.
        if (k0->ND_op == TO_COMMA && count > 0 && f.not64 && Can_Negate_Condition(Fold_Kid(k0, count - 1))) {
            if (holds) return Fired(f, 628, k0);
            ND *kids[8];
            // The array holds eight kids; a longer comma, or a last kid that cannot be negated,
            // falls through to the rules below.
            if (count <= 8) {
                for (int32_t i = 0; i < count - 1; i++) kids[i] = Fold_Kid(k0, i);
                kids[count - 1] = Negate_Condition_Tree(Fold_Kid(k0, count - 1));
                if (kids[count - 1]) return Fired(f, 628, Make_NodeN(TO_COMMA, count, kids));
            }
        }
        if (Tree_Is_Condition(k0)) {
            if (holds) {
                if (f.not64) return Fired(f, 629, k0);
            } else if (int32_t r = Negate_Compare_Op(k0->ND_op, 1)) {
                // The operator is changed on a copy, so k0 keeps its meaning for any other tree
                // that refers to it.
                ND *copy = Copy_Node(k0);
                copy->ND_op = uint16_t(r);
                return Fired(f, 630, copy);
            } else if (f.not64 && Can_Negate_Condition(k0)) {
                if (ND *n = Negate_Condition_Tree(k0)) return Fired(f, 630, n);
            } else if (c == 1 && f.m0) {
                return Fired(f, 630, Make_Node2(OP_IEQ, k0, Fold_Zero(f.m0)));
            }
        }
    }
    if (c >= 0) {
        for (const EXT_CAST &e : Ext_Casts) {
            // The extension can go only if the constant lies within the bound for its source width
            // and Fold_Holds_Source accepts k0; otherwise the loop tries the next row.
            if (!Fold_Is(k0, e.ext, 1) || c > e.bound || !Fold_Holds_Source(k0)) continue;
            ND *k = f.k1;
            // The extensions to eight bytes compare against an eight-byte constant, which must be
            // brought to the type of the cast to match the new left side. If that fails, the
            // extension stays.
            if (e.converts) k = Fold_Targ_Const(e.cast, f.k1, f.k1);
            if (!k) break;
            return Fired(f, 631, Fold2(f.op, Make_Folded_Node1(e.cast, Fold_Kid(k0, 0)), k));
        }
    }
    // The whole of k0 disappears here, so a tree that contains a label is left in place; dropping
    // it would lose the label.
    if (c == 0 && Tree_Is_Known_Nonzero(k0) && !Tree_Has_Label(k0))
        return Fired(f, 632, Fold_Int_Const(f.m0 ? f.m0 : BETYPE_I4, eq ? 0 : 1));
    return nullptr;
}

ND *fold_int_equality(FOLD &f) {
    if (f.c1 && f.isint1) {
        // The single-bit rules work on 32-bit masks and so must not see a 64-bit comparison. They
        // also run first, before the general rules rewrite the shapes they look for.
        if (f.not64)
            if (ND *r = fold_bit_equality(f)) return r;
        if (ND *r = fold_const_equality(f)) return r;
    }
    if (Fold_Same_Tree(f.k0, f.k1)) return Fired(f, 633, Make_Truth_Const(f.op == OP_IEQ ? 1 : 0));
    return equality_tail(f);
}

// ---- conditional forms ----

ND *fold_conditional(FOLD &f) {
    switch (f.op) {
    case TO_SELECT:
        if (f.n != 3 || !f.c0) return nullptr;
        return Fired(f, 641, Targ_Is_Zero(f.t0) ? f.k2 : f.k1);
    case OP_MOV_EQ0: case OP_MOV_NE0: {
        TCON t;
        if (f.n != 3 || !Is_Const_Node(f.k2, &t)) return nullptr;
        bool zero = Targ_Is_Zero(t) != 0;
        // k0 is the choice when the operator's condition on k2 holds, k1 otherwise. For OP_MOV_NE0
        // with a k2 of 5, both sides of the comparison are false and therefore equal, which
        // selects k0.
        return Fired(f, 642, (f.op == OP_MOV_EQ0) == zero ? f.k0 : f.k1);
    }
    case TO_CFNOT: {
        ND *x = f.k0;
        if (!Can_Negate_Compare_Tree(x, 1)) return nullptr;
        // The negation of an AND is the OR of the negations, and the reverse. The kids are built
        // folded, so TO_CFNOT keeps moving down until the comparisons absorb it; the check above
        // made sure that each of them can.
        if (x->ND_op == TO_CFAND || x->ND_op == TO_CFOR)
            return Fired(f, 643, Make_Node2(x->ND_op == TO_CFAND ? TO_CFOR : TO_CFAND, Make_Folded_Node1(TO_CFNOT, Fold_Kid(x, 0)),
                                            Make_Folded_Node1(TO_CFNOT, Fold_Kid(x, 1))));
        return Fired(f, 644, Fold2(Negate_Compare_Op(x->ND_op, 0), Fold_Kid(x, 0), Fold_Kid(x, 1)));
    }
    default:
        return nullptr;
    }
}

// ---- short-circuit AND and OR ----

// The constant of a comparison "tree op constant" of at most 32 bits, as its 32-bit value.
bool compares_with_small_const(const ND *t, int32_t *v) {
    if (ND_Kid_Count(t) != 2) return false;
    TCON c;
    int32_t type = Is_Const_Node(Fold_Kid(t, 1), &c);
    if (!type || type == BETYPE_I8 || type == BETYPE_U8 || type == BETYPE_R4 || type == BETYPE_R8 || type == BETYPE_R16)
        return false;
    int64_t x;
    if (!Fold_Is_Int_Const(Fold_Kid(t, 1), &x)) return false;
    *v = int32_t(uint32_t(uint64_t(x)));
    return true;
}

// Rule 2 of both: two sign or zero tests of the same constant merge into one test of x AND/OR y.
ND *merge_sign_tests(FOLD &f, bool is_and) {
    ND *a = f.k0, *b = f.k1;
    int32_t op = a->ND_op, va, vb;
    if (b->ND_op != op || !compares_with_small_const(a, &va) || !compares_with_small_const(b, &vb) || va != vb) return nullptr;
    ND *x = Fold_Kid(a, 0), *y = Fold_Kid(b, 0), *k = Fold_Kid(a, 1);
    // y was evaluated only when the first test let it, but the merged form always evaluates it, so
    // it must be harmless to evaluate. The machine types must match for the bits of x and y to
    // line up.
    if (!Tree_Is_Safe_To_Evaluate(y) || Fold_Machine_Type(x) != Fold_Machine_Type(y)) return nullptr;
    int32_t combine = 0;  // OP_BAND or OP_BOR
    // The sign of x & y is set when both signs are set, and the sign of x | y when at least one
    // is; zero and all-ones tests work alike. For x = -2 and y = 5, x & y is 4, which is not
    // negative, so x < 0 && y < 0 is rightly false.
    if (is_and) {
        if (op == OP_ILT && va == 0) combine = OP_BAND;
        else if (op == OP_IEQ && va == 0) combine = OP_BOR;
        else if (op == OP_IEQ && va == -1) combine = OP_BAND;
        else if (op == OP_IGE && va == 0) combine = OP_BOR;
    } else {
        // The OR cases mirror the AND ones. x != 0 || y != 0 becomes (x | y) != 0, while x >= 0 ||
        // y >= 0 becomes (x & y) >= 0, because one clear sign bit clears the sign of the result.
        if (op == OP_INE && va == 0) combine = OP_BOR;
        else if (op == OP_INE && va == -1) combine = OP_BAND;
        else if (op == OP_ILT && va == 0) combine = OP_BOR;
        else if (op == OP_IGE && va == 0) combine = OP_BAND;
    }
    if (!combine) return nullptr;
    return Fold2(op, Fold2(combine, x, y), k);
}

ND *fold_short_circuit(FOLD &f) {
    if (f.n != 2) return nullptr;
    bool is_and = f.op == TO_CFAND;
    // The five rules have the same order in both operators, so base plus an offset gives the rule
    // number: offset 2 is 653 for AND and 663 for OR.
    int32_t base = is_and ? 651 : 661;
    if (f.not64) {
        // A constant on the left decides at once whether the right side runs. When it does not
        // run, dropping it loses nothing, so no check of its effects is needed.
        if (f.c0 && f.isint0) {
            bool nonzero = f.val0 != 0;
            if (is_and) return Fired(f, base, nonzero ? f.k1 : Make_Truth_Const(0));
            return Fired(f, base, nonzero ? Make_Truth_Const(1) : f.k1);
        }
        // On the right, the constant that changes nothing leaves k0. The one that decides the
        // result replaces k0 only if pure0 holds, since k0 would have been evaluated first.
        if (f.c1 && f.isint1) {
            bool nonzero = Fold_C32(f) != 0;
            if (is_and ? nonzero : !nonzero) return Fired(f, base + 1, f.k0);
            if (f.pure0) return Fired(f, base + 1, Make_Truth_Const(is_and ? 0 : 1));
        }
        if (ND *r = merge_sign_tests(f, is_and)) return Fired(f, base + 2, r);
    }
    if (Ctrl_Int(CTRL_xopt) >= 2) {
        if (ND *r = Fold_Compare_Pair(f.k0, f.k1, f.op)) return Fired(f, base + 3, r);
        if (Fold_Same_Tree(f.k0, f.k1)) return Fired(f, base + 4, f.k0);
    }
    return nullptr;
}

// ---- Fold_Compare_Pair ----

// Table cells: 15 no result, 0 and 1 a constant, r from 2 to 11 the relation at position r - 2.
enum : uint8_t { LT = 2, GT, LE, GE, EQ, NE, ULT, UGT, ULE, UGE, X = 15 };

// Rows: the first comparison's relation; columns: the second's (LT GT LE GE EQ NE ULT UGT ULE UGE).
const uint8_t And_Table[10][10] = {
    {LT, 0, LT, 0, 0, LT, X, X, X, X},
    {0, GT, 0, GT, 0, GT, X, X, X, X},
    {LT, 0, LE, EQ, EQ, LT, X, X, X, X},
    {0, GT, EQ, GE, EQ, GT, X, X, X, X},
    {0, 0, EQ, EQ, EQ, 0, 0, 0, EQ, EQ},
    {LT, GT, LT, GT, 0, NE, ULT, UGT, ULT, UGT},
    {X, X, X, X, 0, ULT, ULT, 0, ULT, 0},
    {X, X, X, X, 0, UGT, 0, UGT, 0, UGT},
    {X, X, X, X, EQ, ULT, ULT, 0, ULE, EQ},
    {X, X, X, X, EQ, UGT, 0, UGT, EQ, UGE},
};
// Indexed like And_Table by the opcode order of the relations. LT or EQ is row 0, column 4, which
// holds LE. Cells that mix a signed with an unsigned ordering hold X, because no single relation
// describes them. The floating families use only the first six rows and columns.
const uint8_t Or_Table[10][10] = {
    {LT, NE, LE, 1, LE, NE, X, X, X, X},
    {NE, GT, 1, GE, GE, NE, X, X, X, X},
    {LE, 1, LE, 1, LE, 1, X, X, X, X},
    {1, GE, 1, GE, GE, 1, X, X, X, X},
    {LE, GE, LE, GE, EQ, 1, ULE, UGE, ULE, UGE},
    {NE, NE, 1, 1, 1, NE, NE, NE, 1, 1},
    {X, X, X, X, ULE, NE, ULT, NE, ULE, 1},
    {X, X, X, X, UGE, NE, NE, UGT, 1, UGE},
    {X, X, X, X, ULE, 1, ULE, 1, ULE, 1},
    {X, X, X, X, UGE, 1, 1, UGE, 1, UGE},
};

// The first operator of the family that holds op, or 0.
int32_t family_base(int32_t op) {
    if (op >= OP_ILT && op <= OP_UGE) return OP_ILT;
    if (op >= OP_FLTSS && op <= OP_FNESS) return OP_FLTSS;
    if (op >= OP_FLTDD && op <= OP_FNEDD) return OP_FLTDD;
    return 0;
}

// An OR of two floating relations that together leave out only the unordered case (LT|GT is NE,
// LE|GE is 1, ...) is false for a NaN operand: such cells need fltedge 2.
bool needs_ordered(int32_t ra, int32_t rb) {
    // OR is symmetric, so the pair is sorted and each combination has to be listed only once. EQ
    // with NE is not among them: NE holds for a NaN, so the answer 1 is right there too.
    int32_t lo = ra < rb ? ra : rb, hi = ra < rb ? rb : ra;
    return (lo == 0 && hi == 1) || (lo == 0 && hi == 3) || (lo == 1 && hi == 2) || (lo == 2 && hi == 3);
}

}  // namespace

// Stricter than can_negate in the shapes it takes: bitwise operators and constant leaves do not
// qualify, since the TO_CFNOT rules rewrite only comparisons and the short-circuit operators.
int32_t Can_Negate_Compare_Tree(const ND *t, int32_t strict) {
    if (Negate_Compare_Op(t->ND_op, strict)) return 1;
    if ((t->ND_op == TO_CFAND || t->ND_op == TO_CFOR) && ND_Kid_Count(t) == 2)
        return Can_Negate_Compare_Tree(Fold_Kid(t, 0), strict) && Can_Negate_Compare_Tree(Fold_Kid(t, 1), strict);
    return 0;
}

int32_t Can_Negate_Condition(const ND *t) { return can_negate(t, 1); }
int32_t Can_Negate_Condition_Any(const ND *t) { return can_negate(t, 0); }

// Tells whether the value of t can only be 0 or 1, which lets fold_const_equality replace k0 == 1
// by k0 itself.
int32_t Tree_Is_Condition(const ND *t) {
    int32_t op = t->ND_op;
    if (Negate_Compare_Op(op, 0) || op == TO_CFAND || op == TO_CFOR || op == TO_CFNOT) return 1;
    int64_t v;
    if (truth_leaf(t, &v)) return 1;
    int32_t n = ND_Kid_Count(t);
    if (n != 2) return 0;
    ND *a = Fold_Kid(t, 0), *b = Fold_Kid(t, 1);
    // One operand of 0 or 1 is enough for an AND, as it masks off every other bit. OR and XOR
    // would let the upper bits of the other operand through, so they need both.
    if (op == OP_BAND) return Tree_Is_Condition(a) || Tree_Is_Condition(b);
    if (op == OP_BOR || op == OP_BXOR) return Tree_Is_Condition(a) && Tree_Is_Condition(b);
    // 1 - b swaps 0 and 1, so it is a truth value whenever b is one.
    if (op == OP_ISUB || op == OP_USUB) {
        int64_t k;
        return Fold_Is_Int_Const(a, &k) && k == 1 && Tree_Is_Condition(b);
    }
    return 0;
}

// Builds the negation from new nodes and returns null as soon as some part cannot be negated. A
// caller must therefore test the result, or ask Can_Negate_Condition beforehand.
ND *Negate_Condition_Tree(ND *t) {
    int32_t op = t->ND_op;
    int32_t n = ND_Kid_Count(t);
    if (n == 2) {
        ND *a = Fold_Kid(t, 0), *b = Fold_Kid(t, 1);
        if (int32_t r = Negate_Compare_Op(op, 1)) return Fold2(r, a, b);
        // AND and OR change into each other while both operands are negated. This holds for the
        // bitwise forms only as long as the operands are 0 or 1, which is why a constant leaf must
        // have one of these values.
        int32_t swapped = op == TO_CFAND ? TO_CFOR : op == TO_CFOR ? TO_CFAND : op == OP_BAND ? OP_BOR : op == OP_BOR ? OP_BAND : 0;
        if (swapped) {
            ND *na = Negate_Condition_Tree(a), *nb = Negate_Condition_Tree(b);
            return na && nb ? Fold2(swapped, na, nb) : nullptr;
        }
        // Flipping one operand of an XOR flips the result, so b is left as it is; negating both
        // would cancel out.
        if (op == OP_BXOR) {
            ND *na = Negate_Condition_Tree(a);
            return na ? Fold2(OP_BXOR, na, b) : nullptr;
        }
        return nullptr;
    }
    int64_t v;
    if (n != 0 || !truth_leaf(t, &v)) return nullptr;
    // The negated constant keeps the kind of the old one, so the operand type of the surrounding
    // tree does not change.
    switch (op) {
    case TK_INT_CONST: return i4(int32_t(1 - v));
    case TK_I8_CONST: return Fold_Int_Const(BETYPE_I8, 1 - v);
    case TK_U8_CONST: return Fold_Int_Const(BETYPE_U8, 1 - v);
    case TK_LOG_CONST: return Make_Truth_Const(int32_t(1 - v));
    default: {
        // Constants are shared leaves: the retyped one is a copy.
        ND *c = Copy_Node(i4(int32_t(1 - v)));
        c->ND_op = TK_UINT_CONST;
        return c;
    }
    }
}

// Combines two comparisons of the same operands into one comparison or a constant. Integer casts
// are looked through, so a signed and an unsigned comparison of the same value can still meet.
// Null means that the pair stays.
ND *Fold_Compare_Pair(ND *a, ND *b, int32_t and_or) {
    if (ND_Kid_Count(a) != 2 || ND_Kid_Count(b) != 2) return nullptr;
    ND *a0 = Strip_Int_Casts(Fold_Kid(a, 0)), *a1 = Strip_Int_Casts(Fold_Kid(a, 1));
    ND *b0 = Strip_Int_Casts(Fold_Kid(b, 0)), *b1 = Strip_Int_Casts(Fold_Kid(b, 1));
    int32_t bop = b->ND_op;
    if (Fold_Same_Tree(a0, b0) && Fold_Same_Tree(a1, b1)) {
    } else if (Fold_Same_Tree(a0, b1) && Fold_Same_Tree(a1, b0)) {
        // With the operands crossed, the second comparison is turned round to match the first: in
        // a < b && b <= a it reads a >= b, and LT with GE in And_Table gives 0.
        bop = Reverse_Operands_Op(bop);
    } else {
        return nullptr;
    }
    int32_t base = family_base(a->ND_op);
    if (!base || family_base(bop) != base) return nullptr;
    int32_t ra = a->ND_op - base, rb = bop - base;
    int32_t cell = and_or == TO_CFAND ? And_Table[ra][rb] : Or_Table[ra][rb];
    if (cell == X) return nullptr;
    // Only the OR table needs this guard. Every AND cell that applies to floating relations is
    // also right for a NaN, where LE and GE are both false and so is the EQ they combine to.
    if (base != OP_ILT && and_or == TO_CFOR && needs_ordered(ra, rb) && Ctrl_Int(CTRL_fltedge) < 2) return nullptr;
    if (cell < 2) return i4(cell);
    // Cells start at 2 because 0 and 1 are constants, so 2 comes off to get the position in the
    // family. LT or EQ yields the cell LE, which is 4, and base + 2 is the family's LE.
    int32_t r = base + cell - 2;
    if (base == OP_ILT) {
        TY *t = Tree_Type(a1);
        if (!t || t->TY_size == 8) return nullptr;
        // The casts that fixed the signedness were stripped above, so both operands are promoted
        // again to suit the resulting relation. EQ and NE come before OP_ULT in the order and take
        // the signed type.
        bool is_unsigned = r >= OP_ULT;
        int32_t type = t->TY_size == 4 ? (is_unsigned ? BETYPE_U4 : BETYPE_I4) : (is_unsigned ? BETYPE_U2 : BETYPE_I2);
        a0 = Promote_Type(a0, Fold_Scalar(type));
        a1 = Promote_Type(a1, Fold_Scalar(type));
    }
    return Fold2(r, a0, a1);
}

// Short-circuit forms always answer -1 and ordinary values 1. Switch 50 moves comparisons and bit
// tests from the first group to the second, and OP_BAND and OP_BOR from -1 to 0. The range test
// needs all comparison families to lie between OP_ILT and OP_FNEQQ.
int32_t Cond_Form_Pref(const ND *t) {
    int32_t op = t->ND_op;
    if (op == TO_CFAND || op == TO_CFOR || op == TO_CFNOT) return -1;
    bool sw50 = Trace_On(TK_SWITCH, 50) != 0;
    if ((op >= OP_ILT && op <= OP_FNEQQ) || op == OP_BIT0 || op == OP_BIT1) return sw50 ? 1 : -1;
    if (op == OP_BAND || op == OP_BOR) return !sw50 && Can_Negate_Condition_Any(t) ? -1 : 0;
    return 1;
}

ND *Fold_Condition(FOLD &f) {
    int32_t op = f.op;
    // Equality has to be picked out first, because OP_IEQ and OP_INE lie inside the range that
    // is_int_compare accepts, and the relational rules would treat them as comparisons that fail
    // for equal operands.
    if (op == OP_IEQ || op == OP_INE) return fold_int_equality(f);
    if (is_int_compare(op)) return f.n == 2 ? fold_int_relational(f) : nullptr;
    if ((op >= OP_FLTSS && op <= OP_FNESS) || (op >= OP_FLTDD && op <= OP_FNEDD))
        return f.n == 2 ? fold_float_compare(f) : nullptr;
    if (op == TO_CFAND || op == TO_CFOR) return fold_short_circuit(f);
    return fold_conditional(f);
}
