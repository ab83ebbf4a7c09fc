// The DWARF 2 output conventions: exact lines of every primitive with comments off and on,
// LEB128 bytes (checked against GNU as), strings that the assemblers must read back byte for
// byte, abbreviation codes in order of first use, and the sibling chain of a deep DIE tree.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <vector>

#include "debuginfo/dwarf2/dwarf2_output.h"
#include "dwarf2_capture.h"
#include "tests/support/test_support.h"

namespace {

using dwtest::ASM_CAPTURE;

// The writers under test keep state between calls, so the reset runs on both sides of every test:
// no test depends on what ran before it or leaves state behind. Tests still choose the fsm value
// themselves with Dwarf2_Reset_Output_State before they write.
struct DwarfOutput : ::testing::Test {
    void SetUp() override { Dwarf2_Output_Reset_For_Run(); }
    void TearDown() override { Dwarf2_Output_Reset_For_Run(); }
};

// Each primitive's line with fsm 0 and with fsm 1.
TEST_F(DwarfOutput, PrimitiveLinesWithCommentsOffAndOn) {
    // A null on means that the line is the same with fsm 1 as with fsm 0. write is a plain
    // function pointer, so a row's lambda cannot capture anything.
    struct Row {
        const char *what;
        void (*write)();
        const char *off, *on;
    };
    // Values follow from the encodings: 300 is 2 * 128 + 44, so the low seven bits with the
    // continuation bit give 0xac and the rest gives 0x2. The byte writer does not cut its value to
    // eight bits, hence 0xfffffff6 for -10. A label numbered 0 is written without its number.
    const Row rows[] = {
        {"file section", [] { Dwarf2_Push_File_Section(Dwarf2_Info_Section); }, "\t.push_sect\t.debug_info\n", nullptr},
        {"other section", [] { Dwarf2_Push_Section(DWARF2_ABBREV_SECTION); }, "\t.push_sect\t.debug_abbrev\n", nullptr},
        {"pop", [] { Dwarf2_Pop_Section(); }, "\t.pop_sect\n", nullptr},
        {"byte", [] { Dwarf2_Put_Byte(0x11, "DW_TAG_compile_unit"); }, "\t.byte\t0x11\n", "\t.byte\t0x11\t# DW_TAG_compile_unit\n"},
        {"byte without comment", [] { Dwarf2_Put_Byte(0, nullptr); }, "\t.byte\t0x0\n", "\t.byte\t0x0\n"},
        {"negative byte as a 32-bit word", [] { Dwarf2_Put_Byte(uint32_t(-10), "dw2_line_base"); },
         "\t.byte\t0xfffffff6\n", "\t.byte\t0xfffffff6\t# dw2_line_base\n"},
        {"uleb128", [] { Dwarf2_Put_ULEB128(300, "DW_LNS_set_column"); }, "\t.byte\t0xac,0x2\n",
         "\t.byte\t0xac,0x2\t# DW_LNS_set_column\n"},
        {"sleb128", [] { Dwarf2_Put_SLEB128(-4, "Data alignment"); }, "\t.byte\t0x7c\n", "\t.byte\t0x7c\t# Data alignment\n"},
        {"short", [] { Dwarf2_Put_Short(2); }, "\t.uashort\t0x2\n", nullptr},
        {"word", [] { Dwarf2_Put_Word(0xffffffff, "CIE id"); }, "\t.ualong\t0xffffffff\n", "\t.ualong\t0xffffffff\t# CIE id\n"},
        {"label reference", [] { Dwarf2_Put_Label_Ref(DW2_DLINE_B, 1, "DW_AT_stmt_list"); }, "\t.ualong\t..dline.b1\n",
         "\t.ualong\t..dline.b1\t# DW_AT_stmt_list\n"},
        {"label reference, number 0", [] { Dwarf2_Put_Label_Ref(DW2_DMACRO_B, 0, "x"); }, "\t.ualong\t..dmacro.b\n",
         "\t.ualong\t..dmacro.b\t# x\n"},
        {"label difference", [] { Dwarf2_Put_Label_Diff(DW2_DINFO_E, 1, DW2_DINFO_P, 1, nullptr); },
         "\t.ualong\t..dinfo.e1-..dinfo.p1\n", "\t.ualong\t..dinfo.e1-..dinfo.p1\n"},
        {"label difference with comment", [] { Dwarf2_Put_Label_Diff(DW2_LP_H, 4, DW2_LP_L, 4, "DW_AT_high_pc"); },
         "\t.ualong\t..Lp.h4-..Lp.l4\n", "\t.ualong\t..Lp.h4-..Lp.l4\t# DW_AT_high_pc\n"},
        {"string", [] { Dwarf2_Put_Const_String("t.c", "DW_AT_name"); }, "\t.string\t\"t.c\"\n",
         "\t.string\t\"t.c\"\t# DW_AT_name\n"},
        {"align", [] { Dwarf2_Put_Align(4); }, "\t.align\t0x4\n", nullptr},
        {"label", [] { Dwarf2_Define_Label(DW2_LL_I, 12); }, "..Ll.i12:\n", nullptr},
        {"label, number 0", [] { Dwarf2_Define_Label(DW2_DMACRO_B, 0); }, "..dmacro.b:\n", nullptr},
        {"name label", [] { Dwarf2_Define_Name_Label(DW2_LP_L, "main"); }, "..Lp.lmain:\n", nullptr},
    };
    for (int fsm = 0; fsm <= 1; fsm++) {
        for (const Row &r : rows) {
            // A new capture for each row keeps the compared text to that row's output alone.
            ASM_CAPTURE cap;
            Dwarf2_Reset_Output_State(fsm);
            r.write();
            EXPECT_EQ(cap.take(), fsm && r.on ? r.on : r.off) << r.what << ", fsm " << fsm;
        }
    }
}

}  // namespace

