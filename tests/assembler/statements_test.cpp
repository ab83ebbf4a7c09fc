// Statement syntax and pass 1 as a user sees them: each source goes through both passes in
// this process, and the messages on standard error and the exit status are compared exactly.
#include <gtest/gtest.h>

#include "asm_harness.h"
#include "assembler/statements/statement_syntax.h"
#include "assembler/frame/record_streams.h"
#include "assembler/expr/symbols.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Checks the path of a source line from the reader to the end of the passes. The table test
// assembles whole sources and compares exit status, standard error and standard output exactly,
// with msg, summary and HEAD composing the expected text. Later tests call the steps on their own:
// splitting a line into fields, normalising its end and first column, and cutting the stream into
// lines just as fgets does. The field splitter works on the globals g_line and g_cursor, which the
// test has to set before each call.
std::string msg(int line, const char *sev, int number, const std::string &text) {
    return "\"t.s\", line " + std::to_string(line) + "; (" + sev + ") #A0" + std::to_string(number) +
           "-D " + text + ".\n";
}

std::string summary(int errors, int warnings) {
    return " Errors: " + std::to_string(errors) + ", Warnings: " + std::to_string(warnings) + "\n";
}

// The heading appears only when there is something to report: clean sources expect an empty
// string, and the others expect heading, messages and totals in that order.
const std::string HEAD = "< vxcasm: t.s >\n";
const std::string E528 = "Invalid opcode";

// source is a std::string because one row holds NUL bytes, which a plain C string would end at.
struct Case {
    const char *name;
    std::string source;
    int status;
    std::string err;
};

TEST(Pass1Statements, SourcesAndTheirMessages) {
    const std::string long_name(9000, 'q');
    const Case cases[] = {
        {"clean source", "# comment\n\nlab:\n  lab2 :  # c\n1:\n2 :\n", 0, ""},
        {"empty file", "", 0, ""},
        {"no final newline", "lab:", 0, ""},
        {"CR and Ctrl-Z in the first column", "\rlab:\n\x1alab2:\nlab3:\r\n", 0, ""},
        {"switch directives", ".alon\n.aloff\n.mexpon\n.mexpoff\n.wrapon\n.wrapoff\n"
         ".supervisoron\n.supervisoroff\n.page\n.nolist\n.list\n.LiSt\n.End\n", 0, ""},
        {"two-digit local label", "12: .list\n", 1,
         HEAD + msg(1, "E", 525, "Invalid character ('1')") + summary(1, 0)},
        {"'!' without a name after a label", "lab: !\n", 1,
         HEAD + msg(1, "E", 525, "Invalid character ('!')") + summary(1, 0)},
        {"'!' alone", "  ! # c\n", 1, HEAD + msg(1, "E", 525, "Invalid character ('!')") + summary(1, 0)},
        {"line starting with '$'", "$x\n", 1, HEAD + msg(1, "E", 525, "Invalid character ('$')") + summary(1, 0)},
        {"line starting with '@'", "@x\n", 1, HEAD + msg(1, "E", 525, "Invalid character ('@')") + summary(1, 0)},
        {"non-printable first character", "\x01x\n", 1,
         HEAD + msg(1, "E", 525, "Invalid character (0x01)") + summary(1, 0)},
        {"label followed by no name", "lab: $x\n", 1, HEAD + msg(1, "E", 528, E528) + summary(1, 0)},
        {"unknown opcodes in a row", "a\nq 1\n!c\n", 1,
         HEAD + msg(1, "E", 528, E528) + msg(2, "E", 528, E528) + msg(3, "E", 528, E528) + summary(3, 0)},
        {"repeat block reaching the end of the file", " .rept 1\n", 0,
         HEAD + msg(2, "W", 607, "End of File inside a macro or repeat definition") + summary(0, 1)},
        {"unknown directive", " .frob\n", 1, HEAD + msg(1, "E", 528, E528) + summary(1, 0)},
        {"duplicate label", "x:\n x: .list\ny:\ny: z\n", 1,
         HEAD + msg(2, "W", 554, "Incompatible usage: label not permitted on this directive") +
             msg(4, "E", 553, "Duplicate label or name") + summary(1, 1)},
        {"identifier of 9,000 characters is cut to 8,200", long_name + ":\n" + long_name.substr(0, 8200) + ":\n", 1,
         HEAD + msg(1, "W", 635, "Identifier is too long.  Truncated to 8192 characters") +
             msg(2, "E", 553, "Duplicate label or name") + summary(1, 1)},
        {"long opcode keeps its warning on its own line", " " + long_name + "\n", 1,
         HEAD + msg(1, "E", 528, E528) +
             msg(1, "W", 635, "Identifier is too long.  Truncated to 8192 characters") + summary(1, 1)},
        {"40,000-character line arrives as two lines", "#" + std::string(39999, 'x') + "\n", 1,
         HEAD + msg(2, "E", 528, E528) + summary(1, 0)},
        {".END with text on its line", " .end junk\n", 0,
         HEAD + msg(1, "W", 634, "Unexpected text following end of legal statement") + summary(0, 1)},
        {".END followed by text", " .end\n\n nop\n", 0,
         HEAD + msg(1, "W", 627, "Text following .END directive ignored") + summary(0, 1)},
        {".END followed by blanks, NUL bytes and comments", std::string(" .end\n\n\0\0\r\n# c\n   # d\n", 22), 0, ""},
        {"lines after .END are not assembled", " .end\n frob\n", 0,
         HEAD + msg(1, "W", 627, "Text following .END directive ignored") + summary(0, 1)},
        {".LIST with trailing text", " .list x\n", 0,
         HEAD + msg(1, "W", 634, "Unexpected text following end of legal statement") + summary(0, 1)},
        {"the processor-flags symbol exists already", "._PPC_EMB_procflags:\n", 0,
         HEAD + msg(1, "W", 738, "Unable to define ._PPC_EMB_procflags") + summary(0, 1)},
    };
    for (const Case &c : cases) {
        HarnessResult r = assemble_text(c.source);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        // Messages belong on standard error, so even a failing source leaves standard output
        // empty.
        EXPECT_EQ(r.out, "") << c.name;
    }
}

