// Folding of known register values as the PowerPC computes them (see const_fold.h). Integer
// arithmetic is done in fixed-width unsigned types, floating arithmetic in the operation's own
// precision (float for the single forms, double for the double ones), so that the host rounds
// once to nearest exactly as the target does.
#include "optimizer/prop/const_fold.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/ir/type_codes.h"
#include "core/md/opcode_codes.h"
#include "core/tcon/tcon.h"
#include "core/unit/const_nodes.h"
#include "core/unit/tn.h"
#include "optimizer/flow/cflow.h"

// Evaluates operations on constants held as PROP_VAL, a kind tag with the raw bits. Values enter
// from constant nodes through Prop_Val_Of_Node and go back through Prop_Val_Node. Prop_Fold picks
// a helper by result kind and operand count, and each helper refuses what it cannot compute by
// returning false. Prop_Identity_Operand covers the case where one known operand leaves the other
// unchanged, and Prop_Compare decides conditions. 32-bit patterns are kept zero-extended in the
// 64-bit field, which several of the helpers rely on.
PROP_VAL Prop_Val_I32(int32_t v) { return {PV_I32, uint64_t(uint32_t(v))}; }
PROP_VAL Prop_Val_I64(int64_t v) { return {PV_I64, uint64_t(v)}; }
PROP_VAL Prop_Val_F32(float v) {
    uint32_t b;
    memcpy(&b, &v, 4);
    return {PV_F32, b};
}
PROP_VAL Prop_Val_F64(double v) {
    uint64_t b;
    memcpy(&b, &v, 8);
    return {PV_F64, b};
}
int32_t Prop_Val_As_I32(PROP_VAL v) { return int32_t(uint32_t(v.bits)); }
int64_t Prop_Val_As_I64(PROP_VAL v) { return int64_t(v.bits); }
float Prop_Val_As_F32(PROP_VAL v) {
    uint32_t b = uint32_t(v.bits);
    float f;
    memcpy(&f, &b, 4);
    return f;
}
double Prop_Val_As_F64(PROP_VAL v) {
    double d;
    memcpy(&d, &v.bits, 8);
    return d;
}

uint8_t Prop_Val_Kind(const TN *tn) {
    if (!tn || TN_Is_Literal(tn)) return PV_NONE;
    // A float of a size other than 4 or 8 has no kind, so it is not tracked. Integers of 1 to 4
    // bytes all share PV_I32.
    if (tn->TN_flags & TN_FLOAT) return tn->TN_size == 4 ? PV_F32 : tn->TN_size == 8 ? PV_F64 : PV_NONE;
    if (tn->TN_size == 8) return PV_I64;
    return tn->TN_size > 0 && tn->TN_size <= 4 ? PV_I32 : PV_NONE;
}

bool Prop_Val_Of_Node(const ND *tree, PROP_VAL *out) {
    if (!tree) return false;
    TCON c;
    switch (Is_Const_Node(tree, &c)) {
    // Signedness and narrow width are not kept: a U4 constant becomes a PV_I32 with the same bits,
    // and Prop_Val_Node later gives it back as I4.
    case BETYPE_I1: case BETYPE_I2: case BETYPE_I4: case BETYPE_U1: case BETYPE_U2: case BETYPE_U4:
        *out = Prop_Val_I32(Tcon_Int32(c));
        return true;
    // The low word is w[0] and the high word w[1]; Prop_Val_Node splits the bits in the same
    // order.
    case BETYPE_I8: case BETYPE_U8:
        *out = {PV_I64, uint64_t(c.w[0]) | (uint64_t(c.w[1]) << 32)};
        return true;
    case BETYPE_R4: *out = {PV_F32, c.w[0]}; return true;
    case BETYPE_R8: *out = {PV_F64, uint64_t(c.w[0]) | (uint64_t(c.w[1]) << 32)}; return true;
    default: return false;
    }
}

