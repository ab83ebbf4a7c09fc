// Real constants from their text: the significant digits become a 64-bit binary mantissa, the
// decimal exponent is applied by multiplying with 80-bit powers of ten (10 to the 2^k), and the
// result is rounded once into IEEE single, double or 80-bit extended format. Values too small
// for a normal number become subnormal numbers; only those that round to nothing become zero.
#include "assembler/expr/expressions.h"

#include <cctype>
#include <cstring>

namespace {
struct Ext {
    uint64_t m;  // fraction m / 2^64 in [0.5, 1)
    int e;       // binary exponent: value = fraction * 2^e
};

const Ext positive_powers[13] = {
    {0xa000000000000000ull, 4},      {0xc800000000000000ull, 7},      {0x9c40000000000000ull, 14},
    {0xbebc200000000000ull, 27},     {0x8e1bc9bf04000000ull, 54},     {0x9dc5ada82b70b59eull, 107},
    {0xc2781f49ffcfa6d5ull, 213},    {0x93ba47c980e98ce0ull, 426},    {0xaa7eebfb9df9de8eull, 851},
    {0xe319a0aea60e91c7ull, 1701},   {0xc976758681750c17ull, 3402},   {0x9e8b3b5dc53d5de5ull, 6804},
    {0xc46052028a20979bull, 13607},
};
const Ext negative_powers[13] = {
    {0xcccccccccccccccdull, -3},     {0xa3d70a3d70a3d70aull, -6},     {0xd1b71758e219652cull, -13},
    {0xabcc77118461cefdull, -26},    {0xe69594bec44de15bull, -53},    {0xcfb11ead453994baull, -106},
    {0xa87fea27a539e9a5ull, -212},   {0xddd0467c64bce4a1ull, -425},   {0xc0314325637a193aull, -850},
    {0x9049ee32db23d21cull, -1700},  {0xa2a682a5da57c0beull, -3401},  {0xceae534f34362de4ull, -6803},
    {0xa6dd04c8d2ce9fdeull, -13606},
};

using u128 = unsigned __int128;

// Product rounded to nearest at 64 bits, ties upward, renormalised.
Ext multiply(Ext a, Ext b) {
    u128 p = static_cast<u128>(a.m) * b.m;
    int e = a.e + b.e;
    if (!(p >> 127)) {
        p <<= 1;
        --e;
    }
    u128 rounded = p + (static_cast<u128>(1) << 63);
    if (rounded < p) return {0x8000000000000000ull, e + 1};  // carried out of 128 bits
    uint64_t m = static_cast<uint64_t>(rounded >> 64);
    if (!(m >> 63)) return {0x8000000000000000ull, e + 1};
    return {m, e};
}

struct Format {
    int mantissa_bits;  // including the leading bit
    int offset;         // biased exponent = e + offset
    int max_biased;
    int exponent_bits;
    int bytes;
    bool explicit_bit;
};
const Format single_format = {24, 126, 255, 8, 4, false};
const Format double_format = {53, 1022, 2047, 11, 8, false};
const Format extended_format = {64, 16382, 32767, 15, 10, true};

void store(uint8_t *out, int bytes, u128 bits) {
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<uint8_t>(bits & 0xff);
        bits >>= 8;
    }
}