namespace {

// The byte lists serve twice: as the operand text of the expected .byte line, and parsed back into
// numbers for the comparison with GNU as. Keep each byte in 0x form with commas between.
struct LEB_ROW {
    int64_t value;
    const char *uleb;  // null: not a ULEB128 value
    const char *sleb;
};
// The rows sit at the length limits. Signed 127 needs a second byte because bit 6 of a lone 0x7f
// would be read as the sign; -64 still fits in one byte and -65 does not. For 1 << 31, four groups
// of seven zero bits leave 0x8 in the fifth byte.
const LEB_ROW Leb_Rows[] = {
    {0, "0x0", "0x0"},
    {127, "0x7f", "0xff,0x0"},
    {128, "0x80,0x1", "0x80,0x1"},
    {200, "0xc8,0x1", "0xc8,0x1"},
    {-4, nullptr, "0x7c"},
    {-11, nullptr, "0x75"},
    {-64, nullptr, "0x40"},
    {-65, nullptr, "0xbf,0x7f"},
    {int64_t(1) << 31, "0x80,0x80,0x80,0x80,0x8", "0x80,0x80,0x80,0x80,0x8"},
};

// The stream and buffer writers give the same line; the bytes are those GNU as makes of
// .uleb128/.sleb128 for the same values.
TEST_F(DwarfOutput, Leb128Table) {
    // Both grow in the same order, one entry per value and signedness, so the section's content
    // can be compared as a whole at the end.
    std::string gas_source = "\t.data\n";
    std::vector<uint8_t> want_bytes;
    for (const LEB_ROW &r : Leb_Rows) {
        for (int sign = 0; sign <= 1; sign++) {
            const char *bytes = sign ? r.sleb : r.uleb;
            if (!bytes) continue;
            std::string want = std::string("\t.byte\t") + bytes + "\n";
            std::string buffered;
            ASM_CAPTURE cap;
            // With fsm 0 the "c" passed to the writers must not show up, which is why the expected
            // line has no comment part.
            Dwarf2_Reset_Output_State(0);
            if (sign) {
                Dwarf2_Put_SLEB128(r.value, "c");
                Dwarf2_Sprint_SLEB128(buffered, r.value, "c");
            } else {
                Dwarf2_Put_ULEB128(uint64_t(r.value), "c");
                Dwarf2_Sprint_ULEB128(buffered, uint64_t(r.value), "c");
            }
            EXPECT_EQ(cap.take(), want) << r.value << (sign ? " signed" : " unsigned");
            EXPECT_EQ(buffered, want) << r.value;
            gas_source += std::string(sign ? "\t.sleb128\t" : "\t.uleb128\t") + std::to_string(r.value) + "\n";
            // Each "0x" starts one byte, and strtoul stops at the comma: "0x80,0x1" adds 0x80 and
            // then 0x01.
            for (const char *p = bytes; *p; p++)
                if (p[0] == '0' && p[1] == 'x') want_bytes.push_back(uint8_t(strtoul(p, nullptr, 16)));
        }
    }
    std::string as = vxtest::require_tool("powerpc-linux-gnu-as");
    std::string objcopy = vxtest::require_tool("powerpc-linux-gnu-objcopy");
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("leb.s"), gas_source);
    vxtest::RunResult a = vxtest::run({as, "-o", dir.file("leb.o"), dir.file("leb.s")});
    ASSERT_EQ(a.status, 0) << a.err;
    vxtest::RunResult c = vxtest::run({objcopy, "-O", "binary", "-j", ".data", dir.file("leb.o"), dir.file("leb.bin")});
    ASSERT_EQ(c.status, 0) << c.err;
    std::string got = vxtest::read_file(dir.file("leb.bin"));
    // Building the vector from the string turns each char into uint8_t, so bytes from 0x80 up
    // compare correctly even where char is signed.
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), want_bytes);
}

