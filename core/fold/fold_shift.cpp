// Folding of shifts, of the bit-field operators on constants, of sign and zero extensions whose
// operand is known to fit, and a few single rules (merge of split halves, null and zero checks).
// Shift counts are combined only while their sum stays below the operand's width, so that the
// combined shift computes what the two shifts did.
//
// Rule numbers: shifts 301-303; bit-field constants 311-315 (CLR, SET, EXTU, EXTS, MAK);
// extensions 321-326; OP_MERGE 331; OP_NULLCHK and OP_ZEROCHK 332.
#include "core/unit/const_nodes.h"
#include "core/unit/expr_tree.h"
#include "core/fold/fold.h"
#include "core/fold/fold_rules.h"
#include "core/md/opcode_codes.h"
#include "core/ir/symtab.h"
#include "core/unit/tree_types.h"

namespace {

// M(n) = 2^n - 1 for n from 0 to 32.
uint32_t M(int32_t n) { return n >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << n) - 1; }

bool int_const(const ND *t, int64_t *v) { return Fold_Is_Int_Const(t, v) != 0; }

ND *fold_shift(FOLD &f) {
    ND *k0 = f.k0, *k1 = f.k1;
    int32_t op = f.op;
    int64_t c, k;
    bool c_int = int_const(k1, &c);
    if (c_int && c == 0) return Fired(f, 301, k0);
    if (!c_int) return nullptr;
    if (Fold_Is(k0, op, 2) && int_const(Fold_Kid(k0, 1), &k)) {
        int32_t width = f.m0 == BETYPE_I8 || f.m0 == BETYPE_U8 ? 64 : 32;
        if (k >= 0 && c >= 0 && k + c < width) {
            if (ND *sum = Fold_Targ_Const(OP_IADD, Fold_Kid(k0, 1), k1)) return Fired(f, 302, Make_Folded_Node2(op, Fold_Kid(k0, 0), sum));
        }
        return nullptr;
    }
    int32_t c32 = int32_t(c);
    if ((op == OP_LSHL || op == OP_ASHL) && f.not64 && c >= 0 && c <= 31 && Fold_Is(k0, OP_BAND, 2)) {
        int64_t m;
        if (!int_const(Fold_Kid(k0, 1), &m)) return nullptr;
        uint32_t m32 = uint32_t(uint64_t(m));
        for (int32_t n = 0; n <= 31; n++) {
            if (m32 != M(n)) continue;
            int32_t w = n < 32 - c32 ? n : 32 - c32;
            return Fired(f, 303, Make_Node3(OP_MAK, Fold_Kid(k0, 0), Make_Int_Const_Node(w, BETYPE_I4), k1));
        }
    }
    return nullptr;
}

// Which operand sizes an extension narrows from: the cast that the source-size operand carries.
struct EXT_ROW {
    int16_t op;
    int16_t cast;      // kid0 = cast (x) with x fitting: x as the result type
    int8_t bits;
    int8_t is_unsigned;
    int16_t inner[2];  // kid0 = inner[i] (x): folded outer[i] (x)
    int16_t outer[2];
};

const EXT_ROW Ext_Rows[] = {
    {OP_ZEXT12, TO_TAS_L1, 8, 1, {0, 0}, {0, 0}},
    {OP_ZEXT14, TO_TAS_L1, 8, 1, {0, 0}, {0, 0}},
    {OP_ZEXT24, TO_TAS_L2, 16, 1, {OP_ZEXT12, 0}, {OP_ZEXT14, 0}},
    {OP_ZEXT28, 0, 0, 1, {OP_ZEXT12, 0}, {OP_ZEXT18, 0}},
    {OP_ZEXT48, 0, 0, 1, {OP_ZEXT14, OP_ZEXT24}, {OP_ZEXT18, OP_ZEXT28}},
    {OP_SEXT12, TO_TAS_I1, 8, 0, {0, 0}, {0, 0}},
    {OP_SEXT14, TO_TAS_I1, 8, 0, {0, 0}, {0, 0}},
    {OP_SEXT24, TO_TAS_I2, 16, 0, {OP_SEXT12, 0}, {OP_SEXT14, 0}},
    {OP_SEXT28, 0, 0, 0, {OP_SEXT12, 0}, {OP_SEXT18, 0}},
    {OP_SEXT48, 0, 0, 0, {OP_SEXT14, OP_SEXT24}, {OP_SEXT18, OP_SEXT28}},
};

}  // namespace

