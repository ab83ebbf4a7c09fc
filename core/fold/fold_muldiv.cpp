// Folding of multiplication, division and remainder: products by 0, 1, -1 and powers of two,
// constants gathered through sums and products, products of bit fields as one rotate-and-mask,
// and division and remainder by constants expanded into shifts and masks (an impure dividend
// is held in a temporary so that it is evaluated once).
//
// Rule numbers: multiplication 201-210; Fold_Mpy_Bit_Field 211; signed division 221-224; signed
// remainder 231-233; unsigned division 241-243; unsigned remainder 251-253.
#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/unit/expr_tree.h"
#include "core/fold/fold.h"
#include "core/fold/fold_rules.h"
#include "core/ir/frame_slots.h"
#include "core/md/opcode_codes.h"
#include "core/unit/tree_types.h"

namespace {

// A floating constant is turned away even when isint1 is set, so the rules behind this test may
// use val1 as a plain integer.
bool int_const1(const FOLD &f) { return f.isint1 && f.c1 != BETYPE_R4 && f.c1 != BETYPE_R8 && f.c1 != BETYPE_R16; }
bool is_64(int32_t t) { return t == BETYPE_I8 || t == BETYPE_U8; }

// A comparison standing for a quotient has the 4-byte truth type; an 8-byte dividend's quotient
// is widened back to its type so that the trees around it keep computing on 8 bytes.
ND *as_dividend_type(ND *q, int32_t m0) { return is_64(m0) && !is_64(Fold_Machine_Type(q)) ? Promote_Type(q, Fold_Scalar(m0)) : q; }

// The exponent of c as a power of two in the register width of its machine type (32 bits for the
// narrow types, whose constants are held sign-extended), or -1.
int32_t power_in_width(const FOLD &f) {
    if (is_64(f.c1)) return Log2_64(uint64_t(f.val1));
    // Only the low 32 bits are tested, so a sign-extended -2147483648 still counts as a power of
    // two and gives 31.
    return Bit_Number(uint32_t(uint64_t(f.val1)));
}

// The 64-bit value of c as unsigned: a power of two, or -1.
int32_t power64(int64_t c) { return Log2_64(uint64_t(c)); }

// A constant factor is looked for in k1 only. The rules run in order, and the first that gives a
// tree wins.
ND *fold_multiply(FOLD &f) {
    ND *k0 = f.k0, *k1 = f.k1;
    int32_t op = f.op, m0 = f.m0;
    int32_t add = op == OP_IMPY ? OP_IADD : OP_UADD, sub = op == OP_IMPY ? OP_ISUB : OP_USUB;
    if (int_const1(f)) {
        if (f.val1 == 1) return Fired(f, 201, k0);
        if (f.val1 == -1) return Fired(f, 202, Make_Node1(OP_INEGATE, k0));
        if (f.val1 == 0 && m0) return Fired(f, 203, Fold_Keep_Side_Effects(f, Fold_Zero(m0)));
        TCON k;
        // Turns (x + 3) * 4 into x * 4 + 12. Is_Const_Node gives 0 for a kid that is no constant,
        // so the extra test of m0 keeps an unknown type from matching it as equal.
        if ((Fold_Is(k0, add, 2) || Fold_Is(k0, sub, 2)) && Is_Const_Node(Fold_Kid(k0, 1), &k) == m0 && m0)
            if (ND *kc = Fold_Targ_Const(op, Fold_Kid(k0, 1), k1))
                return Fired(f, 204, Fold2(k0->ND_op, Fold2(op, Fold_Kid(k0, 0), k1), kc));
        if (Fold_Is(k0, op, 2) && Is_Const_Node(Fold_Kid(k0, 1), &k) == m0 && m0)
            if (ND *kc = Fold_Targ_Const(op, Fold_Kid(k0, 1), k1)) return Fired(f, 205, Fold2(op, Fold_Kid(k0, 0), kc));
        // A factor of 8 gives n = 3 and a left shift by 3. The factor 1 has already left through
        // rule 201, so no shift by 0 is built here.
        int32_t n = power_in_width(f);
        if (n >= 0 && m0 && Ctrl_Int(CTRL_mopt) < 3) return Fired(f, 206, Fold2(OP_ASHL, k0, Fold_Int_Const(m0, n)));
        int32_t n32 = Bit_Number(uint32_t(uint64_t(f.val1)));
        // The value must equal its own low 32 bits, so a constant with bits set above bit 31, such
        // as a sign-extended negative one, does not become a rotate.
        if (f.not64 && n32 >= 0 && uint64_t(f.val1) == uint64_t(uint32_t(f.val1))) {
            ND *t = Strip_Int_Casts(k0);
            if (t->ND_op == OP_EXTU || t->ND_op == OP_BAND)
                if (ND *r = Fold_Mpy_Bit_Field(t, n32)) return Fired(f, 207, r);
        }
    }
    TCON k;
    // Moves the constant outward, (x * 3) * y to (x * y) * 3, where rule 205 can join it with a
    // further constant factor.
    if (Fold_Is(k0, op, 2) && m0 && Is_Const_Node(Fold_Kid(k0, 1), &k) == m0)
        return Fired(f, 208, Fold2(op, Fold2(op, Fold_Kid(k0, 0), k1), Fold_Kid(k0, 1)));
    // (-x) * 5 becomes x * -5, and (-x) * (-y) becomes x * y, since the two signs cancel.
    if (k0->ND_op == OP_INEGATE && ND_Kid_Count(k0) == 1) {
        if (Fold_Is_Const(k1)) return Fired(f, 209, Fold2(op, Fold_Kid(k0, 0), Make_Folded_Node1(OP_INEGATE, k1)));
        if (k1->ND_op == OP_INEGATE && ND_Kid_Count(k1) == 1) return Fired(f, 210, Fold2(op, Fold_Kid(k0, 0), Fold_Kid(k1, 0)));
    }
    return nullptr;
}

ND *fold_signed_divide(FOLD &f) {
    ND *k0 = f.k0, *k1 = f.k1;
    int64_t c = f.val1;
    int32_t c32 = Fold_C32(f), m0 = f.m0;
    if (c == 1) return Fired(f, 221, k0);
    if (c == -1) return Fired(f, 222, Make_Folded_Node1(OP_INEGATE, k0));
    // Dividing by the most negative value gives 1 when the dividend equals it and 0 otherwise,
    // which is just what the equality test yields.
    if (c == INT64_MIN || c == 0 || (f.not64 && (c32 == 0 || c32 == INT32_MIN)))
        return Fired(f, 223, as_dividend_type(Fold2(OP_IEQ, k0, k1), m0));
    // The magnitude is taken in unsigned arithmetic, where negation cannot overflow. The sign of c
    // comes back in the last step.
    uint64_t mag = c < 0 ? 0 - uint64_t(c) : uint64_t(c);
    int32_t k = power64(int64_t(mag));
    if (k < 0 || Ctrl_Int(CTRL_space) >= 5 || (m0 != BETYPE_I4 && m0 != BETYPE_U4 && m0 != BETYPE_I8)) return nullptr;
    int32_t U = m0 == BETYPE_I8 ? BETYPE_U8 : BETYPE_U4;
    int32_t B = U == BETYPE_U8 ? 64 : 32;
    FOLD_HOLD h = Fold_Hold(f);
    // An arithmetic shift alone rounds down, so a negative dividend first gets 2^k - 1 added. For
    // -7 / 4, k is 2: -7 >> 2 is -2, its top two bits shifted down by 30 give 3, and (-7 + 3) >> 2
    // is -1. A positive dividend such as 7 gets 0 added. Since 1 and -1 left earlier, k is at
    // least 1 and B - k stays below the width.
    ND *s = Make_Node2(OP_ASHR, Copy_Tree(h.use), Fold_Int_Const(m0, k));
    ND *u = Promote_Type(Make_Node2(OP_LSHR, Promote_Type(s, Fold_Scalar(U)), Fold_Int_Const(U, B - k)), Fold_Scalar(m0));
    ND *e = Fold_Wrap(h, Make_Node2(OP_IADD, h.use, u));
    ND *r = Make_Node2(OP_ASHR, e, Fold_Int_Const(m0, k));
    return Fired(f, 224, c < 0 ? Make_Node1(OP_INEGATE, r) : r);
}

ND *fold_signed_remainder(FOLD &f) {
    ND *k0 = f.k0, *k1 = f.k1;
    // The sign of the divisor does not affect a truncating remainder, so only the magnitude is
    // kept. INT64_MIN has no positive counterpart and stays as it is, which the test for it below
    // relies on.
    int64_t c = f.val1 < 0 ? int64_t(0 - uint64_t(f.val1)) : f.val1;
    int32_t c32 = int32_t(uint32_t(uint64_t(c))), m0 = f.m0;
    if (c == 1 && m0) return Fired(f, 231, Fold_Keep_Side_Effects(f, Fold_Zero(m0)));
    if (c == INT64_MIN || c == 0 || (f.not64 && (c32 == 0 || c32 == INT32_MIN))) {
        if (!m0) return nullptr;
        FOLD_HOLD h = Fold_Hold(f);
        // The remainder is rebuilt as x - (x / k1) * k1, with the inner division folded to a
        // comparison by rule 223. Because x is read twice, it goes through Fold_Hold.
        ND *e = Make_Node2(OP_ISUB, h.use, Make_Node2(OP_IMPY, as_dividend_type(Fold2(OP_IDIV, h.use, k1), m0), k1));
        return Fired(f, 232, Fold_Wrap(h, e));
    }
    int32_t k = power64(c);
    if (k < 0 || Ctrl_Int(CTRL_space) >= 4 || (m0 != BETYPE_I4 && m0 != BETYPE_U4 && m0 != BETYPE_I8)) return nullptr;
    // T is read up to three times, so the dividend is stored in it whether or not it is impure.
    ND *T = Aux_Spill_Temp(Fold_Scalar(m0));
    ND *mask = Fold_Int_Const(m0, int64_t(uint64_t(c) - 1));
    // Masking works on the magnitude, and the sign is put back afterwards. With c = 4 the mask is
    // 3: -7 gives -(7 & 3) = -3, and 6 gives 6 & 3 = 2.
    ND *e = Make_Node3(TO_SELECT, Make_Node2(OP_ILT, T, Fold_Zero(m0)),
                       Make_Folded_Node1(OP_INEGATE, Fold2(OP_BAND, Make_Folded_Node1(OP_INEGATE, T), mask)),
                       Fold2(OP_BAND, T, mask));
    return Fired(f, 233, Make_Node2(TO_TEMP_DECL, Make_Node2(TO_COMMA, Make_Node2(TO_LET, T, k0), e), T));
}

ND *fold_unsigned(FOLD &f) {
    ND *k0 = f.k0, *k1 = f.k1;
    int64_t c = f.val1;
    int32_t m0 = f.m0;
    bool divide = f.op == OP_UDIV;
    // A 32-bit divisor with its top bit set is at least 2^31, so it goes into any 32-bit dividend
    // at most once and the quotient is 0 or 1.
    bool top = f.not64 && (uint32_t(uint64_t(c)) & 0x80000000u);
    if (!m0) return nullptr;
    if (c == 1) return divide ? Fired(f, 241, k0) : Fired(f, 251, Fold_Keep_Side_Effects(f, Fold_Zero(m0)));
    int32_t k = power64(c);
    // For c = 8, 20 / 8 becomes 20 >> 3 = 2 and 20 % 8 becomes 20 & 7 = 4.
    if (k >= 0) {
        if (divide) return Fired(f, 242, Fold2(OP_LSHR, k0, Fold_Int_Const(m0, k)));
        return Fired(f, 252, Fold2(OP_BAND, k0, Fold_Int_Const(m0, int64_t(uint64_t(c) - 1))));
    }
    if (!top) return nullptr;
    if (divide) return Fired(f, 243, Make_Node1(TO_TAS_LOG, Fold2(OP_UGE, k0, k1)));
    FOLD_HOLD h = Fold_Hold(f);
    ND *e = Make_Node2(OP_USUB, h.use, Make_Node2(OP_UMPY, Fold2(OP_UDIV, h.use, k1), k1));
    return Fired(f, 253, Fold_Wrap(h, e));
}

}  // namespace

