// Message formatting and printing: the texts of the table, the -Q switches, the statement
// messages of pass 2 with their position prefix, and the fatal exit shared by every part of
// the assembler, by the description install and by the description reader's host hooks.
#include "assembler/frame/messages.h"

#include "assembler/frame/asm_state.h"
#include "assembler/frame/command_line.h"
#include "assembler/macros/macros.h"
#include "dvs/reader.h"

#include <cstring>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

StatementMessages g_stmt_msgs;

namespace {
bool switched_off[MSG_ROWS];
bool header_pending = true;
bool errors_shown = false;
bool warnings_shown = false;
long errors_written = 0;   // error lines written to standard error
long errors_left_out = 0;  // error lines kept from it by ERROR_MESSAGE_LIMIT

bool is_operator_row(int code) {
    return (code >= 11 && code <= 24) || code == 29 || code == 35 || code == 36 || code == 108;
}

// Appends `text` with its first "%s" (or "%d") replaced by `arg`, without printf on outside text.
void append_filled(std::string &out, const char *text, const char *conv, const std::string &arg) {
    const char *at = strstr(text, conv);
    if (!at) {
        out += text;
        return;
    }
    out.append(text, static_cast<size_t>(at - text));
    out += arg;
    out += at + 2;
}

// Appends the text of a message with its argument (null: none).
void append_msg(std::string &out, int code, const std::string *arg) {
    if (code < 0 || code >= MSG_ROWS) return;
    const char *text = msg_table[code].text;
    static const std::string none;
    if (is_operator_row(code)) append_filled(out, "Invalid operands for %s operator", "%s", text);
    else if (code == 137) append_filled(out, text, "%d", "4096");
    else if (code == 277) {
        std::string limit;
        append_filled(limit, text, "%d", std::to_string(macro_work_limit()));
        append_filled(out, limit.c_str(), "%s", arg ? *arg : none);
    } else append_filled(out, text, "%s", arg ? *arg : none);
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
    std::string s;
    append_msg(s, code, args.empty() ? nullptr : &args[0]);
    return s;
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

// One message line: the position prefix, the severity and number, and the text with its
// argument. The line is written into one buffer that keeps its room from message to message,
// piece by piece with no intermediate strings: a source where every line draws a warning
// formats a message per line.
namespace {
char *put_text(char *p, const char *text, size_t n) {
    memcpy(p, text, n);
    return p + n;
}

char *put_decimal(char *p, long number) {
    if (number < 0) *p++ = '-';
    unsigned long v = number < 0 ? 0ul - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
    char digits[24];
    int n = 0;
    do digits[n++] = static_cast<char>('0' + v % 10);
    while ((v /= 10) != 0);
    while (n) *p++ = digits[--n];
    return p;
}

// `text` with its first `conv` ("%s" or "%d") replaced by `arg`.
char *put_filled(char *p, const char *text, const char *conv, const char *arg, size_t arg_length) {
    const char *at = strstr(text, conv);
    if (!at) return put_text(p, text, strlen(text));
    p = put_text(p, text, static_cast<size_t>(at - text));
    p = put_text(p, arg, arg_length);
    return put_text(p, at + 2, strlen(at + 2));
}
}  // namespace

// What follows the line number: "; (W) #A0nnn-D text.\n". Without an argument it depends on
// the severity and the code only, and is kept once made.
static void put_message_tail(std::vector<char> &buffer, size_t &used, const char *severity, int code,
                             const std::string *arg) {
    const MsgRow &row = msg_table[code];
    static const char operator_text[] = "Invalid operands for %s operator";
    const char *text = row.text;
    const char *conv = "%s";
    const char *filler = arg ? arg->data() : "";
    size_t filler_length = arg ? arg->size() : 0;
    if (is_operator_row(code)) {
        filler = row.text;
        filler_length = strlen(row.text);
        text = operator_text;
    } else if (code == 137) {
        conv = "%d";
        filler = "4096";
        filler_length = 4;
    } else if (code == 277) {
        // The expansion limit's text names the limit itself before the macro's name.
        static std::string limit_text;
        limit_text.clear();
        append_filled(limit_text, text, "%d", std::to_string(macro_work_limit()));
        text = limit_text.c_str();
    }
    size_t bound = used + strlen(text) + filler_length + strlen(severity) + 40;
    if (buffer.size() < bound) buffer.resize(bound);
    char *start = buffer.data() + used, *p = start;
    p = put_text(p, "; (", 3);
    p = put_text(p, severity, strlen(severity));
    p = put_text(p, ") #A0", 5);
    p = put_decimal(p, row.number);
    p = row.discretionary ? put_text(p, "-D ", 3) : put_text(p, " ", 1);
    p = put_filled(p, text, conv, filler, filler_length);
    p = put_text(p, ".\n", 2);
    used += static_cast<size_t>(p - start);
}

namespace {
// One message line in three pieces that are written one after another: the position prefix up
// to the line number, the number, and the tail. Whether any piece holds a tab is known, so that
// the usual line goes to its stream without being copied into one string and searched.
struct MessageParts {
    const char *prefix;
    size_t prefix_length;
    const char *number;
    size_t number_length;
    const char *tail;
    size_t tail_length;
    bool has_tab;
};

// The position prefix up to the line number, remade when the file changes, and the digits of
// the last line number: messages mostly come line after line, so the last number, counted up
// in its digits, is the next one.
struct Position {
    std::string file, prefix;
    bool prefix_has_tab = false;
    long number = -1;
    char digits[24];
    size_t length = 0;
} position;

void update_position(long line_number) {
    const std::string &file = g_asm.current_file;
    if (position.prefix.empty() || file != position.file) {
        position.file = file;
        position.prefix = "\"" + file + "\", line ";
        position.prefix_has_tab = position.prefix.find('\t') != std::string::npos;
    }
    if (line_number == position.number) return;
    char *digits = position.digits;
    if (position.number >= 0 && line_number == position.number + 1) {
        size_t i = position.length;
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i > 0) {
            ++digits[i - 1];
        } else {
            memmove(digits + 1, digits, position.length++);
            digits[0] = '1';
        }
    } else {
        position.length = static_cast<size_t>(put_decimal(digits, line_number) - digits);
    }
    position.number = line_number;
}

// The tail of a message without argument, by severity (errors and warnings) and code: made
// once and kept.
struct Tail {
    std::string text;
    bool has_tab = false;
};
std::vector<Tail> fixed_tails[2];

const Tail &fixed_tail(bool warning, int code) {
    static std::vector<char> buffer;
    std::vector<Tail> &kept = fixed_tails[warning ? 1 : 0];
    if (kept.empty()) kept.resize(MSG_ROWS);
    Tail &tail = kept[static_cast<size_t>(code)];
    if (tail.text.empty()) {
        size_t used = 0;
        put_message_tail(buffer, used, warning ? "W" : "E", code, nullptr);
        tail.text.assign(buffer.data(), used);
        tail.has_tab = tail.text.find('\t') != std::string::npos;
    }
    return tail;
}

void message_parts(MessageParts &parts, const char *severity, int code, const std::string *arg, long line_number) {
    static std::vector<char> buffer;
    update_position(line_number);
    parts.prefix = position.prefix.data();
    parts.prefix_length = position.prefix.size();
    parts.number = position.digits;
    parts.number_length = position.length;
    bool fixed = !arg || arg->empty();
    bool warning = severity[0] == 'W' && severity[1] == '\0';
    if (fixed && (warning || (severity[0] == 'E' && severity[1] == '\0'))) {
        const Tail &tail = fixed_tail(warning, code);
        parts.tail = tail.text.data();
        parts.tail_length = tail.text.size();
        parts.has_tab = position.prefix_has_tab || tail.has_tab;
        return;
    }
    size_t used = 0;
    put_message_tail(buffer, used, severity, code, arg);
    parts.tail = buffer.data();
    parts.tail_length = used;
    parts.has_tab = position.prefix_has_tab || memchr(buffer.data(), '\t', used) != nullptr;
}

const std::string &message_line(const char *severity, int code, const std::string *arg, long line_number) {
    static std::string line;
    MessageParts parts;
    message_parts(parts, severity, code, arg, line_number);
    line.assign(parts.prefix, parts.prefix_length);
    line.append(parts.number, parts.number_length);
    line.append(parts.tail, parts.tail_length);
    return line;
}

void write_parts(FILE *stream, const MessageParts &parts);
bool buffered_warnings(FILE *stream);
}  // namespace

static void write_message(FILE *stream, const char *severity, int code, const std::string *arg) {
    if (!stream) return;
    MessageParts parts;
    message_parts(parts, severity, code, arg, asm_message_line());
    if (parts.has_tab) {
        write_message_line(stream, message_line(severity, code, arg, asm_message_line()));
        return;
    }
    write_parts(stream, parts);
}

void write_statement_messages(FILE *stream) {
    bool has_error = stmt_has_error();
    bool has_warnings = stmt_warning_count() > 0;
    if (has_error && g_asm.message_level < 4) errors_shown = true;
    if (has_warnings && g_asm.message_level < 3) warnings_shown = true;
    if (stream == asm_err && header_pending && g_asm.errors + g_asm.warnings != 0 &&
        (g_asm.summary_on || errors_shown || warnings_shown))
        msg_header_write();
    if (has_error && g_asm.message_level < 4) {
        if (stream == asm_err && errors_written >= ERROR_MESSAGE_LIMIT) {
            ++errors_left_out;
        } else {
            const std::string *arg = g_stmt_msgs.args.empty() ? nullptr : &g_stmt_msgs.args[0];
            write_message(stream, "E", g_stmt_msgs.code, arg);
            if (stream == asm_err) ++errors_written;
        }
    }
    if (g_asm.message_level < 3) {
        if (buffered_warnings(stream)) return;
        for (int i = 0; i < g_stmt_msgs.warning_count; ++i) {
            int code = g_stmt_msgs.warnings[i];
            if (msg_is_off(code)) continue;
            const std::string &arg = g_stmt_msgs.warning_args[i];
            write_message(stream, "W", code, arg.empty() ? nullptr : &arg);
        }
    }
}

namespace {
std::string left_out_line() {
    return " Error messages left out after the first " + std::to_string(ERROR_MESSAGE_LIMIT) + ": " +
           std::to_string(errors_left_out) + "\n";
}
}  // namespace

void write_left_out_count() {
    if (errors_left_out > 0) write_message_line(asm_err, left_out_line());
}

void check_stream(FILE *stream) {
    if (stream && ferror(stream)) {
        clearerr(stream);
        asm_fatal(643);
    }
}

namespace {
// Pass 2's messages for standard error gather here and go out in large writes: one write per
// message made a source where every line draws a warning spend most of its time in the kernel.
// Not on a terminal, where each message is shown as it comes. A stream that shares standard
// error's file (standard output or the listing sent to the same file or pipe, as with "2>&1")
// gets what is waiting written out before anything of its own, so that the file sees the
// order of unbuffered messages.
constexpr size_t ERR_BUFFER_SIZE = size_t(1) << 16;
char err_buffer[ERR_BUFFER_SIZE];
size_t err_buffered = 0;
bool err_buffering = false;
// The last stream asked about and whether it shares standard error's file.
FILE *shared_asked = nullptr;
bool shared_answer = false;

bool same_file(FILE *a, FILE *b) {
    struct stat sa, sb;
    return fstat(fileno(a), &sa) == 0 && fstat(fileno(b), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool shares_err_file(FILE *stream) {
    if (stream != shared_asked) {
        shared_asked = stream;
        shared_answer = fileno(stream) >= 0 && same_file(stream, asm_err);
    }
    return shared_answer;
}

void write_through(FILE *stream, const char *text, size_t n) {
    msg_flush_before(stream);
    fwrite(text, 1, n, stream);
    // Standard error is unbuffered; the listing is checked when it is flushed as well.
    check_stream(stream);
}

void put_message_text(FILE *stream, const char *text, size_t n) {
    if (stream != asm_err || !err_buffering) {
        write_through(stream, text, n);
        return;
    }
    if (err_buffered + n > ERR_BUFFER_SIZE) msg_flush_buffer();
    if (n > ERR_BUFFER_SIZE) {
        write_through(stream, text, n);  // a line longer than the buffer goes out at once
        return;
    }
    memcpy(err_buffer + err_buffered, text, n);
    err_buffered += n;
}

// The pieces of a line without tabs: copied into the buffer of standard error one after
// another, or written as one line elsewhere.
void write_parts(FILE *stream, const MessageParts &parts) {
    size_t n = parts.prefix_length + parts.number_length + parts.tail_length;
    if (stream == asm_err && err_buffering && n <= ERR_BUFFER_SIZE) {
        if (err_buffered + n > ERR_BUFFER_SIZE) msg_flush_buffer();
        char *p = err_buffer + err_buffered;
        memcpy(p, parts.prefix, parts.prefix_length);
        memcpy(p + parts.prefix_length, parts.number, parts.number_length);
        memcpy(p + parts.prefix_length + parts.number_length, parts.tail, parts.tail_length);
        err_buffered += n;
        return;
    }
    static std::string line;
    line.assign(parts.prefix, parts.prefix_length);
    line.append(parts.number, parts.number_length);
    line.append(parts.tail, parts.tail_length);
    put_message_text(stream, line.data(), line.size());
}
}  // namespace

namespace {
// The warnings of a statement in the usual case, straight into the buffer of standard error:
// fixed texts without tabs, each line made of the kept prefix, digits and tail. False, with
// nothing written, when a warning needs the general path.
bool buffered_warnings(FILE *stream) {
    int count = g_stmt_msgs.warning_count;
    if (stream != asm_err || !err_buffering || count == 0) return count == 0;
    for (int i = 0; i < count; ++i)
        if (!g_stmt_msgs.warning_args[i].empty()) return false;
    update_position(asm_message_line());
    if (position.prefix_has_tab) return false;
    const Tail *tails[9];
    size_t n = 0;
    for (int i = 0; i < count; ++i) {
        int code = g_stmt_msgs.warnings[i];
        tails[i] = msg_is_off(code) ? nullptr : &fixed_tail(true, code);
        if (!tails[i]) continue;
        if (tails[i]->has_tab) return false;
        n += position.prefix.size() + position.length + tails[i]->text.size();
    }
    if (n > ERR_BUFFER_SIZE) return false;
    if (err_buffered + n > ERR_BUFFER_SIZE) msg_flush_buffer();
    char *p = err_buffer + err_buffered;
    for (int i = 0; i < count; ++i) {
        if (!tails[i]) continue;
        p = put_text(p, position.prefix.data(), position.prefix.size());
        p = put_text(p, position.digits, position.length);
        p = put_text(p, tails[i]->text.data(), tails[i]->text.size());
    }
    err_buffered += n;
    return true;
}
}  // namespace

void msg_buffer_begin() {
    err_buffered = 0;
    shared_asked = nullptr;
    // A standard error without a descriptor (in memory) is left as it is.
    err_buffering = asm_err && fileno(asm_err) >= 0 && !isatty(fileno(asm_err));
}

void msg_flush_before(FILE *stream) {
    if (err_buffered && stream && (stream == asm_err || shares_err_file(stream))) msg_flush_buffer();
}

void msg_flush_buffer() {
    size_t n = err_buffered;
    err_buffered = 0;  // a failing write ends the run through here again: nothing is left then
    if (n) write_through(asm_err, err_buffer, n);
}

void msg_buffer_end() {
    msg_flush_buffer();
    err_buffering = false;
}

void msg_flush_from_signal() {
    if (!err_buffering || !asm_err) return;
    size_t n = err_buffered;
    err_buffered = 0;
    ssize_t ignored = write(fileno(asm_err), err_buffer, n);
    (void)ignored;
}

void write_message_line(FILE *stream, const std::string &text) {
    if (!stream) return;
    if (text.find('\t') == std::string::npos) {
        put_message_text(stream, text.data(), text.size());
        return;
    }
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
    put_message_text(stream, out.data(), out.size());
}

namespace {
// What comes before every fatal line: the messages waiting in the buffer, then the count of
// those that were left out.
void fatal_prelude() {
    msg_flush_buffer();
    if (errors_left_out > 0) fputs(left_out_line().c_str(), asm_err);
}
}  // namespace

void asm_fatal(int number) {
    if (number < MSG_FIRST || number >= MSG_FIRST + MSG_ROWS) number = 646;
    const MsgRow &row = msg_table[number - MSG_FIRST];
    fatal_prelude();
    fprintf(asm_err, "(F) #A0%d%s %s.\n", row.number, row.discretionary ? "-D" : "", row.text);
    discard_object();
    asm_exit(1);
}

void asm_fatal_at(int number, long line, const std::string &arg) {
    if (number < MSG_FIRST || number >= MSG_FIRST + MSG_ROWS) asm_fatal(646);
    fatal_prelude();
    fputs(message_line("F", number - MSG_FIRST, &arg, line).c_str(), asm_err);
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
    errors_written = errors_left_out = 0;
    err_buffered = 0;
    err_buffering = false;
    shared_asked = nullptr;
}
