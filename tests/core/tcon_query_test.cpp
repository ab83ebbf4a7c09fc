// The record layout, host transfers, the questions asked of constants (zero, whole number,
// relation, distance, exact demotion and reciprocal), the byte images, the fixed result types
// and the immediate-fit tests.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/md/op_fixed_type.h"
#include "core/md/opcodes.h"
#include "core/md/targ_imm.h"
#include "core/tcon/tcon_settings.h"
#include "tests/core/tcon_test_util.h"

using namespace tcontest;

namespace {

// Compares all 24 bytes, reserved field and unused words included. It is therefore stricter than a
// comparison of values: -0 and 0 differ, while two NaNs with the same bits are equal.
bool Same(const TCON &a, const TCON &b) { return memcmp(&a, &b, sizeof a) == 0; }

class tcon_query : public TconTest {};

}  // namespace

// The three offsets and the size leave no padding: 4 bytes of type, 4 reserved and 16 of words
// make 24. Same depends on this, since padding bytes would have no defined value.
TEST_F(tcon_query, RecordLayoutAndZeros) {
    EXPECT_EQ(sizeof(TCON), 24u);
    EXPECT_EQ(offsetof(TCON, type), 0u);
    EXPECT_EQ(offsetof(TCON, reserved), 4u);
    EXPECT_EQ(offsetof(TCON, w), 8u);
    EXPECT_TRUE(Same(Tcon_I4_Zero, Parse_Tcon("I4:0,0,0,0")));
    EXPECT_TRUE(Same(Tcon_R16_Zero, Parse_Tcon("R16:0,0,0,0")));
    EXPECT_TRUE(Same(Targ_Two31, Parse_Tcon("R8=2147483648")));
    EXPECT_EQ(Targ_Two64, 18446744073709551616.0);
    Tcon_Settings.kq = 1;
    // Targ_Init has to run after kq is set, because Targ_Two31 is expected to change its type with
    // that setting, from R8 to R4, while keeping the value 2 to the 31st.
    Targ_Init();
    EXPECT_TRUE(Same(Targ_Two31, Parse_Tcon("R4=2147483648")));
}

TEST_F(tcon_query, HostTransfers) {
    TCON r;
    // The host value is sign-extended over both words even for an unsigned type, so -1 gives two
    // words of ones. The line after it checks that r holds the same record as the one returned.
    EXPECT_TRUE(Same(Host_To_Targ(&r, BETYPE_U8, -1), Parse_Tcon("U8:0xffffffff,0xffffffff")));
    EXPECT_TRUE(Same(r, Parse_Tcon("U8:0xffffffff,0xffffffff")));
    EXPECT_TRUE(Same(Host_To_Targ(&r, BETYPE_I1, 0x345), Parse_Tcon("I1:0x345")));  // not reduced
    EXPECT_TRUE(Same(Host_To_Targ(&r, BETYPE_I8, -2), Parse_Tcon("I8=-2")));
    EXPECT_TRUE(Same(Host_To_Targ(&r, BETYPE_U4, -2), Parse_Tcon("U4:0xfffffffe")));
    // Type 77 is no known type, yet the record is built: this routine stores the type and the two
    // words as given and does not check them.
    EXPECT_TRUE(Same(Host64_To_Targ(&r, 77, 1, 2), Parse_Tcon("T77:1,2")));
    // 0.1 has no exact binary form, so R4 holds the nearest float and R8 the nearest double. The
    // double's low word comes first: 0x3fb999999999999a is stored as 0x9999999a, 0x3fb99999.
    EXPECT_TRUE(Same(Host_To_Targ_Float(&r, BETYPE_R4, 0.1), Parse_Tcon("R4:0x3dcccccd")));
    EXPECT_TRUE(Same(Host_To_Targ_Float(&r, BETYPE_R8, 0.1), Parse_Tcon("R8:0x9999999a,0x3fb99999")));

    // Reading reduces what storing did not: only the low bits of the type's width count, and they
    // are then extended by its sign. I1 0x345 gives 0x45, I2 0x18000 keeps 0x8000 and gives
    // -32768, and U1 0x1ff gives 255. A U4 of all ones comes back as -1 because the result has 32
    // signed bits.
    const std::pair<const char *, int64_t> host[] = {
        {"I1:0x345", 0x45},       {"I1:0x80", -128},         {"I2:0x18000", -32768}, {"I4=-7", -7},
        {"U1:0x1ff", 255},        {"U2:0x1ffff", 65535},     {"U4=0xffffffff", -1},
    };
    for (const auto &k : host) EXPECT_EQ(Targ_To_Host(Parse_Tcon(k.first)), int32_t(k.second)) << k.first;
    // With 64 bits of room a U4 is zero-extended, so all ones now reads as 4294967295. Word 0 is
    // the low half: U8:1,2 is 2 * 2^32 + 1, or 0x200000001.
    const std::pair<const char *, int64_t> host64[] = {
        {"I1:0x80", -128},        {"I4=-7", -7},              {"U1:0x1ff", 255},
        {"U4=0xffffffff", 4294967295LL}, {"I8:5,0x80000000", int64_t(0x8000000000000005ull)},
        {"U8:1,2", 0x200000001LL},
    };
    for (const auto &k : host64) EXPECT_EQ(Targ_To_Host64(Parse_Tcon(k.first)), k.second) << k.first;

    // The reserved field is 9 so that the comparison also shows it is carried over along with the
    // words.
    TCON c = {BETYPE_R8, 9, {1, 2, 3, 4}};
    TCON want = {BETYPE_I4, 9, {1, 2, 3, 4}};
    EXPECT_TRUE(Same(Make_Tcon(&r, BETYPE_I4, c), want));  // words kept, no conversion
}