ND *Fold_Multiply(FOLD &f) { return f.n == 2 ? fold_multiply(f) : nullptr; }

ND *Fold_Divide(FOLD &f) {
    // The division families read val1 without testing it again, so a divisor that is not an
    // integer constant must stop here.
    if (f.n != 2 || !int_const1(f)) return nullptr;
    switch (f.op) {
    case OP_IDIV: return fold_signed_divide(f);
    case OP_IMOD: return fold_signed_remainder(f);
    default: return fold_unsigned(f);
    }
}

// Builds (field of w bits at position p) * 2^n as one rotate and mask, or gives null when the
// shape or the ranges do not fit.
ND *Fold_Mpy_Bit_Field(ND *t, int32_t n) {
    int64_t w = 0, p = 0;
    if (t->ND_op == OP_EXTU && ND_Kid_Count(t) == 3) {
        if (!Fold_Is_Int_Const(Fold_Kid(t, 1), &w) || !Fold_Is_Int_Const(Fold_Kid(t, 2), &p)) return nullptr;
    } else if (Fold_Is(t, OP_BAND, 2)) {
        int64_t m;
        TCON mc;
        int32_t type = Is_Const_Node(Fold_Kid(t, 1), &mc);
        if (!type || Tcon_Byte_Size(type) > 4 || !Fold_Is_Int_Const(Fold_Kid(t, 1), &m)) return nullptr;
        uint32_t m32 = uint32_t(uint64_t(m));
        // A mask must be 2^w - 1: 0xFF + 1 is 0x100, so w is 8. All ones is handled apart because
        // adding 1 would wrap to 0. Its width of 32 is then refused by the range test, as is the
        // width 0 of an empty mask.
        w = m32 == 0xFFFFFFFFu ? 32 : Bit_Number(m32 + 1);
        if (w < 0) return nullptr;
    } else {
        return nullptr;
    }
    // A zero-width field would make mb pass me.
    if (n < 0 || n > 31 || w < 1 || w > 31 || p < 0 || p > 31) return nullptr;
    // The rotate brings bit p to bit n, and mb to me, counted from the top bit as 0, mark the bits
    // kept. For w = 8, p = 4, n = 2 this gives sh = 30, mb = 22 and me = 29.
    int32_t sh = int32_t((n - p) & 31);
    int32_t mb = int32_t(32 - n - w);
    // A field running past bit 31 would pick up low bits that the rotate carries round. For p =
    // 28, w = 8, n = 0, mb rises from 24 to 28, leaving the four bits that exist.
    if (p > n && p - n > mb) mb = int32_t(p - n);
    // A negative mb means the product overflows 32 bits. The lost high bits are dropped by
    // starting the mask at the top.
    if (mb < 0) mb = 0;
    int32_t me = 31 - n;
    return Make_Node4(OP_RLINM, Fold_Kid(t, 0), Make_Int_Const_Node(sh, BETYPE_I4), Make_Int_Const_Node(mb, BETYPE_I4),
                      Make_Int_Const_Node(me, BETYPE_I4));
}