ND *Prop_Val_Node(PROP_VAL v) {
    switch (v.kind) {
    case PV_I32: return Make_Int_Const_Node(Prop_Val_As_I32(v), BETYPE_I4);
    case PV_I64: return Make_Int64_Const_Node(uint32_t(v.bits), uint32_t(v.bits >> 32), BETYPE_I8);
    case PV_F32: case PV_F64: {
        // A single value fills only the first word; the second is set to zero explicitly.
        TCON c = {v.kind == PV_F32 ? BETYPE_R4 : BETYPE_R8, 0, {uint32_t(v.bits), v.kind == PV_F32 ? 0u : uint32_t(v.bits >> 32), 0, 0}};
        return Make_Const_Node(c);
    }
    default: return nullptr;
    }
}

namespace {

// A floating value every form of the target holds and computes alike.
bool pv_plain_float(PROP_VAL v) {
    // Denormals, infinities and NaNs are refused, while zeros of both signs pass.
    if (v.kind == PV_F32) {
        int c = std::fpclassify(Prop_Val_As_F32(v));
        return c == FP_NORMAL || c == FP_ZERO;
    }
    if (v.kind == PV_F64) {
        int c = std::fpclassify(Prop_Val_As_F64(v));
        return c == FP_NORMAL || c == FP_ZERO;
    }
    return false;
}

bool pv_all_kind(int32_t n, const PROP_VAL *in, uint8_t kind) {
    for (int32_t i = 0; i < n; i++)
        if (in[i].kind != kind) return false;
    return true;
}

bool fold_i32_1(int32_t op, uint32_t a, uint32_t *r) {
    switch (op) {
    // Unsigned subtraction wraps, so negating 0x80000000 gives 0x80000000 again without signed
    // overflow.
    case OP_INEGATE: *r = 0u - a; return true;
    case OP_BNOT: *r = ~a; return true;
    // The narrowing cast drops the upper bits before the sign is spread: 0x1280 becomes 0x80 and
    // then 0xFFFFFF80.
    case OP_SEXT14: *r = uint32_t(int32_t(int8_t(uint8_t(a)))); return true;
    case OP_SEXT24: *r = uint32_t(int32_t(int16_t(uint16_t(a)))); return true;
    case OP_ZEXT14: *r = a & 0xFFu; return true;
    case OP_ZEXT24: *r = a & 0xFFFFu; return true;
    default: return false;
    }
}

// The operators integers of both widths fold alike, in the width of U (S its signed form); a
// division that traps or is undefined on the target is not folded.
template <typename U, typename S>
bool fold_int_2(int32_t op, U ua, U ub, U *r) {
    // The signed views serve only IDIV and IMOD. The other operators work on the unsigned values,
    // where overflow wraps instead of being undefined.
    S a = S(ua), b = S(ub);
    switch (op) {
    case OP_IADD: case OP_UADD: *r = ua + ub; return true;
    case OP_ISUB: case OP_USUB: *r = ua - ub; return true;
    case OP_IMPY: case OP_UMPY: *r = ua * ub; return true;
    case OP_BAND: *r = ua & ub; return true;
    case OP_BOR: *r = ua | ub; return true;
    case OP_BXOR: *r = ua ^ ub; return true;
    case OP_IDIV:
        // Besides a zero divisor, the smallest value divided by -1 must be kept out: its quotient
        // does not fit S, and the host division would be undefined.
        if (b == 0 || (a == std::numeric_limits<S>::min() && b == -1)) return false;
        *r = U(a / b);
        return true;
    case OP_IMOD:
        if (b == 0 || (a == std::numeric_limits<S>::min() && b == -1)) return false;
        *r = U(a % b);
        return true;
    case OP_UDIV:
        if (ub == 0) return false;
        *r = ua / ub;
        return true;
    case OP_UMOD:
        if (ub == 0) return false;
        *r = ua % ub;
        return true;
    default: return false;
    }
}

// The shifts in the width of U; a count outside the width is not folded.
template <typename U, typename S>
bool fold_int_shift(int32_t op, U ua, uint32_t count, U *r) {
    // The count is unsigned, so a negative one arrives as a huge number and is refused here too.
    // Without this test the host shift would be undefined.
    if (count >= 8 * sizeof(U)) return false;
    switch (op) {
    case OP_LSHL: case OP_ASHL: *r = ua << count; return true;
    case OP_LSHR: *r = ua >> count; return true;
    // A negative value is inverted, shifted with zeros coming in, and inverted back, which fills
    // with ones without relying on a signed shift. For 0xFFFFFFF8 (-8) by 1: 7, then 3, then
    // 0xFFFFFFFC (-4).
    case OP_ASHR: *r = S(ua) < 0 ? U(~(~ua >> count)) : U(ua >> count); return true;
    default: return false;
    }
}

bool fold_i32_2(int32_t op, uint32_t ua, uint32_t ub, uint32_t *r) {
    // A refusal by these two, such as a zero divisor or a count of 32, falls through to the
    // switch, whose default refuses it as well.
    if (fold_int_2<uint32_t, int32_t>(op, ua, ub, r) || fold_int_shift<uint32_t, int32_t>(op, ua, ub, r)) return true;
    int32_t a = int32_t(ua), b = int32_t(ub);
    switch (op) {
    // Comparisons yield 1 or 0. The signed and unsigned forms differ for 0xFFFFFFFF against 1: ILT
    // gives 1, ULT gives 0.
    case OP_ILT: *r = a < b; return true;
    case OP_IGT: *r = a > b; return true;
    case OP_ILE: *r = a <= b; return true;
    case OP_IGE: *r = a >= b; return true;
    case OP_IEQ: *r = a == b; return true;
    case OP_INE: *r = a != b; return true;
    case OP_ULT: *r = ua < ub; return true;
    case OP_UGT: *r = ua > ub; return true;
    case OP_ULE: *r = ua <= ub; return true;
    case OP_UGE: *r = ua >= ub; return true;
    default: return false;
    }
}

// Width 32 needs its own case because shifting a 32-bit value by 32 is undefined.
uint32_t pv_low_mask(uint32_t w) { return w >= 32 ? ~0u : (1u << w) - 1u; }

// The bit-field operators over a field of width w at bit p (its least significant bit), as the
// rotate-and-mask forms compute them; a field outside the word is not folded.
bool fold_field(int32_t op, uint32_t x, int32_t w, int32_t p, uint32_t *r) {
    // The width is checked first and the position compared with 32 - w, so no sum can overflow.
    // With w 8, p 24 is the last position accepted.
    if (w < 1 || p < 0 || w > 32 || p > 32 - w) return false;
    uint32_t field = pv_low_mask(uint32_t(w)) << p;
    switch (op) {
    case OP_CLR: *r = x & ~field; return true;
    case OP_SET: *r = x | field; return true;
    case OP_EXTU: *r = (x >> p) & pv_low_mask(uint32_t(w)); return true;
    case OP_EXTS: {
        uint32_t e = (x >> p) & pv_low_mask(uint32_t(w));
        // The field's top bit is copied into all bits above it. For x 0xA0, w 4, p 4, e is 0xA,
        // bit 3 is set, and the result is 0xFFFFFFFA (-6).
        if ((e >> (w - 1)) & 1u) e |= ~pv_low_mask(uint32_t(w));
        *r = e;
        return true;
    }
    // Bits of x above the width are dropped before the shift, so they cannot land outside the
    // field.
    case OP_MAK: *r = (x & pv_low_mask(uint32_t(w))) << p; return true;
    default: return false;
    }
}

// An integer operand of a 64-bit operation: a 64-bit value, or a 32-bit one (a literal) that is
// not negative, where sign and zero extension agree.
bool wide_operand(PROP_VAL v, uint64_t *out) {
    if (v.kind == PV_I64) {
        *out = v.bits;
        return true;
    }
    // The bits can be taken whole because the upper half of a PV_I32 is zero. A value of -1 is
    // refused, since it could mean 0xFFFFFFFF or all 64 bits set.
    if (v.kind == PV_I32 && Prop_Val_As_I32(v) >= 0) {
        *out = v.bits;
        return true;
    }
    return false;
}

template <typename F>
bool fold_float_2(int32_t op, F a, F b, F *r) {
    switch (op) {
    case OP_FADDSSS: case OP_FADDDDD: *r = a + b; return true;
    case OP_FSUBSSS: case OP_FSUBDDD: *r = a - b; return true;
    case OP_FMPYSSS: case OP_FMPYDDD: *r = a * b; return true;
    case OP_FDIVSSS: case OP_FDIVDDD:
        // The comparison holds for -0.0 as well, so division by either zero is refused.
        if (b == F(0)) return false;
        *r = a / b;
        return true;
    default: return false;
    }
}

bool is_single_op(int32_t op) {
    return op == OP_FADDSSS || op == OP_FSUBSSS || op == OP_FMPYSSS || op == OP_FDIVSSS || op == OP_FNEGATESS ||
           op == OP_FABSSS;
}

bool fold_float(int32_t op, int32_t n, const PROP_VAL *in, uint8_t kind, PROP_VAL *out) {
    // Integer operands are skipped here because the int-to-double conversions also come through
    // this function.
    for (int32_t i = 0; i < n; i++)
        if ((in[i].kind == PV_F32 || in[i].kind == PV_F64) && !pv_plain_float(in[i])) return false;
    PROP_VAL r{PV_NONE, 0};
    if (n == 1) {
        PROP_VAL a = in[0];
        switch (op) {
        // Each case checks both the operand's kind and the wanted result kind, so an opcode that
        // disagrees with its TN sizes is left unfolded.
        case OP_FNEGATESS: if (a.kind != PV_F32 || kind != PV_F32) return false; r = Prop_Val_F32(-Prop_Val_As_F32(a)); break;
        case OP_FNEGATEDD: if (a.kind != PV_F64 || kind != PV_F64) return false; r = Prop_Val_F64(-Prop_Val_As_F64(a)); break;
        case OP_FABSSS: if (a.kind != PV_F32 || kind != PV_F32) return false; r = Prop_Val_F32(std::fabs(Prop_Val_As_F32(a))); break;
        case OP_FABSDD: if (a.kind != PV_F64 || kind != PV_F64) return false; r = Prop_Val_F64(std::fabs(Prop_Val_As_F64(a))); break;
        case OP_FSTOD: if (a.kind != PV_F32 || kind != PV_F64) return false; r = Prop_Val_F64(double(Prop_Val_As_F32(a))); break;
        case OP_FDTOS: if (a.kind != PV_F64 || kind != PV_F32) return false; r = Prop_Val_F32(float(Prop_Val_As_F64(a))); break;
        case OP_FLOATDS: if (a.kind != PV_I32 || kind != PV_F64) return false; r = Prop_Val_F64(double(Prop_Val_As_I32(a))); break;
        // Differs from FLOATDS only in reading the bits as unsigned: 0xFFFFFFFF gives 4294967295.0
        // here and -1.0 there.
        case OP_FLOATDUS: if (a.kind != PV_I32 || kind != PV_F64) return false; r = Prop_Val_F64(double(uint32_t(a.bits))); break;
        default: return false;
        }
    } else if (n == 2) {
        // fold_float_2 accepts both opcode families in either type, so this split is what ties the
        // single opcodes to float and the others to double.
        if (is_single_op(op)) {
            float f;
            if (!pv_all_kind(2, in, PV_F32) || kind != PV_F32 || !fold_float_2(op, Prop_Val_As_F32(in[0]), Prop_Val_As_F32(in[1]), &f))
                return false;
            r = Prop_Val_F32(f);
        } else {
            double d;
            if (!pv_all_kind(2, in, PV_F64) || kind != PV_F64 || !fold_float_2(op, Prop_Val_As_F64(in[0]), Prop_Val_As_F64(in[1]), &d))
                return false;
            r = Prop_Val_F64(d);
        }
    } else {
        return false;
    }
    // Plain operands can still give a result that is not: 1e200 * 1e200 overflows to infinity, and
    // FDTOS can leave the range of float. Such results are refused.
    if (!pv_plain_float(r)) return false;
    *out = r;
    return true;
}

}  // namespace

