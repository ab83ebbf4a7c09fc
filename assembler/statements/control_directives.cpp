// Control directives. A .LFLAGS record carries tagged items: a flag row (0..11) and its new
// value, 15 and a warning code, 14 and a message record (the error; ends), 13 the end.
#include "assembler/statements/control_directives.h"

#include "assembler/frame/asm_state.h"
#include "assembler/expr/expressions.h"
#include "assembler/macros/macros.h"
#include "assembler/frame/messages.h"
#include "assembler/object/object_output.h"
#include "assembler/statements/pass2.h"
#include "assembler/frame/record_streams.h"
#include "assembler/statements/statement_syntax.h"
#include "assembler/statements/symbol_directives.h"
#include "dvs/iset/install.h"

#include <cctype>
#include <vector>

int select_processor(const std::string &given);  // the "-p" rules, shared with .CPUTYPE

namespace {

enum { LF_END = 13, LF_ERROR = 14, LF_WARNING = 15 };
constexpr size_t FILE_NAME_MAX = 1023;

// Set by the first accepted .FILE, after which later ones no longer change obj_file_name. It must
// be cleared between runs through control_directives_reset.
bool file_seen = false;

char cur() { return g_cursor < g_line.size() ? g_line[g_cursor] : '\n'; }

int error(int code) {
    put_error_record(code, g_scan.msg_arg.c_str());
    return 1;
}

void plain_record() {
    warn_ring_flush();
    put_rec_half(REC_PLAIN);
    put_statement_header(2);
}

// A double-quoted string operand: 0 with the text, or the error code.
int quoted_operand(std::string &text) {
    skip_blanks();
    if (cur() != '"') return 110;
    if (scan_token(true) != TOK_STRING) return g_scan.message ? g_scan.message : 110;
    text = g_scan.string_buf;
    return 0;
}

// An absolute operand: undefined 716, relocatable 540.
int number_operand(uint32_t &value) {
    int c = absolute_expression(value);
    return c == 30 ? 216 : c;
}

// Items are collected before anything is written, because the record's header depends on whether
// the whole list parsed.
struct LflagsItem {
    int tag;  // a row, LF_WARNING or LF_ERROR
    int value;
};

int lflags_letter_value(size_t &i, long &value) {
    // The equals sign is optional, so P=60 and P60 mean the same.
    if (i < g_line.size() && g_line[i] == '=') ++i;
    if (i >= g_line.size() || !isdigit(static_cast<unsigned char>(g_line[i]))) return 122;
    value = 0;
    // Once the value reaches 1000000000 further digits are consumed but no longer added, which
    // bounds the number while the index still passes the whole digit string.
    for (; i < g_line.size() && isdigit(static_cast<unsigned char>(g_line[i])); ++i)
        if (value < 1000000000L) value = value * 10 + (g_line[i] - '0');
    return 0;
}

// One item of the list at g_cursor; its effects go into `items`. 0, or the error code.
int lflags_item(std::vector<LflagsItem> &items) {
    bool negate = false;
    int c = toupper(static_cast<unsigned char>(cur()));
    // N negates only when another letter follows directly. A lone N, or one before a comma, is
    // looked up as a flag letter of its own.
    if (c == 'N' && g_cursor + 1 < g_line.size() && isalpha(static_cast<unsigned char>(g_line[g_cursor + 1]))) {
        negate = true;
        c = toupper(static_cast<unsigned char>(g_line[++g_cursor]));
    }
    if (!isalpha(c)) return 57;
    ++g_cursor;
    if (c == 'P' || c == 'L' || c == 'D' || c == 'B' || c == 'T') {
        // Letters that carry a number have no off state, so a negated one is refused like an
        // unknown letter.
        if (negate) return 57;
        long v;
        size_t i = g_cursor;
        if (int code = lflags_letter_value(i, v)) return code;
        g_cursor = i;
        switch (c) {
        case 'P':
            // Lengths 1 to 19 are refused and 0 is stored as 65535. Otherwise the first length
            // given stands: P=60 followed by P=50 keeps 60 and adds warning 233.
            if (v >= 1 && v <= 19) return 37;
            if (v == 0) {
                g_asm.lpage = 65535;
            } else if (g_asm.lpage_set && g_asm.lpage != v) {
                items.push_back({LF_WARNING, 233});
            } else {
                g_asm.lpage = static_cast<int>(v);
            }
            g_asm.lpage_set = true;
            break;
        case 'L':
            if (v < 40 || v > 4096) return 37;
            if (g_asm.lwidth_set && g_asm.lwidth != v) {
                items.push_back({LF_WARNING, 233});
            } else {
                g_asm.lwidth = static_cast<int>(v);
                g_asm.lwidth_set = true;
            }
            break;
        case 'D':
            // macro_stack_alloc below may run only while mdepth is 0, so at any greater depth the
            // item is refused before maxdepth changes. The .MDEPTH directive keeps the same rule.
            if (g_asm.mdepth > 0) return 175;
            if (v > MACRO_DEPTH_LIMIT) return 37;
            g_asm.maxdepth = static_cast<int>(v);
            macro_stack_alloc(g_asm.maxdepth);
            break;
        case 'B':
            if (g_asm.common_align_set && g_asm.common_align != v) {
                items.push_back({LF_WARNING, 233});
            } else if (common_seen) {
                items.push_back({LF_WARNING, 234});
            } else {
                g_asm.common_align = static_cast<int>(v);
                g_asm.common_align_set = true;
            }
            break;
        default:
            g_asm.selftest_mode = static_cast<int>(v);
            dvs_set_selftest_mode(static_cast<int>(v));
            break;
        }
        return 0;
    }
    int row = -1;
    for (int r = 0; r < FLAG_ROWS; ++r)
        if (flag_rows[r].letter == c) row = r;
    if (row < 0) return 57;
    int value = negate ? 0 : 1;
    // A row that is not replayed keeps its first setting, and a contrary one only warns. A
    // replayed row may be switched back and forth, and each switch is recorded so that pass 2
    // makes it at the same statement.
    if (!flag_rows[row].replayed && g_asm.flag_set[row] && g_asm.flags[row] != value) {
        items.push_back({LF_WARNING, 233});
        return 0;
    }
    // The flag changes at once, so items accepted before a faulty one in the same list stay in
    // force.
    g_asm.flags[row] = value;
    g_asm.flag_set[row] = true;
    if (flag_rows[row].replayed) items.push_back({row, value});
    return 0;
}

int lflags_directive() {
    std::vector<LflagsItem> items;
    int code = 0;
    std::string arg;
    skip_blanks();
    // An empty list is an error and skips the loop, but the record is still written below with its
    // error item.
    if (at_statement_end()) code = 57;
    while (code == 0) {
        skip_blanks();
        code = lflags_item(items);
        if (code) break;
        skip_blanks();
        if (cur() == ',') {
            ++g_cursor;
            continue;
        }
        if (!at_statement_end()) {
            // The offending character travels as the message argument, because this text is local
            // to the list and does not come from the scanner.
            code = 25;
            arg = offending_char_text(static_cast<unsigned char>(cur()));
        }
        break;
    }
    warn_ring_flush();
    put_rec_half(DIR_LFLAGS);
    put_statement_header(code ? 1 : 2);
    for (const LflagsItem &it : items) {
        put_rec_byte(static_cast<uint8_t>(it.tag));
        // A warning code takes two bytes and a flag value one. control_pass2 reads the same
        // widths, so a change here must be made there too.
        if (it.tag == LF_WARNING) put_rec_half(static_cast<uint16_t>(it.value));
        else put_rec_byte(static_cast<uint8_t>(it.value));
    }
    if (code) {
        // The error item closes the list in place of LF_END; pass 2 stops reading at whichever of
        // the two it meets.
        put_rec_byte(LF_ERROR);
        put_message_record(code, arg.c_str());
    } else {
        put_rec_byte(LF_END);
    }
    return 1;
}

int pagelen_directive() {
    uint32_t n;
    if (int c = number_operand(n)) return error(c);
    if (n >= 1 && n <= 19) return error(37);
    // A conflicting length is an error here, where the P item of .LFLAGS only warns. A length of 0
    // passes even after another setting.
    if (n != 0 && g_asm.lpage_set && static_cast<uint32_t>(g_asm.lpage) != n) return error(233);
    // Both 0 and anything above 65535 are stored as 65535.
    g_asm.lpage = n == 0 ? 65535 : static_cast<int>(n > 65535 ? 65535 : n);
    g_asm.lpage_set = true;
    check_trailing_text();
    plain_record();
    return 1;
}

int width_directive() {
    uint32_t n;
    if (int c = number_operand(n)) return error(c);
    if (n < 40 || n > 4096) return error(37);
    // Repeating the width already set is accepted; a different one is refused, so the first
    // setting holds for the run.
    if (g_asm.lwidth_set && static_cast<uint32_t>(g_asm.lwidth) != n) return error(233);
    g_asm.lwidth = static_cast<int>(n);
    g_asm.lwidth_set = true;
    check_trailing_text();
    plain_record();
    return 1;
}

int mdepth_directive() {
    if (g_asm.mdepth > 0) return error(175);
    uint32_t n;
    if (int c = number_operand(n)) return error(c);
    if (static_cast<int32_t>(n) < 0 || n > static_cast<uint32_t>(MACRO_DEPTH_LIMIT)) return error(37);
    g_asm.maxdepth = static_cast<int>(n);
    macro_stack_alloc(g_asm.maxdepth);
    check_trailing_text();
    plain_record();
    return 1;
}

int title_directive(int code) {
    std::string text;
    if (int c = quoted_operand(text)) return error(c);
    check_trailing_text();
    // The newline belongs to the stored title only. The record carries the bare text, and
    // control_pass2 adds the newline again when it replays it.
    if (code == DIR_TITLE) g_asm.title = text + "\n";
    else g_asm.subtitle = text;
    warn_ring_flush();
    put_rec_half(static_cast<uint16_t>(code));
    put_statement_header(2);
    put_name_text(text);
    return 1;
}

int cputype_directive() {
    // The processor can be chosen only before the first instruction. A malformed string and an
    // unknown processor name both end in 157.
    if (g_asm.instruction_seen) return error(235);
    std::string text;
    if (quoted_operand(text) != 0) return error(157);
    if (!select_processor(text)) return error(157);
    check_trailing_text();
    plain_record();
    return 1;
}

int endian_directive() {
    skip_blanks();
    std::string word, full;
    // Without a name here the word stays empty, matches neither LITTLE nor BIG, and falls into
    // error 224.
    if (is_name_start(static_cast<unsigned char>(cur()))) scan_name_upper(word, full);
    bool little = word == "LITTLE";
    if (!little && word != "BIG") return error(224);
    // Once the byte order is fixed, naming the same order again is accepted and the other one
    // gives 225.
    if (g_asm.endian_fixed && little != g_asm.little_endian) return error(225);
    g_asm.little_endian = little;
    g_asm.endian_fixed = true;
    check_trailing_text();
    plain_record();
    return 1;
}

int file_directive() {
    skip_blanks();
    std::string name;
    if (cur() == '"') {
        // path_text holds for this one scan and is cleared before the token is tested, so an error
        // return cannot leave it on for later statements.
        g_scan.path_text = true;
        int token = scan_token(true);
        g_scan.path_text = false;
        if (token != TOK_STRING) return error(g_scan.message ? g_scan.message : 110);
        name = g_scan.string_buf;
    } else {
        // An unquoted name runs to the next blank or the end of the line; what follows is left to
        // check_trailing_text.
        while (g_cursor < g_line.size() && !is_blank(static_cast<unsigned char>(cur())) && cur() != '\n')
            name.push_back(g_line[g_cursor++]);
    }
    if (name.empty()) return error(1);
    if (file_seen) {
        put_warning_record(194);
    } else {
        file_seen = true;
        // A name of 1024 characters or more is cut to 1023 with a warning, and the shortened name
        // is used.
        if (name.size() > FILE_NAME_MAX) {
            name.resize(FILE_NAME_MAX);
            put_warning_record(39);
        }
        obj_file_name = name;
    }
    check_trailing_text();
    plain_record();
    return 1;
}

int error_directive() {
    std::string text;
    // A malformed operand is an ordinary error and returns 1; only a well-formed .ERROR reaches
    // the -1 below.
    if (int c = quoted_operand(text)) return error(c);
    check_trailing_text();
    warn_ring_flush();
    put_rec_half(DIR_ERROR);
    put_statement_header(1);
    put_name_text(text);
    return -1;
}

}  // namespace

