// Statement syntax: blanks, names, comments and the split of a statement into its label and
// opcode fields, plus the small text routines the scanners share.
#pragma once

#include "assembler/frame/source_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr size_t ASM_MAX_NAME = 8200;       // characters of a name that are kept
constexpr size_t ASM_READ_BUFFER = 32768;   // a longer physical line arrives as several lines

// Character classes of the statement syntax, one table look-up each: they are asked for every
// character of every line.
enum : uint8_t { CHAR_BLANK = 1, CHAR_NAME_START = 2, CHAR_NAME = 4 };
struct CharClassTable {
    uint8_t at[256] = {};
    constexpr CharClassTable() {
        for (int c = 0; c < 256; ++c) {
            bool blank = c == ' ' || c == '\t' || c == '\v' || c == '\b' || c == '\f' || c == '\r' || c == 0x1a;
            bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
            bool digit = c >= '0' && c <= '9';
            at[c] = static_cast<uint8_t>((blank ? CHAR_BLANK : 0) | (start ? CHAR_NAME_START : 0) |
                                         (start || digit ? CHAR_NAME : 0));
        }
    }
};
inline constexpr CharClassTable char_classes{};
inline bool char_is(int c, uint8_t cls) { return c >= 0 && c < 256 && (char_classes.at[c] & cls) != 0; }
inline bool is_blank(int c) { return char_is(c, CHAR_BLANK); }  // space, tab, VT, BS, FF, CR and Ctrl-Z
inline bool is_name_start(int c) { return char_is(c, CHAR_NAME_START); }  // letter, '_' or '.'
inline bool is_name_char(int c) { return char_is(c, CHAR_NAME); }         // and digits
extern std::string g_line;   // the current line, with its newline
extern size_t g_cursor;      // scanning position in g_line
// Both are asked several times for every operand: inline.
inline bool at_statement_end() {  // the cursor stands at the end, a newline or '#'
    if (g_cursor >= g_line.size()) return true;
    char c = g_line[g_cursor];
    return c == 0 || c == '\n' || c == '#';
}
inline void skip_blanks() {
    // On local copies: a store to the cursor could otherwise be the line's own length.
    const char *text = g_line.data();
    size_t p = g_cursor, n = g_line.size();
    while (p < n && (char_classes.at[static_cast<unsigned char>(text[p])] & CHAR_BLANK)) ++p;
    g_cursor = p;
}
// Warning 134 when anything but blanks or a comment follows the operands.
void check_trailing_text();
// Scans a name at the cursor into `name` (first 8,200 characters; a longer name queues
// warning 635). The cursor must stand on a name start.
void scan_name(std::string &name);
// As scan_name in upper case without a leading '.' or '_'; `full` keeps the name as written.
void scan_name_upper(std::string &name, std::string &full);

struct StatementFields {
    std::string label;
    std::string opcode;
    bool numeric_label = false;  // a single digit followed by ':'
    bool suppress_macro = false;  // '!' in front of the label or opcode field
    unsigned char offending = 0;  // the character of message 525
};
// 0, or message code 25 with the offending character in `fields`.
int split_fields(StatementFields &fields);

// Reads one line of at most 32,767 characters; false at end of file.
// (A NUL byte ends the text kept; the rest of the physical line is passed over all the same.)
bool read_source_line(SourceReader &reader, std::string &line);
// Ends the line at a NUL byte, supplies a missing newline and blanks a CR or Ctrl-Z in the
// first column; returns the length kept for the record header. A line known to hold no NUL
// byte (one from read_source_line) is not searched for one.
size_t measure_line(std::string &line, bool nul_free = false);

void upcase_in_place(std::string &text);
std::string upcase_copy(const std::string &text);
std::string downcase_copy(const std::string &text);
int digit_value(int c);  // 0-9 for digits, 10 upward for letters of either case, -1 otherwise
