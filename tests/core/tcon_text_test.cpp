// Texts of target constants: the exact assembler data lines of Targ_Emit_Const, Emit_Byte_Block
// and Emit_Space, the trace texts of Targ_Print and Int64_To_Str with their rings of buffers,
// Targ_Atoc with its overflow warning, and grids compared with the host's printf and strto*.
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "codegen/output/asm_comment.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/run/flags.h"
#include "core/md/opcodes.h"
#include "core/tcon/tcon_settings.h"
#include "tests/core/tcon_test_util.h"

using namespace tcontest;

namespace {

// Checks the text written for constants, and the constants read from text, against exact strings
// and against the host C library. Emitter output passes through Emitted, which lends the emitter a
// temporary file and returns its whole content; the printing functions instead return pointers
// into rings of reused buffers, or the caller's own buffer. Warnings are collected with
// Diag_Output. Tests steer the output through globals such as Fsm_Value, Object_Format and
// Tcon_Settings, and rely on the fixture for the starting values.
std::string Emitted(const std::function<void(FILE *)> &fn) {
    FILE *f = tmpfile();
    fn(f);
    fflush(f);
    rewind(f);
    std::string s;
    char buf[1024];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

std::string Emit_Const(const TCON &c, int32_t n) {
    return Emitted([&](FILE *f) { Targ_Emit_Const(f, c, n); });
}

// An empty vector passes length 0, with a data pointer that may be null.
std::string Emit_Bytes(const std::vector<uint8_t> &bytes) {
    return Emitted([&](FILE *f) { Emit_Byte_Block(f, nullptr, bytes.data(), int32_t(bytes.size())); });
}

// Adds nothing to TconTest; it gives the suite its name.
class tcon_text : public TconTest {};

// One row: comments goes into Fsm_Value and big_endian into Tcon_Settings, n is the repeat count,
// and text must match to the last newline.
struct EMIT_CASE {
    const char *constant;
    int32_t n;
    int comments;
    int big_endian;
    const char *text;
};

}  // namespace

// A zero repeated more than once shrinks to one .space of n times the size, so three I4 zeros give
// 12; a single zero is written as a value. With n = 0 the I4 and U1 rows still write one item,
// while the I8 and R8 rows write nothing. Zero is judged on the bits the type keeps: I1:0x100
// counts as zero, R4=-0 does not. Big endian puts the high word of an 8-byte value first. A
// comment follows a single item but precedes a repeated one.
TEST_F(tcon_text, EmitConstLines) {
    const EMIT_CASE cases[] = {
        {"I4=0", 3, 0, 1, "\t.space\t12\n"},
        {"I4=0", 1, 0, 1, "\t.long\t0x0\n"},
        {"I4=0", 0, 0, 1, "\t.long\t0x0\n"},
        {"I4=-1", 2, 0, 1, "\t.long\t0xffffffff\n\t.long\t0xffffffff\n"},
        {"U4=0xabc", 1, 0, 1, "\t.long\t0xabc\n"},
        {"I1=0", 3, 0, 1, "\t.space\t3\n"},
        {"I1=-1", 2, 0, 1, "\t.byte\t255\n\t.byte\t255\n"},
        {"U1:0x1ff", 1, 0, 1, "\t.byte\t255\n"},
        {"I1:0x100", 2, 0, 1, "\t.space\t2\n"},
        {"U1=7", 0, 0, 1, "\t.byte\t7\n"},
        {"I2=0", 2, 0, 1, "\t.space\t4\n"},
        {"I2=-1", 1, 0, 1, "\t.short\t0xffff\n"},
        {"U2:0x12345", 2, 0, 1, "\t.short\t0x2345\n\t.short\t0x2345\n"},
        {"I8=0", 2, 0, 1, "\t.space\t16\n"},
        {"I8=0", 1, 0, 1, "\t.long\t0x0\n\t.long\t0x0\n"},
        {"I8=5", 0, 0, 1, ""},
        {"U8=0x123456789", 1, 0, 1, "\t.long\t0x1\n\t.long\t0x23456789\n"},
        {"U8=0x123456789", 1, 0, 0, "\t.long\t0x23456789\n\t.long\t0x1\n"},
        {"R4=-0", 2, 0, 1, "\t.long\t0x80000000\n\t.long\t0x80000000\n"},
        {"R4=0", 2, 0, 1, "\t.space\t8\n"},
        {"R4=1", 1, 0, 1, "\t.long\t0x3f800000\n\n"},
        {"R4=1", 1, 1, 1, "\t.long\t0x3f800000\n  # float 1\n"},
        {"R4=2.5", 3, 1, 1, "# float 2.5 (repeat count = 3)\n\t.long\t0x40200000\n\t.long\t0x40200000\n\t.long\t0x40200000\n"},
        {"R4=0", 3, 1, 1, "# float 0 (repeat count = 3)\n\t.space\t12\n"},
        {"R8=1", 1, 0, 1, "\t.long\t0x3ff00000\n\t.long\t0x0\n"},
        {"R8=1", 1, 0, 0, "\t.long\t0x0\n\t.long\t0x3ff00000\n"},
        {"R8=1", 0, 0, 1, ""},
        {"R8=0", 3, 0, 1, "\t.space\t24\n"},
        {"R8=-0", 1, 0, 1, "\t.long\t0x80000000\n\t.long\t0x0\n"},
        {"R8=0.5", 2, 1, 1, "# double 0.5 (repeat count = 2)\n\t.long\t0x3fe00000\n\t.long\t0x0\n\t.long\t0x3fe00000\n\t.long\t0x0\n"},
        {"R16:0,0,0,0", 2, 0, 1, "\t.space\t32\n"},
        {"R16:1,2,3,4", 1, 0, 0, "\t.long\t0x1\n\t.long\t0x2\n\t.long\t0x3\n\t.long\t0x4\n"},
    };
    for (const EMIT_CASE &k : cases) {
        // Both globals are set for every row, since the values of the row before would otherwise
        // carry over.
        Fsm_Value = k.comments;
        Tcon_Settings.big_endian = k.big_endian;
        EXPECT_EQ(Emit_Const(Parse_Tcon(k.constant), k.n), k.text)
            << k.constant << " n=" << k.n << " comments=" << k.comments << " big=" << k.big_endian;
    }
}

// The directive names come from the settings, while the tabs and the hex form of the value stay
// the same.
TEST_F(tcon_text, EmitConstUsesTheDialectsDirectives) {
    Tcon_Settings.word_dir = ".ualong";
    Tcon_Settings.half_dir = ".uashort";
    EXPECT_EQ(Emit_Const(Parse_Tcon("I4=16"), 1), "\t.ualong\t0x10\n");
    EXPECT_EQ(Emit_Const(Parse_Tcon("I2=16"), 1), "\t.uashort\t0x10\n");
}

// Output is dropped only when both conditions hold: the first check has format 7 without the flag,
// the last has the flag with format 3, and both still write the value.
TEST_F(tcon_text, FakeDataUnderTheXmlFormatWritesNothing) {
    Object_Format = 7;
    EXPECT_EQ(Emit_Const(Parse_Tcon("I4=5"), 1), "\t.long\t0x5\n");
    Fakedata_Flag = 1;
    EXPECT_EQ(Emit_Const(Parse_Tcon("I4=5"), 1), "");
    EXPECT_EQ(Emit_Const(Parse_Tcon("R8=2"), 3), "");
    Object_Format = 3;
    EXPECT_EQ(Emit_Const(Parse_Tcon("I4=5"), 1), "\t.long\t0x5\n");
}

TEST_F(tcon_text, ByteBlocks) {
    EXPECT_EQ(Emit_Bytes({'a', 'b', 10}), "\t.byte\t0x61, 0x62, 0xa\n");
    EXPECT_EQ(Emit_Bytes({}), "\n");
    // Eight bytes fill a line, which is closed at once; the end of the block then adds its own
    // newline, hence the empty line. A ninth byte would start a new .byte line instead, as the
    // next case shows.
    EXPECT_EQ(Emit_Bytes({1, 2, 3, 4, 5, 6, 7, 8}), "\t.byte\t0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8\n\n");
    EXPECT_EQ(Emit_Bytes({1, 2, 3, 4, 5, 6, 7, 8, 255}),
              "\t.byte\t0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8\n\t.byte\t0xff\n");
    Fsm_Value = 1;
    EXPECT_EQ(Emit_Bytes({'a', 'b', 10}), "\t.byte\t0x61, 0x62, 0xa # ab\\n\n");
    EXPECT_EQ(Emit_Bytes({}), " # \n");
    // Bytes with a C escape use it, others outside the printable range become three octal digits
    // (200 is \310), and a backslash stays single. The eighth byte closes the line, so the comment
    // left for the end is empty.
    EXPECT_EQ(Emit_Bytes({8, 9, 11, 12, 13, 0, 200, '\\'}),
              "\t.byte\t0x8, 0x9, 0xb, 0xc, 0xd, 0x0, 0xc8, 0x5c # \\b\\t\\v\\f\\r\\000\\310\\\n # \n");
    // Space and ~ are the ends of the printable ASCII range and appear as themselves; 127 and 31
    // lie just outside and turn into \177 and \037.
    EXPECT_EQ(Emit_Bytes({' ', '~', 127, 31}), "\t.byte\t0x20, 0x7e, 0x7f, 0x1f #  ~\\177\\037\n");
}

// XML forbids "--" inside a comment, so a space splits the pair. The comment ends with its own
// newline, which together with the block's makes two.
TEST_F(tcon_text, ByteBlockCommentsUnderTheXmlFormat) {
    Fsm_Value = 1;
    Object_Format = 7;
    EXPECT_EQ(Emit_Bytes({'a', '-', '-', 'b'}), "\t.byte\t0x61, 0x2d, 0x2d, 0x62<!-- a- -b -->\n\n");
}

TEST_F(tcon_text, EmitSpace) {
    EXPECT_EQ(Emitted([](FILE *f) { Emit_Space(f, 5); }), "\t.space 5\n");
    // A size of 0 still writes the directive.
    EXPECT_EQ(Emitted([](FILE *f) { Emit_Space(f, 0); }), "\t.space 0\n");
}

TEST_F(tcon_text, AsmComments) {
    EXPECT_EQ(Emitted([](FILE *f) { Emit_Asm_Comment(f, "hello"); }), " # hello");
    Object_Format = 7;
    EXPECT_EQ(Emitted([](FILE *f) { Emit_Asm_Comment(f, "x--y"); }), "<!-- x- -y -->\n");
    // One trailing newline is dropped and no more, so "x\n\n" keeps its first. Text that is empty
    // after that stays empty and gets no comment marks.
    const char *const cases[][2] = {
        {"a--b", "<!-- a- -b -->"}, {"", ""}, {"\n", ""}, {"x\n", "<!-- x -->"},
        {"---", "<!-- - - - -->"},  {"a-b", "<!-- a-b -->"}, {"x\n\n", "<!-- x\n -->"},
    };
    for (const auto &k : cases) {
        std::string t = k[0];
        Make_Xml_Comment(t);
        EXPECT_EQ(t, k[1]) << k[0];
    }
}

// A null format gives the default text, with a type prefix for I1 to U4 and R4 but none for the
// 8-byte types. A format without a % sign, such as "bare", prints the plain value. Narrow types
// are cut to their width first: I1:0x1ff keeps 0xff and prints -1. U4 prints as signed, so
// 0xffffffff also shows -1. R8 adds its low and high words in hex and writes its exponent with d.
TEST_F(tcon_text, PrintTexts) {
    const char *const cases[][3] = {
        {"I4=5", nullptr, "I4:5"},
        {"I4=5", "bare", "5"},
        {"I4=5", "%d!", "5!"},
        {"I1:0x1ff", nullptr, "I1:-1"},
        {"I2:0x18000", nullptr, "I2:-32768"},
        {"U1:0x1ff", nullptr, "U1:255"},
        {"U2=65535", "x", "65535"},
        {"U4=0xffffffff", nullptr, "U4:-1"},
        {"I8=-5", nullptr, "-5"},
        {"I8=-5", "%d", "-5"},
        {"U8=0xffffffffffffffff", nullptr, "18446744073709551615"},
        {"I8=-9223372036854775808", nullptr, "-9223372036854775808"},
        {"R4=1.5", nullptr, "R4:1.5"},
        {"R4=1.5", "bare", "1.5"},
        {"R4=1e20", nullptr, "R4:1e+20"},
        {"R8=0.5", nullptr, "0.5:00000000/3fe00000"},
        {"R8=0.5", "bare", "0.5:00000000/3fe00000"},
        {"R8=1e20", nullptr, "1d+20:78b58c40/4415af1d"},
        {"R8=1e-5", "%g", "1d-05"},
        {"R8=1.5", "val=%g", "val=1.5"},
        {"R8=-inf", nullptr, "-inf:00000000/fff00000"},
    };
    for (const auto &k : cases) EXPECT_STREQ(Targ_Print(k[1], Parse_Tcon(k[0])), k[2]) << k[0];
}

TEST_F(tcon_text, PrintRingHoldsEightTexts) {
    const char *texts[9];
    // The pointers are kept without copying, so the next loop shows that eight results can be in
    // use at once.
    for (int i = 0; i < 8; i++) texts[i] = Targ_Print(nullptr, Parse_Tcon("I4=" + std::to_string(i)));
    for (int i = 0; i < 8; i++) EXPECT_EQ(std::string(texts[i]), "I4:" + std::to_string(i)) << i;
    texts[8] = Targ_Print(nullptr, Parse_Tcon("I4=8"));
    EXPECT_EQ(texts[8], texts[0]);  // the ninth call reuses the first buffer
    EXPECT_STREQ(texts[0], "I4:8");

    char *ints[9];
    // With a null buffer Int64_To_Str uses a ring of its own, also of eight. The ninth call
    // overwrites the first text, which is why the comparison below starts at 1.
    for (int i = 0; i < 9; i++) ints[i] = Int64_To_Str(nullptr, 1, uint32_t(i), 0);
    for (int i = 1; i < 8; i++) EXPECT_EQ(std::string(ints[i]), std::to_string(i));
    EXPECT_EQ(ints[8], ints[0]);

    const char *names[5];
    // Code 59 lies past the last named code, 58, so its text has to be built in a buffer. This
    // ring holds four, and the fifth call returns the first pointer again.
    for (int i = 0; i < 5; i++) names[i] = Type_Code_Name(59);
    EXPECT_STREQ(names[0], "TYPE_59");
    for (int i = 1; i < 4; i++) EXPECT_NE(names[i], names[0]);
    EXPECT_EQ(names[4], names[0]);
}

TEST_F(tcon_text, PrintFormatCannotOverrunItsBuffer) {
    // Asks for 200 characters, more than the buffer holds; the text must be cut, leaving room for
    // the terminating zero.
    std::string wide = "%0200d";
    const char *t = Targ_Print(wide.c_str(), Parse_Tcon("I4=1"));
    EXPECT_EQ(strlen(t), size_t(TCON_TEXT_SIZE - 1));
    // 0.1 as a double has 55 decimals when written exactly, so with the two hex words this text
    // would be 75 characters long.
    t = Targ_Print("%.100g:%08x/%08x", Parse_Tcon("R8=0.1"));
    EXPECT_EQ(strlen(t), size_t(TCON_TEXT_SIZE - 1));
}

// Codes 0 to 11 use the BETYPE names and 12 to 58 the FETYPE names; a code outside that range is
// printed as a number. INT32_MIN gives the longest such number.
TEST_F(tcon_text, TypeCodeNames) {
    EXPECT_STREQ(Type_Code_Name(0), "BETYPE_BAD");
    EXPECT_STREQ(Type_Code_Name(11), "BETYPE_R16");
    EXPECT_STREQ(Type_Code_Name(12), "FETYPE_BAD");
    EXPECT_STREQ(Type_Code_Name(45), "FETYPE_POINTER");
    EXPECT_STREQ(Type_Code_Name(58), "FETYPE_LAST");
    EXPECT_STREQ(Type_Code_Name(-1), "TYPE_-1");
    EXPECT_STREQ(Type_Code_Name(INT32_MIN), "TYPE_-2147483648");
}

// Targ_Print and Int64_To_Str against the host's printf over a grid.
TEST_F(tcon_text, PrintMatchesHostPrintf) {
    // The values sit on both sides of the 8, 16, 32 and 64-bit limits, where a wrong sign
    // extension or a lost high word shows up.
    const int64_t ints[] = {0, 1, -1, 127, 128, 255, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, -2147483648LL, 0xFFFFFFFFLL,
                            0x100000000LL, INT64_MAX, INT64_MIN, 1000000007};
    char want[64];
    for (int64_t v : ints) {
        snprintf(want, sizeof want, "%" PRId64, v);
        // The value travels as low word, then high word: 0x100000000 is passed as 0 and 1. The
        // second argument selects signed (1) or unsigned (0) text.
        EXPECT_STREQ(Int64_To_Str(nullptr, 1, uint32_t(v), uint32_t(uint64_t(v) >> 32)), want);
        snprintf(want, sizeof want, "%" PRIu64, uint64_t(v));
        EXPECT_STREQ(Int64_To_Str(nullptr, 0, uint32_t(v), uint32_t(uint64_t(v) >> 32)), want);
        char own[TCON_TEXT_SIZE];
        // A caller's buffer is filled and returned itself, so it takes no slot of the ring.
        EXPECT_EQ(Int64_To_Str(own, 1, uint32_t(v), uint32_t(uint64_t(v) >> 32)), own);
        snprintf(want, sizeof want, "I4:%d", int32_t(v));
        TCON c;
        EXPECT_STREQ(Targ_Print(nullptr, Host_To_Targ(&c, BETYPE_I4, int32_t(v))), want);
        // The casts give the expected wrap: 128 becomes -128 and 255 becomes -1.
        snprintf(want, sizeof want, "I1:%d", int32_t(int8_t(v)));
        EXPECT_STREQ(Targ_Print(nullptr, Host_To_Targ(&c, BETYPE_I1, int32_t(v))), want);
        snprintf(want, sizeof want, "U2:%d", int32_t(uint16_t(v)));
        EXPECT_STREQ(Targ_Print(nullptr, Host_To_Targ(&c, BETYPE_U2, int32_t(v))), want);
    }
    const double reals[] = {0.0, -0.0, 1, 0.1, 1.0 / 3, 1e20, 1e-20, 123456789, 1e300, 4.9e-324, INFINITY, NAN, -2.5};
    for (double d : reals) {
        // Rounded to float before printing, since an R4 holds no more than that: 4.9e-324 prints
        // as 0.
        snprintf(want, sizeof want, "R4:%g", double(float(d)));
        EXPECT_STREQ(Targ_Print(nullptr, Tcon_Of_Double(BETYPE_R4, d)), want);
        TCON c = Tcon_Of_Double(BETYPE_R8, d);
        snprintf(want, sizeof want, "%g:%08x/%08x", d, c.w[0], c.w[1]);
        // Only an e before the colon is an exponent; one found after it is a hex digit of the
        // words and must stay.
        if (char *e = strchr(want, 'e'); e && e < strchr(want, ':')) *e = 'd';
        EXPECT_STREQ(Targ_Print(nullptr, c), want) << d;
    }
}

TEST_F(tcon_text, AtocWarnings) {
    struct ATOC_CASE {
        const char *type;
        const char *text;
        const char *value;
        int warnings;
    };
    // Past its limit an integer keeps the low bits and warns once: 99999999999 is 0x174876e7ff, so
    // I4 holds 0x4876e7ff, which is 1215752191. Leading zeros do not count towards the size. I8
    // takes the full unsigned 64-bit range without a warning, so 18446744073709551615 reads as -1.
    // Reals round or become infinite silently, and empty text gives 0.
    const ATOC_CASE cases[] = {
        {"I4", "2147483647", "I4=2147483647", 0},
        {"I4", "2147483648", "I4:0x80000000", 1},
        {"I4", "2147483649", "I4:0x80000001", 1},
        {"I4", "2147483650", "I4:0x80000002", 1},
        {"I4", "4294967295", "I4:0xffffffff", 1},
        {"I4", "99999999999", "I4=1215752191", 1},
        {"I4", "", "I4=0", 0},
        {"I4", "0000000000002147483647", "I4=2147483647", 0},
        {"I8", "9223372036854775807", "I8=9223372036854775807", 0},
        {"I8", "18446744073709551615", "I8=-1", 0},
        {"U8", "18446744073709551615", "U8=18446744073709551615", 0},
        {"U8", "18446744073709551616", "U8=0", 1},
        {"U8", "99999999999999999999999", "U8:0xf67fffff,0x2c7e14a", 1},
        {"I8", "", "I8=0", 0},
        {"R4", "0.1", "R4=0.1", 0},
        {"R4", "16777217", "R4=16777216", 0},
        {"R8", "0.1", "R8=0.1", 0},
        {"R8", "1e400", "R8=inf", 0},
        {"R8", "", "R8=0", 0},
    };
    for (const ATOC_CASE &k : cases) {
        TCON r;
        std::string out = Diag_Output([&] { Targ_Atoc(&r, Type_By_Name(k.type), k.text); });
        TCON want = Parse_Tcon(k.value);
        // Compares the whole record, so type, reserved field and unused words must match as well,
        // and reals are compared bit by bit.
        EXPECT_EQ(memcmp(&r, &want, sizeof r), 0) << k.text << " got " << Show_Tcon(r);
        int lines = 0;
        // A warning is one line long, so the number of newlines is the number of warnings.
        for (char ch : out) lines += ch == '\n';
        EXPECT_EQ(lines, k.warnings) << k.text << ": " << out;
        if (k.warnings) {
            EXPECT_NE(out.find(std::string("Too large constant ") + k.text), std::string::npos) << out;
        }
    }
    // A warning prints only while control diag is not 0.
    Set_Control_Value(CTRL_diag, 0);
    TCON r;
    EXPECT_EQ(Diag_Output([&] { Targ_Atoc(&r, BETYPE_I4, "2147483648"); }), "");
    // Silencing the warning does not change the result.
    EXPECT_EQ(r.w[0], 0x80000000u);
}

// A zero divisor in OP_UMOD gives a warning and Targ_Op still returns; the second call shows that
// control diag silences this one too.
TEST_F(tcon_text, UnsignedModulusWarningFollowsDiag) {
    TCON r;
    std::string out = Diag_Output([&] { Targ_Op(&r, OP_UMOD, Parse_Tcon("U4=7"), Parse_Tcon("U4=0"), nullptr); });
    EXPECT_NE(out.find("Attempted unsigned modulus with zero"), std::string::npos);
    Set_Control_Value(CTRL_diag, 0);
    EXPECT_EQ(Diag_Output([&] { Targ_Op(&r, OP_UMOD, Parse_Tcon("U4=7"), Parse_Tcon("U4=0"), nullptr); }), "");
}

// Targ_Atoc against the host's strtoull, strtof and strtod over a grid.
TEST_F(tcon_text, AtocMatchesHostConversions) {
    // Includes values that need rounding: 16777217 is 2^24 + 1 and has no exact float, and
    // 9007199254740993 is 2^53 + 1 and has no exact double. The last one, 10^39, is past the float
    // range.
    const char *const texts[] = {"0", "1", "7", "127", "255", "65535", "2147483647", "4294967295", "4294967296",
                                 "9007199254740993", "9223372036854775807", "12345678901234567890",
                                 "18446744073709551615", "16777217", "33554435", "340282356779733661637539395458142568448",
                                 "1000000000000000000000000000000000000000"};
    for (const char *t : texts) {
        TCON r;
        // Diag_Output is used here just to keep possible warnings out of the test log; its result
        // is dropped.
        Diag_Output([&] { Targ_Atoc(&r, BETYPE_R4, t); });
        // strtof has already rounded to float and widening to double is exact, so the expected
        // value is rounded once. The cast to a reference allows taking the address of the
        // temporary, which lives until the end of the statement.
        EXPECT_EQ(memcmp(&r, &(const TCON &)Tcon_Of_Double(BETYPE_R4, double(strtof(t, nullptr))), sizeof r), 0) << t;
        Diag_Output([&] { Targ_Atoc(&r, BETYPE_R8, t); });
        EXPECT_EQ(Tcon_Double(r, BETYPE_R8), strtod(t, nullptr)) << t;
        // strtoull sets errno on overflow but does not clear it on success, so an old value would
        // look like an overflow.
        errno = 0;
        uint64_t want = strtoull(t, nullptr, 10);
        if (errno == 0) {  // in range: the same value, and no warning
            std::string out = Diag_Output([&] { Targ_Atoc(&r, BETYPE_U8, t); });
            EXPECT_EQ(uint64_t(r.w[0]) | (uint64_t(r.w[1]) << 32), want) << t;
            EXPECT_EQ(out, "") << t;
        }
        // Stops at INT64_MAX because strtoll saturates above it, while Targ_Atoc still accepts
        // larger values for I8.
        if (want <= uint64_t(INT64_MAX) && errno == 0) {
            std::string out = Diag_Output([&] { Targ_Atoc(&r, BETYPE_I8, t); });
            EXPECT_EQ(int64_t(uint64_t(r.w[0]) | (uint64_t(r.w[1]) << 32)), strtoll(t, nullptr, 10)) << t;
            EXPECT_EQ(out, "") << t;
        }
    }
}