// Codes 25 and 49 are .FILE and .CPUTYPE. control_directive sends whatever it does not name to
// .CPUTYPE, so a code added here needs its own case there.
bool is_control_directive(int code) {
    switch (code) {
    case DIR_LFLAGS: case DIR_TITLE: case DIR_ERROR: case DIR_STITLE: case DIR_PAGELEN:
    case DIR_WIDTH: case DIR_MDEPTH: case DIR_ENDIAN: case 25: case 49:
        return true;
    default:
        return false;
    }
}

int control_directive(int code) {
    switch (code) {
    case DIR_LFLAGS: return lflags_directive();
    case DIR_TITLE: case DIR_STITLE: return title_directive(code);
    case DIR_ERROR: return error_directive();
    case DIR_PAGELEN: return pagelen_directive();
    case DIR_WIDTH: return width_directive();
    case DIR_MDEPTH: return mdepth_directive();
    case DIR_ENDIAN: return endian_directive();
    case 25: return file_directive();
    default: return cputype_directive();
    }
}

bool control_pass2(int kind) {
    if (kind == DIR_TITLE || kind == DIR_STITLE) {
        std::string text = get_name_text();
        if (kind == DIR_TITLE) g_asm.title = text + "\n";
        else g_asm.subtitle = text;
        return true;
    }
    // Other kinds return false before anything is read, leaving the record stream where it was for
    // the next handler.
    if (kind != DIR_LFLAGS) return false;
    for (;;) {
        int tag = get_rec_byte();
        if (tag == LF_END) break;
        if (tag == LF_WARNING) {
            queue_warning(get_rec_half());
        } else if (tag == LF_ERROR) {
            g_stmt_msgs.code = get_message_record(g_stmt_msgs.args);
            break;
        } else if (tag >= 0 && tag < FLAG_ROWS) {
            // Setting the flag during the replay makes it apply from this statement on, as it did
            // in pass 1.
            g_asm.flags[tag] = get_rec_byte();
        } else {
            // An unknown tag ends the list, since the length of its value is not known and the
            // bytes after it could not be interpreted.
            break;
        }
    }
    return true;
}

void control_directives_reset() { file_seen = false; }
