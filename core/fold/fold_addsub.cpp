// Folding of addition, subtraction, negation and absolute value: cancellation of equal operands,
// negative constants turned into the inverse operation, common factors, element addresses plus
// byte offsets, and the regrouping that gathers the constants of nested sums into one.
//
// Rule numbers: addition 101-103; subtraction 111-118; Fold_Sub_Same 121-127; shared tail
// 131-136; Reassociate_Sum_Constants 141-150 (its table rows in order); negation 161-164;
// absolute value 171-172.
#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/unit/expr_tree.h"
#include "core/fold/fold.h"
#include "core/fold/fold_rules.h"
#include "core/md/opcode_codes.h"
#include "core/ir/symtab.h"
#include "core/diag/trace.h"
#include "core/unit/tree_types.h"

namespace {

// Rewrites sums, differences, negations and absolute values as simpler trees of the same value,
// taking the first rule that matches. Fold_Add_Sub finds the inverse operator and hands the FOLD
// record to fold_add or fold_sub, which try their own cancellations first. Integer cases that are
// left go on to fold_sum_tail, whose last step is Reassociate_Sum_Constants. The steps share the
// kids, constant values and machine types held in the record, so a change to one of those fields
// is seen by the later steps. Fold_Negate and Fold_Abs are separate entries for one-operand nodes.
bool is_float_sub(int32_t op) { return op == OP_FSUBSSS || op == OP_FSUBDDD; }
int32_t fltedge() { return Ctrl_Int(CTRL_fltedge); }
// Matches three negation operators. OP_FNEGATEQQ, which negation_of can build, is not among them,
// so Fold_Negate does not strip a pair of those.
bool is_negation(const ND *n) {
    return Fold_Is(n, OP_INEGATE, 1) || Fold_Is(n, OP_FNEGATESS, 1) || Fold_Is(n, OP_FNEGATEDD, 1);
}

// The operator that undoes op, so that one rule body serves both directions: the pattern "k0 op (a
// inverse b)" reads k0 - (a + b) for OP_ISUB and k0 + (a - b) for OP_IADD. Floating additions have
// no entry and give 0.
int32_t inverse_of(int32_t op) {
    switch (op) {
    case OP_IADD: return OP_ISUB;
    case OP_ISUB: return OP_IADD;
    case OP_UADD: return OP_USUB;
    case OP_USUB: return OP_UADD;
    case OP_FSUBSSS: return OP_FADDSSS;
    case OP_FSUBDDD: return OP_FADDDDD;
    default: return 0;
    }
}

// The sign bit of a floating constant (R8 keeps its high half in word 1).
bool float_sign(const TCON &c) { return c.type == BETYPE_R4 ? (c.w[0] >> 31) != 0 : (c.w[1] >> 31) != 0; }

// ---- Fold_Sub_Same ----

ND *Fold_Sub_Same(FOLD &f, int32_t inverse) {
    ND *k0 = f.k0, *k1 = f.k1;
    int32_t op = f.op, m0 = f.m0;
    // A tree may be dropped only when evaluating it has no side effects, so each rule below first
    // tests the operand that it removes.
    int32_t pure1 = Tree_Has_No_Side_Effects(k1);
    bool floating = is_float_sub(op);
    // x - x is NaN for an infinite or NaN x, so the floating case waits for fltedge 2.
    if (f.pure0 && pure1 && Fold_Same_Tree(k0, k1) && m0 && (!floating || fltedge() >= 2))
        return Fired(f, 121, Fold_Zero(m0));
    // Regrouping is exact in wrapping integer arithmetic but can change floating rounding. Without
    // a machine type there is no zero to build.
    if (floating || !m0) return nullptr;
    if (f.pure0) {
        // a - (a - y) is y: with a = 9 and y = 4, 9 - 5 = 4.
        if (Fold_Is(k1, op, 2) && Fold_Same_Tree(Fold_Kid(k1, 0), k0)) return Fired(f, 122, Fold_Kid(k1, 1));
        if (Fold_Is(k1, inverse, 2)) {
            // a - (a + y) is 0 - y, on whichever side of the sum a stands.
            if (Fold_Same_Tree(Fold_Kid(k1, 0), k0)) return Fired(f, 123, Fold2(op, Fold_Zero(m0), Fold_Kid(k1, 1)));
            if (Fold_Same_Tree(Fold_Kid(k1, 1), k0)) return Fired(f, 124, Fold2(op, Fold_Zero(m0), Fold_Kid(k1, 0)));
        }
    }
    if (pure1) {
        // (b - y) - b is 0 - y, while (b + y) - b in the next rules is just y.
        if (Fold_Is(k0, op, 2) && Fold_Same_Tree(Fold_Kid(k0, 0), k1)) return Fired(f, 125, Fold2(op, Fold_Zero(m0), Fold_Kid(k0, 1)));
        if (Fold_Is(k0, inverse, 2)) {
            if (Fold_Same_Tree(Fold_Kid(k0, 0), k1)) return Fired(f, 126, Fold_Kid(k0, 1));
            if (Fold_Same_Tree(Fold_Kid(k0, 1), k1)) return Fired(f, 127, Fold_Kid(k0, 0));
        }
    }
    return nullptr;
}

// ---- Fold_Address_Offset ----

ND *Fold_Address_Offset(int32_t op, int32_t c, ND *k0) {
    // A subtracted offset becomes a negative one. Negating in unsigned arithmetic avoids signed
    // overflow for INT32_MIN.
    if (op == OP_ISUB || op == OP_USUB) c = int32_t(0u - uint32_t(c));
    ND *x = k0;
    while (x->ND_op == TO_TAS_INT || x->ND_op == TO_TAS_LOG) x = Fold_Kid(x, 0);
    if (!Fold_Is(x, TO_ADDR, 1) || !Fold_Is(Fold_Kid(x, 0), TO_ARRAYELT, 2)) return nullptr;
    ND *elt = Fold_Kid(x, 0);
    ND *arr = Fold_Kid(elt, 0);
    TY *at = Tree_Type(arr);
    if (!at || at->TY_kind != KIND_ARRAY || TY_AR_ndims(at) != 1) return nullptr;
    TY *et = TY_AR_etype(at);
    int32_t s = et ? et->TY_size : 0;
    // The offset must be a whole number of elements. With 4-byte elements, &a[i] + 8 gives c / s =
    // 2 and the address of a[i + 2], while an offset of 6 leaves a remainder and the sum stays.
    // Testing s first also keeps the division away from zero.
    if (s <= 0 || c % s != 0) return nullptr;
    ND *index = Make_Folded_Node2(OP_IADD, Fold_Kid(elt, 1), Make_Int_Const_Node(c / s, BETYPE_I4));
    ND *addr = Make_Folded_Node1(TO_ADDR, Make_Node2(TO_ARRAYELT, arr, index));
    // The casts peeled off above are not rebuilt one by one; the new address simply takes k0's
    // type.
    return Promote_Type(addr, Tree_Type(k0));
}

// ---- Reassociate_Sum_Constants ----

enum { NOT_FORM, FORM_K_B, FORM_A_K, FORM_NO_CONST };
// Shapes of kid1: a constant, K - v, u op K, not a sum at all, or a sum with no constant in a
// usable place.
enum { K1_CONST, K1_K_V, K1_U_K, K1_OTHER, K1_NO_CONST };

// Tells where kid0 holds its constant. If both of its kids are constants the first test wins and
// it counts as K op b.
int32_t kid0_shape(const ND *t, int32_t op, int32_t inverse) {
    if (ND_Kid_Count(t) != 2 || (t->ND_op != op && t->ND_op != inverse)) return NOT_FORM;
    if (Fold_Is_Const(Fold_Kid(t, 0))) return FORM_K_B;
    if (Fold_Is_Const(Fold_Kid(t, 1))) return FORM_A_K;
    return FORM_NO_CONST;
}

int32_t kid1_shape(const ND *t, int32_t op, int32_t inverse, int32_t sub) {
    if (Fold_Is_Const(t)) return K1_CONST;
    if (ND_Kid_Count(t) != 2 || (t->ND_op != op && t->ND_op != inverse)) return K1_OTHER;
    // A leading constant counts only under a subtraction. K + v with v not constant ends as
    // K1_NO_CONST, which makes the caller give up.
    if (t->ND_op == sub && Fold_Is_Const(Fold_Kid(t, 0))) return K1_K_V;
    if (Fold_Is_Const(Fold_Kid(t, 1))) return K1_U_K;
    return K1_NO_CONST;
}

// Moves the constants inside both operands outward, combining them into one where both have one. P
// is the plain addition, and "0 o K" gives a constant the sign it has in its sum: for (x - 5) + 3,
// 0 - 5 = -5, then -5 + 3 = -2, so the result is x + -2.
ND *Reassociate_Sum_Constants(FOLD &f, int32_t inverse, int32_t P) {
    ND *k0 = f.k0, *k1 = f.k1;
    int32_t op = f.op;
    int32_t sub = op == OP_IADD || op == OP_ISUB ? OP_ISUB : OP_USUB;
    int32_t s0 = kid0_shape(k0, op, inverse), s1 = kid1_shape(k1, op, inverse, sub);
    // A sum without a usable constant on either side ends the attempt, even if the other side has
    // one.
    if (s0 == FORM_NO_CONST || s1 == K1_NO_CONST) return nullptr;
    ND *zero = Fold_Zero(f.m0);
    int32_t o0 = k0->ND_op, o1 = k1->ND_op;
    // c(op, a, b): one constant; the cases below only ever combine constants.
    auto c = [](int32_t o, ND *a, ND *b) { return Fold_Targ_Const(o, a, b); };
    // A null constant means the values could not be combined; the whole rewrite is then given up
    // instead of losing a term.
    auto done = [&](int32_t rule, ND *tree, ND *constant) -> ND * {
        if (!constant) return nullptr;
        return Fired(f, rule, Fold2(P, tree, constant));
    };
    if (s0 == NOT_FORM) {
        // v leaves the parentheses with the inverse operator: x - (7 - v) becomes (x + v) - 7.
        if (s1 == K1_K_V) return Fired(f, 141, Fold2(op, Fold2(inverse, k0, Fold_Kid(k1, 1)), Fold_Kid(k1, 0)));
        if (s1 == K1_U_K) {
            // The inner and outer signs are applied in turn. For x - (u - 3), 0 - 3 = -3, then 0 -
            // (-3) = 3, so the result is (x - u) + 3.
            ND *k = c(op, zero, c(o1, zero, Fold_Kid(k1, 1)));
            return done(142, Fold2(op, k0, Fold_Kid(k1, 0)), k);
        }
        return nullptr;
    }
    ND *a = Fold_Kid(k0, 0), *b = Fold_Kid(k0, 1);  // (a ⊖ k1) or (k1 ⊖ b)
    // Taking a leading constant out leaves a zero in its place, which keeps the operator before b:
    // (10 - b) + 4 becomes (0 - b) + 14.
    if (s0 == FORM_K_B) {
        ND *k = a;
        switch (s1) {
        case K1_CONST: return done(143, Fold2(o0, zero, b), c(op, k, k1));
        case K1_U_K: return done(147, Fold2(o0, Fold2(op, zero, Fold_Kid(k1, 0)), b), c(op, k, c(o1, zero, Fold_Kid(k1, 1))));
        case K1_K_V: return done(148, Fold2(o0, Fold2(inverse, zero, Fold_Kid(k1, 1)), b), c(op, k, Fold_Kid(k1, 0)));
        default: return done(150, Fold2(o0, Fold2(op, zero, k1), b), k);
        }
    }
    ND *k = b;
    switch (s1) {
    case K1_CONST: return done(144, a, c(op, c(o0, zero, k), k1));
    case K1_U_K: return done(145, Fold2(op, a, Fold_Kid(k1, 0)), c(op, c(o0, zero, k), c(o1, zero, Fold_Kid(k1, 1))));
    case K1_K_V: return done(146, Fold2(inverse, a, Fold_Kid(k1, 1)), c(op, c(o0, zero, k), Fold_Kid(k1, 0)));
    // Only k0 holds a constant, so it moves to the outside, where an enclosing sum can merge it:
    // (a + 4) - y becomes (a - y) + 4.
    default: return Fired(f, 149, Fold2(o0, Fold2(op, a, k1), k));
    }
}

// ---- the shared tail of integer addition and subtraction ----

ND *fold_sum_tail(FOLD &f, int32_t inverse) {
    ND *k0 = f.k0, *k1 = f.k1;
    int32_t op = f.op, c32 = Fold_C32(f);
    // isint1 alone does not rule out a floating constant, hence the type tests.
    bool intconst = f.isint1 && f.c1 != BETYPE_R4 && f.c1 != BETYPE_R8 && f.c1 != BETYPE_R16;
    if (Ctrl_Int(CTRL_xopt) >= 2 && intconst)
        if (ND *r = Fold_Address_Offset(op, c32, k0)) return Fired(f, 131, r);
    // x + -4 becomes x - 4, and x - -4 becomes x + 4. INT32_MIN is left out because its negation
    // has no 32-bit signed value.
    if (f.not64 && intconst && c32 < 0 && c32 != INT32_MIN && f.m0) {
        // The negated constant must keep its value in kid0's machine type.
        int64_t neg = -int64_t(c32);
        int32_t size = Tcon_Byte_Size(f.m0);
        // For a one-byte type the limit is 2^7 = 128: -127 passes with 127, but -128 would need
        // 128 and stays as it is.
        bool fits = size >= 4 || neg < (int64_t(1) << (8 * size - 1));
        if (fits) return Fired(f, 132, Fold2(inverse, k0, Fold_Int_Const(f.m0, neg)));
    }
    // a + (-b) becomes a - b, and a - (-b) becomes a + b.
    if (is_negation(k1) && k1->ND_op == OP_INEGATE) return Fired(f, 133, Fold2(inverse, k0, Fold_Kid(k1, 0)));
    if (!f.not64) return nullptr;
    int32_t product = Fold_Is(k0, OP_IMPY, 2) && Fold_Is(k1, OP_IMPY, 2) ? OP_IMPY : Fold_Is(k0, OP_UMPY, 2) && Fold_Is(k1, OP_UMPY, 2) ? OP_UMPY : 0;
    if (product) {
        ND *a0 = Fold_Kid(k0, 0), *a1 = Fold_Kid(k0, 1), *b0 = Fold_Kid(k1, 0), *b1 = Fold_Kid(k1, 1);
        if (Ctrl_Int(CTRL_xopt) >= 2) {
            // Each row holds the two factors that must match, then the remaining ones with k0's
            // first, since subtraction depends on the order: a0*a1 - b0*b1 with a0 equal to b1
            // gives a0 * (a1 - b0).
            ND *pairs[4][4] = {{a0, b0, a1, b1}, {a0, b1, a1, b0}, {a1, b1, a0, b0}, {a1, b0, a0, b1}};
            for (auto &p : pairs)
                if (Fold_Same_Tree(p[0], p[1])) return Fired(f, 134, Fold2(product, p[0], Fold2(op, p[2], p[3])));
        }
        TCON x, y;
        int32_t tx = Is_Const_Node(a1, &x), ty = Is_Const_Node(b1, &y);
        if (tx && tx == ty) {
            // Equal constant factors are taken out: x*5 + y*5 becomes (x + y)*5. With different
            // constants but the same first factor, x*7 - x*3 becomes x*4.
            if (Targ_To_Host(x) == Targ_To_Host(y)) return Fired(f, 135, Fold2(product, Fold2(op, a0, b0), a1));
            if (Fold_Same_Tree(a0, b0))
                if (ND *k = Fold_Targ_Const(op, a1, b1)) return Fired(f, 136, Fold2(product, a0, k));
        }
        // Two products that match none of these rules stop here and never reach the regrouping.
        return nullptr;
    }
    if (!f.m0) return nullptr;
    int32_t P = op == OP_IADD || op == OP_ISUB ? OP_IADD : OP_UADD;
    return Reassociate_Sum_Constants(f, inverse, P);
}

ND *fold_add(FOLD &f, int32_t inverse) {
    if (f.isint1 && f.val1 == 0) return Fired(f, 101, f.k0);
    // -a + b becomes b - a.
    if (Fold_Is(f.k0, OP_INEGATE, 1)) return Fired(f, 102, Fold2(inverse, f.k1, Fold_Kid(f.k0, 0)));
    // a + (b - a) is b. Both copies of a vanish, so it must be free of side effects.
    if (f.pure0 && Fold_Is(f.k1, inverse, 2) && Fold_Same_Tree(f.k0, Fold_Kid(f.k1, 1))) return Fired(f, 103, Fold_Kid(f.k1, 0));
    return fold_sum_tail(f, inverse);
}

// 0 - x by the zero's machine type (unsigned zeros negate through the signed type).
ND *negation_of(FOLD &f, ND *x) {
    // Negating in the signed type and casting back gives the unsigned wraparound: 0 - 1 in two
    // bytes is -1, which reads as 65535.
    switch (f.c0) {
    case BETYPE_U2: return Make_Node1(TO_TAS_L2, Make_Node1(OP_INEGATE, Make_Folded_Node1(TO_TAS_I2, x)));
    case BETYPE_U4: return Make_Node1(TO_TAS_LOG, Make_Node1(OP_INEGATE, Make_Folded_Node1(TO_TAS_INT, x)));
    case BETYPE_U8: return Make_Node1(TO_TAS_L8, Make_Node1(OP_INEGATE, Make_Folded_Node1(TO_TAS_I8, x)));
    default: break;
    }
    switch (f.m0) {
    case BETYPE_R4: return Make_Folded_Node1(OP_FNEGATESS, x);
    case BETYPE_R8: return Make_Folded_Node1(OP_FNEGATEDD, x);
    case BETYPE_R16: return Make_Folded_Node1(OP_FNEGATEQQ, x);
    default: return Make_Folded_Node1(OP_INEGATE, x);
    }
}

ND *fold_sub(FOLD &f, int32_t inverse) {
    ND *k0 = f.k0, *k1 = f.k1;
    int32_t op = f.op;
    bool floating = is_float_sub(op);
    // Written back into the record because negation_of and Fold_Sub_Same choose their result type
    // from m0.
    if (floating) f.m0 = op == OP_FSUBSSS ? BETYPE_R4 : BETYPE_R8;
    // x - (-0.0) is +0.0 for x = -0.0, so below fltedge 2 only a positive zero goes.
    if (f.isint1 && f.val1 == 0 && (!floating || fltedge() >= 2 || !float_sign(f.t1))) return Fired(f, 111, k0);
    if (f.c0 && f.isint0) {
        if (f.val0 == 0) {
            // 0.0 - x is +0.0 for x = +0.0 where the negation gives -0.0; -0.0 - x is the negation.
            if (!floating || fltedge() >= 2 || float_sign(f.t0)) return Fired(f, 112, negation_of(f, k1));
        } else if (!floating || Trace_On(TK_SWITCH, 43)) {
            // 10 - (3 - x) becomes x + 7. Floating operands get here only with the trace switch
            // on, as combining their constants can change the rounding.
            if (Fold_Is(k1, op, 2) && Fold_Is_Const(Fold_Kid(k1, 0))) {
                if (ND *k = Fold_Targ_Const(op, k0, Fold_Kid(k1, 0))) return Fired(f, 113, Fold2(inverse, Fold_Kid(k1, 1), k));
                return nullptr;
            }
            if (Fold_Is(k1, op, 2) && Fold_Is_Const(Fold_Kid(k1, 1))) {
                // 10 - (x - 3) becomes (0 - x) + 13: the inner constant changes sign, so it is
                // combined with the inverse operator.
                ND *k = Fold_Targ_Const(inverse, k0, Fold_Kid(k1, 1));
                return k ? Fired(f, 114, Fold2(inverse, Fold2(op, Fold_Zero(f.m0), Fold_Kid(k1, 0)), k)) : nullptr;
            }
            if (Fold_Is(k1, inverse, 2) && Fold_Is_Const(Fold_Kid(k1, 1))) {
                // 10 - (x + 3) becomes (0 - x) + 7.
                ND *k = Fold_Targ_Const(op, k0, Fold_Kid(k1, 1));
                return k ? Fired(f, 115, Fold2(inverse, Fold2(op, Fold_Zero(f.m0), Fold_Kid(k1, 0)), k)) : nullptr;
            }
            // No later rule is tried once a nonzero constant on the left has come this far.
            return nullptr;
        }
    }
    // a*s - (a - b)*s is b*s, also when the difference is in parentheses. For a = 7, b = 2, s = 4:
    // 28 - 20 = 8 = 2*4.
    if (Fold_Is(k0, OP_IMPY, 2) && Fold_Is(k1, OP_IMPY, 2) && Fold_Same_Tree(Fold_Kid(k0, 1), Fold_Kid(k1, 1))) {
        ND *d = Fold_Kid(k1, 0);
        if (Fold_Is(d, TO_PAREN, 1)) d = Fold_Kid(d, 0);
        if (Fold_Is(d, OP_ISUB, 2) && Fold_Same_Tree(Fold_Kid(k0, 0), Fold_Kid(d, 0)))
            return Fired(f, 116, Fold2(OP_IMPY, Fold_Kid(d, 1), Fold_Kid(k0, 1)));
    }
    // Must come before the floating exit, since x - x can fold for floating operands too.
    if (ND *r = Fold_Sub_Same(f, inverse)) return r;
    if (floating) return nullptr;
    return fold_sum_tail(f, inverse);
}

}  // namespace

