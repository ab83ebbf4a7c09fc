// Numbered messages 500..809: the table, the text of a message, the switching off by -Q, the
// per-statement error and warnings that pass 2 prints, and the fatal exit. Code everywhere in
// the assembler names a message by its code, the number less 500.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

constexpr int MSG_ROWS = 310;
constexpr int MSG_FIRST = 500;

struct MsgRow {
    int number;
    const char *text;
    int discretionary;  // printed with "-D" and may be switched off with -Q
};
extern const MsgRow msg_table[MSG_ROWS];

void msg_enable_all();
void msg_switch_off(int code);
bool msg_is_off(int code);
bool msg_is_fixed(int number);  // false for a discretionary number of 500..809

// The text of a message with its argument (none or one).
std::string format_msg(int code, const std::vector<std::string> &args);

// The error and warnings of the statement pass 2 is working on.
struct StatementMessages {
    int code = 0;  // 0: none
    std::vector<std::string> args;
    int warnings[9] = {};
    std::string warning_args[9];
    int warning_count = 0;
};
extern StatementMessages g_stmt_msgs;

void stmt_msgs_clear_error();
void stmt_msgs_clear_warnings();
bool stmt_has_error();     // an error that is not switched off
int stmt_warning_count();  // pending warnings that are not switched off
// Writes the statement's error and warnings, each after the position prefix, to `stream`; on
// standard error the first one of the run is preceded by the "< program: source >" line.
// Standard error takes at most ERROR_MESSAGE_LIMIT errors; later ones are counted, not written
// (the listing keeps them all).
void write_statement_messages(FILE *stream);
// A run with errors in the thousands (a macro gone wrong repeats its error at every call)
// would bury the first ones, which are the ones to read.
constexpr long ERROR_MESSAGE_LIMIT = 500;
// The closing line on standard error with the number of errors left out, when there are any.
void write_left_out_count();
// The "< program: source >" line, once per run.
bool msg_header_pending();
void msg_header_write();

// Writes `text` with its tabs expanded; a write error on the stream is fatal message 643.
void write_message_line(FILE *stream, const std::string &text);
void check_stream(FILE *stream);
// Pass 2 buffers what it writes to standard error where no reader can see the difference
// (msg_buffer_begin decides); msg_flush_buffer writes it out, as every exit does first.
void msg_buffer_begin();
void msg_flush_buffer();
// Before a write of its own to `stream`: what waits for standard error goes out first when
// the stream shares its file.
void msg_flush_before(FILE *stream);
void msg_buffer_end();
void msg_flush_from_signal();  // async-signal-safe: write(2) of what is waiting

// Prints "(F) #A0nnn..." and ends the run: the object file is discarded, exit status 1.
[[noreturn]] void asm_fatal(int number);
// The same for a fatal message raised by a statement of the source: the position prefix with
// `line`, and the text with its argument.
[[noreturn]] void asm_fatal_at(int number, long line, const std::string &arg);
// The same for the description layer, which names the message by its code (a number of
// 500..809 is taken as the number itself).
void fatal_msg(int code);
// The object writer's error numbers 0..9: messages 800..809.
[[noreturn]] void fatal_object_error(int n);

void messages_reset();
