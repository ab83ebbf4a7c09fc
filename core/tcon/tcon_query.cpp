// Questions that folding and the IR builder ask of target constants: is it zero, is it a whole
// number that a host integer holds, how do two constants relate, can a double be held exactly
// as a single, and can a division by it become a multiplication by an exact reciprocal.
#include <cmath>
#include <cstring>

#include "core/diag/diag.h"
#include "core/md/opcodes.h"
#include "core/tcon/tcon.h"
#include "core/tcon/tcon_settings.h"

namespace {

int32_t Is_Narrow_Int(int32_t t) {
    return t == BETYPE_I1 || t == BETYPE_I2 || t == BETYPE_I4 || t == BETYPE_U1 || t == BETYPE_U2 ||
           t == BETYPE_U4;
}

// Whole number in [lo, hi); NaN and infinities are not.
int32_t Is_Whole_In(double v, double lo, double hi) { return v >= lo && v < hi && std::trunc(v) == v; }

// -2, -1, 0, 1, 2 for b below a - 1, at a - 1, at a, at a + 1, above a + 1.
template <typename T>
int32_t Distance_Code(T a, T b) {
    if (b == a) return 0;
    if (b < a) return b == a - 1 ? -1 : -2;
    return b == a + 1 ? 1 : 2;
}

}  // namespace

int32_t Targ_Is_Zero(TCON c) {
    if (Is_Narrow_Int(c.type)) return c.w[0] == 0;
    if (c.type == BETYPE_I8 || c.type == BETYPE_U8) return c.w[0] == 0 && c.w[1] == 0;
    if (c.type == BETYPE_R4 || c.type == BETYPE_R8) return Tcon_Double(c, c.type) == 0.0;
    VX_INTERNAL_ERROR("Unk type(%1d) of TCON in Targ_Is_Zero", c.type);
}

int32_t Targ_Is_Full_Number(TCON c, int32_t *out) {
    if (Is_Narrow_Int(c.type)) {
        *out = int32_t(c.w[0]);
        return 1;
    }
    switch (c.type) {
    case BETYPE_I8:
        if (c.w[1] != ((c.w[0] & 0x80000000u) ? 0xFFFFFFFFu : 0u)) return 0;
        *out = int32_t(c.w[0]);
        return 1;
    case BETYPE_U8:
        if (c.w[1] != 0) return 0;
        *out = int32_t(c.w[0]);
        return 1;
    case BETYPE_R4: case BETYPE_R8: {
        double v = Tcon_Double(c, c.type);
        if (!Is_Whole_In(v, -2147483648.0, 2147483648.0)) return 0;
        *out = int32_t(v);
        return 1;
    }
    case BETYPE_R16:
        if (c.w[0] | c.w[1] | c.w[2] | c.w[3]) return 0;
        *out = 0;
        return 1;
    default:
        VX_INTERNAL_ERROR("Bad TCON to Targ_Is_Full_Number");
    }
}

int32_t Targ_Is_Full_Number64(TCON c, int64_t *out) {
    if (Is_Narrow_Int(c.type)) {
        *out = int64_t(int32_t(c.w[0]));
        return 1;
    }
    switch (c.type) {
    case BETYPE_I8: case BETYPE_U8:
        *out = int64_t(uint64_t(c.w[0]) | (uint64_t(c.w[1]) << 32));
        return 1;
    case BETYPE_R4: case BETYPE_R8: {
        double v = Tcon_Double(c, c.type);
        if (!Is_Whole_In(v, -9223372036854775808.0, 9223372036854775808.0)) return 0;
        *out = int64_t(v);
        return 1;
    }
    case BETYPE_R16:
        if (c.w[0] | c.w[1] | c.w[2] | c.w[3]) return 0;
        *out = 0;
        return 1;
    default:
        VX_INTERNAL_ERROR("Bad TCON to Targ_Is_Full_Number");
    }
}

int32_t Targ_Relation(const TCON *a, const TCON *b) {
    switch (a->type) {
    case BETYPE_I4: case BETYPE_U4: {
        uint32_t x = a->w[0], y = b->w[0];
        if (x == y) return 0;
        int32_t slt = int32_t(x) < int32_t(y), ult = x < y;
        if (slt) return ult ? 4 : 3;
        return ult ? 2 : 1;
    }
    case BETYPE_R4: case BETYPE_R8: {
        double x = Tcon_Double(*a, a->type), y = Tcon_Double(*b, b->type);
        if (x == y) return 0;
        return x < y ? 4 : 1;
    }
    default:
        return 0;
    }
}

void Targ_Distance(const TCON *a, const TCON *b, int32_t out[2]) {
    switch (b->type) {
    case BETYPE_I4: case BETYPE_U4:
        // Widened so that a - 1 and a + 1 never wrap.
        out[0] = Distance_Code<int64_t>(int32_t(a->w[0]), int32_t(b->w[0]));
        out[1] = Distance_Code<int64_t>(a->w[0], b->w[0]);
        break;
    case BETYPE_R4: case BETYPE_R8: {
        double x = Tcon_Double(*a, a->type), y = Tcon_Double(*b, b->type);
        out[1] = 3;
        out[0] = x == y ? 0 : x > y ? -2 : 2;  // unordered counts as a < b
        break;
    }
    default:
        break;
    }
}

int32_t Targ_Demote_If_Exact(TCON *c) {
    if (c->type != BETYPE_R8) return 0;
    double d = Tcon_Double(*c, BETYPE_R8);
    float f = float(d);
    if (double(f) != d) return 0;  // NaN never compares equal, so it stays a double
    *c = Tcon_Of_Double(BETYPE_R4, double(f));
    return 1;
}

int32_t Targ_Exact_Reciprocal(TCON *c) {
    if (Tcon_Settings.fltfold <= 0) return 0;
    int32_t div_op;
    if (c->type == BETYPE_R4) {
        uint32_t exp = (c->w[0] >> 23) & 0xFF;
        if (exp == 0 || exp == 0xFF || (c->w[0] & 0x7FFFFF) != 0) return 0;
        div_op = OP_FDIVSSS;
    } else if (c->type == BETYPE_R8) {
        uint32_t exp = (c->w[1] >> 20) & 0x7FF;
        if (exp == 0 || exp == 0x7FF || (c->w[1] & 0xFFFFF) != 0 || c->w[0] != 0) return 0;
        div_op = OP_FDIVDDD;
    } else {
        return 0;
    }
    TCON one;
    Host_To_Targ_Float(&one, c->type, 1.0);
    TCON recip;
    Targ_Op(&recip, div_op, one, *c, nullptr);
    *c = recip;
    return 1;
}