ND *Fold_Add_Sub(FOLD &f) {
    int32_t inverse = inverse_of(f.op);
    if (f.n != 2) return nullptr;
    if (f.op == OP_IADD || f.op == OP_UADD) return fold_add(f, inverse);
    return fold_sub(f, inverse);
}

// Pushes a negation into its operand or cancels it. The rules set f.rule themselves instead of
// calling Fired, because they share the final step that gives the result k0's type.
ND *Fold_Negate(FOLD &f) {
    if (f.n != 1) return nullptr;
    ND *k0 = f.k0, *r = nullptr;
    int32_t o = k0->ND_op;
    bool edge = Ctrl_Int(CTRL_fltedge) >= 2;
    if (is_negation(k0)) {
        r = Fold_Kid(k0, 0);
        f.rule = 161;
    } else if ((Fold_Is(k0, OP_RECIPSS, 1) || Fold_Is(k0, OP_RECIPDD, 1)) && Fold_Is_Const(Fold_Kid(k0, 0))) {
        // The sign moves from the reciprocal onto its constant operand, where it can be folded
        // away.
        r = Make_Folded_Node1(o, Make_Folded_Node1(o == OP_RECIPSS ? OP_FNEGATESS : OP_FNEGATEDD, Fold_Kid(k0, 0)));
        f.rule = 162;
    } else if (ND_Kid_Count(k0) == 2 && (o == OP_ISUB || ((o == OP_FSUBSSS || o == OP_FSUBDDD) && edge))) {
        // -(a - b) is -0.0 for a = b where b - a is +0.0: floating only at fltedge 2 or more.
        r = Make_Node2(o, Fold_Kid(k0, 1), Fold_Kid(k0, 0));
        f.rule = 163;
    } else if (ND_Kid_Count(k0) == 2 && Fold_Is_Const(Fold_Kid(k0, 1)) && Ctrl_Int(CTRL_fltfold) > 0 &&
               (o == OP_IMPY || o == OP_FMPYSSS || o == OP_FDIVSSS || o == OP_FMPYDDD || o == OP_FDIVDDD)) {
        int32_t neg = o == OP_IMPY ? OP_INEGATE : (o == OP_FMPYSSS || o == OP_FDIVSSS) ? OP_FNEGATESS : OP_FNEGATEDD;
        // -(x * 3) becomes x * -3, and a floating -(x / 3) becomes x / -3, so the negation
        // disappears into the constant.
        r = Make_Folded_Node2(o, Fold_Kid(k0, 0), Make_Folded_Node1(neg, Fold_Kid(k0, 1)));
        f.rule = 164;
    }
    if (!r) return nullptr;
    return Promote_Type(r, Tree_Type(k0));
}

// An absolute value of an absolute value is the inner one, and the sign of a negated operand does
// not matter: |-x| is |x|.
ND *Fold_Abs(FOLD &f) {
    if (f.n != 1) return nullptr;
    if (Fold_Is(f.k0, f.op, 1)) return Fired(f, 171, f.k0);
    if (is_negation(f.k0)) return Fired(f, 172, Make_Node1(f.op, Fold_Kid(f.k0, 0)));
    return nullptr;
}