bool Prop_Fold(int32_t op, int32_t n, const PROP_VAL *in, uint8_t result_kind, PROP_VAL *out) {
    // On every false return *out is left unwritten, so the caller may use it only after true.
    if (n < 1 || n > 3) return false;
    switch (result_kind) {
    case PV_I32: {
        uint32_t r = 0;
        if (n == 3) {
            // The three operands are the word, the field's width and its position, in that order.
            if (!pv_all_kind(3, in, PV_I32) || !fold_field(op, uint32_t(in[0].bits), Prop_Val_As_I32(in[1]), Prop_Val_As_I32(in[2]), &r))
                return false;
        } else if (n == 2) {
            if (!pv_all_kind(2, in, PV_I32) || !fold_i32_2(op, uint32_t(in[0].bits), uint32_t(in[1].bits), &r)) return false;
        } else {
            if (in[0].kind != PV_I32 || !fold_i32_1(op, uint32_t(in[0].bits), &r)) return false;
        }
        *out = Prop_Val_I32(int32_t(r));
        return true;
    }
    case PV_I64: {
        uint64_t a = 0, b = 0, r = 0;
        if (n == 1) {
            // The two extensions are the only one-operand cases that take a 32-bit input: for -1,
            // SEXT48 gives all ones and ZEXT48 gives 0x00000000FFFFFFFF.
            if (op == OP_SEXT48 && in[0].kind == PV_I32) r = uint64_t(int64_t(Prop_Val_As_I32(in[0])));
            else if (op == OP_ZEXT48 && in[0].kind == PV_I32) r = uint64_t(uint32_t(in[0].bits));
            else if (op == OP_INEGATE && in[0].kind == PV_I64) r = 0u - in[0].bits;
            else if (op == OP_BNOT && in[0].kind == PV_I64) r = ~in[0].bits;
            else return false;
        } else if (n == 2) {
            if (!wide_operand(in[0], &a)) return false;
            // Shifts are handled apart because their count stays a 32-bit value while the shifted
            // operand is 64 bits wide; a PV_I64 count is refused.
            if (op == OP_LSHL || op == OP_ASHL || op == OP_LSHR || op == OP_ASHR) {
                if (in[1].kind != PV_I32 || !fold_int_shift<uint64_t, int64_t>(op, a, uint32_t(in[1].bits), &r)) return false;
            } else if (!wide_operand(in[1], &b) || !fold_int_2<uint64_t, int64_t>(op, a, b, &r)) {
                return false;
            }
        } else {
            return false;
        }
        *out = Prop_Val_I64(int64_t(r));
        return true;
    }
    case PV_F32: case PV_F64: return fold_float(op, n, in, result_kind, out);
    default: return false;
    }
}

