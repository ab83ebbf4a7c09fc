// Conversion of target constants between machine types, and transfer between constants and host
// integers and doubles. Floating-to-integer steps never use a host conversion that C++ leaves
// undefined: NaN and out-of-range values take the target's most negative value of the range.
#include <cmath>
#include <cstring>

#include "core/diag/diag.h"
#include "core/tcon/tcon.h"
#include "core/tcon/tcon_settings.h"

namespace {

int32_t Is_64(int32_t t) { return t == BETYPE_I8 || t == BETYPE_U8; }
int32_t Is_Float(int32_t t) { return t == BETYPE_R4 || t == BETYPE_R8; }
int32_t Is_Signed_Int(int32_t t) { return t == BETYPE_I1 || t == BETYPE_I2 || t == BETYPE_I4 || t == BETYPE_I8; }

int32_t Int_Width(int32_t t) {
    switch (t) {
    case BETYPE_I1: case BETYPE_U1: return 8;
    case BETYPE_I2: case BETYPE_U2: return 16;
    case BETYPE_I4: case BETYPE_U4: return 32;
    default: return 64;
    }
}

void Set64(TCON &r, uint64_t v) {
    r.w[0] = uint32_t(v);
    r.w[1] = uint32_t(v >> 32);
}

[[noreturn]] void Refuse(int32_t from, int32_t to) {
    VX_INTERNAL_ERROR("Targ-Conv can not convert from %s to %s", Type_Code_Name(from), Type_Code_Name(to));
}

}  // namespace

// ---- Host-side reading shared with the arithmetic ----

int32_t Tcon_Int32(const TCON &c) {
    switch (c.type) {
    case BETYPE_I1: return int8_t(c.w[0]);
    case BETYPE_I2: return int16_t(c.w[0]);
    case BETYPE_U1: return int32_t(c.w[0] & 0xFF);
    case BETYPE_U2: return int32_t(c.w[0] & 0xFFFF);
    default: return int32_t(c.w[0]);
    }
}

uint64_t Tcon_Int64(const TCON &c) {
    switch (c.type) {
    case BETYPE_I1: case BETYPE_I2: case BETYPE_I4: return uint64_t(int64_t(Tcon_Int32(c)));
    case BETYPE_U1: case BETYPE_U2: case BETYPE_U4: return uint64_t(uint32_t(Tcon_Int32(c)));
    default: return uint64_t(c.w[0]) | (uint64_t(c.w[1]) << 32);
    }
}

double Tcon_Double(const TCON &c, int32_t fallback_type) {
    int32_t t = Is_Float(c.type) ? c.type : fallback_type;
    if (t == BETYPE_R4) {
        float f;
        memcpy(&f, &c.w[0], 4);
        return f;
    }
    uint64_t bits = uint64_t(c.w[0]) | (uint64_t(c.w[1]) << 32);
    double d;
    memcpy(&d, &bits, 8);
    return d;
}

TCON Tcon_Of_Double(int32_t type, double v) {
    TCON r = {type, 0, {0, 0, 0, 0}};
    if (type == BETYPE_R4) {
        float f = float(v);
        memcpy(&r.w[0], &f, 4);
    } else {
        uint64_t bits;
        memcpy(&bits, &v, 8);
        Set64(r, bits);
    }
    return r;
}

int32_t Float_To_I32(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return int32_t(v);
}

int64_t Float_To_I64(double v) {
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
    return int64_t(v);
}

uint64_t Float_To_Unsigned(double v, int32_t bits, int32_t path32) {
    double limit = std::ldexp(1.0, bits);
    if (v >= 0.0 && std::trunc(v) < limit) return uint64_t(std::trunc(v));
    if (path32) return uint32_t(Float_To_I32(v));
    return uint64_t(Float_To_I64(v));
}

// ---- Conversion ----