TEST_F(tcon_query, IsZero) {
    // Integers are tested by their stored words and not by their width: I1 0x100 is not zero
    // although its low byte is, and a high word of 1 makes an I8 nonzero. Reals are tested by
    // value, so -0 counts as zero, while NaN and the smallest subnormal do not.
    const std::pair<const char *, int> cases[] = {
        {"I4=0", 1}, {"I4=1", 0}, {"I1:0x100", 0}, {"U2=0", 1}, {"I8:0,1", 0}, {"U8:0,0", 1},
        {"R4=-0", 1}, {"R4=0", 1}, {"R4=0x1p-149", 0}, {"R8=-0", 1}, {"R8=nan", 0}, {"R8:0,0x80000000", 1},
    };
    for (const auto &k : cases) EXPECT_EQ(Targ_Is_Zero(Parse_Tcon(k.first)), k.second) << k.first;
}

TEST_F(tcon_query, IsFullNumber) {
    struct CASE {
        const char *c;
        int yes;
        int32_t value;
    };
    // A real passes when it is whole and within -2^31 to 2^31 - 1, so -2147483648 passes and
    // 2147483648 does not. An I8 must equal the sign extension of its low word, which refuses
    // 0x80000000. A U8 needs only a zero high word, so 0xffffffff passes and is delivered as -1.
    // I1 0x1ff is not reduced to a byte, and of the two R16 rows only the zero passes.
    const CASE cases[] = {
        {"R8=3", 1, 3},          {"R8=3.5", 0, 0},        {"R8=4294967296", 0, 0}, {"R8=nan", 0, 0},
        {"R8=inf", 0, 0},        {"R8=-inf", 0, 0},       {"R8=1e300", 0, 0},      {"R8=-2147483648", 1, INT32_MIN},
        {"R8=2147483648", 0, 0}, {"R8=-0", 1, 0},         {"R4=-2147483648", 1, INT32_MIN},
        {"R4=2147483648", 0, 0}, {"R4=0.5", 0, 0},        {"R4=-7", 1, -7},        {"I8=-1", 1, -1},
        {"I8=0x80000000", 0, 0}, {"I8:0x80000000,0xffffffff", 1, INT32_MIN},      {"U8=0x100000000", 0, 0},
        {"U8=0xffffffff", 1, -1}, {"U4=0x80000000", 1, INT32_MIN},                {"I1:0x1ff", 1, 0x1ff},
        {"R16:0,0,0,0", 1, 0},   {"R16:0,0,0,1", 0, 0},
    };
    for (const CASE &k : cases) {
        // 12345 is the value of no case, so finding it afterwards proves that a refusal left the
        // caller's variable alone.
        int32_t out = 12345;
        EXPECT_EQ(Targ_Is_Full_Number(Parse_Tcon(k.c), &out), k.yes) << k.c;
        EXPECT_EQ(out, k.yes ? k.value : 12345) << k.c;  // nothing stored on 0
    }
    struct CASE64 {
        const char *c;
        int yes;
        int64_t value;
    };
    // The range for reals runs from -2^63, which passes, up to but not including 2^63. R4 -1e18 is
    // first rounded to the nearest float, hence the odd expected value. A U4 of all ones gives -1
    // here, unlike Targ_To_Host64, which gives 4294967295.
    const CASE64 cases64[] = {
        {"R8=4294967296", 1, 4294967296LL}, {"R8=0x1p62", 1, int64_t(1) << 62}, {"R8=0x1p63", 0, 0},
        {"R8=-0x1p63", 1, INT64_MIN},       {"R8=nan", 0, 0},                   {"R8=-inf", 0, 0},
        {"R8=2.5", 0, 0},                   {"R4=1e19", 0, 0},                  {"R4=-1e18", 1, -999999984306749440LL},
        {"U8=-1", 1, -1},                   {"U4=0xffffffff", 1, -1},           {"U1:0x1ff", 1, 0x1ff},
        {"R16:0,0,0,0", 1, 0},
    };
    for (const CASE64 &k : cases64) {
        int64_t out = 12345;
        EXPECT_EQ(Targ_Is_Full_Number64(Parse_Tcon(k.c), &out), k.yes) << k.c;
        EXPECT_EQ(out, k.yes ? k.value : 12345) << k.c;
    }
}