// Returns the index of the operand that equals the result, or -1 when there is none. That operand
// need not be known itself. The two-operand opcodes read entries 0 and 1 of both arrays, so the
// caller must supply both; in[i] is read only where known[i] is set.
int32_t Prop_Identity_Operand(int32_t op, const bool *known, const PROP_VAL *in, uint8_t kind) {
    auto is_int = [&](int32_t i, uint64_t v) {
        if (!known[i]) return false;
        if (kind == PV_I32) return in[i].kind == PV_I32 && uint32_t(in[i].bits) == uint32_t(v);
        // A 32-bit literal may stand in a 64-bit operation; comparing its zero-extended bits is
        // enough, since v is only ever 0 or 1.
        if (kind == PV_I64) return (in[i].kind == PV_I64 && in[i].bits == v) || (in[i].kind == PV_I32 && in[i].bits == v);
        return false;
    };
    auto is_float = [&](int32_t i, double v, bool negative_zero) {
        if (!known[i] || in[i].kind != kind) return false;
        double d = kind == PV_F32 ? double(Prop_Val_As_F32(in[i])) : Prop_Val_As_F64(in[i]);
        // Zeros of both signs compare equal, so the sign bit is tested separately.
        return d == v && std::signbit(d) == negative_zero;
    };
    switch (kind) {
    case PV_I32: case PV_I64:
        switch (op) {
        // The right operand is tested first, so x + 0 gives 0 and 0 + x gives 1. Subtraction and
        // division have only the right-hand case, as 0 - x and 1 / x are not x.
        case OP_IADD: case OP_UADD: return is_int(1, 0) ? 0 : is_int(0, 0) ? 1 : -1;
        case OP_ISUB: case OP_USUB: return is_int(1, 0) ? 0 : -1;
        case OP_IMPY: case OP_UMPY: return is_int(1, 1) ? 0 : is_int(0, 1) ? 1 : -1;
        case OP_IDIV: case OP_UDIV: return is_int(1, 1) ? 0 : -1;
        default: return -1;
        }
    case PV_F32: case PV_F64: {
        bool single = kind == PV_F32;
        // A single opcode with a double result, or the reverse, is not simplified.
        if (single != is_single_op(op)) return -1;
        switch (op) {
        // Only -0.0 is neutral for addition: -0.0 + +0.0 is +0.0, which would change x when x is
        // -0.0. For subtraction it is +0.0 that leaves every x as it is.
        case OP_FADDSSS: case OP_FADDDDD: return is_float(1, 0.0, true) ? 0 : is_float(0, 0.0, true) ? 1 : -1;
        case OP_FSUBSSS: case OP_FSUBDDD: return is_float(1, 0.0, false) ? 0 : -1;
        case OP_FMPYSSS: case OP_FMPYDDD: return is_float(1, 1.0, false) ? 0 : is_float(0, 1.0, false) ? 1 : -1;
        case OP_FDIVSSS: case OP_FDIVDDD: return is_float(1, 1.0, false) ? 0 : -1;
        default: return -1;
        }
    }
    default: return -1;
    }
}

