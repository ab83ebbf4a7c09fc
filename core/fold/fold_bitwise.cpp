// Folding of bitwise logic: identities with constants, common operands, De Morgan forms, merged
// extractions and conditional expressions, and the regrouping of AND/OR chains that gathers the
// items better built as control flow into one subtree. Truth values combined bitwise lean on
// the condition helpers.
//
// Rule numbers: OP_BNOT 701-702; OP_BAND with a constant 711-716, else 721-729; OP_BOR with a
// constant 731-734, else 741-749; OP_BXOR 751-754; OP_BANDN 761-767; OP_BORN 771-777.
#include <cstdio>
#include <initializer_list>

#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/fold/fold.h"
#include "core/fold/fold_rules.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/support/text_helpers.h"
#include "core/diag/trace.h"
#include "core/unit/tree_types.h"

namespace {

// Simplifies AND, OR, XOR, complement and the two combined "with NOT" operators by matching the
// shapes of their operands. Fold_Bitwise picks the routine by operator; AND and OR split further,
// a constant kid1 going to the rules that study its bits and anything else to band_bor, which
// tries pairwise matches in a fixed order. Nested chains of the same operator end in
// rearrange_band_bor, which flattens, sorts and rebuilds them. New inner nodes mostly go through
// the folder again, while some outer nodes are built directly so that they do not re-enter the
// rules. Several rewrites wait for xopt 2.
bool xopt2() { return Ctrl_Int(CTRL_xopt) >= 2; }
// Whether the operator table has a valid row for op; band_bor asks before it builds OP_BANDN or
// OP_BORN.
bool row_valid(int32_t op) { return Opdt_Valid_Row(op) != nullptr; }
bool is_shift(int32_t op) { return op == OP_LSHL || op == OP_ASHL || op == OP_LSHR || op == OP_ASHR; }
// Matches p ? K1 : K2 with both arms constant.
bool select_of_consts(const ND *t) {
    return Fold_Is(t, TO_SELECT, 3) && Fold_Is_Const(Fold_Kid(t, 1)) && Fold_Is_Const(Fold_Kid(t, 2));
}

bool trace_point(const char *name) { return Src_Range_Selected && Source_Point_Selected(name, 1, 1); }

// a op b where a and b are the same shift by the same count: the shift of (a0 op b0).
ND *same_shift(int32_t op, ND *a, ND *b) {
    // Each bit is combined on its own, so combining before or after an equal shift gives the same
    // bits: (x << 3) & (y << 3) is (x & y) << 3. This relies on op giving the same result for the
    // bits shifted in; see the last rule of fold_with_not.
    if (!is_shift(a->ND_op) || b->ND_op != a->ND_op || ND_Kid_Count(a) != 2 || ND_Kid_Count(b) != 2) return nullptr;
    if (!Fold_Same_Tree(Fold_Kid(a, 1), Fold_Kid(b, 1))) return nullptr;
    return Fold2(a->ND_op, Fold2(op, Fold_Kid(a, 0), Fold_Kid(b, 0)), Fold_Kid(a, 1));
}

// a and b both of operator op with a common operand; the pairs tried are (a1, b1) and, at xopt 2
// or more, (a1, b0), (a0, b1), (a0, b0).
bool common_operand(int32_t op, ND *a, ND *b, bool all_pairs, ND **common, ND **other_a, ND **other_b) {
    // The three output pointers are set only when the result is true.
    if (!Fold_Is(a, op, 2) || !Fold_Is(b, op, 2)) return false;
    static const int32_t Pairs[4][2] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
    // Without all_pairs only the two right-hand operands are compared.
    for (int32_t i = 0; i < (all_pairs ? 4 : 1); i++) {
        int32_t ia = Pairs[i][0], ib = Pairs[i][1];
        if (!Fold_Same_Tree(Fold_Kid(a, ia), Fold_Kid(b, ib))) continue;
        *common = Fold_Kid(a, ia);
        *other_a = Fold_Kid(a, 1 - ia);
        *other_b = Fold_Kid(b, 1 - ib);
        return true;
    }
    return false;
}

// AND/OR of two ANDs or two ORs sharing an operand: op over the others, then a's operator with
// the common operand.
ND *factor_common(int32_t op, ND *a, ND *b) {
    // (x & c) | (y & c) becomes (x | y) & c, and (x | c) & (y | c) becomes (x & y) | c, so c is
    // evaluated once.
    ND *c, *x, *y;
    for (int32_t inner : {OP_BAND, OP_BOR})
        if (common_operand(inner, a, b, xopt2(), &c, &x, &y)) return Fold2(inner, Fold2(op, x, y), c);
    return nullptr;
}

// ---- rearrange_band_bor ----

int32_t item_class(const ND *t) {
    // Sort key for rearrange_band_bor: 0 for an item better built as a value, 1 for either, 2 for
    // control flow. A selection between two constants counts as control flow whatever its
    // preference.
    int32_t p = Cond_Form_Pref(t);
    if (p < 0 || select_of_consts(t)) return 2;
    return p == 0 ? 1 : 0;
}

// ---- constant rules ----

struct EXT_MASK {
    // One row per extension operator: the cast that replaces it under a mask, and the largest mask
    // (bound) that still looks at source bits alone.
    int32_t ext, cast;
    int64_t bound;
    bool wide;  // an extension to 8 bytes: the masked value is zero-extended back
};
// With a mask from 0 to bound, the bits that the extension fills in are cleared anyway, so sign
// and zero extension give the same result. OP_SEXT14 under the mask 0x7F can therefore become a
// plain cast of its source.
const EXT_MASK Ext_Masks[] = {
    {OP_SEXT14, TO_TAS_INT, 0xFF, false},      {OP_SEXT24, TO_TAS_INT, 0xFFFF, false},
    {OP_ZEXT14, TO_TAS_LOG, 0xFF, false},      {OP_ZEXT24, TO_TAS_LOG, 0xFFFF, false},
    {OP_SEXT18, TO_TAS_INT, 0xFF, true},       {OP_SEXT28, TO_TAS_INT, 0xFFFF, true},
    {OP_SEXT48, TO_TAS_INT, 0xFFFFFFFF, true}, {OP_ZEXT18, TO_TAS_LOG, 0xFF, true},
    {OP_ZEXT28, TO_TAS_LOG, 0xFFFF, true},     {OP_ZEXT48, TO_TAS_LOG, 0xFFFFFFFF, true},
};

// True for an integer constant as kid1; isint1 by itself does not exclude the floating types.
bool int_const1(const FOLD &f) { return f.isint1 && f.c1 != BETYPE_R4 && f.c1 != BETYPE_R8 && f.c1 != BETYPE_R16; }

ND *band_const(FOLD &f) {
    ND *a = f.k0, *b = f.k1;
    int64_t c = f.val1;
    // The operand disappears, so it must have no side effects, and the zero needs a machine type.
    if (c == 0 && f.pure0 && f.m0) return Fired(f, 711, Fold_Zero(f.m0));
    if (c == -1) return Fired(f, 712, a);
    if (c == 1) {
        // Negation keeps the lowest bit: 3 ends in binary 011 and -3 in 101, so (-a) & 1 equals a
        // & 1.
        if (Fold_Is(a, OP_INEGATE, 1)) return Fired(f, 713, Fold2(OP_BAND, Fold_Kid(a, 0), b));
        if (Tree_Is_Condition(a)) return Fired(f, 713, a);
    }
    // A condition is 0 or 1, so bit 0 of the constant decides. With -3 (bit 0 set) the condition
    // stays; with -2 the result is 0 for either truth value, which is worth a warning.
    if (c < 0 && Tree_Is_Condition(a)) {
        if (c & 1) return Fired(f, 714, a);
        Cur_Line_Warning("Unusual construct (<relational_expr> & %s): will always be FALSE",
                         Uns64_To_Str(uint32_t(uint64_t(c)), uint32_t(uint64_t(c) >> 32)));
        // The value is known, but the condition may still have to be evaluated for its side
        // effects.
        return Fired(f, 714, Fold_Keep_Side_Effects(f, Fold_Zero(f.c1)));
    }
    if (c >= 0) {
        for (const EXT_MASK &e : Ext_Masks) {
            if (!Fold_Is(a, e.ext, 1) || c > e.bound || !Fold_Holds_Source(a)) continue;
            ND *x = Make_Folded_Node1(e.cast, Fold_Kid(a, 0));
            if (!e.wide) return Fired(f, 715, Fold2(OP_BAND, x, b));
            // The mask moves to the four-byte type of the cast, since the AND is now done before
            // the widening.
            ND *k = Fold_Targ_Const(e.cast, b, b);
            TY *ta = Tree_Type(a);
            if (!k || !ta) return nullptr;
            // Zero extension is right even after a sign-extending operator: the mask is not
            // negative and is at most 0xFFFFFFFF, so the upper four bytes of the result are zero.
            return Fired(f, 716, Promote_Type(Make_Folded_Node1(OP_ZEXT48, Fold2(OP_BAND, x, k)), ta));
        }
    }
    return nullptr;
}

ND *bor_const(FOLD &f) {
    ND *a = f.k0, *b = f.k1;
    int64_t c = f.val1, k, k2;
    // All bits are set whatever a holds, so a is dropped and must be free of side effects.
    if (c == -1 && f.pure0) return Fired(f, 731, Fold_Int_Const(f.c1, -1));
    if (c == 0) return Fired(f, 731, a);
    // Two constants in a chain merge: (y | 4) | 3 becomes y | 7.
    if (Fold_Is(a, OP_BOR, 2) && Fold_Is_Const(Fold_Kid(a, 1)))
        return Fired(f, 732, Fold2(OP_BOR, Fold_Kid(a, 0), Fold2(OP_BOR, b, Fold_Kid(a, 1))));
    if (f.not64 && Fold_Is(a, OP_BAND, 2) && Fold_Is_Int_Const(Fold_Kid(a, 1), &k)) {
        ND *x = Fold_Kid(a, 0);
        // The OR sets every bit that the AND could clear, so the AND has no effect: with k =
        // 0xFFFFFFF0 and c = 15, -16 | 15 is -1 and the result is x | 15. The casts sign-extend k
        // from 32 bits so that the test against -1 works.
        if ((int64_t(int32_t(uint32_t(k))) | c) == -1) return Fired(f, 733, Fold2(OP_BOR, x, b));
        uint32_t c32 = uint32_t(Fold_C32(f)), k32 = uint32_t(k);
        // c lies within k, so it can be ORed in before the mask, next to the inner constant: ((y |
        // 1) & 0xFF) | 6 becomes (y | 7) & 0xFF.
        if (Fold_Is(x, OP_BOR, 2) && Fold_Is_Int_Const(Fold_Kid(x, 1), &k2) && (c32 & ~k32) == 0) {
            // c covers every bit that the mask lets through, so the result is c itself.
            if (f.pure0 && c32 == k32) return Fired(f, 734, b);
            return Fired(f, 734, Fold2(OP_BAND, Fold2(OP_BOR, x, b), Fold_Kid(a, 1)));
        }
    }
    return nullptr;
}

// ---- the operators ----

ND *fold_bnot(FOLD &f) {
    ND *k0 = f.k0;
    // De Morgan, applied when the right operand is a constant or a selection of constants, so that
    // one of the two complements falls on constants: ~(x & 12) becomes ~x | ~12.
    if ((Fold_Is(k0, OP_BAND, 2) || Fold_Is(k0, OP_BOR, 2)) &&
        (Fold_Is_Const(Fold_Kid(k0, 1)) || select_of_consts(Fold_Kid(k0, 1))))
        return Fired(f, 701, Fold2(k0->ND_op == OP_BAND ? OP_BOR : OP_BAND, Make_Folded_Node1(OP_BNOT, Fold_Kid(k0, 0)),
                                   Make_Folded_Node1(OP_BNOT, Fold_Kid(k0, 1))));
    if (Fold_Is(k0, OP_BNOT, 1)) return Fired(f, 702, Fold_Kid(k0, 0));
    return nullptr;
}

// AND and OR with b not a constant; base is the first rule number.
ND *band_bor(FOLD &f) {
    ND *a = f.k0, *b = f.k1;
    bool is_and = f.op == OP_BAND;
    int32_t base = is_and ? 721 : 741, with_not = is_and ? OP_BANDN : OP_BORN, dual = is_and ? OP_BOR : OP_BAND;
    // Comes first, so where the combined operator exists a complemented operand is absorbed into
    // it, and the De Morgan rule further down serves the case where it does not.
    if (row_valid(with_not)) {
        if (Fold_Is(b, OP_BNOT, 1)) return Fired(f, base, Fold2(with_not, a, Fold_Kid(b, 0)));
        if (Fold_Is(a, OP_BNOT, 1)) return Fired(f, base, Fold2(with_not, b, Fold_Kid(a, 0)));
    }
    if (ND *r = Fold_Bit_Field_Pair(f.op, a, b)) return Fired(f, base + 1, r);
    int64_t z1, z2;
    // Both values are zero exactly when their OR is zero: (x == 0) & (y == 0) becomes (x | y) ==
    // 0. The zero of a is reused.
    if (is_and && Fold_Is(a, OP_IEQ, 2) && Fold_Is(b, OP_IEQ, 2) && Fold_Is_Int_Const(Fold_Kid(a, 1), &z1) && z1 == 0 &&
        Fold_Is_Int_Const(Fold_Kid(b, 1), &z2) && z2 == 0)
        return Fired(f, base + 2, Fold2(OP_IEQ, Fold2(OP_BOR, Fold_Kid(a, 0), Fold_Kid(b, 0)), Fold_Kid(a, 1)));
    if (ND *r = factor_common(f.op, a, b)) return Fired(f, base + 3, r);
    // Two complements become one: ~x & ~y is ~(x | y).
    if (Fold_Is(a, OP_BNOT, 1) && Fold_Is(b, OP_BNOT, 1))
        return Fired(f, base + 4, Make_Folded_Node1(OP_BNOT, Fold2(dual, Fold_Kid(a, 0), Fold_Kid(b, 0))));
    // The OR counterpart: (x != 0) | (y != 0) becomes (x | y) != 0. The two zeros must have the
    // same machine type.
    if (!is_and && Fold_Is(a, OP_INE, 2) && Fold_Is(b, OP_INE, 2)) {
        TCON t1, t2;
        int32_t m1 = Is_Const_Node(Fold_Kid(a, 1), &t1), m2 = Is_Const_Node(Fold_Kid(b, 1), &t2);
        if (m1 && m1 == m2 && Targ_Is_Zero(t1) && Targ_Is_Zero(t2))
            return Fired(f, base + 2, Fold2(OP_INE, Fold2(OP_BOR, Fold_Kid(a, 0), Fold_Kid(b, 0)), Fold_Kid(a, 1)));
    }
    if (xopt2() && Fold_Is(a, TO_SELECT, 3) && Fold_Is(b, TO_SELECT, 3))
        if (ND *r = Fold_Select_Pair(f.op, a, b)) return Fired(f, base + 5, r);
    // A nested kid1 is regrouped at any xopt, a nested kid0 only at 2 or more. The condition also
    // guarantees rearrange_band_bor at least one kid to flatten.
    if ((a->ND_op == f.op && xopt2()) || b->ND_op == f.op) return Fired(f, base + 6, rearrange_band_bor(f.op, a, b));
    if (xopt2() && Fold_Same_Tree(a, b)) return Fired(f, base + 7, a);
    return Fired(f, base + 8, same_shift(f.op, a, b));
}

ND *fold_bxor(FOLD &f) {
    ND *a = f.k0, *b = f.k1;
    if (int_const1(f) && f.val1 == 0) return Fired(f, 751, a);
    if (Fold_Same_Tree(a, b) && f.m0) return Fired(f, 752, Fold_Zero(f.m0));
    // A shared mask is applied once: (x & c) ^ (y & c) is (x ^ y) & c. For x = 5, y = 3, c = 6: 4
    // ^ 2 = 6, and 6 & 6 = 6.
    if (Fold_Is(a, OP_BAND, 2) && Fold_Is(b, OP_BAND, 2)) {
        static const int32_t Pairs[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        for (const auto &p : Pairs)
            if (Fold_Same_Tree(Fold_Kid(a, p[0]), Fold_Kid(b, p[1])))
                return Fired(f, 753, Fold2(OP_BAND, Fold_Kid(a, p[0]),
                                           Fold2(OP_BXOR, Fold_Kid(a, 1 - p[0]), Fold_Kid(b, 1 - p[1]))));
    }
    // XOR with the same value twice cancels: (a ^ b) ^ b is a.
    if (Fold_Is(a, OP_BXOR, 2) && Fold_Same_Tree(Fold_Kid(a, 1), b)) return Fired(f, 754, Fold_Kid(a, 0));
    return nullptr;
}

// OP_BANDN (a AND NOT b) and OP_BORN (a OR NOT b).
ND *fold_with_not(FOLD &f) {
    ND *a = f.k0, *b = f.k1;
    bool is_andn = f.op == OP_BANDN;
    int32_t base = is_andn ? 761 : 771, inner = is_andn ? OP_BAND : OP_BOR, dual = is_andn ? OP_BOR : OP_BAND;
    if (int_const1(f)) {
        // The constant that fixes the result whatever a is: a & ~(-1) is 0, and a | ~0 is -1.
        int64_t absorbing = is_andn ? -1 : 0;
        if (f.val1 == absorbing && f.pure0) {
            if (is_andn) return f.m0 ? Fired(f, base, Fold_Zero(f.m0)) : nullptr;
            return Fired(f, base, Fold_Int_Const(f.c1, -1));
        }
        // The other extreme leaves a unchanged: 0 for OP_BANDN (a & ~0) and -1 for OP_BORN (a |
        // ~(-1)).
        if (f.val1 == -1 - absorbing) return Fired(f, base + 1, a);
        return nullptr;
    }
    // ~a & ~b is ~(a | b), and ~a | ~b is ~(a & b). The complement is built directly because rule
    // 701 could split a folded one again when b is a selection of constants.
    if (Fold_Is(a, OP_BNOT, 1)) return Fired(f, base + 2, Make_Node1(OP_BNOT, Fold2(dual, Fold_Kid(a, 0), b)));
    if (Fold_Is(b, OP_BNOT, 1)) return Fired(f, base + 3, Fold2(inner, a, Fold_Kid(b, 0)));
    if (ND *r = Fold_Bit_Field_Pair(f.op, a, b)) return Fired(f, base + 4, r);
    // a & ~a has no bit set, and a | ~a has them all.
    if (Fold_Same_Tree(a, b) && f.m0) return Fired(f, base + 5, is_andn ? Fold_Zero(f.m0) : Fold_Int_Const(f.m0, -1));
    // Only for OP_BANDN: a left shift brings in zeros, and 0 & ~0 is 0 as the shifted result
    // needs, but 0 | ~0 would be 1.
    if (is_andn) return Fired(f, base + 6, same_shift(f.op, a, b));
    return nullptr;
}

}  // namespace

// Two extractions by the same operator with equal constants in kids 1 and 2 read the same bits of
// their sources, so the sources are combined first and extracted once. With different constants
// the result is null.
ND *Fold_Bit_Field_Pair(int32_t op, ND *a, ND *b) {
    if (a->ND_op != b->ND_op || (a->ND_op != OP_EXTS && a->ND_op != OP_EXTU)) return nullptr;
    if (ND_Kid_Count(a) != 3 || ND_Kid_Count(b) != 3) return nullptr;
    int64_t wa, pa, wb, pb;
    if (!Fold_Is_Int_Const(Fold_Kid(a, 1), &wa) || !Fold_Is_Int_Const(Fold_Kid(a, 2), &pa) ||
        !Fold_Is_Int_Const(Fold_Kid(b, 1), &wb) || !Fold_Is_Int_Const(Fold_Kid(b, 2), &pb) || wa != wb || pa != pb)
        return nullptr;
    return Make_Node3(a->ND_op, Make_Node2(op, Fold_Kid(a, 0), Fold_Kid(b, 0)), Fold_Kid(a, 1), Fold_Kid(a, 2));
}

// Merges p ? a1 : a2 and q ? b1 : b2 into one selection. It works when three of the four outcomes
// are equal and one is odd, since one AND or OR of the conditions can then tell the odd one apart.
ND *Fold_Select_Pair(int32_t op, ND *A, ND *B) {
    if (!select_of_consts(A) || !select_of_consts(B)) return nullptr;
    int64_t a1, a2, b1, b2;
    if (!Fold_Is_Int_Const(Fold_Kid(A, 1), &a1) || !Fold_Is_Int_Const(Fold_Kid(A, 2), &a2) ||
        !Fold_Is_Int_Const(Fold_Kid(B, 1), &b1) || !Fold_Is_Int_Const(Fold_Kid(B, 2), &b2))
        return nullptr;
    bool is_and = op == OP_BAND;
    auto comb = [is_and](int64_t x, int64_t y) { return int32_t(uint32_t(is_and ? (x & y) : (x | y))); };
    // Cells in the order (p, q), (p, not q), (not p, q), (not p, not q).
    const int32_t v[4] = {comb(a1, b1), comb(a1, b2), comb(a2, b1), comb(a2, b2)};
    // Tries each cell as the odd one. (p ? 1 : 3) & (q ? 1 : 3) gives 1, 1, 1, 3, so cell 3 is
    // odd, both conditions are negated, and the result is (!p & !q) ? 3 : 1. Four equal cells
    // match nothing.
    for (int32_t odd = 0; odd < 4; odd++) {
        int32_t common = v[odd == 0 ? 1 : 0];
        bool ok = v[odd] != common;
        for (int32_t i = 0; i < 4 && ok; i++)
            if (i != odd && v[i] != common) ok = false;
        if (!ok) continue;
        bool p_true = odd < 2, q_true = odd == 0 || odd == 2;
        // For AND the odd cell is where both conditions hold; for OR where neither does.
        bool negate_p = is_and ? !p_true : p_true, negate_q = is_and ? !q_true : q_true;
        ND *p = Fold_Kid(A, 0), *q = Fold_Kid(B, 0);
        // Both conditions are checked before either is negated, as Negate_Condition_Tree requires.
        if ((negate_p && !Can_Negate_Condition(p)) || (negate_q && !Can_Negate_Condition(q))) return nullptr;
        if (negate_p) p = Negate_Condition_Tree(p);
        if (negate_q) q = Negate_Condition_Tree(q);
        if (!p || !q) return nullptr;
        ND *odd_c = Make_Int_Const_Node(v[odd], BETYPE_I4), *common_c = Make_Int_Const_Node(common, BETYPE_I4);
        // An AND of the conditions is true in the odd cell and an OR is false there, so the arms
        // change places.
        return Make_Node3(TO_SELECT, Fold2(op, p, q), is_and ? odd_c : common_c, is_and ? common_c : odd_c);
    }
    return nullptr;
}

// Flattens one level of nesting into three or four items, sorts them by class and rebuilds the
// chain with the control-flow items together. At least one kid must itself be a two-kid op node,
// as the shapes below use three items or more.
ND *rearrange_band_bor(int32_t op, ND *kid0, ND *kid1) {
    if (trace_point("rearrange_band_bor")) {
        XPRINT(kid0, op == OP_BAND ? "IN rearrange_BAND" : "In rearragne_BOR");
        XPRINT(kid0, "IN rearrange_band_bor");
    }
    ND *items[4];
    int32_t n = 0;
    for (ND *k : {kid0, kid1}) {
        if (k->ND_op == op && ND_Kid_Count(k) == 2) {
            items[n++] = Fold_Kid(k, 0);
            items[n++] = Fold_Kid(k, 1);
        } else {
            items[n++] = k;
        }
    }
    // The value 3 marks unused places and shows up in the trace output.
    int32_t cls[4] = {3, 3, 3, 3};
    for (int32_t i = 0; i < n; i++) cls[i] = item_class(items[i]);
    if (trace_point("rearrange_band_bor")) printf("IN RBB: %1d %1d %1d %1d\n", int(cls[0]), int(cls[1]), int(cls[2]), int(cls[3]));
    // Exchange sort in rising class, which puts the control-flow items last. Items of equal class
    // can change their order: with classes 1, 1, 0 the third item trades places with the first.
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = i + 1; j < n; j++) {
            if (cls[j] >= cls[i]) continue;
            ND *t = items[i];
            items[i] = items[j];
            items[j] = t;
            int32_t c = cls[i];
            cls[i] = cls[j];
            cls[j] = c;
        }
    ND *r;
    // In each shape the outermost node is built directly; sent through the folder, it would meet
    // the nested-chain rule of band_bor again.
    if (n == 3) {
        // Two control-flow items at the end get a subtree of their own. With one, three or none,
        // the plain left-leaning chain already serves.
        if (cls[0] != 2 && cls[1] == 2) r = Make_Node2(op, items[0], Fold2(op, items[1], items[2]));
        else r = Make_Node2(op, Fold2(op, items[0], items[1]), items[2]);
    } else if (cls[2] == 2 && cls[1] != 2) {
        // Two value items and two control-flow items: one subtree for each pair.
        r = Make_Node2(op, Fold2(op, items[0], items[1]), Fold2(op, items[2], items[3]));
    } else if (cls[0] != 2 && cls[1] == 2) {
        // One value item stays outside a subtree of three control-flow items.
        r = Make_Node2(op, items[0], Fold2(op, Fold2(op, items[1], items[2]), items[3]));
    } else {
        // Four, one or no control-flow items: a left-leaning chain, with a single one as the last
        // operand.
        r = Make_Node2(op, Fold2(op, Fold2(op, items[0], items[1]), items[2]), items[3]);
    }
    if (trace_point("rearrange_band_bor")) XPRINT(r, "OUT rearrange_band_bor");
    return r;
}

ND *Fold_Bitwise(FOLD &f) {
    switch (f.op) {
    case OP_BNOT:
        return fold_bnot(f);
    case OP_BAND: case OP_BOR:
        if (f.n != 2) return nullptr;
        // A constant that is not an integer gives up here, so band_bor does not see constants as
        // kid1.
        if (f.c1) {
            if (!int_const1(f)) return nullptr;
            return f.op == OP_BAND ? band_const(f) : bor_const(f);
        }
        return band_bor(f);
    case OP_BXOR:
        return f.n == 2 ? fold_bxor(f) : nullptr;
    case OP_BANDN: case OP_BORN:
        return f.n == 2 ? fold_with_not(f) : nullptr;
    default:
        return nullptr;
    }
}
