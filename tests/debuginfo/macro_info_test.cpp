// The macro-information table: the reader on good and bad record texts (what it keeps, what it
// says, where it stops), the exact .debug_macinfo lines of every kind, and the section that
// vxcasm and GNU as make of them, read back by readelf.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "core/ir/line_map.h"
#include "core/ir/symtab.h"
#include "debuginfo/dwarf2/macro_info.h"
#include "tests/support/test_support.h"

namespace {

// What write puts into a stream, as text.
std::string written(const std::function<void(FILE *)> &write) {
    char *buf = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buf, &size);
    write(out);
    // The stream settles buf and size only when it is flushed or closed, so the text is copied
    // after the close. The memory belongs to the caller from then on and is freed once copied.
    fclose(out);
    std::string text(buf, size);
    free(buf);
    return text;
}

// Reads text as the IR file's macro records; returns the table written back as records.
std::string read_back(const std::string &text, std::string *said) {
    std::string copy = text;
    // fmemopen takes a writable buffer, hence the copy. It may refuse a size of zero, and then
    // /dev/null stands in as an input that ends at once.
    FILE *in = fmemopen(copy.empty() ? nullptr : &copy[0], copy.size(), "r");
    if (!in) in = fopen("/dev/null", "r");
    // The reader reports bad records on standard output, so the capture covers just the read. The
    // table is written back afterwards, to a stream of its own.
    testing::internal::CaptureStdout();
    read_macro_info_table(in);
    *said = testing::internal::GetCapturedStdout();
    fclose(in);
    return written([](FILE *out) { Macro_Table.write_record(out); });
}

// Works on whatever the last read_back left in Macro_Table, so a test reads its records first.
std::string emitted() {
    return written([](FILE *out) { Macro_Table.emit_dwarf(out); });
}

// The compilation's source files, as the source chunks name them.
struct SOURCES {
    std::vector<SOURCE_CHUNK> chunks;
    SOURCE_CHUNK *saved = Source_Chunks;
    int32_t saved_n = N_Source_Chunks;
    explicit SOURCES(std::initializer_list<const char *> names) {
        int32_t line = 1;
        for (const char *n : names) {
            chunks.push_back({line, line + 99, 1, const_cast<char *>(n)});
            line += 100;
        }
        // The global pointer is taken only after the last push_back, because growth of the vector
        // would move the chunks and leave it dangling.
        Source_Chunks = chunks.data();
        N_Source_Chunks = int32_t(chunks.size());
        Line_Map_Reset();
    }
    // The old table is put back before the member vector is destroyed, so the global never points
    // at freed chunks. The line map is reset after this change of table as well.
    ~SOURCES() {
        Source_Chunks = saved;
        N_Source_Chunks = saved_n;
        Line_Map_Reset();
    }
};

const char Invalid[] = "Invalid Entry in Macro_info_table::read_from_file\n";

// Macro_Table is shared by the whole process, so it is emptied after each test to keep records
// from reaching the next one.
struct MacroInfo : ::testing::Test {
    void TearDown() override { Macro_Table.clear(); }
};