int32_t Prop_Compare(int32_t cond, PROP_VAL a, PROP_VAL b) {
    // Conditions 1 to 10 compare integers of one common kind and 11 to 34 compare floats. The
    // result -1 means undecided, so callers must not treat it as true.
    if (cond >= 1 && cond <= 10) {
        if (a.kind != b.kind || (a.kind != PV_I32 && a.kind != PV_I64)) return -1;
        int64_t x = a.kind == PV_I32 ? int64_t(Prop_Val_As_I32(a)) : Prop_Val_As_I64(a);
        int64_t y = b.kind == PV_I32 ? int64_t(Prop_Val_As_I32(b)) : Prop_Val_As_I64(b);
        // Both readings of the operands are passed on: for a PV_I32 of -1, x is -1 and ux is
        // 4294967295.
        uint64_t ux = a.kind == PV_I32 ? uint64_t(uint32_t(a.bits)) : a.bits;
        uint64_t uy = b.kind == PV_I32 ? uint64_t(uint32_t(b.bits)) : b.bits;
        return Compare_Int_Condition(cond, x, y, ux, uy);
    }
    if (cond < 11 || cond > 34) return -1;
    // Never a NaN here, so every form of the floating test (also a negated one) agrees.
    auto as_double = [](PROP_VAL v, double *d) {
        // Denormals, infinities and integer kinds leave the comparison undecided. A single and a
        // double may be mixed, because widening float to double is exact.
        if (!pv_plain_float(v)) return false;
        *d = v.kind == PV_F32 ? double(Prop_Val_As_F32(v)) : Prop_Val_As_F64(v);
        return true;
    };
    double x, y;
    if (!as_double(a, &x) || !as_double(b, &y)) return -1;
    return Compare_Float_Condition(cond, x, y);
}
