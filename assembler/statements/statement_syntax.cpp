// The statement syntax of the assembler: fields are found by scanning the line buffer with one
// cursor; '#' starts a comment anywhere; a name followed by ':' is a label; the next name is the
// opcode field and the rest of the line belongs to the opcode's handler.
#include "assembler/statements/statement_syntax.h"

#include "assembler/macros/macros.h"
#include "assembler/frame/record_streams.h"
#include "assembler/expr/symbols.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

static constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

static int cur() {
    return g_cursor < g_line.size() ? static_cast<unsigned char>(g_line[g_cursor]) : 0;
}

void check_trailing_text() {
    skip_blanks();
    if (!at_statement_end()) put_warning_record(134);
}

namespace {
bool line_cut_warned = false;  // warning 620 is given once per statement

char line_at(size_t i) { return i < g_line.size() ? g_line[i] : '\0'; }

// A '!' right after a name makes it unique to the expansion, unless it begins "!!" or "!="
// (but not "!==").
bool unique_mark_at_cursor() {
    if (line_at(g_cursor) != '!') return false;
    char next = line_at(g_cursor + 1);
    return !((next == '!' || next == '=') && line_at(g_cursor + 2) != '=');
}

// Inside an expansion "name!" becomes "name_<BCOUNT>" in the name and in the line; the line
// keeps its bound of 32,767 characters.
void make_name_unique(std::string &name) {
    std::string suffix = "_" + std::to_string(predef_macro_invocation);
    macro_charge_work(static_cast<long>(g_line.size() / 128));  // the replacement moves the line
    g_line.replace(g_cursor, 1, suffix);
    g_cursor += suffix.size();
    name += suffix;
    if (name.size() > ASM_MAX_NAME) name.resize(ASM_MAX_NAME);
    if (g_line.size() > ASM_MAX_LINE + 1) {
        g_line.resize(ASM_MAX_LINE);
        g_line += '\n';
        if (g_cursor >= g_line.size()) g_cursor = g_line.size() - 1;
        if (!line_cut_warned) warn_ring_put(120);
        line_cut_warned = true;
    }
}
}  // namespace

void scan_name(std::string &name) {
    name.clear();
    size_t start = g_cursor, p = start, n = g_line.size();
    const char *text = g_line.data();
    while (p < n && (char_classes.at[static_cast<unsigned char>(text[p])] & CHAR_NAME)) ++p;
    g_cursor = p;
    size_t length = p - start;
    if (length > ASM_MAX_NAME) {
        length = ASM_MAX_NAME;
        warn_ring_put(135);  // "Identifier is too long.  Truncated to 8192 characters"
    }
    name.append(g_line.data() + start, length);  // after the clear: no general replace
    if (!unique_mark_at_cursor()) return;
    if (macro_recording()) {
        // A body being recorded keeps the '!' in the name.
        name += '!';
        ++g_cursor;
    } else if (unique_names_active()) {
        make_name_unique(name);
    }
}

void scan_name_upper(std::string &name, std::string &full) {
    size_t start = g_cursor;
    while (g_cursor < g_line.size() && is_name_char(static_cast<unsigned char>(g_line[g_cursor])))
        ++g_cursor;
    full.assign(g_line, start, std::min(g_cursor - start, ASM_MAX_NAME));
    size_t skip = !full.empty() && (full[0] == '.' || full[0] == '_') ? 1 : 0;
    name = upcase_copy(full.substr(skip));
}

int split_fields(StatementFields &f) {
    // Cleared in place: the two texts keep their room from statement to statement.
    f.label.clear();
    f.opcode.clear();
    f.numeric_label = f.suppress_macro = false;
    f.offending = 0;
    line_cut_warned = false;
    skip_blanks();
    if (at_statement_end()) return 0;
    int c = cur();
    bool label_possible = true;
    if (c == '!') {
        f.suppress_macro = true;
        label_possible = false;
        ++g_cursor;
        if (!is_name_start(cur())) {
            f.offending = '!';
            return 25;
        }
    } else if (is_digit(c)) {
        size_t p = g_cursor + 1;
        while (p < g_line.size() && (g_line[p] == ' ' || g_line[p] == '\t')) ++p;
        if (p >= g_line.size() || g_line[p] != ':') {
            f.offending = static_cast<unsigned char>(c);
            return 25;
        }
        f.label.assign(1, static_cast<char>(c));
        f.numeric_label = true;
        g_cursor = p + 1;
    } else if (!is_name_start(c)) {
        f.offending = static_cast<unsigned char>(c);
        return 25;
    }
    if (!f.numeric_label) {
        scan_name(f.opcode);
        if (label_possible) skip_blanks();
        if (!label_possible || cur() != ':') return 0;
        f.label.swap(f.opcode);
        f.opcode.clear();
        ++g_cursor;
    }
    // After a label: the statement may end, or an opcode (possibly with '!') follows.
    skip_blanks();
    if (at_statement_end()) return 0;
    if (cur() == '!') {
        f.suppress_macro = true;
        ++g_cursor;
        if (!is_name_start(cur())) {
            f.offending = '!';
            return 25;
        }
    }
    if (is_name_start(cur())) scan_name(f.opcode);
    return 0;
}

bool read_source_line(SourceReader &reader, std::string &line) {
    return source_reader_line(reader, line, ASM_READ_BUFFER - 1);
}

size_t measure_line(std::string &line, bool nul_free) {
    if (const void *nul = nul_free ? nullptr : memchr(line.data(), 0, line.size()))
        line.erase(static_cast<size_t>(static_cast<const char *>(nul) - line.data()));
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    if (line[0] == '\r' || line[0] == 0x1a) line[0] = ' ';
    return line.size();
}

void upcase_in_place(std::string &text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

std::string upcase_copy(const std::string &text) {
    std::string s = text;
    upcase_in_place(s);
    return s;
}

std::string downcase_copy(const std::string &text) {
    std::string s = text;
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

int digit_value(int c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}