// Packs sign, fraction and exponent; sets the warning of an infinity or a zero.
void pack(bool negative, Ext v, const Format &f, uint8_t *out, int &warning) {
    int total_bits = f.bytes * 8;
    u128 sign = negative ? static_cast<u128>(1) << (total_bits - 1) : 0;
    int stored = f.explicit_bit ? f.mantissa_bits : f.mantissa_bits - 1;
    auto infinity = [&]() {
        warning = 98;
        u128 exp = static_cast<u128>(f.max_biased) << stored;
        if (f.explicit_bit) exp = static_cast<u128>(f.max_biased) << 64;
        store(out, f.bytes, sign | exp);
    };
    long biased = static_cast<long>(v.e) + f.offset;
    int precision = f.mantissa_bits;
    if (biased <= 0) precision = f.mantissa_bits - static_cast<int>(1 - biased);
    if (precision < 0 || biased < -200) {
        warning = 97;
        store(out, f.bytes, sign);
        return;
    }
    int drop = 64 - precision;
    u128 r = v.m;
    if (drop > 0) {
        // Half a unit in the last place is added; an exact tie goes to the even neighbour.
        u128 half = static_cast<u128>(1) << (drop - 1);
        u128 rest = r & ((half << 1) - 1);
        r = (r + half) >> drop;
        if (rest == half && (r & 1)) --r;
    }
    if (biased > 0) {
        if (r >> f.mantissa_bits) {
            r >>= 1;
            ++biased;
        }
        if (biased >= f.max_biased) return infinity();
        u128 frac = f.explicit_bit ? r : r & ((static_cast<u128>(1) << stored) - 1);
        u128 exp = static_cast<u128>(biased) << (f.explicit_bit ? 64 : stored);
        store(out, f.bytes, sign | exp | frac);
        return;
    }
    if (r == 0) {
        warning = 97;
        store(out, f.bytes, sign);
        return;
    }
    // A subnormal number; a carry into the leading bit gives the smallest normal one.
    if (f.explicit_bit && (r >> 63)) r |= static_cast<u128>(1) << 64;
    store(out, f.bytes, sign | r);
}
}  // namespace

int real_from_text(const std::string &text, int format, uint8_t *out, int &warning) {
    warning = 0;
    const Format &f = format == 4 ? single_format : format == 6 ? extended_format : double_format;
    memset(out, 0, 10);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string digits;
    long before_point = 0, leading_zeros_after_point = 0;
    bool point = false, significant = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!isdigit(static_cast<unsigned char>(c))) {
            g_scan.msg_arg = offending_char_text(static_cast<unsigned char>(c));
            return 94;
        }
        if (!significant && c == '0') {
            if (point) ++leading_zeros_after_point;
            continue;
        }
        significant = true;
        digits.push_back(c);
        if (!point) ++before_point;
    }
    long exponent = 0;
    if (i < text.size()) {
        ++i;
        bool neg_exp = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg_exp = text[i++] == '-';
        if (i >= text.size()) {
            g_scan.msg_arg = offending_char_text(static_cast<unsigned char>(text.back()));
            return 94;
        }
        for (; i < text.size(); ++i) {
            if (!isdigit(static_cast<unsigned char>(text[i]))) {
                g_scan.msg_arg = offending_char_text(static_cast<unsigned char>(text[i]));
                return 94;
            }
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (neg_exp) exponent = -exponent;
    }
    if (digits.empty()) {
        if (negative) store(out, f.bytes, static_cast<u128>(1) << (f.bytes * 8 - 1));
        return 96;
    }
    long decimal = (before_point > 0 ? before_point : -leading_zeros_after_point) + exponent;
    // 0.d1d2... times 10 to the decimal exponent, taken as the integer d1d2... (exact for up to
    // 19 digits) times 10 to (exponent - digits), so that exact values stay exact until the end.
    if (digits.size() > 19) digits.resize(19);
    uint64_t m = 0;
    for (char c : digits) m = m * 10 + static_cast<uint64_t>(c - '0');
    Ext v = {m, 64};
    while (!(v.m >> 63)) {  // m is not 0: its first digit is significant
        v.m <<= 1;
        --v.e;
    }
    decimal -= static_cast<long>(digits.size());
    if (decimal > 5000 || decimal < -5000) {  // far beyond every format
        Ext extreme = decimal > 0 ? Ext{0x8000000000000000ull, 100000} : Ext{0x8000000000000000ull, -100000};
        pack(negative, extreme, f, out, warning);
        return 96;
    }
    long magnitude = decimal < 0 ? -decimal : decimal;
    for (int k = 0; k < 13; ++k)
        if (magnitude & (1L << k)) v = multiply(v, decimal < 0 ? negative_powers[k] : positive_powers[k]);
    pack(negative, v, f, out, warning);
    return 96;
}

int real_from_text(int format) {
    int code = real_from_text(g_scan.real_text, format, g_scan.real_value, g_scan.real_warning);
    return code;
}
