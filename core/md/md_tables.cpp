// The small tables of the machine description, one row per line with its number: assembly
// formats with their argument sources, immediate kinds, address modes and BETYPE rows. The
// widths and logarithms of a BETYPE row are derived from its size by rule.
#include "core/md/opcodes.h"
#include "core/ir/type_codes.h"

namespace {
// Keeps the source columns below narrow. An entry of R takes the argument from the result, while a
// plain number takes it from the operand with that number.
constexpr int8_t R = ASRC_RESULT;
}

// Each row holds its number, the format, the source count and the sources. The first %s is the
// mnemonic and has no source entry. Unused places hold 0, which is also the number of operand 0,
// so only the count tells where the list ends. The order of the sources is the printed order:
// format 8 prints operand 1 before the parentheses and operand 0 inside them.
const ASM_FORMAT Asm_Formats[ASM_FORMAT_COUNT] = {
    { 0, "", 0, {0, 0, 0, 0, 0}},
    { 1, "%s\t%s", 1, {R, 0, 0, 0, 0}},
    { 2, "%s\t%s,%s", 2, {R, 0, 0, 0, 0}},
    { 3, "%s\t%s,%s,%s", 3, {R, 0, 1, 0, 0}},
    { 4, "%s\t%s,%s,%s", 3, {R, 1, 0, 0, 0}},
    { 5, "%s\t%s,0x0,%s,%s", 3, {R, 0, 1, 0, 0}},
    { 6, "%s\t%s,%s,%s,%s", 4, {R, 0, 1, 2, 0}},
    { 7, "%s\t%s,%s,%s,%s,%s", 5, {R, 0, 1, 2, 3}},
    { 8, "%s\t%s,%s(%s)", 3, {R, 1, 0, 0, 0}},
    { 9, "%s\t%s,%s,%s", 3, {0, 1, 2, 0, 0}},
    {10, "%s\t%s,%s(%s)", 3, {0, 2, 1, 0, 0}},
    {11, "%s", 0, {0, 0, 0, 0, 0}},
    {12, "%s\t%s", 1, {0, 0, 0, 0, 0}},
    {13, "%s\t%s,%s", 2, {0, 1, 0, 0, 0}},
    {14, "%s\t%s", 2, {0, R, 0, 0, 0}},
    {15, "%s\t%s,%s", 2, {1, 2, 0, 0, 0}},
    {16, "%s\t%s,%s,%s", 3, {0, 1, 2, 0, 0}},
    {17, "%s\t%s,%s,%s", 3, {1, 2, 3, 0, 0}},
    {18, "%s\t%s,%s,%s", 3, {1, 2, 3, 0, 0}},
    {19, "%s\t%s,%s,%s,%s", 4, {0, 1, 2, 3, 0}},
    {20, "%s\t%s,%s,%s", 4, {R, 0, 1, 2, 0}},
    {21, "%s\t%s,%s,%s,%s", 5, {R, 0, 1, 2, 3}},
    {22, "%s\t%s,%s,%s,%s", 5, {R, 0, 1, 2, 3}},
    {23, "%s\t0,0,0", 1, {0, 0, 0, 0, 0}},
    {24, "%s\t%s,%s,width=%s,ofst=%s", 4, {R, 0, 1, 2, 0}},
    {25, "%s%s:", 1, {0, 0, 0, 0, 0}},
};

// Tells how many of a format's sources really appear in the text, which can be fewer than its
// source count. Format 14 lists two sources but has one %s after the mnemonic, so the result is 1;
// format 20 lists four and prints three. The format pointer must not be null.
int32_t Asm_Format_Printed(const ASM_FORMAT *f) {
    int32_t n = 0;
    // Looking one character ahead stays inside the string, because at the last character p[1] is
    // the terminating zero.
    for (const char *p = f->format; *p; p++)
        if (p[0] == '%' && p[1] == 's') n++;
    n -= 1;  // the mnemonic
    // Format 0 is empty and has no %s at all, so taking off the mnemonic leaves -1, which becomes
    // 0 here.
    if (n < 0) n = 0;
    // The source count is the upper limit, so a caller never goes past the listed sources.
    return n < f->nsrc ? n : f->nsrc;
}