TEST_F(tcon_query, Relation) {
    // For I4 the code combines the signed and unsigned orders: 4 is less in both, 1 greater in
    // both, 3 less only as signed and 2 greater only as signed. For -1 against 1 the answer is 3,
    // because -1 is 0xffffffff when unsigned. A NaN on either side gives 1. A result of 0 does not
    // prove equality: I8 and I1 give it for 1 against 2 as well.
    const char *const cases[][3] = {
        {"I4=-1", "I4=1", "3"},  {"I4=1", "I4=-1", "2"},  {"I4=1", "I4=2", "4"},     {"I4=2", "I4=1", "1"},
        {"U4=5", "U4=5", "0"},   {"R4=1", "R4=2", "4"},   {"R8=2", "R8=1", "1"},     {"R8=-0", "R8=0", "0"},
        {"R8=nan", "R8=1", "1"}, {"R4=1", "R4=nan", "1"}, {"I8=1", "I8=2", "0"},     {"I1=1", "I1=2", "0"},
    };
    for (const auto &k : cases) {
        TCON a = Parse_Tcon(k[0]), b = Parse_Tcon(k[1]);
        EXPECT_EQ(Targ_Relation(&a, &b), atoi(k[2])) << k[0] << " " << k[1];
    }
}

TEST_F(tcon_query, Distance) {
    struct CASE {
        const char *a, *b;
        int32_t s, u;
    };
    // s and u are the steps from a to b, taken as signed and as unsigned: 0 for equal, 1 or -1 for
    // neighbours, 2 or -2 for anything farther. From -1 to 0 is one step up when signed, but a
    // long way down from 0xffffffff when unsigned. For reals u is 3, s does not treat 1 and 2 as
    // neighbours, and a NaN gives 2.
    const CASE cases[] = {
        {"I4=5", "I4=5", 0, 0},           {"I4=5", "I4=4", -1, -1},         {"I4=5", "I4=6", 1, 1},
        {"I4=5", "I4=3", -2, -2},         {"I4=5", "I4=7", 2, 2},           {"I4=-1", "I4=0", 1, -2},
        {"I4=0", "I4=-1", -1, 2},         {"U4=0x7fffffff", "U4=0x80000000", -2, 1},
        {"I4=-2147483648", "I4=2147483647", 2, -1},  // no wrap-around: a - 1 and a + 1 are exact
        {"R8=1", "R8=1", 0, 3},           {"R8=1", "R8=2", 2, 3},           {"R4=2", "R4=1", -2, 3},
        {"R8=nan", "R8=1", 2, 3},         {"R4=-0", "R4=0", 0, 3},
    };
    for (const CASE &k : cases) {
        TCON a = Parse_Tcon(k.a), b = Parse_Tcon(k.b);
        // 99 is outside the possible answers, so a slot that was not written shows up.
        int32_t out[2] = {99, 99};
        Targ_Distance(&a, &b, out);
        EXPECT_EQ(out[0], k.s) << k.a << " " << k.b;
        EXPECT_EQ(out[1], k.u) << k.a << " " << k.b;
    }
    TCON a = Parse_Tcon("I8=1"), b = Parse_Tcon("I8=2");
    int32_t out[2] = {99, 99};
    Targ_Distance(&a, &b, out);
    EXPECT_EQ(out[0], 99);  // other types: not written
    EXPECT_EQ(out[1], 99);
}