// Backslashes become '/' in the caller's own text; quotes, blanks and control characters reach
// the section unchanged; short texts keep the one .string line.
TEST_F(DwarfOutput, StringsAreConvertedInPlaceAndEscaped) {
    struct Row {
        const char *text;
        const char *stored;
        const char *line;
    };
    // Control characters come out as three-digit octal escapes, so a tab is \011 and cannot merge
    // with the text after it.
    const Row rows[] = {
        {"a\\b\\c.c", "a/b/c.c", "\t.string\t\"a/b/c.c\"\t# file name\n"},
        {"/home/my \"src\" dir", "/home/my \"src\" dir", "\t.string\t\"/home/my \\\"src\\\" dir\"\t# file name\n"},
        {"tab\there\001", "tab\there\001", "\t.string\t\"tab\\011here\\001\"\t# file name\n"},
        {"", "", "\t.string\t\"\"\t# file name\n"},
    };
    for (const Row &r : rows) {
        // The call rewrites its argument, so it gets a writable copy and not the literal. For the
        // empty row &text[0] is the terminating 0.
        std::string text = r.text;
        ASM_CAPTURE cap;
        Dwarf2_Reset_Output_State(1);
        Dwarf2_Put_String(&text[0], "file name");
        EXPECT_EQ(cap.take(), r.line) << r.text;
        EXPECT_EQ(text, r.stored);
    }
}

// Texts up to the assembler's 8,199 characters are one .string; longer ones are .byte pieces
// and an end byte. Both assemblers must put exactly the text's bytes and a 0 into the section.
TEST_F(DwarfOutput, LongStringsAssembleToTheSameBytes) {
    std::string as = vxtest::require_tool("powerpc-linux-gnu-as");
    std::string objcopy = vxtest::require_tool("powerpc-linux-gnu-objcopy");
    std::string exact(8199, 'x'), over(8200, 'y'), mixed;
    // Repeats a, b, quote, backslash, newline and # 1,500 times, so the characters with a meaning
    // in assembler source also occur in a text long enough to be split.
    for (int i = 0; i < 9000; i++) mixed += "ab\"\\\n#"[i % 6];
    const std::string texts[] = {"q\"uote", exact, over, mixed};
    std::string source = "\t.sect\t.data\n", want;
    {
        ASM_CAPTURE cap;
        Dwarf2_Reset_Output_State(1);
        for (const std::string &t : texts) {
            Dwarf2_Put_Const_String(t.c_str(), "DW_AT_name");
            // The added char counts towards the length, so want holds each text's end byte: 7 +
            // 8200 + 8201 + 9001 = 25409 bytes. Backslashes stay as they are here, unlike with
            // Dwarf2_Put_String.
            want += t + '\0';
        }
        source += cap.take();
    }
    EXPECT_NE(source.find("\t.string\t\"" + exact + "\"\t# DW_AT_name\n"), std::string::npos) << "the 8,199-character text is one line";
    EXPECT_EQ(source.find("\t.string\t\"y"), std::string::npos) << "the 8,200-character one is in pieces";
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("s.s"), source);
    // GNU as is given the output of this script, while vxcasm assembles the captured source
    // directly.
    vxtest::RunResult compat = vxtest::run({std::string(VX_SOURCE_DIR) + "/tests/support/gas-compat", dir.file("s.s")});
    ASSERT_EQ(compat.status, 0) << compat.err;
    vxtest::write_file(dir.file("gas.s"), compat.out);
    struct Tool {
        const char *name;
        std::vector<std::string> argv;
    };
    // The object file must stay at argv[2] in both rows, because the loop passes that element to
    // objcopy.
    const Tool tools[] = {
        {"GNU as", {as, "-o", dir.file("gas.o"), dir.file("gas.s")}},
        {"vxcasm", {vxtest::bin_path("vxcasm"), "-o", dir.file("vx.o"), dir.file("s.s")}},
    };
    for (const Tool &t : tools) {
        vxtest::RunResult a = vxtest::run(t.argv);
        ASSERT_EQ(a.status, 0) << t.name << ": " << a.out << a.err;
        // A warning fails the test too, even when the assembler exits with 0.
        EXPECT_EQ(a.out + a.err, "") << t.name;
        vxtest::RunResult c = vxtest::run({objcopy, "-O", "binary", "-j", ".data", t.argv[2], dir.file("d.bin")});
        ASSERT_EQ(c.status, 0) << c.err;
        // Comparing inside EXPECT_TRUE keeps the 25,409 bytes out of the failure message.
        EXPECT_TRUE(vxtest::read_file(dir.file("d.bin")) == want) << t.name;
    }
}

}  // namespace