TEST(Pass1Statements, UnknownOpcodesTakeTheNextWordEach) {
    FILE *out, *err;
    harness_begin(out, err);
    FILE *src = tmpfile();
    fputs("a:\nfrob\nb:\nfrob\nc:\n", src);
    // Writing left the position at the end of the file; without the rewind the passes would read
    // an empty source.
    rewind(src);
    g_asm.source = src;
    g_asm.source_name = "t.s";
    g_asm.object_wanted = false;
    g_asm.listing_enabled = g_asm.listing_on = false;
    // The passes are called directly so that the symbols can be looked up before harness_end
    // closes the run.
    int status = asm_run_passes();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(find_symbol("a")->value, 0u);
    // The first frob is an error but still advances the location by four bytes, which keeps the
    // addresses of later labels steady: a is 0, b is 4 and c is 8.
    EXPECT_EQ(find_symbol("b")->value, 4u);
    EXPECT_EQ(find_symbol("c")->value, 8u);
    // Only this one bit is checked, whatever else the flags hold.
    EXPECT_EQ(dvs_install.proc_flags & 0x20000000u, 0x20000000u);
    harness_end(out, err, status);
}

// A '#' ends the statement before a colon behind it can be seen, so "x#: y" has the opcode x and
// no label. A leading '!' makes the name an opcode even with a colon after it. A number counts as
// a label only as a single digit followed by a colon; "12:" and a bare "9" return 25.
TEST(SplitFields, LabelsOpcodesAndSuppression) {
    struct Row {
        const char *line;
        int result;
        const char *label, *opcode;
        bool numeric, suppress;
    } rows[] = {
        {"lab: add r1\n", 0, "lab", "add", false, false},
        {"  lab  :  !mac x\n", 0, "lab", "mac", false, true},
        {"!mac: x\n", 0, "", "mac", false, true},
        {"add: \n", 0, "add", "", false, false},
        {"3 \t: b\n", 0, "3", "b", true, false},
        {"a.b_c9 x\n", 0, "", "a.b_c9", false, false},
        {"# x: y\n", 0, "", "", false, false},
        {"x#: y\n", 0, "", "x", false, false},
        {"12: x\n", 25, "", "", false, false},
        {"9\n", 25, "", "", false, false},
    };
    for (const Row &r : rows) {
        g_line = r.line;
        // The cursor is shared state, so each line has to start again from 0.
        g_cursor = 0;
        StatementFields f;
        EXPECT_EQ(split_fields(f), r.result) << r.line;
        // After a failure the fields are not compared, since the rows make no promise about them.
        if (r.result) continue;
        EXPECT_EQ(f.label, r.label) << r.line;
        EXPECT_EQ(f.opcode, r.opcode) << r.line;
        EXPECT_EQ(f.numeric_label, r.numeric) << r.line;
        EXPECT_EQ(f.suppress_macro, r.suppress) << r.line;
    }
}

TEST(MeasureLine, NewlineNulAndFirstColumn) {
    // The strings carry their length so that a NUL can sit inside one: "ab\0cd\n" is cut at the
    // NUL and gets a fresh newline. The literal "\x1a" "abc" is split because a, b and c are hex
    // digits and would otherwise be taken into the escape.
    struct Row {
        std::string in, out;
    } rows[] = {
        {"abc", "abc\n"}, {"abc\n", "abc\n"}, {"\rabc\n", " abc\n"}, {"\x1a" "abc", " abc\n"},
        {std::string("ab\0cd\n", 6), "ab\n"}, {"", "\n"}, {"a\r\n", "a\r\n"},
    };
    for (Row &r : rows) {
        // measure_line changes its argument in place and returns the new length, so it works on a
        // copy.
        std::string line = r.in;
        EXPECT_EQ(measure_line(line), r.out.size());
        EXPECT_EQ(line, r.out);
    }
}