TCON Targ_Conv(TCON *result, int32_t to, TCON c) {
    if (c.type == to) {
        *result = c;
        return c;
    }
    int32_t from = c.type;
    if (from == BETYPE_R16 && (to == BETYPE_I8 || to == BETYPE_U8)) {
        // The run-time quad conversion has no host counterpart here.
        VX_BLOW_UP("quad ops not implemented");
    }
    if (from < BETYPE_I1 || from > BETYPE_R8 || to < BETYPE_I1 || to > BETYPE_R8) Refuse(from, to);

    TCON r = {to, 0, {0, 0, 0, 0}};
    if (!Is_Float(from)) {
        if (Is_Float(to)) {
            double d;
            if (from == BETYPE_I8) {
                int64_t v = int64_t(Tcon_Int64(c));
                // Convert straight to the target precision: one rounding only.
                if (to == BETYPE_R4) return *result = Tcon_Of_Double(to, double(float(v)));
                d = double(v);
            } else if (from == BETYPE_U8) {
                uint64_t v = Tcon_Int64(c);
                if (to == BETYPE_R4) return *result = Tcon_Of_Double(to, double(float(v)));
                d = double(v);
            } else if (Is_Signed_Int(from)) {
                d = double(Tcon_Int32(c));
            } else {
                d = double(uint32_t(Tcon_Int32(c)));
            }
            return *result = Tcon_Of_Double(to, d);
        }
        if (Is_64(to)) {
            Set64(r, Tcon_Int64(c));
        } else if (Int_Width(to) > Int_Width(from)) {
            r.w[0] = uint32_t(Tcon_Int32(c));  // widening goes by the source's signedness
        } else {
            r.w[0] = c.w[0];  // narrowing never reduces the word
        }
        return *result = r;
    }

    double x = Tcon_Double(c, from);
    if (Is_Float(to)) return *result = Tcon_Of_Double(to, x);
    if (to == BETYPE_I8) {
        Set64(r, uint64_t(Float_To_I64(x)));
    } else if (to == BETYPE_U8) {
        Set64(r, Float_To_Unsigned(x, 64, 0));
    } else if (Is_Signed_Int(to)) {
        r.w[0] = from == BETYPE_R4 ? uint32_t(Float_To_I32(x)) : uint32_t(uint64_t(Float_To_I64(x)));
    } else {
        r.w[0] = uint32_t(Float_To_Unsigned(x, Int_Width(to), from == BETYPE_R4));
    }
    return *result = r;
}

TCON Make_Tcon(TCON *result, int32_t type, TCON c) {
    c.type = type;
    return *result = c;
}

TCON Host_To_Targ(TCON *result, int32_t type, int32_t value) {
    TCON r = {type, 0, {0, 0, 0, 0}};
    switch (type) {
    case BETYPE_I1: case BETYPE_I2: case BETYPE_I4:
    case BETYPE_U1: case BETYPE_U2: case BETYPE_U4:
        r.w[0] = uint32_t(value);
        break;
    case BETYPE_I8: case BETYPE_U8:
        Set64(r, uint64_t(int64_t(value)));
        break;
    default:
        VX_INTERNAL_ERROR("Bad type of const to Host_To_Targ: %s", Type_Code_Name(type));
    }
    return *result = r;
}

TCON Host64_To_Targ(TCON *result, int32_t type, uint32_t low, uint32_t high) {
    TCON r = {type, 0, {low, high, 0, 0}};
    return *result = r;
}

TCON Host_To_Targ_Float(TCON *result, int32_t type, double value) {
    switch (type) {
    case BETYPE_R4: case BETYPE_R8:
        return *result = Tcon_Of_Double(type, value);
    case BETYPE_R16: {
        TCON d = Tcon_Of_Double(Tcon_Settings.kq ? BETYPE_R4 : BETYPE_R8, value);
        return Targ_Conv(result, BETYPE_R16, d);  // refused: no quad arithmetic
    }
    default:
        VX_INTERNAL_ERROR("Bad type of const to Host_To_Targ_Float: %s", Type_Code_Name(type));
    }
}

int32_t Targ_To_Host(TCON c) {
    switch (c.type) {
    case BETYPE_I1: case BETYPE_I2: case BETYPE_I4:
    case BETYPE_U1: case BETYPE_U2: case BETYPE_U4:
        return Tcon_Int32(c);
    default:
        VX_INTERNAL_ERROR("Bad type of const to Targ_To_Host: %s", Type_Code_Name(c.type));
    }
}

int64_t Targ_To_Host64(TCON c) {
    switch (c.type) {
    case BETYPE_I1: case BETYPE_I2: case BETYPE_I4:
    case BETYPE_U1: case BETYPE_U2: case BETYPE_U4:
    case BETYPE_I8: case BETYPE_U8:
        return int64_t(Tcon_Int64(c));
    default:
        VX_INTERNAL_ERROR("Bad type of const to Targ_To_Host: %s", Type_Code_Name(c.type));
    }
}