// {smallest, largest, mask, signed, kind, name}
const IMM_KIND Imm_Kinds[IMM_KIND_COUNT] = {
    {0, 0, 0x0, 0, 0, ""},
    {0, 7, 0x7, 0, 1, "IMM_CRF"},
    {0, 31, 0x1F, 0, 2, "IMM5"},
    {0, 255, 0xFF, 0, 3, "IMM8"},
    {-32768, 32767, 0xFFFF, 1, 4, "IMM16"},
    {0, 65535, 0xFFFF, 0, 5, "UIMM16"},
    {0, 31, 0x1F, 0, 6, "BO5"},
    {-32768, 32764, 0xFFFC, 1, 7, "BD14"},
    {-33554432, 33554428, 0x3FFFFFC, 1, 8, "LI24"},
    {INT32_MIN, INT32_MAX, 0xFFFFFFFF, 1, 9, "IMM32"},
    {0, 1, 0x1, 0, 10, "BOOL"},
    {0, 0, 0x0, 0, 11, "VAL0"},
    {1, 1, 0x1, 0, 12, "VAL1"},
    {-1, -1, 0xFFFFFFFF, 1, 13, "VAL-1"},
    {2, 2, 0x2, 0, 14, "VAL2"},
    {3, 3, 0x3, 0, 15, "VAL3"},
    {4, 4, 0x4, 0, 16, "VAL4"},
    {5, 5, 0x5, 0, 17, "VAL5"},
    {6, 6, 0x6, 0, 18, "VAL6"},
    {7, 7, 0x7, 0, 19, "VAL7"},
    {8, 8, 0x8, 0, 20, "VAL8"},
    {9, 9, 0x9, 0, 21, "VAL9"},
    {10, 10, 0xA, 0, 22, "VAL10"},
    {11, 11, 0xB, 0, 23, "VAL11"},
    {12, 12, 0xC, 0, 24, "VAL12"},
    {13, 13, 0xD, 0, 25, "VAL13"},
    {14, 14, 0xE, 0, 26, "VAL14"},
    {15, 15, 0xF, 0, 27, "VAL15"},
    {16, 16, 0x10, 0, 28, "VAL16"},
    {20, 20, 0x14, 0, 29, "VAL20"},
    {24, 24, 0x18, 0, 30, "VAL24"},
    {27, 27, 0x1B, 0, 31, "VAL27"},
    {31, 31, 0x1F, 0, 32, "VAL31"},
    {32, 32, 0x20, 0, 33, "VAL32"},
    {32768, 32768, 0x8000, 0, 34, "VAL32768"},
    {-32768, -32768, 0xFFFF8000, 1, 35, "VAL_N32768"},
    {1, 32767, 0x7FFF, 0, 36, "VAL_POS"},
    {-32768, -1, 0x7FFF, 1, 37, "VAL_NEG"},
};

// {number, form, base, displacement or index, flags, word, operand format}
const ADDR_MODE Addr_Modes[ADDR_MODE_COUNT] = {
    {0, 0, 0, 0, 0x0, 0, ""},
    {1, 3, D_REG(1), D_IMM(4), 0x2000001, 0, "%s,%s"},
    {2, 4, D_REG(1), D_REG(1), 0x201, 0, "%s,%s"},
    {3, 2, D_REG(9), 0, 0x1, 0, "%s"},
    {4, 2, D_REG(10), 0, 0x1, 0, "%s"},
    {5, 1, 0, D_IMM(7), 0x1000000, 1, "%s"},
    {6, 1, 0, D_IMM(8), 0x1000000, 1, "%s"},
};

namespace {

// Logarithm to base 2, rounded down and limited to 6. It is constexpr so that the rows below can
// be computed at compile time.
constexpr int32_t log2_cap6(int32_t v) {
    int32_t n = 0;
    // Sizes 0 and 1 skip the loop and give 0, so the logarithm alone does not tell an empty type
    // from a one-bit one.
    while (v > 1) {
        v >>= 1;
        n++;
    }
    // The limit matters for 128 bits, where 7 becomes 6, the same as for 64 bits. Code that needs
    // to tell these two apart has to use the size.
    return n > 6 ? 6 : n;
}

// Registers and containers are 32 bits wide for types of up to 32 bits, else the size.
constexpr BETYPE_ROW BT(int32_t code, const char *name, int32_t is_signed, int32_t is_float,
                        int32_t size) {
    // Size 0 is kept at 0, so that BETYPE_BAD does not receive a 32-bit register width.
    int32_t width = size == 0 ? 0 : (size <= 32 ? 32 : size);
    // The values go in by position, so they must follow the member order of BETYPE_ROW. An 8-bit
    // type gets widths 32, 8 and 32 with logarithms 3, 5 and 5.
    return BETYPE_ROW{code, is_signed, is_float, width, size, width,
                      log2_cap6(size), log2_cap6(width), log2_cap6(width), name};
}

}  // namespace

// {code, name, signed, floating, size in bits}
const BETYPE_ROW BEType_Rows[BETYPE_ROW_COUNT] = {
    BT(BETYPE_BAD, "BETYPE_BAD", 0, 0, 0),
    BT(BETYPE_I1, "BETYPE_I1", 1, 0, 8),
    BT(BETYPE_I2, "BETYPE_I2", 1, 0, 16),
    BT(BETYPE_I4, "BETYPE_I4", 1, 0, 32),
    BT(BETYPE_I8, "BETYPE_I8", 1, 0, 64),
    BT(BETYPE_U1, "BETYPE_U1", 0, 0, 8),
    BT(BETYPE_U2, "BETYPE_U2", 0, 0, 16),
    BT(BETYPE_U4, "BETYPE_U4", 0, 0, 32),
    BT(BETYPE_U8, "BETYPE_U8", 0, 0, 64),
    BT(BETYPE_R4, "BETYPE_R4", 1, 1, 32),
    BT(BETYPE_R8, "BETYPE_R8", 1, 1, 64),
    BT(BETYPE_R16, "BETYPE_R16", 1, 1, 128),
};
