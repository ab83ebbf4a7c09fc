// The listing's own layout: line-number field and pad, object-byte lines, continuation lines,
// page breaks, and cross-reference lines that pass the listing width.
#include <gtest/gtest.h>

#include "listing_harness.h"
#include "assembler/frame/listing.h"

namespace {

// Counts matches that overlap too, since the search resumes one character after each hit: "aa"
// occurs twice in "aaa".
int count(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Each nonzero maximum adds the digits of (maximum - 1) plus one column: 10 needs 1 + 1 = 2, 11
// needs 2 + 1 = 3, and 2000, 2000, 20, 3 need 5 + 5 + 3 + 2 = 15. The pad is 1 to 8 blanks and
// brings the total to 7 more than a multiple of eight: 2 + 5 = 7, 15 + 8 = 23.
TEST(Listing, FieldWidthAndPad) {
    struct Case {
        long max[4];
        int w, p;
    };
    const Case cases[] = {
        {{9, 0, 0, 0}, 2, 5},     {{10, 0, 0, 0}, 2, 5},     {{11, 0, 0, 0}, 3, 4},
        {{100, 0, 0, 0}, 3, 4},   {{101, 0, 0, 0}, 4, 3},    {{1001, 0, 0, 0}, 5, 2},
        {{50, 5, 0, 0}, 5, 2},    {{2000, 2000, 20, 3}, 15, 8}, {{0, 0, 0, 0}, 0, 7},
    };
    for (const Case &c : cases) {
        listing_compute_widths(c.max);
        EXPECT_EQ(listing_width_w(), c.w) << c.max[0];
        EXPECT_EQ(listing_pad_p(), c.p) << c.max[0];
    }
}

std::string listed(const ListedStatement &st, const std::string &text, int lwidth, bool wrap, bool flag_o) {
    FILE *out, *err;
    harness_begin(out, err);
    FILE *f = tmpfile();
    g_asm.listing = f;
    g_asm.lwidth = lwidth;
    g_asm.flags[FLAG_W] = wrap;
    g_asm.flags[FLAG_O] = flag_o;
    g_asm.lpage = 65535;
    g_asm.date_text = "DATE\n";
    long max[4] = {9, 0, 0, 0};
    listing_compute_widths(max);
    g_asm.line[0] = 7;
    list_source_line(f, text, st);
    std::string s = harness_read_all(f);
    fclose(f);
    // The file is already closed, so the global pointer is cleared before harness_end runs.
    g_asm.listing = nullptr;
    harness_end(out, err, 0);
    return s.substr(s.find("Source\n") + 7);
}

// Ten bytes at four to a line take three lines. The text has 28 + 100 = 128 characters, which
// split into 47, 47 and 34.
TEST(Listing, ObjectBytesAndContinuationLines) {
    uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ListedStatement st;
    st.show_location = true;
    st.location = 0x1234;
    st.bytes = bytes;
    st.byte_count = 10;
    st.all_bytes = true;
    std::string text = " .long 1,2,3,4,5,6,7,8,9,10 " + std::string(100, 'x') + "\n";
    // LWIDTH 80: 80 - 2 - 5 - 26 = 47 characters of source on a line.
    std::string s = listed(st, text, 80, true, false);
    // The number field and pad take 7 columns, the address 9 and the bytes 15, so the source
    // starts at column 31. Continuation lines leave the first 16 columns blank and keep the bytes
    // and text aligned.
    std::string first = "7      00001234 01 02 03 04    " + text.substr(0, 47) + "\n";
    EXPECT_EQ(s.substr(0, first.size()), first) << s;
    std::string second = std::string(16, ' ') + "05 06 07 08    " + text.substr(47, 47) + "\n";
    EXPECT_TRUE(has(s, second)) << s;
    EXPECT_TRUE(has(s, std::string(16, ' ') + "09 0A          " + text.substr(94, 34))) << s;
    // Data without flag O lists four bytes; wrapping off drops the rest of the text.
    st.all_bytes = false;
    std::string cut = listed(st, text, 80, false, false);
    EXPECT_EQ(cut, first);
    // Flag O brings back all ten bytes and so three lines, even though the text itself is not
    // wrapped.
    std::string with_o = listed(st, text, 80, false, true);
    EXPECT_EQ(count(with_o, "\n"), 3);
}

// Tab stops count from the start of the listing line, not of the source text: "a:" fills columns
// 31 and 32, so seven blanks lead to 40, and after "b" seven more lead to 48.
TEST(Listing, TabsExpandToColumnsOfEight) {
    ListedStatement st;
    std::string s = listed(st, "a:\tb\tc\n", 132, true, false);
    // The source starts in column 31 (counting from 0); the tabs stop at 40 and 48.
    EXPECT_EQ(s, "7" + std::string(30, ' ') + "a:" + std::string(7, ' ') + "b" + std::string(7, ' ') + "c\n");
}

// The page header and the column titles repeat on each page, but the command line is printed once.
// A .page directive starts a new page and is not listed itself.
TEST(Listing, PagesAndTheirHeaders) {
    std::string source;
    for (int i = 0; i < 40; ++i) source += " .equ v" + std::to_string(i) + ", " + std::to_string(i) + "\n";
    ListedRun paged = assemble_listed(source, true, [] { g_asm.lpage = 20; });
    EXPECT_EQ(count(paged.listing, "\f            Varnel ASMPPC V3.5.4  Page "), 3);
    EXPECT_EQ(count(paged.listing, "Command line: vxcasm t.s \n"), 1);
    EXPECT_EQ(count(paged.listing, "Line   Address  Opcode         Source\n"), 3);
    EXPECT_TRUE(has(paged.listing, "Page 2 DATE\nASSEMBLY LISTING OF t.s\n\n\nLine"));
    ListedRun unpaged = assemble_listed(source, true, [] { g_asm.lpage = 65535; });
    EXPECT_EQ(count(unpaged.listing, "Varnel ASMPPC"), 1);
    ListedRun page = assemble_listed(" .equ a, 1\n .page\n .equ b, 2\n", true);
    EXPECT_EQ(count(page.listing, "Varnel ASMPPC"), 2);
    EXPECT_FALSE(has(page.listing, ".page"));
}

TEST(Listing, CrossReferenceLinesContinueAtTheWidth) {
    std::string source = "lab:\n";
    for (int i = 0; i < 30; ++i) source += " .equ v" + std::to_string(i) + ", lab\n";
    ListedRun r = assemble_listed(source, true, [] {
        g_asm.lwidth = 60;
        g_asm.flags[FLAG_X] = 1;
    });
    size_t at = r.listing.find("\nlab ");
    ASSERT_NE(at, std::string::npos) << r.listing;
    // The length runs up to and including the newline before the entry of v0, so the last line of
    // this entry also ends in a newline and the width loop below checks it.
    std::string entry = r.listing.substr(at + 1, r.listing.find("\nv0 ", at) - at);
    EXPECT_TRUE(has(entry, "lab     .text:00000000  -1  2  3")) << entry;
    // Continuation lines start after N + S + 13 = 6 + 5 + 13 columns.
    EXPECT_TRUE(has(entry, "\n" + std::string(24, ' ') + "  ")) << entry;
    for (size_t start = 0, end; (end = entry.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 60u) << entry;
}

TEST(Listing, StringsOfAtMost8199Characters) {
    FILE *out, *err;
    harness_begin(out, err);
    create_predefined_sections();
    g_line = "\"" + std::string(8199, 's') + "\"\n";
    g_cursor = 1;
    EXPECT_EQ(scan_quoted('"'), TOK_STRING);
    EXPECT_EQ(g_scan.string_length, 8199u);
    g_line = "\"" + std::string(8200, 's') + "\" x\n";
    // The cursor starts behind the opening quote, where scan_quoted expects it.
    g_cursor = 1;
    EXPECT_EQ(scan_quoted('"'), TOK_ERROR);
    EXPECT_EQ(g_scan.message, 121);
    // Even after the error the scanner has moved past the closing quote, so the cursor is on the
    // blank before "x" and not inside the string.
    EXPECT_EQ(g_line[g_cursor], ' ');
    harness_end(out, err, 0);
}

}  // namespace