ND *Fold_Shift(FOLD &f) { return f.n == 2 ? fold_shift(f) : nullptr; }

ND *Fold_Bit_Field_Const(FOLD &f) {
    if (f.n != 3 || !f.not64) return nullptr;
    int64_t v, w, p;
    if (!int_const(f.k0, &v) || !int_const(f.k1, &w) || !int_const(f.k2, &p)) return nullptr;
    if (w < 0 || p < 0 || p + w > 32) return nullptr;
    uint32_t x = uint32_t(uint64_t(v));
    uint32_t F = M(int32_t(p + w)) & ~M(int32_t(p));
    uint32_t r;
    int32_t rule;
    switch (f.op) {
    case OP_CLR: r = x & ~F; rule = 311; break;
    case OP_SET: r = x | F; rule = 312; break;
    case OP_EXTU: r = (p >= 32 ? 0 : x >> p) & M(int32_t(w)); rule = 313; break;
    case OP_EXTS: {
        uint32_t e = (p >= 32 ? (int32_t(x) < 0 ? ~0u : 0u) : uint32_t(int32_t(x) >> p)) & M(int32_t(w));
        if (w >= 1 && ((e >> (w - 1)) & 1)) e |= ~M(int32_t(w));
        r = e;
        rule = 314;
        break;
    }
    default: r = p >= 32 ? 0 : (x & M(int32_t(w))) << p; rule = 315; break;
    }
    return Fired(f, rule, Make_Int_Const_Node(int32_t(r), BETYPE_I4));
}

ND *Fold_Extension(FOLD &f) {
    if (f.n != 1) return nullptr;
    for (const EXT_ROW &row : Ext_Rows) {
        if (row.op != f.op) continue;
        if (row.cast && Fold_Is(f.k0, row.cast, 1) && Tree_Fits_In_Bits(Fold_Kid(f.k0, 0), row.bits, row.is_unsigned))
            return Fired(f, row.is_unsigned ? 321 : 324, Promote_Type(Fold_Kid(f.k0, 0), Op_Fixed_Type(f.op)));
        for (int32_t i = 0; i < 2; i++)
            if (row.inner[i] && Fold_Is(f.k0, row.inner[i], 1))
                return Fired(f, (row.is_unsigned ? 322 : 325) + i, Make_Folded_Node1(row.outer[i], Fold_Kid(f.k0, 0)));
        return nullptr;
    }
    return nullptr;
}

ND *Fold_Single(FOLD &f) {
    if (f.op == OP_MERGE) {
        if (f.n == 2 && f.k0->ND_op == OP_SPLIT && f.k1->ND_op == OP_SPLIT && ND_Kid_Count(f.k0) > 0 &&
            ND_Kid_Count(f.k1) > 0 && Same_Tree(Fold_Kid(f.k0, 0), Fold_Kid(f.k1, 0)))
            return Fired(f, 331, Fold_Kid(f.k0, 0));
        return nullptr;
    }
    int64_t v;
    if (Fold_Is_Int_Const(f.k0, &v) && v != 0) return Fired(f, 332, f.k0);
    return nullptr;
}

int32_t Tree_Fits_In_Bits(const ND *t, int32_t bits, int32_t is_unsigned) {
    TY *type = Tree_Type(t);
    if (!type || type->TY_kind != KIND_SCALAR) return 0;
    int32_t S = 8 * type->TY_size;
    int64_t k;
    bool ashr = Fold_Is(t, OP_ASHR, 2) && !is_unsigned, lshr = Fold_Is(t, OP_LSHR, 2);
    if ((ashr || lshr) && int_const(Fold_Kid(t, 1), &k)) {
        if (lshr && !is_unsigned) bits -= 1;
        int64_t b = bits + k;
        if (S <= b) return 1;
        // A logical shift brings zeros in from the top, so what its operand must fit is an
        // unsigned width: a negative operand would come out large.
        if (b >= 1 && b <= 30) return Tree_Fits_In_Bits(Fold_Kid(t, 0), int32_t(b), lshr ? 1 : is_unsigned);
        return 0;
    }
    if (Fold_Is(t, OP_BAND, 2) && bits >= 1 && bits <= 30 && int_const(Fold_Kid(t, 1), &k)) {
        int32_t m = type->TY_btype;
        if ((m == BETYPE_U1 || m == BETYPE_U2 || m == BETYPE_U4) &&
            (uint64_t(k) & uint64_t(M(bits))) == uint64_t(k))
            return is_unsigned ? 1 : 0;
    }
    return 0;
}
