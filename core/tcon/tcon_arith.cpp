// Constant arithmetic: Targ_Op folds one operator on target constants with the target's integer
// and IEEE floating-point semantics. Integer operators work on 32 bits, or on 64 when an operand
// is I8/U8, widening a 32-bit operand by sign or by zero as each operator requires; floating
// operators read each operand by its own type word and round to the result's precision.
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/diag/diag.h"
#include "core/md/op_fixed_type.h"
#include "core/md/opcodes.h"
#include "core/tcon/tcon.h"
#include "core/tcon/tcon_settings.h"

const TCON Tcon_I4_Zero = {BETYPE_I4, 0, {0, 0, 0, 0}};
const TCON Tcon_R16_Zero = {BETYPE_R16, 0, {0, 0, 0, 0}};

double Targ_Two64;
TCON Targ_Two31;

void Targ_Init() {
    Targ_Two64 = std::ldexp(1.0, 64);
    Targ_Two31 = Tcon_Of_Double(Tcon_Settings.kq ? BETYPE_R4 : BETYPE_R8, std::ldexp(1.0, 31));
}

namespace {

int32_t Is_64(int32_t t) { return t == BETYPE_I8 || t == BETYPE_U8; }

// A 32-bit operand met in the 64-bit path.
uint64_t Widen(const TCON &c, int32_t sign) {
    if (Is_64(c.type)) return uint64_t(c.w[0]) | (uint64_t(c.w[1]) << 32);
    int32_t v = Tcon_Int32(c);
    return sign ? uint64_t(int64_t(v)) : uint64_t(uint32_t(v));
}

// How an integer operator widens a 32-bit operand in the 64-bit path.
enum { ZERO_WIDEN = 0, SIGN_WIDEN = 1, NOT_INT = -1 };

int32_t Int_Widening(int32_t op) {
    switch (op) {
    case OP_IADD: case OP_UADD: case OP_LOADADDR:
    case OP_ISUB: case OP_USUB:
    case OP_IMPY: case OP_UMPY:
    case OP_UDIV: case OP_UMOD:
    case OP_ULT: case OP_UGT: case OP_ULE: case OP_UGE:
    case OP_LSHL: case OP_LSHR:
        return ZERO_WIDEN;
    case OP_IDIV: case OP_IMOD: case OP_INEGATE: case OP_IABS: case OP_INEGABS: case OP_DOZ:
    case OP_ILT: case OP_IGT: case OP_ILE: case OP_IGE: case OP_IEQ: case OP_INE:
    case OP_BAND: case OP_LAND: case OP_BOR: case OP_LOR: case OP_BXOR: case OP_BNOT:
    case OP_BNAND: case OP_BNOR: case OP_BANDN: case OP_BORN: case OP_BXORN:
    case OP_NOT: case TO_CFNOT: case TO_CFAND: case TO_CFOR:
    case OP_LANDN: case OP_LORN: case OP_LXOR: case OP_LXORN:
    case OP_ASHL: case OP_ASHR: case OP_BIT0: case OP_BIT1: case OP_LEAD0:
    case OP_LOADHI:
        return SIGN_WIDEN;
    default:
        return NOT_INT;
    }
}

// One integer operator on 32 or 64 bits (U is uint32_t or uint64_t). Returns 0 when it cannot
// be folded. A 32-bit shift count or bit number is b modulo 32; a 64-bit one is the low 8 bits of
// b, and counts of 64 and more shift everything out (all sign bits for an arithmetic shift).
template <typename U>
int32_t Int_Op(int32_t op, U x, U y, U *v) {
    using S = std::make_signed_t<U>;
    constexpr uint32_t BITS = 8 * sizeof(U);
    const S sx = S(x), sy = S(y);
    uint32_t n = BITS == 32 ? uint32_t(y & 31) : uint32_t(y & 0xFF);
    switch (op) {
    case OP_IADD: case OP_UADD: case OP_LOADADDR: *v = x + y; break;
    case OP_ISUB: case OP_USUB: *v = x - y; break;
    case OP_IMPY: case OP_UMPY: *v = x * y; break;
    case OP_IDIV:
        if (y == 0) return 0;
        *v = (sx == std::numeric_limits<S>::min() && sy == -1) ? x : U(sx / sy);
        break;
    case OP_IMOD:
        if (y == 0) return 0;
        *v = (sx == std::numeric_limits<S>::min() && sy == -1) ? 0 : U(sx % sy);
        break;
    case OP_UDIV: if (y == 0) return 0; *v = x / y; break;
    case OP_UMOD: if (y == 0) return 0; *v = x % y; break;
    case OP_INEGATE: *v = U(0) - x; break;
    case OP_IABS: *v = sx >= 0 ? x : U(0) - x; break;
    case OP_INEGABS: *v = sx <= 0 ? x : U(0) - x; break;
    case OP_DOZ: *v = sx > sy ? 0 : y - x; break;
    case OP_ILT: *v = sx < sy; break;
    case OP_IGT: *v = sx > sy; break;
    case OP_ILE: *v = sx <= sy; break;
    case OP_IGE: *v = sx >= sy; break;
    case OP_IEQ: *v = x == y; break;
    case OP_INE: *v = x != y; break;
    case OP_ULT: *v = x < y; break;
    case OP_UGT: *v = x > y; break;
    case OP_ULE: *v = x <= y; break;
    case OP_UGE: *v = x >= y; break;
    case OP_BAND: case OP_LAND: *v = x & y; break;
    case OP_BOR: case OP_LOR: *v = x | y; break;
    case OP_BXOR: *v = x ^ y; break;
    case OP_BNOT: *v = ~x; break;
    case OP_BNAND: *v = ~(x & y); break;
    case OP_BNOR: *v = ~(x | y); break;
    case OP_BANDN: *v = x & ~y; break;
    case OP_BORN: *v = x | ~y; break;
    case OP_BXORN: *v = x ^ ~y; break;
    case OP_NOT: case TO_CFNOT: *v = x == 0; break;
    case TO_CFAND: *v = x != 0 && y != 0; break;
    case TO_CFOR: *v = x != 0 || y != 0; break;
    case OP_LANDN: *v = x != 0 && y == 0; break;
    case OP_LORN: *v = x != 0 || y == 0; break;
    case OP_LXOR: *v = (x != 0) != (y != 0); break;
    case OP_LXORN: *v = (x != 0) != (y == 0); break;
    case OP_LSHL: case OP_ASHL: *v = n < BITS ? U(x << n) : 0; break;
    case OP_LSHR: *v = n < BITS ? x >> n : 0; break;
    case OP_ASHR:
        if (n >= BITS) n = BITS - 1;
        *v = sx < 0 ? ~(~x >> n) : x >> n;
        break;
    case OP_BIT0: *v = n >= BITS || ((x >> n) & 1) == 0; break;
    case OP_BIT1: *v = n < BITS && ((x >> n) & 1); break;
    case OP_LEAD0:
        if constexpr (BITS == 32) *v = x == 0 ? 32 : U(__builtin_clz(x));
        else *v = x == 0 ? 64 : U(__builtin_clzll(x));
        break;
    case OP_LOADHI:
        // The high half as an addis would rebuild it; no 64-bit form.
        if constexpr (BITS != 32) return 0;
        *v = (x & 0xFFFF0000u) + 2 * (x & 0x8000u);
        break;
    default: return 0;
    }
    return 1;
}

// Floating operators: what they compute and the precision their names give the operands.
enum FKIND {
    F_ADD, F_SUB, F_MPY, F_DIV, F_REM, F_NEG, F_ABS, F_NABS, F_SQRT,
    F_LT, F_GT, F_LE, F_GE, F_EQ, F_NE, F_CVT,
};

struct FLOAT_ROW {
    int32_t op;
    FKIND kind;
    int32_t operand_type;  // how an operand whose own type is not floating is read
};

const FLOAT_ROW Float_Rows[] = {
    {OP_FADDSSS, F_ADD, BETYPE_R4},
    {OP_FADDDDD, F_ADD, BETYPE_R8},
    {OP_FSUBSSS, F_SUB, BETYPE_R4},
    {OP_FSUBDDD, F_SUB, BETYPE_R8},
    {OP_FMPYSSS, F_MPY, BETYPE_R4},
    {OP_FMPYDDD, F_MPY, BETYPE_R8},
    {OP_FMPYDSS, F_MPY, BETYPE_R4},
    {OP_FDIVSSS, F_DIV, BETYPE_R4},
    {OP_FDIVDDD, F_DIV, BETYPE_R8},
    {OP_FREMSSS, F_REM, BETYPE_R4},
    {OP_FREMDDD, F_REM, BETYPE_R8},
    {OP_FNEGATESS, F_NEG, BETYPE_R4},
    {OP_FNEGATEDD, F_NEG, BETYPE_R8},
    {OP_FABSSS, F_ABS, BETYPE_R4},
    {OP_FABSDD, F_ABS, BETYPE_R8},
    {OP_FNEG_ABSSS, F_NABS, BETYPE_R4},
    {OP_FNEG_ABSDD, F_NABS, BETYPE_R8},
    {OP_FSQRTSS, F_SQRT, BETYPE_R4},
    {OP_FSQRTSD, F_SQRT, BETYPE_R8},
    {OP_FSQRTDS, F_SQRT, BETYPE_R4},
    {OP_FSQRTDD, F_SQRT, BETYPE_R8},
    {OP_FLTSS, F_LT, BETYPE_R4},
    {OP_FLTDD, F_LT, BETYPE_R8},
    {OP_FGTSS, F_GT, BETYPE_R4},
    {OP_FGTDD, F_GT, BETYPE_R8},
    {OP_FLESS, F_LE, BETYPE_R4},
    {OP_FLEDD, F_LE, BETYPE_R8},
    {OP_FGESS, F_GE, BETYPE_R4},
    {OP_FGEDD, F_GE, BETYPE_R8},
    {OP_FEQSS, F_EQ, BETYPE_R4},
    {OP_FEQDD, F_EQ, BETYPE_R8},
    {OP_FNESS, F_NE, BETYPE_R4},
    {OP_FNEDD, F_NE, BETYPE_R8},
    {OP_FSTOD, F_CVT, BETYPE_R4},
    {OP_FDTOS, F_CVT, BETYPE_R8},
};

const FLOAT_ROW *Find_Float_Row(int32_t op) {
    for (const FLOAT_ROW &r : Float_Rows)
        if (r.op == op) return &r;
    return nullptr;
}

// A NaN result as PowerPC makes it: the first NaN operand made quiet, or else the default NaN
// (positive, where the host's default NaN is negative).
double Target_Nan(double x, double y) {
    uint64_t bits;
    if (std::isnan(x)) {
        memcpy(&bits, &x, 8);
    } else if (std::isnan(y)) {
        memcpy(&bits, &y, 8);
    } else {
        bits = 0x7FF0000000000000u;
    }
    bits |= 0x0008000000000000u;
    double v;
    memcpy(&v, &bits, 8);
    return v;
}

// Returns 0 when the operator cannot be folded for these operands.
int32_t Float_Op(const FLOAT_ROW &row, const TCON &a, const TCON &b, TCON *r) {
    // The sign operators only touch the sign bit, as fneg, fabs and fnabs do: zeros keep their
    // meaning and a NaN keeps its payload.
    int32_t a_type = (a.type == BETYPE_R4 || a.type == BETYPE_R8) ? a.type : row.operand_type;
    if ((row.kind == F_NEG || row.kind == F_ABS || row.kind == F_NABS) && a_type == r->type) {
        int32_t k = a_type == BETYPE_R4 ? 0 : 1;  // the word that holds the sign
        r->w[0] = a.w[0];
        r->w[1] = k ? a.w[1] : 0;
        if (row.kind == F_NEG) r->w[k] ^= 0x80000000u;
        if (row.kind == F_ABS) r->w[k] &= 0x7FFFFFFFu;
        if (row.kind == F_NABS) r->w[k] |= 0x80000000u;
        return 1;
    }
    double x = Tcon_Double(a, row.operand_type);
    double y = Tcon_Double(b, row.operand_type);
    double v = 0;
    uint32_t truth = 0;
    switch (row.kind) {
    case F_ADD: v = x + y; break;
    case F_SUB: v = x - y; break;
    case F_MPY: v = x * y; break;
    case F_DIV: if (y == 0.0) return 0; v = x / y; break;
    case F_REM: if (y == 0.0) return 0; v = std::fmod(x, y); break;
    case F_NEG: v = -x; break;
    case F_ABS: v = std::fabs(x); break;
    case F_NABS: v = -std::fabs(x); break;
    case F_SQRT: v = std::sqrt(x); break;
    case F_CVT: v = x; break;
    case F_LT: truth = x < y; break;
    case F_GT: truth = x > y; break;
    case F_LE: truth = x <= y; break;
    case F_GE: truth = x >= y; break;
    case F_EQ: truth = x == y; break;
    case F_NE: truth = x != y; break;
    }
    if (row.kind >= F_LT && row.kind <= F_NE) {
        r->w[0] = truth;
        return 1;
    }
    if (std::isnan(v) && row.kind <= F_SQRT && row.kind != F_NEG && row.kind != F_ABS && row.kind != F_NABS)
        v = Target_Nan(x, row.kind == F_SQRT ? 0.0 : y);
    // Inputs read from singles are exact in double, and one double operation rounded to single
    // gives the correctly rounded single result.
    TCON t = Tcon_Of_Double(r->type == BETYPE_R4 ? BETYPE_R4 : BETYPE_R8, v);
    r->w[0] = t.w[0];
    r->w[1] = t.w[1];
    return 1;
}

void Set64(TCON *r, uint64_t v) {
    r->w[0] = uint32_t(v);
    r->w[1] = uint32_t(v >> 32);
}

// Integer to floating: one correctly rounded conversion straight to the result's precision.
int32_t Int_To_Float(int32_t op, const TCON &a, TCON *r) {
    int32_t single = r->type == BETYPE_R4;
    double d;
    float f;
    switch (op) {
    case OP_FLOATSS: case OP_FLOATDS:
        d = double(Tcon_Int32(a));
        f = float(d);
        break;
    case OP_FLOATSUS: case OP_FLOATDUS:
        d = double(uint32_t(Tcon_Int32(a)));
        f = float(d);
        break;
    case OP_FLOATSD: case OP_FLOATDD:
        d = double(int64_t(Tcon_Int64(a)));
        f = float(int64_t(Tcon_Int64(a)));
        break;
    case OP_FLOATSUD: case OP_FLOATDUD:
        d = double(Tcon_Int64(a));
        f = float(Tcon_Int64(a));
        break;
    default:
        return 0;
    }
    TCON t = single ? Tcon_Of_Double(BETYPE_R4, double(f)) : Tcon_Of_Double(BETYPE_R8, d);
    r->w[0] = t.w[0];
    r->w[1] = t.w[1];
    return 1;
}

// Floating to integer. Returns 0 for an operator that is not one of these conversions.
int32_t Float_To_Int(int32_t op, const TCON &a, TCON *r) {
    int32_t single_in = 0;
    switch (op) {
    case OP_TRUNCSS: case OP_TRUNCDS: case OP_TRUNCUDS: case OP_NINTSS:
    case OP_TRUNCUSS: case OP_NINTUSS:
        single_in = 1;
        break;
    default: break;
    }
    double x = Tcon_Double(a, single_in ? BETYPE_R4 : BETYPE_R8);
    switch (op) {
    case OP_TRUNCSS: r->w[0] = uint32_t(Float_To_I32(x)); break;
    case OP_TRUNCSD: r->w[0] = uint32_t(uint64_t(Float_To_I64(x))); break;
    case OP_TRUNCDS: case OP_TRUNCDD: Set64(r, uint64_t(Float_To_I64(x))); break;
    case OP_TRUNCUDS: case OP_TRUNCUDD: Set64(r, Float_To_Unsigned(x, 64, 0)); break;
    case OP_NINTSS: case OP_NINTSD: r->w[0] = uint32_t(uint64_t(Float_To_I64(std::round(x)))); break;
    case OP_TRUNCUSS: case OP_TRUNCUSD:
        r->w[0] = uint32_t(Float_To_Unsigned(x, 32, Tcon_Settings.kq));
        break;
    case OP_NINTUSS: case OP_NINTUSD:
        r->w[0] = uint32_t(Float_To_Unsigned(std::round(x), 32, 0));
        break;
    default: return 0;
    }
    return 1;
}

// The reinterpretations: the bits stay, the type changes.
int32_t Tas_Op(int32_t op, const TCON &a, TCON *r) {
    uint32_t x = a.w[0];
    if (a.type == BETYPE_I1 || a.type == BETYPE_U1) x &= 0xFF;
    if (a.type == BETYPE_I2 || a.type == BETYPE_U2) x &= 0xFFFF;
    switch (op) {
    case TO_TAS_I1: r->w[0] = uint32_t(int32_t(int8_t(x))); break;
    case TO_TAS_I2: r->w[0] = uint32_t(int32_t(int16_t(x))); break;
    case TO_TAS_L1: r->w[0] = x & 0xFF; break;
    case TO_TAS_L2: r->w[0] = x & 0xFFFF; break;
    case TO_TAS_INT: case TO_TAS_LOG: case TO_TAS_REAL: r->w[0] = x; break;
    case TO_TAS_I8:
        if (Is_64(a.type)) Set64(r, Widen(a, 1));
        else Set64(r, uint64_t(int64_t(int32_t(x))));
        break;
    case TO_TAS_L8: case TO_TAS_R8:
        if (Is_64(a.type)) Set64(r, Widen(a, 0));
        else r->w[0] = x;
        break;
    default: return 0;
    }
    return 1;
}

int32_t Ext_Op(int32_t op, const TCON &a, TCON *r) {
    uint32_t x = a.w[0];
    switch (op) {
    case OP_SEXT12: case OP_SEXT14: r->w[0] = uint32_t(int32_t(int8_t(x))); break;
    case OP_SEXT24: r->w[0] = uint32_t(int32_t(int16_t(x))); break;
    case OP_ZEXT12: case OP_ZEXT14: r->w[0] = x & 0xFF; break;
    case OP_ZEXT24: r->w[0] = x & 0xFFFF; break;
    case OP_SEXT18: Set64(r, uint64_t(int64_t(int8_t(x)))); break;
    case OP_SEXT28: Set64(r, uint64_t(int64_t(int16_t(x)))); break;
    case OP_SEXT48: Set64(r, uint64_t(int64_t(int32_t(x)))); break;
    case OP_ZEXT18: Set64(r, x & 0xFF); break;
    case OP_ZEXT28: Set64(r, x & 0xFFFF); break;
    case OP_ZEXT48: Set64(r, x); break;
    default: return 0;
    }
    return 1;
}

int32_t Is_Int_Conversion(int32_t op) {
    switch (op) {
    case OP_INTSS: case OP_INTSD: case OP_INTUSS: case OP_INTUSD: case OP_INTDS:
    case OP_INTDD: case OP_INTDQ: case OP_INTUDS: case OP_INTUDD: case OP_INTUDQ:
        return 1;
    default:
        return 0;
    }
}

}  // namespace