TEST_F(MacroInfo, ReaderKeepsRecordsAndStopsSafely) {
    const std::string long_name(2000, 'N');
    const struct {
        const char *what;
        // A define takes two lines: kind, name, line and value, then the parameter list, which is
        // empty for a macro without parameters. Undef, start-file and end-file records take one
        // line.
        std::string text;
        // What write_record gives back after the read. It isn't always the input: a start-file
        // line of 10 is stored and written as 9, while 1 stays 1. A define cut off after its line
        // number is kept with an empty value and parameter list, but one cut off after its name is
        // dropped.
        std::string records;
        // The whole standard output of the read, so a row with Invalid also checks that the
        // message comes exactly once. After an unknown kind the next record is still read; after a
        // field that isn't a number the rest of the text is lost.
        std::string said;
    } rows[] = {
        {"no records", "", "", ""},
        {"all kinds", "3 t.c 1 1\n1 N 5 V\n\n1 F 6 (a+b)/2\n(a,b)\n2 N 7\n4 End_file_entry\n",
         "3 t.c 1 1\n1 N 5 V\n\n1 F 6 (a+b)/2\n(a,b)\n2 N 7\n4 End_file_entry\n", ""},
        {"value keeps its blanks after the one blank", "1 N 5   a\tb \n\n", "1 N 5   a\tb \n\n", ""},
        {"CRLF records", "1 N 5 V\r\n(x)\r\n2 N 6\r\n", "1 N 5 V\n(x)\n2 N 6\n", ""},
        {"start-file line above 1 stored minus one", "3 h.h 10 2\n", "3 h.h 9 2\n", ""},
        {"unknown kind: message, reading goes on", "9\n2 A 3\n", "2 A 3\n", Invalid},
        {"kind not a number: message once, reading ends", "x 1 N 2\n2 A 3\n", "", Invalid},
        {"line not a number: message once, reading ends", "2 A b\n2 B 3\n", "", Invalid},
        {"end of input after a define's name", "2 A 3\n1 N", "2 A 3\n", ""},
        {"end of input after a define's line", "1 N 5", "1 N 5 \n\n", ""},
        {"end of input in an undef", "2 A", "", ""},
        {"end of input in a start-file", "3 f.h 10", "", ""},
        {"end of input in an end-file", "4", "", ""},
        {"a 2,000-character name", "2 " + long_name + " 4\n", "2 " + long_name + " 4\n", ""},
        {"line numbers are unsigned 32-bit", "2 A 4294967295\n", "2 A 4294967295\n", ""},
    };
    for (const auto &r : rows) {
        std::string said;
        EXPECT_EQ(read_back(r.text, &said), r.records) << r.what;
        EXPECT_EQ(said, r.said) << r.what;
    }
    // A second IR file in the same process starts with an empty table.
    std::string said;
    read_back("2 A 3\n", &said);
    EXPECT_EQ(read_back("2 B 4\n", &said), "2 B 4\n");
}

// Line numbers come out as unsigned LEB128: 200 is 0x48 with the continuation bit, 0xc8, then
// 0x01, while 9 fits in one byte. Parameters join the name without a blank, and one blank precedes
// the value, as in "F(x) x+1". other.h isn't among the sources, yet its file number 3 is emitted
// as recorded.
TEST_F(MacroInfo, EmissionOfEveryKindExactText) {
    SOURCES sources{"t.c", "inc/h.h"};
    std::string said;
    read_back("3 t.c 1 1\n1 Q 3 A\"B\\C #x\n\n3 inc/h.h 10 2\n1 F 200 x+1\n(x)\n2 Q 201\n4 End_file_entry\n"
              "3 other.h 1 3\n4 End_file_entry\n",
              &said);
    EXPECT_EQ(emitted(),
              "\t.byte\t 0x3\t# DW_MACINFO_start_file\n\t.byte\t 0x1\t\n\t.byte\t 0x1\t\n"
              "\t.byte\t 0x1\t# DW_MACINFO_define\n\t.byte\t 0x3\t\n\t.string\t \"Q A\\\"B\\\\C #x\"\n"
              "\t.byte\t 0x3\t# DW_MACINFO_start_file\n\t.byte\t 0x9\t\n\t.byte\t 0x2\t\n"
              "\t.byte\t 0x1\t# DW_MACINFO_define\n\t.byte\t 0xc8\t\n\t.byte\t 0x1\t\n\t.string\t \"F(x) x+1\"\n"
              "\t.byte\t 0x2\t# DW_MACINFO_undef\n\t.byte\t 0xc9\t\n\t.byte\t 0x1\t\n\t.string\t \"Q\"\n"
              "\t.byte\t 0x4\t# DW_MACINFO_end_file\n"
              "\t.byte\t 0x3\t# DW_MACINFO_start_file\n\t.byte\t 0x1\t\n\t.byte\t 0x3\t\n"
              "\t.byte\t 0x4\t# DW_MACINFO_end_file\n"
              "\t.byte\t 0x0\n");
    // Emitting leaves the stored value as it was read, so a second emission is the same.
    EXPECT_EQ(emitted(), emitted());
    // With no records, only the zero byte that ends the section's list remains.
    Macro_Table.clear();
    EXPECT_EQ(emitted(), "\t.byte\t 0x0\n");
}

