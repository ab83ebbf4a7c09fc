// Data directives and location control, assembled into objects: the bytes each statement
// leaves in its section, the messages, and the alignment and size rules.
#include "object_harness.h"

#include <gtest/gtest.h>

namespace {

// Assembles short sources into objects in this process and compares section bytes, symbols,
// relocations and messages with what is expected. The table drives one parameterised test: a row's
// source goes through assemble_object, then the named section's bytes are compared as hex text and
// standard error is searched for the row's message. The tests after it look at what a row cannot
// express, such as bus width, symbol values, section alignment and very large sizes. Their setup
// callbacks change the global settings for a run.
struct DataCase {
    const char *name;
    const char *source;    // assembled after " .sect .data\n" unless it names a section itself
    const char *section;   // the section whose bytes are checked
    const char *hex;       // expected contents
    const char *messages;  // substring of standard error, "" for no message at all
};

const DataCase data_cases[] = {
    {"byte_range_ok", " .byte 255,-128,0xfffffff6\n", ".data", "ff80f6", ""},
    {"byte_256", " .byte 256\n", ".data", "00", "(W) #A0601-D"},
    {"byte_minus_129", " .byte -129\n", ".data", "7f", "(W) #A0601-D"},
    {"short_range", " .short 65535,-32768\n", ".data", "ffff8000", ""},
    {"short_too_big", " .short 65536\n", ".data", "0000", "(W) #A0601-D"},
    {"byte_string_and_value", " .byte \"ab\",1\n", ".data", "616201", ""},
    {"repeat_counts", " .byte [3] 7, [2] \"ab\"\n", ".data", "070707" "61626162", ""},
    {"repeat_negative", " .byte [-1] 7\n", ".data", "", "(E) #A0609-D"},
    {"repeat_unclosed", " .byte [2\n", ".data", "", "(E) #A0628-D"},
    {"string_two", " .string \"ab\",\"c\"\n", ".data", "6162006300", ""},
    {"string_unquoted", " .string abc\n", ".data", "", "(E) #A0610-D"},
    {"vbyte_sizes", " .vbyte 3,0x10203\n .vbyte 1,9\n", ".data", "01020309", ""},
    {"vbyte_zero", " .vbyte 0,1\n", ".data", "", "(E) #A0537-D"},
    {"vbyte_five", " .vbyte 5,1\n", ".data", "", "(E) #A0537-D"},
    {"float_double", " .float 1.5\n .uadouble -2.25\n", ".data", "3fc00000c002000000000000", ""},
    {"float_infinity", " .float 1e39\n", ".data", "7f800000", "(W) #A0598-D"},
    {"float_zero", " .float 1e-50\n", ".data", "00000000", "(W) #A0597-D"},
    {"float_needs_real", " .float 0x10\n", ".data", "", "(E) #A0595-D"},
    {"aldata_short", " .byte 1\n .short 2\n", ".data", "01000002", ""},
    // The installed variant has a 32-bit data bus: doubles align to 4.
    {"aldata_double_at_4", " .long 1\n .double 0\n", ".data", "00000001" "0000000000000000", ""},
    {"aloff", " .aloff\n .byte 1\n .long 2\n", ".data", "0100000002", ""},
    {"ua_forms", " .byte 1\n .uashort 2\n .ualong 3\n .uafloat 1.0\n .uadouble 1.0\n", ".data",
     "01" "0002" "00000003" "3f800000" "3ff0000000000000", ""},
    {"space", " .byte 1\n .space 3\n .byte 2\n", ".data", "0100000002", ""},
    {"space_zero", " .space 0\n .byte 2\n", ".data", "02", ""},
    {"space_negative", " .space -1\n", ".data", "<none>", "(E) #A0609-D"},
    {"space_undefined", " .space nothere\n", ".data", "<none>", "(E) #A0716-D"},
    {"align_data", " .byte 1\n .align 4\n .byte 2\n", ".data", "0100000002", ""},
    {"align_text_fill", " .sect .text\n .byte 1,2\n .align 8\n", ".text", "01020000" "48000004", ""},
    {"align_zero_is_one", " .byte 1\n .align 0\n .byte 2\n", ".data", "0102", ""},
    {"align_three", " .align 3\n", ".data", "<none>", "(E) #A0615-D"},
    {"org_forward", " .byte 1\n .org 4\n .byte 2\n", ".data", "0100000002", ""},
    {"org_backward", " .byte 1,2\n .org 1\n .byte 3\n", ".data", "010203", "(E) #A0702-D"},
    {"org_other_section", "x: .byte 1\n .sect .text\n .org x\n", ".data", "01", "(E) #A0702-D"},
    {"byte_label", "lab: .byte lab\n", ".data", "00", "(E) #A0540-D"},
    {"text_padded_with_fill", " .sect .text\n .byte 1,2,3,4,5,6,7,8,9,10\n .space 6\n", ".text",
     "0102030405060708090a" "000000000000", ""},
    {"text_end_padding", " .sect .text\n .byte 1,2,3,4,5,6,7,8,9,10\n .align 16\n", ".text",
     "0102030405060708090a0000" "48000004", ""},
    {"bss_space", " .sect .bss\n .space 16\n", ".data", "<none>", ""},
};

// Holds no state; it only ties the row type to the test, so that each row runs and is reported as
// a test of its own.
class DataDirectives : public ::testing::TestWithParam<DataCase> {};

TEST_P(DataDirectives, BytesAndMessages) {
    const DataCase &c = GetParam();
    std::string source = std::string(" .sect .data\n") + c.source;
    // Rows that expect an error still compare bytes, so the object has to be kept after errors.
    ObjectRun run = assemble_object(source, [] { g_asm.keep_object = true; });
    ASSERT_TRUE(run.exists);
    ASSERT_TRUE(run.obj.ok);
    EXPECT_EQ(run.obj.hex(c.section), c.hex);
    // An empty message column demands complete silence and status 0. With a message the status is
    // not checked, since the rows mix warnings and errors.
    if (*c.messages) {
        EXPECT_NE(run.result.err.find(c.messages), std::string::npos) << run.result.err;
    } else {
        EXPECT_EQ(run.result.err, "");
        EXPECT_EQ(run.result.status, 0);
    }
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, DataDirectives, ::testing::ValuesIn(data_cases),
                         [](const ::testing::TestParamInfo<DataCase> &i) { return std::string(i.param.name); });

// Doubles align to the data-bus width of the variant: 4 bytes on a 32-bit bus, 8 on a 64-bit one.
TEST(DataDirectivesMore, AutomaticAlignmentFollowsTheDataBus) {
    struct Row {
        int bus_bytes;
        const char *source;
        const char *hex;
        uint32_t alignment;
    } rows[] = {
        {4, " .long 1\n .double 0\n", "00000001" "0000000000000000", 4},
        {4, " .short 1\n .double 0\n", "0001" "0000" "0000000000000000", 4},
        {4, " .byte 1\n .float 1.0\n", "01000000" "3f800000", 4},
        {8, " .long 1\n .double 0\n", "00000001" "00000000" "0000000000000000", 8},
        {8, " .byte 1\n .short 2\n .float 1.0\n", "01000002" "3f800000", 4},
    };
    // Static, so that the lambda can read it without a capture.
    static int bus;
    // With a 4-byte bus the double after .short 1 goes to offset 4, behind two bytes of padding;
    // with 8 bytes the one after .long 1 goes to offset 8, behind four. The last row keeps section
    // alignment 4 on the wide bus, because nothing in it needs more.
    for (const Row &r : rows) {
        bus = r.bus_bytes;
        ObjectRun run = assemble_object(std::string(" .sect .data\n") + r.source, [] {
            dvs_install.installed = 1;
            dvs_install.max_data_align = bus;
        });
        EXPECT_EQ(run.result.err, "");
        EXPECT_EQ(run.obj.hex(".data"), r.hex) << r.source;
        EXPECT_EQ(run.obj.section(".data")->align, r.alignment) << r.source;
    }
}

TEST(DataDirectivesMore, BssAdvancesWithoutBytes) {
    // b covers 0 to 15, so c has the value 16 and the section ends at 20, though no bytes are
    // stored for it.
    ObjectRun run = assemble_object(" .sect .bss\nb: .space 16\nc: .space 4\n");
    ASSERT_TRUE(run.obj.ok);
    const ObjSection *bss = run.obj.section(".bss");
    ASSERT_NE(bss, nullptr);
    EXPECT_EQ(bss->type, 8u);  // NOBITS
    EXPECT_EQ(bss->size, 20u);
    int c = run.obj.symbol_index("c");
    // A negative index means the symbol is not there, so this must hold before it is used as a
    // subscript.
    ASSERT_GE(c, 0);
    EXPECT_EQ(run.obj.symbols[c].value, 16u);
}

TEST(DataDirectivesMore, LabelsTakeAlignedLocationAndSize) {
    // After the byte at 0, w is aligned to 4 and its two words end at 12. s takes four bytes, the
    // closing zero included, and the next byte sits at 16. self therefore moves from 17 to 20, and
    // self+4 gives the addend 24.
    ObjectRun run = assemble_object(" .sect .data\n .byte 1\nw: .long 1,2\ns: .string \"abc\"\n"
                                    " .byte 1\nself: .long self+4\n");
    // Must hold before relocs[0] is read.
    ASSERT_EQ(run.obj.relocs.size(), 1u);
    EXPECT_EQ(run.obj.relocs[0].offset, 20u);  // the aligned location, used by its own operand
    EXPECT_EQ(run.obj.relocs[0].addend, 24u);
    ASSERT_TRUE(run.obj.ok);
    const ObjSymbol &w = run.obj.symbols[run.obj.symbol_index("w")];
    EXPECT_EQ(w.value, 4u);
    EXPECT_EQ(w.size, 8u);
    const ObjSymbol &s = run.obj.symbols[run.obj.symbol_index("s")];
    EXPECT_EQ(s.value, 12u);
    EXPECT_EQ(s.size, 4u);
    EXPECT_EQ(run.obj.section(".data")->align, 4u);
}

TEST(DataDirectivesMore, AlignRaisesSectionAlignmentAndAcceptsLargest) {
    // The one byte makes the alignment move the location from 1 to 0x80000000, a value that no
    // longer fits a signed 32-bit integer. In .bss this costs no bytes in the object.
    ObjectRun run = assemble_object(" .sect .bss\n .space 1\n .align 0x80000000\n");
    EXPECT_EQ(run.result.err, "");
    ASSERT_TRUE(run.obj.ok);
    EXPECT_EQ(run.obj.section(".bss")->align, 0x80000000u);
    EXPECT_EQ(run.obj.section(".bss")->size, 0x80000000u);
}

// Without an object, repetitions beyond what the listing keeps only move the location.
TEST(DataDirectivesMore, LargeRepeatCountsWithoutObject) {
    // The first repetition alone spans 2 * 0x7fffffff = 4294967294 bytes, far too many to produce
    // one by one. ext is used before the .extern that declares it, and that too must pass without
    // a message.
    HarnessResult r = assemble_text(" .sect .bss\n .sect .data\n .byte [0x7fffffff] \"ab\"\n"
                                    " .long [0x10000000] ext\n .space 0x7fffffff\nend: .long 0\n .extern ext\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(DataDirectivesMore, StringTooLong) {
    // A string of 8201 characters is over the limit; only the message number is looked for, not
    // the bytes left behind.
    std::string source = " .sect .data\n .byte \"" + std::string(8201, 'a') + "\"\n";
    ObjectRun run = assemble_object(source, [] { g_asm.keep_object = true; });
    EXPECT_NE(run.result.err.find("#A0621"), std::string::npos) << run.result.err;
}

TEST(DataDirectivesMore, DsectDataHasNoBytes) {
    // In the dummy section f1 takes 0 to 3, so f2 is the plain offset 4 that .data stores. The
    // section itself must not show up in the object.
    ObjectRun run = assemble_object(" .dsect rec\nf1: .long 5\nf2: .short 1\n .sect .data\n .long f2\n");
    EXPECT_EQ(run.result.err, "");
    ASSERT_TRUE(run.obj.ok);
    EXPECT_EQ(run.obj.hex(".data"), "00000004");
    EXPECT_EQ(run.obj.index_of("rec"), -1);
}

TEST(DataDirectivesMore, NonLoadableReference) {
    // A .data word may not refer to a label in .debug_info: the message is given and the word
    // stays zero, which can only be read back because the object is kept.
    ObjectRun run = assemble_object(" .sect .debug_info\nd: .long 1\n .sect .data\n .long d\n",
                                    [] { g_asm.keep_object = true; });
    EXPECT_NE(run.result.err.find("#A0762"), std::string::npos) << run.result.err;
    EXPECT_EQ(run.obj.hex(".data"), "00000000");
}

TEST(DataDirectivesMore, UndefinedInDataWord) {
    ObjectRun run = assemble_object(" .sect .data\n .long nowhere\n", [] { g_asm.keep_object = true; });
    EXPECT_NE(run.result.err.find("#A0530"), std::string::npos) << run.result.err;
    // The message has to name the undefined symbol as well as carry its number.
    EXPECT_NE(run.result.err.find("nowhere"), std::string::npos) << run.result.err;
    EXPECT_EQ(run.result.status, 1);
}

}  // namespace