TEST_F(tcon_query, DemoteIfExact) {
    // Demotion succeeds only when the float holds the same value. 16777217 is 2^24 + 1 and needs
    // 25 significant bits, one more than a float has; 1e300 is out of range. Infinity and -0 pass,
    // NaN does not, and a constant that is already R4 returns 0.
    const char *const cases[][3] = {
        {"R8=0.5", "1", "R4=0.5"},   {"R8=0.1", "0", "R8=0.1"},     {"R8=nan", "0", "R8=nan"},
        {"R8=-0", "1", "R4=-0"},     {"R8=1e300", "0", "R8=1e300"}, {"R8=inf", "1", "R4=inf"},
        {"R8=16777217", "0", "R8=16777217"},                       {"R4=0.5", "0", "R4=0.5"},
    };
    for (const auto &k : cases) {
        TCON c = Parse_Tcon(k[0]);
        c.w[2] = 0;
        EXPECT_EQ(Targ_Demote_If_Exact(&c), atoi(k[1])) << k[0];
        // Compares the whole record, so a refusal must leave type and words as they were, and a
        // success must leave no part of the old double behind.
        EXPECT_TRUE(Same(c, Parse_Tcon(k[2]))) << k[0] << " became " << Show_Tcon(c);
    }
}

TEST_F(tcon_query, ExactReciprocal) {
    // The reciprocal is exact only for a power of two, and the result must also be in range:
    // 2^-149 is refused because 2^149 exceeds the largest float. For 2^127 the result is 2^-127,
    // which is 2^22 units of 2^-149 and so has the bits 0x00400000. Zero, infinity, NaN and
    // integers are refused and left unchanged.
    const char *const cases[][3] = {
        {"R4=4", "1", "R4=0.25"},     {"R4=3", "0", "R4=3"},          {"R4=0", "0", "R4=0"},
        {"R4=-0.5", "1", "R4=-2"},    {"R4=0x1p127", "1", "R4:0x00400000"},  // 2^-127: subnormal, exact
        {"R4=0x1p-149", "0", "R4=0x1p-149"}, {"R4=inf", "0", "R4=inf"}, {"R4=nan", "0", "R4=nan"},
        {"R8=0.5", "1", "R8=2"},      {"R8=0x1p1023", "1", "R8=0x1p-1023"},   {"R8=3", "0", "R8=3"},
        {"I4=4", "0", "I4=4"},
    };
    for (const auto &k : cases) {
        TCON c = Parse_Tcon(k[0]);
        EXPECT_EQ(Targ_Exact_Reciprocal(&c), atoi(k[1])) << k[0];
        EXPECT_TRUE(Same(c, Parse_Tcon(k[2]))) << k[0] << " became " << Show_Tcon(c);
    }
    // With fltfold off even the reciprocal of 4, which succeeded above, is refused. The setting is
    // changed only after the loop because the table needs folding on.
    Tcon_Settings.fltfold = 0;
    TCON c = Parse_Tcon("R4=4");
    EXPECT_EQ(Targ_Exact_Reciprocal(&c), 0);
    EXPECT_TRUE(Same(c, Parse_Tcon("R4=4")));
}

