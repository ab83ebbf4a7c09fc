// Message formatting and printing: the texts of the table, the -Q switches, the statement
// messages of pass 2 with their position prefix, and the fatal exit shared by every part of
// the assembler, by the description install and by the description reader's host hooks.
#include "assembler/messages.h"

#include "assembler/asm_state.h"
#include "assembler/command_line.h"
#include "dvs/reader.h"

#include <cstring>

StatementMessages g_stmt_msgs;

namespace {
bool switched_off[MSG_ROWS];
bool header_pending = true;
bool errors_shown = false;
bool warnings_shown = false;

bool is_operator_row(int code) {
    return (code >= 11 && code <= 24) || code == 29 || code == 35 || code == 36 || code == 108;
}

// Replaces the first "%s" (or "%d") of `text` by `arg`, without printf on outside text.
std::string fill(const char *text, const char *conv, const std::string &arg) {
    std::string s = text;
    size_t at = s.find(conv);
    if (at != std::string::npos) s.replace(at, 2, arg);
    return s;
}
}  // namespace

void msg_enable_all() { memset(switched_off, 0, sizeof switched_off); }

void msg_switch_off(int code) {
    if (code >= 0 && code < MSG_ROWS) switched_off[code] = true;
}

bool msg_is_off(int code) { return code >= 0 && code < MSG_ROWS && switched_off[code]; }

bool msg_is_fixed(int number) {
    if (number < MSG_FIRST || number >= MSG_FIRST + MSG_ROWS) return true;
    return !msg_table[number - MSG_FIRST].discretionary;
}

std::string format_msg(int code, const std::vector<std::string> &args) {
    if (code < 0 || code >= MSG_ROWS) return "";
    const char *text = msg_table[code].text;
    if (is_operator_row(code)) return fill("Invalid operands for %s operator", "%s", text);
    if (code == 137) return fill(text, "%d", "4096");
    if (strstr(text, "%s")) return fill(text, "%s", args.empty() ? std::string() : args[0]);
    return text;
}

void stmt_msgs_clear_error() {
    g_stmt_msgs.code = 0;
    g_stmt_msgs.args.clear();
}

void stmt_msgs_clear_warnings() { g_stmt_msgs.warning_count = 0; }

bool stmt_has_error() { return g_stmt_msgs.code != 0 && !msg_is_off(g_stmt_msgs.code); }

int stmt_warning_count() {
    int n = 0;
    for (int i = 0; i < g_stmt_msgs.warning_count; ++i)
        if (!msg_is_off(g_stmt_msgs.warnings[i])) ++n;
    return n;
}

bool msg_header_pending() { return header_pending; }

void msg_header_write() {
    write_message_line(asm_err, "< " + g_asm.program_name + ": " + g_asm.source_name + " >\n");
    header_pending = false;
}

static std::string message_line(const char *severity, int code, const std::string &text) {
    char head[64];
    const MsgRow &row = msg_table[code];
    snprintf(head, sizeof head, "(%s) #A0%d%s", severity, row.number, row.discretionary ? "-D " : " ");
    return "\"" + g_asm.current_file + "\", line " + std::to_string(asm_message_line()) + "; " +
           head + text + ".\n";
}

void write_statement_messages(FILE *stream) {
    bool has_error = stmt_has_error();
    bool has_warnings = stmt_warning_count() > 0;
    if (has_error && g_asm.message_level < 4) errors_shown = true;
    if (has_warnings && g_asm.message_level < 3) warnings_shown = true;
    if (stream == asm_err && header_pending && g_asm.errors + g_asm.warnings != 0 &&
        (g_asm.summary_on || errors_shown || warnings_shown))
        msg_header_write();
    if (has_error && g_asm.message_level < 4)
        write_message_line(stream, message_line("E", g_stmt_msgs.code,
                                                format_msg(g_stmt_msgs.code, g_stmt_msgs.args)));
    if (g_asm.message_level < 3) {
        for (int i = 0; i < g_stmt_msgs.warning_count; ++i) {
            int code = g_stmt_msgs.warnings[i];
            if (msg_is_off(code)) continue;
            std::vector<std::string> args;
            if (!g_stmt_msgs.warning_args[i].empty()) args.push_back(g_stmt_msgs.warning_args[i]);
            write_message_line(stream, message_line("W", code, format_msg(code, args)));
        }
    }
}

void check_stream(FILE *stream) {
    if (stream && ferror(stream)) {
        clearerr(stream);
        asm_fatal(643);
    }
}

void write_message_line(FILE *stream, const std::string &text) {
    if (!stream) return;
    // Tabs become blanks up to the next multiple of 8, columns counted in the line as written.
    std::string out;
    size_t column = 0;
    for (char c : text) {
        if (c == '\t') {
            do out.push_back(' ');
            while (++column % 8 != 0);
        } else {
            out.push_back(c);
            column = c == '\n' ? 0 : column + 1;
        }
    }
    fwrite(out.data(), 1, out.size(), stream);
    // Standard error is unbuffered; the listing is checked when it is flushed as well.
    check_stream(stream);
}

void asm_fatal(int number) {
    if (number < MSG_FIRST || number >= MSG_FIRST + MSG_ROWS) number = 646;
    const MsgRow &row = msg_table[number - MSG_FIRST];
    fprintf(asm_err, "(F) #A0%d%s %s.\n", row.number, row.discretionary ? "-D" : "", row.text);
    discard_object();
    asm_exit(1);
}

void fatal_object_error(int n) { asm_fatal(800 + n); }

void fatal_msg(int code) { asm_fatal(code >= MSG_FIRST ? code : code + MSG_FIRST); }

// The description reader's host hooks: out of memory (605) and bad description data (767,
// without the file's name). They live here so that every link of the assembler has them.
void dvs_no_memory() { asm_fatal(605); }
void dvs_bad_data(const char *) { asm_fatal(767); }

void messages_reset() {
    msg_enable_all();
    g_stmt_msgs = StatementMessages();
    header_pending = true;
    errors_shown = warnings_shown = false;
}
