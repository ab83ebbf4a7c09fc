// Text of target constants: Targ_Print for traces and dumps, Int64_To_Str for 64-bit values, and
// Targ_Atoc, which reads a string of decimal digits into a constant. The printers return one of
// eight static buffers in turn, so a text stays valid for the next seven calls of the same
// printer; every buffer is written with bounded formatting.
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/diag/diag.h"
#include "core/tcon/tcon.h"
#include "core/tcon/tcon_settings.h"

namespace {

constexpr int32_t RING = 8;

char Print_Ring[RING][TCON_TEXT_SIZE];
int32_t Print_Next = 0;
char Int64_Ring[RING][TCON_TEXT_SIZE];
int32_t Int64_Next = 0;

char *Next_Print_Buffer() {
    char *b = Print_Ring[Print_Next];
    Print_Next = (Print_Next + 1) % RING;
    return b;
}

// The exponent letter of a %g number: the first 'e' that follows a digit and precedes a sign.
void Mark_Exponent(char *text, char letter) {
    for (char *p = text; *p; p++) {
        if (*p == 'e' && p > text && p[-1] >= '0' && p[-1] <= '9' && (p[1] == '+' || p[1] == '-')) {
            *p = letter;
            return;
        }
    }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void Print_Into(char *buf, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, TCON_TEXT_SIZE, format, ap);
    va_end(ap);
}
#pragma GCC diagnostic pop

const char *const Int_Defaults[] = {
    nullptr, "I1:%1d", "I2:%1d", "I4:%1d", nullptr, "U1:%1d", "U2:%1d", "U4:%1d",
};

}  // namespace

char *Int64_To_Str(char *buffer, int32_t is_signed, uint32_t low, uint32_t high) {
    if (!buffer) {
        buffer = Int64_Ring[Int64_Next];
        Int64_Next = (Int64_Next + 1) % RING;
    }
    uint64_t v = uint64_t(low) | (uint64_t(high) << 32);
    char digits[24];
    int32_t n = 0;
    int32_t negative = is_signed && (high & 0x80000000u);
    uint64_t mag = negative ? 0u - v : v;  // the most negative value's magnitude fits unsigned
    do {
        digits[n++] = char('0' + mag % 10);
        mag /= 10;
    } while (mag);
    int32_t k = 0;
    if (negative) buffer[k++] = '-';
    while (n) buffer[k++] = digits[--n];
    buffer[k] = 0;
    return buffer;
}

const char *Targ_Print(const char *format, TCON c) {
    // A format without a conversion asks for the bare value: the default without its "T?:" prefix.
    int32_t bare = format && !strchr(format, '%');
    if (bare) format = nullptr;
    char *buf = Next_Print_Buffer();
    switch (c.type) {
    case BETYPE_I1: case BETYPE_I2: case BETYPE_I4:
    case BETYPE_U1: case BETYPE_U2: case BETYPE_U4: {
        const char *f = format ? format : Int_Defaults[c.type] + (bare ? 3 : 0);
        Print_Into(buf, f, Targ_To_Host(c));
        break;
    }
    case BETYPE_I8: case BETYPE_U8: {
        Int64_To_Str(buf, c.type == BETYPE_I8, c.w[0], c.w[1]);
        break;
    }
    case BETYPE_R4: {
        const char *f = format ? format : bare ? "%g" : "R4:%g";
        Print_Into(buf, f, Tcon_Double(c, BETYPE_R4));
        break;
    }
    case BETYPE_R8: {
        // The R8 default carries no type prefix, so a bare request uses it whole.
        const char *f = format ? format : "%g:%08x/%08x";
        Print_Into(buf, f, Tcon_Double(c, BETYPE_R8), c.w[0], c.w[1]);
        Mark_Exponent(buf, 'd');
        break;
    }
    case BETYPE_R16: {
        TCON d;
        Targ_Conv(&d, Tcon_Settings.kq ? BETYPE_R4 : BETYPE_R8, c);  // refused: no quad arithmetic
        Print_Into(buf, format ? format : bare ? "%g" : "RQ:%g", Tcon_Double(d, d.type));
        Mark_Exponent(buf, 'q');
        break;
    }
    default:
        VX_INTERNAL_ERROR("Bad type of const to Targ_Print: %s", Type_Code_Name(c.type));
    }
    return buf;
}

TCON Targ_Atoc(TCON *result, int32_t type, const char *text) {
    TCON r = {type, 0, {0, 0, 0, 0}};
    int32_t warned = 0;
    switch (type) {
    case BETYPE_I4: {
        uint32_t v = 0;
        for (const char *p = text; *p; p++) {
            uint32_t digit = uint32_t(*p - '0');
            if (!warned && (v > 214748364u || (v == 214748364u && digit > 7))) {
                Cur_Line_Warning("Too large constant %s", text);
                warned = 1;
            }
            v = v * 10 + digit;
        }
        r.w[0] = v;
        break;
    }
    case BETYPE_I8: case BETYPE_U8: {
        uint64_t v = 0;
        for (const char *p = text; *p; p++) {
            uint64_t digit = uint64_t(*p - '0');
            if (!warned && (v > 0x1999999999999999u || (v == 0x1999999999999999u && digit > 5))) {
                Cur_Line_Warning("Too large constant %s", text);
                warned = 1;
            }
            v = v * 10 + digit;
        }
        r.w[0] = uint32_t(v);
        r.w[1] = uint32_t(v >> 32);
        break;
    }
    case BETYPE_R4: {
        float f = strtof(text, nullptr);
        memcpy(&r.w[0], &f, 4);
        break;
    }
    case BETYPE_R8:
        r = Tcon_Of_Double(BETYPE_R8, strtod(text, nullptr));
        break;
    default:
        VX_INTERNAL_ERROR("Targ_Atoc can not convert to type %s", Type_Code_Name(type));
    }
    if (result) *result = r;
    return r;
}