TEST_F(tcon_query, ByteImages) {
    struct CASE {
        const char *c;
        int big;
        std::vector<uint8_t> bytes;
    };
    // big selects the byte order of the image and not that of the words in the record, where the
    // low word is first in both cases. A narrow type writes only its low bytes, so U1 0x1ff gives
    // the single byte 0xff. R16 appears only with big 0, since Tcon_To_Str stops on it in the
    // other order.
    const CASE cases[] = {
        {"I1=-1", 1, {0xff}},
        {"U1:0x1ff", 1, {0xff}},
        {"I2=0x1234", 1, {0x12, 0x34}},
        {"U2=0x1234", 0, {0x34, 0x12}},
        {"I4=0x01020304", 1, {1, 2, 3, 4}},
        {"U4=0x01020304", 0, {4, 3, 2, 1}},
        {"R4=1", 1, {0x3f, 0x80, 0, 0}},
        {"I8=0x0102030405060708", 1, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"U8=0x0102030405060708", 0, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"R8=1", 1, {0x3f, 0xf0, 0, 0, 0, 0, 0, 0}},
        {"R8=1", 0, {0, 0, 0, 0, 0, 0, 0xf0, 0x3f}},
        {"R16:0x04030201,0x08070605,0x0c0b0a09,0x100f0e0d", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const CASE &k : cases) {
        // Must be set before both conversions below, which have to agree on the order for the
        // round trip to hold.
        Tcon_Settings.big_endian = k.big;
        TCON c = Parse_Tcon(k.c);
        uint8_t out[16] = {0};
        EXPECT_EQ(Tcon_To_Str(out, c), out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + Tcon_Byte_Size(c.type)), k.bytes) << k.c;
        // The way back is checked by writing the image again and not by comparing records, because
        // reading may extend a narrow value differently: U1 0x1ff comes back as 0xffffffff, yet
        // both give the byte 0xff.
        TCON back;
        Str_To_Tcon(&back, c.type, k.bytes.data());
        uint8_t again[16] = {0};
        Tcon_To_Str(again, back);
        EXPECT_EQ(std::vector<uint8_t>(again, again + Tcon_Byte_Size(c.type)), k.bytes) << k.c;
    }
    // The last table row left the order little-endian. Big-endian makes the bytes 0xff, 0xfe read
    // as 0xfffe, which is -2 as I2.
    Tcon_Settings.big_endian = 1;
    const uint8_t ff[2] = {0xff, 0xfe};
    TCON r;
    EXPECT_TRUE(Same(Str_To_Tcon(&r, BETYPE_U1, ff), Parse_Tcon("U1:0xffffffff")));  // a 1-byte image is sign-extended, for U1 too
    EXPECT_TRUE(Same(Str_To_Tcon(&r, BETYPE_I2, ff), Parse_Tcon("I2=-2")));
    EXPECT_TRUE(Same(Str_To_Tcon(&r, BETYPE_U2, ff), Parse_Tcon("U2=0xfffe")));
    // Host byte order, zero-extended.
    EXPECT_TRUE(Same(Bit_Str_To_Tcon(&r, BETYPE_I1, ff), Parse_Tcon("I1=0xff")));
    // The same two bytes now give 0xfeff although big_endian is still 1, so this reader ignores
    // the setting. The expected value holds on a little-endian host.
    EXPECT_TRUE(Same(Bit_Str_To_Tcon(&r, BETYPE_I2, ff), Parse_Tcon("I2=0xfeff")));
    double one = 1.0;
    EXPECT_TRUE(Same(Bit_Str_To_Tcon(&r, BETYPE_R8, reinterpret_cast<uint8_t *>(&one)), Parse_Tcon("R8=1")));
    float half = 0.5f;
    EXPECT_TRUE(Same(Bit_Str_To_Tcon(&r, BETYPE_R4, reinterpret_cast<uint8_t *>(&half)), Parse_Tcon("R4=0.5")));
}

