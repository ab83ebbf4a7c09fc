// The message table (310 rows 500..809, the empty rows, the non-discretionary ones), the
// message texts with their arguments, and the printing of a statement's messages.
#include <gtest/gtest.h>

#include "asm_harness.h"
#include "assembler/frame/messages.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

namespace {

TEST(MessageTable, Has310RowsInOrderWithTheListedEmptyRows) {
    std::set<int> empty = {549, 552, 563, 564, 565, 568, 569, 570, 592, 603, 604, 606, 614, 623,
                           626, 629, 644, 672, 674, 699, 701, 703, 704, 706, 708, 720, 739};
    for (int n = 558; n <= 561; ++n) empty.insert(n);
    for (int n = 572; n <= 586; ++n) empty.insert(n);
    for (int n = 659; n <= 665; ++n) empty.insert(n);
    for (int n = 688; n <= 692; ++n) empty.insert(n);
    for (int n = 778; n <= 799; ++n) empty.insert(n);
    ASSERT_EQ(MSG_ROWS, 310);
    for (int code = 0; code < MSG_ROWS; ++code) {
        const MsgRow &row = msg_table[code];
        EXPECT_EQ(row.number, 500 + code);
        EXPECT_EQ(row.text[0] == '\0', empty.count(row.number) == 1) << row.number;
    }
}

TEST(MessageTable, OnlySixMessagesAreNotDiscretionary) {
    // 777 ends a runaway expansion: switching it off would let the work run on.
    const std::set<int> fixed = {500, 506, 643, 646, 772, 777};
    for (int code = 0; code < MSG_ROWS; ++code)
        EXPECT_EQ(msg_table[code].discretionary == 0, fixed.count(500 + code) == 1) << 500 + code;
    EXPECT_TRUE(msg_is_fixed(646));
    EXPECT_FALSE(msg_is_fixed(634));
    EXPECT_TRUE(msg_is_fixed(499));
    EXPECT_TRUE(msg_is_fixed(810));
}

TEST(MessageTable, SpotTextsAreExact) {
    EXPECT_STREQ(msg_table[528 - 500].text, "Invalid opcode");
    EXPECT_STREQ(msg_table[554 - 500].text, "Incompatible usage: label not permitted on this directive");
    EXPECT_STREQ(msg_table[635 - 500].text, "Identifier is too long.  Truncated to 8192 characters");
    EXPECT_STREQ(msg_table[761 - 500].text, "Output file has same name as input file: %s");
    EXPECT_STREQ(msg_table[809 - 500].text, "NAME TOO LONG");
}

TEST(FormatMsg, OperatorRowsArgumentsAndTheLineLimit) {
    struct Row {
        int number;
        std::vector<std::string> args;
        const char *text;
    } rows[] = {
        {512, {}, "Invalid operands for && operator"},
        {511, {}, "Invalid operands for !! operator"},
        {529, {}, "Invalid operands for ~ operator"},
        {608, {}, "Invalid operands for % operator"},
        {530, {"foo"}, "Undefined symbol: foo "},
        {525, {"'$'"}, "Invalid character ('$')"},
        {525, {"%s%d"}, "Invalid character (%s%d)"},
        {637, {}, "Line exceeds 4096 characters (non-portable extension)"},
        {528, {}, "Invalid opcode"},
        {777, {"mac"}, "Macro expansions exceed the limit of 16000000 lines: mac"},
    };
    for (const Row &r : rows) EXPECT_EQ(format_msg(r.number - 500, r.args), r.text) << r.number;
}

TEST(SwitchOff, OnlyTheNamedMessage) {
    msg_enable_all();
    msg_switch_off(54);
    EXPECT_TRUE(msg_is_off(54));
    EXPECT_FALSE(msg_is_off(53));
    msg_enable_all();
    EXPECT_FALSE(msg_is_off(54));
}

TEST(WriteMessageLine, TabsExpandToColumnsOfEight) {
    FILE *f = tmpfile();
    write_message_line(f, "a\tb\n\tc\n12345678\tx\n");
    rewind(f);
    char buf[128] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    EXPECT_EQ(std::string(buf, n), "a       b\n        c\n12345678        x\n");
}

}  // namespace

// Standard error's messages wait in a buffer during pass 2. Where standard output and the
// listing share its file, the file must still read as if every message had been written at
// once: the same text as with a standard error that is never buffered (one without a
// descriptor, which the buffer leaves alone).
namespace {

ssize_t write_to_descriptor(void *cookie, const char *text, size_t n) {
    return write(*static_cast<int *>(cookie), text, n);
}

// Standard error and standard output (which takes the listing as well) as one stream, or as
// two streams on one open file as "2>&1" gives; `unbuffered`: standard error is a stream
// without a descriptor.
std::string run_sharing(bool one_stream, bool unbuffered) {
    std::string source = " .sect .text\n";
    for (int i = 0; i < 3000; ++i) source += i % 3 ? " cmp 0,1,3,4\n" : i % 7 ? " addi 3,3,1\n" : " bogus 1\n";
    source += " .error \"stop here\"\n";
    FILE *out, *err;
    harness_begin(out, err);
    harness_source(source, "t.s");
    fclose(out);
    fclose(err);
    FILE *file = tmpfile();
    int descriptor = fileno(file);
    char *text = nullptr;
    size_t size = 0;
    if (one_stream) {
        err = out = unbuffered ? open_memstream(&text, &size) : file;
    } else {
        // Both written through at once, as standard error is.
        err = unbuffered ? fopencookie(&descriptor, "w", cookie_io_functions_t{nullptr, write_to_descriptor, nullptr, nullptr})
                         : fdopen(dup(descriptor), "w");
        out = fdopen(dup(descriptor), "w");
        setvbuf(err, nullptr, _IONBF, 0);
        setvbuf(out, nullptr, _IONBF, 0);
    }
    asm_err = err;
    asm_out = g_asm.listing = out;
    g_asm.listing_enabled = g_asm.listing_on = true;
    try {
        asm_run_passes();
    } catch (const AsmExit &) {
    }
    fflush(err);
    fflush(out);
    std::string written;
    if (one_stream && unbuffered) {
        fclose(err);
        written.assign(text, size);
        free(text);
    } else {
        if (!one_stream) {
            fclose(err);
            fclose(out);
        }
        written = harness_read_all(file);
    }
    fclose(file);
    asm_out = stdout;
    asm_err = stderr;
    asm_set_exit_function(nullptr);
    asm_reset();
    // The listing's page headers carry the time.
    std::string kept;
    size_t at = 0;
    while (at < written.size()) {
        size_t end = written.find('\n', at);
        end = end == std::string::npos ? written.size() : end + 1;
        std::string line = written.substr(at, end - at);
        if (line.find("Page ") == std::string::npos) kept += line;
        at = end;
    }
    return kept;
}

}  // namespace

TEST(StandardErrorBuffer, FileSharedWithOutputAndListingKeepsTheUnbufferedOrder) {
    for (bool one_stream : {true, false}) {
        SCOPED_TRACE(one_stream ? "one stream" : "two streams on one file");
        std::string expected = run_sharing(one_stream, true);
        ASSERT_NE(expected.find("stop here\n"), std::string::npos);
        ASSERT_NE(expected.find("line 3001; (W) #A0717-D"), std::string::npos);
        EXPECT_EQ(run_sharing(one_stream, false), expected);
    }
}