int32_t Targ_Op_Known(int32_t op) {
    if (op == TO_PAREN || Int_Widening(op) != NOT_INT || Find_Float_Row(op) || op == OP_NULLCHK || op == OP_ZEROCHK)
        return 1;
    // The conversion helpers tell by the operator alone whether they take it.
    TCON r{};
    const TCON &z = Tcon_I4_Zero;
    return Ext_Op(op, z, &r) || Tas_Op(op, z, &r) || Int_To_Float(op, z, &r) || Float_To_Int(op, z, &r);
}

TCON Targ_Op(TCON *result, int32_t op, TCON a, TCON b, int32_t *folded) {
    if (folded) *folded = 1;
    TCON r = {0, 0, {0, 0, 0, 0}};
    int32_t fixed = Op_Fixed_Betype(op);
    r.type = fixed ? fixed : a.type;
    int32_t ok = 1;

    int32_t widening = Int_Widening(op);
    const FLOAT_ROW *frow = nullptr;
    if (op == TO_PAREN) {
        r = a;
    } else if (widening != NOT_INT) {
        if (Is_64(a.type) || Is_64(b.type)) {
            uint64_t v = 0;
            ok = Int_Op<uint64_t>(op, Widen(a, widening), Widen(b, widening), &v);
            if (ok) Set64(&r, v);
        } else {
            uint32_t v = 0;
            ok = Int_Op<uint32_t>(op, uint32_t(Tcon_Int32(a)), uint32_t(Tcon_Int32(b)), &v);
            if (ok) r.w[0] = v;
        }
        if (!ok && op == OP_UMOD) Cur_Line_Warning("Attempted unsigned modulus with zero");
    } else if (Ext_Op(op, a, &r) || Tas_Op(op, a, &r)) {
    } else if ((frow = Find_Float_Row(op)) != nullptr) {
        ok = Float_Op(*frow, a, b, &r);
    } else if (Int_To_Float(op, a, &r) || Float_To_Int(op, a, &r)) {
    } else if (op == OP_NULLCHK || op == OP_ZEROCHK) {
        ok = 0;  // run-time checks are never folded
    } else if (Is_Int_Conversion(op)) {
        VX_INTERNAL_ERROR("Cannot do INT[U]S(S|D) at compile time.");
    } else {
        VX_INTERNAL_ERROR("Targ_Op can not handle %s", Op_Name(op));
    }

    if (!ok) {
        r.w[0] = r.w[1] = r.w[2] = r.w[3] = 0;
        if (folded) *folded = 0;
    }
    if (result) *result = r;
    return r;
}