TEST_F(tcon_query, FixedResultTypes) {
    // A comparison yields I4 whatever it compares, which is why OP_FLTDD is I4 and not R8. A
    // result of 0 means that the code fixes no type; codes outside the table, such as -5, give it
    // too and must not be used as an index.
    const std::pair<int32_t, int32_t> cases[] = {
        {OP_ILT, BETYPE_I4},        {OP_FLTDD, BETYPE_I4},      {OP_FADDSSS, BETYPE_R4},  {OP_FADDDDD, BETYPE_R8},
        {OP_FSTOD, BETYPE_R8},      {TO_BYTE8F, BETYPE_R8},     {OP_FMOV_FLTDD, BETYPE_R8}, {OP_FMOV_FGTDD, BETYPE_R8},
        {OP_FADDQQQ, BETYPE_R16},   {OP_LOADHI, BETYPE_U4},     {OP_ZEXT12, BETYPE_U2},   {OP_SEXT12, BETYPE_I2},
        {TK_I1_CONST, BETYPE_I1},   {TO_TAS_L8, BETYPE_U8},     {OP_TRUNCUSD, BETYPE_U4}, {OP_TRUNCDD, BETYPE_I8},
        {OP_IADD, 0},               {OP_BAND, 0},               {TO_PAREN, 0},            {TK_ID, 0},
        {OP_NEW, 0},                {753, 0},                   {128, 0},                 {-5, 0},
    };
    for (const auto &k : cases) EXPECT_EQ(Op_Fixed_Betype(k.first), k.second) << k.first;
    // Takes effect on the next call without Targ_Init, unlike Targ_Two31: the operators that gave
    // R8 above now give R4.
    Tcon_Settings.kq = 1;
    EXPECT_EQ(Op_Fixed_Betype(OP_FADDDDD), BETYPE_R4);
    EXPECT_EQ(Op_Fixed_Betype(TK_DOUBLE_CONST), BETYPE_R4);
    EXPECT_EQ(Op_Fixed_Betype(OP_FMOV_FLTDD), BETYPE_R4);
    EXPECT_EQ(Op_Fixed_Betype(TO_BYTE8F), BETYPE_R8);  // stays double under KQ
    // Every class of the table is populated: count the operators per class.
    int per_class[13] = {0};
    // Op_Fixed_Class is used directly as an index, so it has to stay within 0 to 12 for every
    // operator between the two bounds.
    for (int32_t op = FIXED_TYPE_FIRST_OP; op <= FIXED_TYPE_LAST_OP; op++) per_class[Op_Fixed_Class(op)]++;
    // Moving an operator to another class changes two of these counts. The first entry is only a
    // filler: class 0 is counted but not compared.
    const int want[13] = {0, 3, 4, 76, 14, 2, 3, 19, 14, 60, 1, 23, 50};
    for (int c = 1; c < 13; c++) EXPECT_EQ(per_class[c], want[c]) << "class " << c;
}