// Lines come out as fgets with the read bound cuts them (text up to a NUL byte kept), wherever
// a line meets the end of the reader's buffer, and what the reader gives after them is the rest
// of the stream.
TEST(ReadSourceLine, SameLinesAsFgetsWhereverTheBufferEnds) {
    std::string body;
    // fgets stores at most ASM_READ_BUFFER - 1 characters. A line of ASM_READ_BUFFER - 2 letters
    // therefore just fits with its newline, and one letter more pushes the newline into a piece of
    // its own.
    const size_t lengths[] = {0, 1, 7, 30, 4095, 4096, 4097, ASM_READ_BUFFER - 2, ASM_READ_BUFFER - 1,
                              ASM_READ_BUFFER, ASM_READ_BUFFER + 1, 2 * ASM_READ_BUFFER + 5, 12};
    for (size_t i = 0; i < sizeof lengths / sizeof lengths[0]; ++i) {
        // The letters start at a different point for each line, so a piece taken from the wrong
        // place does not match.
        for (size_t k = 0; k < lengths[i]; ++k) body += static_cast<char>('a' + (i + k) % 26);
        if (i % 4 == 1) body += std::string("x\0y", 3);
        body += '\n';
    }
    body += std::string("\0\n\r\n", 4) + "tail without newline";
    auto lines_of = [](const std::string &text, bool ours, int most, std::string &rest) {
        std::vector<std::string> lines;
        FILE *f = tmpfile();
        fwrite(text.data(), 1, text.size(), f);
        rewind(f);
        SourceReader reader;
        // The reader is opened for the fgets run too, so opening it must not consume anything from
        // the stream.
        source_reader_open(reader, f);
        static char buffer[ASM_READ_BUFFER];
        for (int n = 0; n < most; ++n) {
            std::string line;
            if (ours) {
                if (!read_source_line(reader, line)) break;
            } else {
                if (!fgets(buffer, static_cast<int>(ASM_READ_BUFFER), f)) break;
                // The assignment stops at the first NUL, which is the behaviour read_source_line
                // has to match.
                line = buffer;
            }
            lines.push_back(line);
        }
        rest.clear();
        // Whatever is left after the last line must come out byte by byte, including text the
        // reader has already buffered.
        for (int c; (c = ours ? source_reader_getc(reader) : getc(f)) != EOF;) rest += static_cast<char>(c);
        fclose(f);
        return lines;
    };
    // A first line of varying length moves the others against the buffer's end.
    for (size_t pad : {size_t(0), size_t(1), size_t(99), SOURCE_READ_CHUNK - ASM_READ_BUFFER - 1,
                       SOURCE_READ_CHUNK / 2 - 3, SOURCE_READ_CHUNK - 1, SOURCE_READ_CHUNK})
        for (int most : {11, 1000}) {
            // A limit of 11 stops in the middle of the text and leaves a remainder to compare;
            // 1000 is more than there are lines, so that run ends at the end of the file.
            std::string text = std::string(pad, 'p') + "\n" + body;
            std::string rest_ours, rest_fgets;
            std::vector<std::string> ours = lines_of(text, true, most, rest_ours);
            std::vector<std::string> expected = lines_of(text, false, most, rest_fgets);
            EXPECT_EQ(ours, expected) << "first line " << pad << ", lines " << most;
            EXPECT_EQ(rest_ours, rest_fgets) << "first line " << pad << ", lines " << most;
        }
    // Nothing to read: no stream, and an empty one.
    SourceReader none;
    // A null stream behaves like an empty file: no line, EOF from the reader, and the old content
    // of line cleared.
    source_reader_open(none, nullptr);
    std::string line = "x";
    EXPECT_FALSE(read_source_line(none, line));
    EXPECT_EQ(line, "");
    EXPECT_EQ(source_reader_getc(none), EOF);
    FILE *empty = tmpfile();
    SourceReader reader;
    source_reader_open(reader, empty);
    EXPECT_FALSE(read_source_line(reader, line));
    fclose(empty);
}

TEST(SmallRoutines, CaseCopiesAndDigitValues) {
    // Only the letters a to z change; the byte 0xe4 passes through whatever the locale would make
    // of it.
    EXPECT_EQ(upcase_copy("aZ.b_9\xe4"), "AZ.B_9\xe4");
    EXPECT_EQ(downcase_copy("AZ.b_9"), "az.b_9");
    EXPECT_EQ(digit_value('7'), 7);
    EXPECT_EQ(digit_value('a'), 10);
    EXPECT_EQ(digit_value('A'), 10);
    // Letters count on from 10 regardless of any number base, so 'z' gives 35, and a character
    // that is no digit gives -1.
    EXPECT_EQ(digit_value('z'), 35);
    EXPECT_EQ(digit_value('$'), -1);
}

}  // namespace