// The section both assemblers make of the emission reads back, through readelf, as the
// records: escapes, a 9,000-character value in pieces, and the line and file numbers.
TEST_F(MacroInfo, SectionReadsBackThroughReadelf) {
    std::string as = vxtest::require_tool("powerpc-linux-gnu-as");
    std::string readelf = vxtest::require_tool("powerpc-linux-gnu-readelf");
    SOURCES sources{"t.c", "h.h"};
    std::string long_value;
    // The value cycles through v, a quote, a backslash and #, so half of its characters need an
    // escape and pieces have to be cut among escapes. The # must not start a comment inside the
    // string.
    for (int i = 0; i < 9000; i++) long_value += "v\"\\#"[i % 4];
    std::string said;
    read_back("3 t.c 1 1\n1 Q 3 A\"B\\C #x\n\n3 h.h 12 2\n1 L 200 " + long_value + "\n(p)\n4 End_file_entry\n2 Q 300\n", &said);
    // The emission holds no section directives, so the test places it in .debug_macinfo itself;
    // .text is selected first to give pop_sect a section to return to.
    std::string source = "\t.sect\t.text\n\t.push_sect\t.debug_macinfo\n" + emitted() + "\t.pop_sect\n";
    EXPECT_NE(source.find("\t.byte\t \""), std::string::npos) << "the long define is written in pieces";
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("m.s"), source);
    // GNU as gets the output of gas-compat, whereas vxcasm below assembles m.s directly.
    vxtest::RunResult compat = vxtest::run({std::string(VX_SOURCE_DIR) + "/tests/support/gas-compat", dir.file("m.s")});
    ASSERT_EQ(compat.status, 0) << compat.err;
    vxtest::write_file(dir.file("gas.s"), compat.out);
    vxtest::RunResult g = vxtest::run({as, "-o", dir.file("gas.o"), dir.file("gas.s")});
    ASSERT_EQ(g.status, 0) << g.err;
    vxtest::RunResult v = vxtest::run({vxtest::bin_path("vxcasm"), "-o", dir.file("vx.o"), dir.file("m.s")});
    ASSERT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_EQ(v.out + v.err, "");
    vxtest::RunResult dump_gas = vxtest::run({readelf, "--debug-dump=macro", dir.file("gas.o")});
    vxtest::RunResult dump_vx = vxtest::run({readelf, "--debug-dump=macro", dir.file("vx.o")});
    ASSERT_EQ(dump_vx.status, 0) << dump_vx.err;
    EXPECT_EQ(dump_vx.err, "");
    // Comparison starts at the section heading, so anything readelf prints before it doesn't
    // count. If there is no heading, substr throws and the test fails.
    auto body = [](const std::string &dump) { return dump.substr(dump.find("Contents of")); };
    EXPECT_EQ(body(dump_vx.out), body(dump_gas.out));
    // The second start-file shows 11 because the reader stored its 12 minus one. The long value
    // must come back unescaped and in one piece.
    const std::string want[] = {
        "DW_MACINFO_start_file - lineno: 1 filenum: 1",
        "DW_MACINFO_define - lineno : 3 macro : Q A\"B\\C #x",
        "DW_MACINFO_start_file - lineno: 11 filenum: 2",
        "DW_MACINFO_define - lineno : 200 macro : L(p) " + long_value,
        "DW_MACINFO_end_file",
        "DW_MACINFO_undef - lineno : 300 macro : Q",
    };
    size_t at = 0;
    for (const std::string &w : want) {
        size_t found = dump_vx.out.find(w, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << w.substr(0, 80) << "\n"
                                            << dump_vx.out.substr(0, 2000);
        // Each search starts at the previous match, which enforces the order. A miss leaves the
        // position alone, so the later entries are still checked. The match itself is not stepped
        // over, which works because the wanted texts all differ.
        if (found != std::string::npos) at = found;
    }
}

}  // namespace