TEST_F(tcon_query, ImmediateFits) {
    // The test for floating operators looks for a row valid on the current model, so a model has
    // to be set before the table is run.
    Cur_Model_Mask = 0x200;
    struct CASE {
        int32_t value;
        int32_t op;
        int32_t fits;
    };
    // The plain range is signed 16 bits, -32768 to 32767. A subtraction is judged by the negated
    // value, so 32768 fits and -32768 does not; INT32_MIN has no 32-bit negation and is refused.
    // The and, or and xor rows refuse negatives and anything above 32767. Shift counts run from 0
    // to 31. OP_ULT refuses -1 while OP_ULE accepts it.
    const CASE cases[] = {
        {32767, OP_IADD, 1},  {32768, OP_IADD, 0},   {-32768, OP_IADD, 1},  {-32769, OP_IADD, 0},
        {32768, OP_ISUB, 1},  {-32768, OP_ISUB, 0},  {-32767, OP_ISUB, 1},  {INT32_MIN, OP_USUB, 0},
        {40000, OP_BAND, 0},  {-1, OP_BAND, 0},      {32767, OP_BOR, 1},    {32768, OP_BXOR, 0},
        {-1, OP_ULE, 1},      {-1, OP_ULT, 0},       {5, OP_UGT, 1},        {31, OP_LSHL, 1},
        {32, OP_LSHL, 0},     {-1, OP_ASHR, 0},      {0, OP_LSHR, 1},       {5, OP_BNOT, 0},
        {5, OP_BANDN, 0},     {5, OP_BNAND, 0},      {5, OP_BORN, 0},       {5, OP_BNOR, 0},
        {5, OP_BXORN, 0},     {5, OP_FADDSSS, 0},    {5, OP_FADDDDD, 0},    {5, OP_FLTSS, 1},
        {5, OP_FSTOD, 0},     {5, OP_TRUNCSD, 1},    {5, OP_LOAD, 1},       {5, OP_LOADDOUBLE, 1},
        {5, OP_FADDSSD, 1},   {5, 831 /* MOP_fa */, 0}, {5, 866 /* MOP_lfd, a load */, 1},
        {70000, 866, 0},
    };
    for (const CASE &k : cases) EXPECT_EQ(Targ_Imm_Fits(k.value, k.op), k.fits) << k.value << " " << Op_Name(k.op);
    // Before a processor model is chosen no row is valid, so nothing counts as floating.
    Cur_Model_Mask = 0;
    // The same value and operator were refused in the table above; only the model mask has
    // changed.
    EXPECT_EQ(Targ_Imm_Fits(5, OP_FADDSSS), 1);
    // The single-precision add is a macro over fadds, which the POWER model lacks: no row there.
    Cur_Model_Mask = 0x100;
    EXPECT_EQ(Targ_Imm_Fits(5, OP_FADDSSS), 1);
    // The double-precision add does have a row on this model, so it still counts as floating and
    // is refused.
    EXPECT_EQ(Targ_Imm_Fits(5, OP_FADDDDD), 0);

    // The operand type decides the range here: -5 fits an I4 comparison but not a U4 one, and
    // 40000 is too large for U4. R8 refuses even a small value, while U2 and R16 accept -5.
    EXPECT_EQ(Targ_Cmp_Imm_Fits(40000, BETYPE_U4), 0);
    EXPECT_EQ(Targ_Cmp_Imm_Fits(-5, BETYPE_U4), 0);
    EXPECT_EQ(Targ_Cmp_Imm_Fits(-5, BETYPE_I4), 1);
    EXPECT_EQ(Targ_Cmp_Imm_Fits(-5, BETYPE_R8), 0);
    EXPECT_EQ(Targ_Cmp_Imm_Fits(32767, BETYPE_U8), 1);
    EXPECT_EQ(Targ_Cmp_Imm_Fits(-5, BETYPE_R16), 1);
    EXPECT_EQ(Targ_Cmp_Imm_Fits(-5, BETYPE_U2), 1);

    // Goes through every code below 800 and not just the listed ones, so an operator wrongly
    // included is caught as well as one left out.
    for (int32_t op = 0; op < 800; op++) {
        bool unsigned_imm = op == OP_ULT || op == OP_UGT || (op >= 605 && op <= 610);
        EXPECT_EQ(Imm_Is_Unsigned(op), unsigned_imm) << op;
        bool div = op == 371 || op == 372 || op == 376 || op == 377 || (op >= 457 && op <= 465);
        EXPECT_EQ(Is_Div_Op(op), div) << op;
    }
    // The mask is a global outside Tcon_Settings; 0 puts back the state in which no model has been
    // chosen, so that later tests do not depend on this one.
    Cur_Model_Mask = 0;
}
