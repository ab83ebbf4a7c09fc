// Folding of known register values. The expected bits of the floating cases are what a program
// compiled by powerpc-linux-gnu-gcc printed under qemu-ppc for the same operations on the same
// operands; the integer ones are the PowerPC's wrap-around results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/md/opcode_codes.h"
#include "optimizer/prop/const_fold.h"

namespace {

PROP_VAL I(int32_t v) { return Prop_Val_I32(v); }
PROP_VAL L(int64_t v) { return Prop_Val_I64(v); }
PROP_VAL D(double v) { return Prop_Val_F64(v); }
PROP_VAL F(float v) { return Prop_Val_F32(v); }
// DB and FB set the kind and the raw pattern directly, without a host floating value in between.
// The table needs this for operands given by their exact bits, such as the quiet NaN
// 0x7ff8000000000000 and the single infinity 0x7f800000.
PROP_VAL DB(uint64_t bits) { return {PV_F64, bits}; }
PROP_VAL FB(uint32_t bits) { return {PV_F32, bits}; }

// One row of the folding table. A row with folds false checks only that the fold is refused, so
// its bits field is a filler 0 that is never compared.
struct FoldCase {
    const char *what;
    int32_t op;
    // Operands in instruction order; the vector's size becomes the operand count handed to
    // Prop_Fold. For a bit field that is value, width, position: extu of 0xabcd1234 with 8 and 4
    // is (0xabcd1234 >> 4) & 0xff = 0x23.
    std::vector<PROP_VAL> in;
    // The kind asked of the result, which need not be that of the operands: sext48 takes a word
    // and yields PV_I64.
    uint8_t kind;
    bool folds;
    // All 64 bits are compared, so a word result must come back zero-extended: -8 >> 1 is -4 and
    // is expected as 0xfffffffc, not as 0xfffffffffffffffc.
    uint64_t bits;
};

TEST(ConstFold, TargetResultsAndRefusals) {
    // The smallest normal double, 2^-1022. Half of it, 2^-1023, is exactly representable but
    // subnormal, so the row using it tests the refusal of subnormals and not of inexact results.
    const double tiny = std::numeric_limits<double>::min();
    const FoldCase cases[] = {
        // Words wrap; shifts beyond the register, division by zero and INT_MIN / -1 stay.
        {"add wraps", OP_IADD, {I(0x7fffffff), I(1)}, PV_I32, true, 0x80000000u},
        {"mpy wraps", OP_IMPY, {I(0x10000), I(0x10000)}, PV_I32, true, 0},
        {"ashr keeps sign", OP_ASHR, {I(-8), I(1)}, PV_I32, true, 0xfffffffcu},
        {"lshr", OP_LSHR, {I(int32_t(0x80000000u)), I(31)}, PV_I32, true, 1},
        {"shift 32", OP_LSHL, {I(1), I(32)}, PV_I32, false, 0},
        {"negative shift", OP_ASHR, {I(1), I(-1)}, PV_I32, false, 0},
        {"min / -1", OP_IDIV, {I(INT32_MIN), I(-1)}, PV_I32, false, 0},
        {"div by 0", OP_UMOD, {I(5), I(0)}, PV_I32, false, 0},
        {"mod truncates", OP_IMOD, {I(-7), I(2)}, PV_I32, true, 0xffffffffu},
        {"udiv", OP_UDIV, {I(-1), I(2)}, PV_I32, true, 0x7fffffffu},
        {"signed <", OP_ILT, {I(-1), I(0)}, PV_I32, true, 1},
        {"unsigned <", OP_ULT, {I(-1), I(0)}, PV_I32, true, 0},
        {"sext byte", OP_SEXT14, {I(0x180)}, PV_I32, true, 0xffffff80u},
        {"zext half", OP_ZEXT24, {I(0x12345678)}, PV_I32, true, 0x5678},
        // Bit fields: width, then the position of the field's lowest bit.
        {"extu", OP_EXTU, {I(int32_t(0xabcd1234u)), I(8), I(4)}, PV_I32, true, 0x23},
        {"exts negative", OP_EXTS, {I(0xf00), I(4), I(8)}, PV_I32, true, 0xffffffffu},
        {"exts positive", OP_EXTS, {I(0x700), I(4), I(8)}, PV_I32, true, 7},
        {"mak", OP_MAK, {I(0xff), I(4), I(28)}, PV_I32, true, 0xf0000000u},
        {"clr whole word", OP_CLR, {I(-1), I(32), I(0)}, PV_I32, true, 0},
        {"set top byte", OP_SET, {I(0), I(8), I(24)}, PV_I32, true, 0xff000000u},
        {"field of width 0", OP_EXTU, {I(5), I(0), I(0)}, PV_I32, false, 0},
        {"field past the word", OP_MAK, {I(5), I(8), I(25)}, PV_I32, false, 0},
        // Doublewords.
        {"sext48", OP_SEXT48, {I(-7)}, PV_I64, true, 0xfffffffffffffff9ull},
        {"zext48", OP_ZEXT48, {I(-1)}, PV_I64, true, 0xffffffffull},
        {"mpy beyond a word", OP_IMPY, {L(100000), L(100000)}, PV_I64, true, 10000000000ull},
        {"shift to the top", OP_LSHL, {L(1), I(63)}, PV_I64, true, 0x8000000000000000ull},
        {"ashr 63", OP_ASHR, {L(INT64_MIN), I(63)}, PV_I64, true, ~0ull},
        {"shift 64", OP_LSHR, {L(1), I(64)}, PV_I64, false, 0},
        {"min / -1 wide", OP_IDIV, {L(INT64_MIN), L(-1)}, PV_I64, false, 0},
        {"negative word literal", OP_IADD, {L(5), I(-1)}, PV_I64, false, 0},
        {"word literal", OP_IADD, {L(-5), I(7)}, PV_I64, true, 2},
        // Floating values in their own precision, rounded once to nearest.
        {"0.1 + 0.2", OP_FADDDDD, {D(0.1), D(0.2)}, PV_F64, true, 0x3fd3333333333334ull},
        {"1 / 3", OP_FDIVDDD, {D(1.0), D(3.0)}, PV_F64, true, 0x3fd5555555555555ull},
        {"0.1 - 0.2", OP_FSUBDDD, {D(0.1), D(0.2)}, PV_F64, true, 0xbfb999999999999aull},
        {"0.1f + 0.2f", OP_FADDSSS, {F(0.1f), F(0.2f)}, PV_F32, true, 0x3e99999au},
        {"1f / 3f", OP_FDIVSSS, {F(1.0f), F(3.0f)}, PV_F32, true, 0x3eaaaaabu},
        {"0.1f * 3f", OP_FMPYSSS, {F(0.1f), F(3.0f)}, PV_F32, true, 0x3e99999au},
        {"double to single", OP_FDTOS, {D(0.1)}, PV_F32, true, 0x3dcccccdu},
        {"single to double", OP_FSTOD, {F(0.1f)}, PV_F64, true, 0x3fb99999a0000000ull},
        {"int to double", OP_FLOATDS, {I(-7)}, PV_F64, true, 0xc01c000000000000ull},
        {"unsigned to double", OP_FLOATDUS, {I(-1)}, PV_F64, true, 0x41efffffffe00000ull},
        {"negate zero", OP_FNEGATEDD, {D(0.0)}, PV_F64, true, 0x8000000000000000ull},
        {"abs", OP_FABSSS, {F(-2.5f)}, PV_F32, true, 0x40200000u},
        // Whatever the target's forms could compute differently stays.
        {"divide by zero", OP_FDIVDDD, {D(1.0), D(0.0)}, PV_F64, false, 0},
        {"overflow", OP_FMPYDDD, {D(1e308), D(10.0)}, PV_F64, false, 0},
        {"subnormal result", OP_FMPYDDD, {D(tiny), D(0.5)}, PV_F64, false, 0},
        {"subnormal single", OP_FMPYSSS, {F(1e-30f), F(1e-10f)}, PV_F32, false, 0},
        {"NaN operand", OP_FADDDDD, {DB(0x7ff8000000000000ull), D(1.0)}, PV_F64, false, 0},
        {"infinite operand", OP_FSUBSSS, {FB(0x7f800000u), F(1.0f)}, PV_F32, false, 0},
        {"mixed precisions", OP_FADDSSS, {F(1.0f), D(1.0)}, PV_F32, false, 0},
        {"fused forms", OP_FMPY_ADDDDD, {D(1.0), D(2.0), D(3.0)}, PV_F64, false, 0},
    };
    for (const FoldCase &c : cases) {
        // Cleared for each row, so that a result left by the row before cannot pass for this
        // one's.
        PROP_VAL out{};
        bool ok = Prop_Fold(c.op, int32_t(c.in.size()), c.in.data(), c.kind, &out);
        // A wrong decision ends the whole test here, since out could not be judged against the
        // row; the value checks below let the later rows run on.
        ASSERT_EQ(ok, c.folds) << c.what;
        if (!ok) continue;
        EXPECT_EQ(out.kind, c.kind) << c.what;
        // Comparing bits rather than floating values tells the zeros apart: negating 0.0 must give
        // 0x8000000000000000, while 0.0 == -0.0 would accept either sign.
        EXPECT_EQ(out.bits, c.bits) << c.what << std::hex << ": 0x" << out.bits;
    }
}

// Here one operand is known and the other may hold anything, so an identity counts only if it is
// right for every value of the unknown one, including -0.0 and NaN for the floating kinds.
TEST(ConstFold, IdentitiesThatHoldForEveryValue) {
    struct Row {
        const char *what;
        int32_t op;
        // Exactly one of the two is set in each row. The value of the unknown operand is left as
        // {} and carries no meaning; only its flag says so.
        bool known0, known1;
        PROP_VAL k0, k1;
        uint8_t kind;
        // The index of the operand the result equals, or -1 when there is none. 0 + x keeps
        // operand 1, but 0 - x is -x, which is neither operand.
        int32_t keeps;
    };
    // Subtraction mirrors addition with the sign of the zero turned: x - 0.0 is x + -0.0 and keeps
    // x, while x - -0.0 is x + 0.0, which would turn x = -0.0 into +0.0. The last row refuses a
    // single-precision multiply asked for with a double kind, though its operand is 1.0.
    const Row rows[] = {
        {"x + 0", OP_IADD, false, true, {}, I(0), PV_I32, 0},
        {"0 + x", OP_UADD, true, false, I(0), {}, PV_I32, 1},
        {"0 - x", OP_ISUB, true, false, I(0), {}, PV_I32, -1},
        {"x * 1", OP_IMPY, false, true, {}, I(1), PV_I32, 0},
        {"1 / x", OP_IDIV, true, false, I(1), {}, PV_I32, -1},
        {"wide x - 0", OP_ISUB, false, true, {}, L(0), PV_I64, 0},
        // x + 0.0 is +0.0 for x = -0.0; x + -0.0 is x for every x.
        {"x + 0.0", OP_FADDDDD, false, true, {}, D(0.0), PV_F64, -1},
        {"x + -0.0", OP_FADDDDD, false, true, {}, D(-0.0), PV_F64, 0},
        {"-0.0f + x", OP_FADDSSS, true, false, F(-0.0f), {}, PV_F32, 1},
        {"x - 0.0", OP_FSUBDDD, false, true, {}, D(0.0), PV_F64, 0},
        {"x - -0.0", OP_FSUBDDD, false, true, {}, D(-0.0), PV_F64, -1},
        {"1.0 * x", OP_FMPYSSS, true, false, F(1.0f), {}, PV_F32, 1},
        // x * 0.0 is not 0.0 for a negative x, an infinity or a NaN.
        {"x * 0.0", OP_FMPYDDD, false, true, {}, D(0.0), PV_F64, -1},
        {"x / 1.0", OP_FDIVDDD, false, true, {}, D(1.0), PV_F64, 0},
        {"1.0 / x", OP_FDIVDDD, true, false, D(1.0), {}, PV_F64, -1},
        {"single op, double kind", OP_FMPYSSS, false, true, {}, D(1.0), PV_F64, -1},
    };
    for (const Row &r : rows) {
        // known and in are parallel arrays indexed by operand position, the same index that the
        // function returns.
        bool known[2] = {r.known0, r.known1};
        PROP_VAL in[2] = {r.k0, r.k1};
        EXPECT_EQ(Prop_Identity_Operand(r.op, known, in, r.kind), r.keeps) << r.what;
    }
}

TEST(ConstFold, ComparisonsOfKnownValues) {
    struct Row {
        int32_t cond;
        PROP_VAL a, b;
        // Three answers: 1 the condition holds, 0 it does not, -1 not decided. As -1 is nonzero, a
        // caller that tests the result as a plain truth value would take an undecided comparison
        // for a true one.
        int32_t holds;
    };
    // The operands are chosen so that a wrong width or signedness changes the answer. 0x100000000
    // and 0 agree in their low words, so comparing only those would call them equal; -1 taken as
    // unsigned is the largest doubleword, so it is not below 1. In the sd== row 0.1f widens to
    // 0x3fb99999a0000000, which differs from the double 0.1.
    const Row rows[] = {
        {4, L(-1), L(1), 1},           // signed <
        {8, L(-1), L(1), 0},           // unsigned <
        {1, L(0x100000000ll), L(0), 0},
        {1, I(1), L(1), -1},           // a word against a doubleword: not decided here
        {32, D(1.0), D(2.0), 1},       // dd<
        {31, D(1.0), D(2.0), 0},       // dd>
        {29, D(0.0), D(-0.0), 1},      // dd==: the zeros are equal
        {14, F(0.1f), F(0.2f), 1},     // ss<
        {17, F(0.1f), D(0.1), 0},      // sd==: the single value is not the double one
        {30, DB(0x7ff8000000000000ull), D(1.0), -1},  // a NaN is never decided
        {35, I(1), I(0), -1},
    };
    for (const Row &r : rows) EXPECT_EQ(Prop_Compare(r.cond, r.a, r.b), r.holds) << "cond " << r.cond;
}

}  // namespace
