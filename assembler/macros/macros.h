// Text macros and repeat blocks: definitions recorded as compressed body lines, the invocation
// stack of active expansions, expansion through the pass-1 statement processor, and the
// built-in macros defined before pass 1. Every line an expansion produces is an ordinary
// statement; the records of an expansion are bracketed by expansion begin and end records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct asm_symbol;

enum {
    DIR_MACRO = 16, DIR_MEND = 17, DIR_MEXIT = 28, DIR_REPT = 95, DIR_IREP = 96, DIR_IREPC = 97,
    DIR_ENDREPT = 98,
};

constexpr int MACRO_MAX_PARAMS = 35;
constexpr int MACRO_DEPTH_LIMIT = 1000;  // largest MAXDEPTH: expansions nest on the host stack
constexpr size_t ASM_MAX_LINE = 32767;   // characters of a line before its newline

// A recorded body: each line ends in its newline; a 0 byte followed by a byte 1..35 stands
// for that formal parameter. The terminator line is the last line.
struct MacroBody {
    std::vector<std::string> lines;
    int param_count = 0;
};

// Kinds of an invocation-stack entry.
enum { EXPANSION_REPEAT = 0, EXPANSION_MACRO = 1, EXPANSION_INCLUDE = 2 };

// The file that lines are read from when no expansion supplies them (source or include file).
extern FILE *g_input_file;

// Pass 1: .MACRO, .MEND, .MEXIT, .REPT, .IREP, .IREPC and .ENDREPT.
bool is_macro_directive(int code);
int macro_directive(int code);  // 1, or -1 when the source ended inside a definition
// Pass 1: the statement calls `macro` (record kind 63).
int macro_call(asm_symbol *macro);

// Defines the built-in macros; the run is at pass 0, so no line counts and no records.
void define_builtin_macros();

// Invocation stack of MAXDEPTH entries; reallocated when MAXDEPTH changes (never during an
// expansion).
void macro_stack_alloc(int depth);
void macro_stack_free();
bool innermost_is(int kind);
// An include read inside an expansion occupies one level of the stack.
void push_include_level();
void pop_include_level();

// A body is being recorded: names keep their '!'.
bool macro_recording();
// Inside an expansion and not recording: "name!" becomes "name_<BCOUNT>".
bool unique_names_active();

// The fuzz target bounds the work of one input: past this many units (an expanded line or a
// repetition, plus one per 128 characters of text made) the run ends with status 1. 0 (the
// default) means no bound.
void macro_set_work_limit(long units);
void macro_charge_work(long units);

void macros_reset();

// Shared by the files of the macro processor.
MacroBody *new_macro_body();
// Compresses one body line against the formal parameters.
std::string compress_body_line(const std::string &line, const std::vector<std::string> &params);
// Rebuilds a stored line with the arguments; true when the line had to be cut (warning 620).
bool rebuild_body_line(const std::string &stored, const std::vector<std::string> &args,
                       bool recording, std::string &out);
// Scans one actual argument at the line cursor (leading blanks skipped).
void scan_macro_argument(std::string &arg);
// Records the body of a definition whose first line is in the line buffer, with the cursor
// after its operands. `first_error` (a message code, 0 for none) becomes the first line's
// error record instead of its plain record. Returns 1, or -1 when the source ended inside it.
int record_macro_body(MacroBody &body, int terminator, const std::vector<std::string> &params,
                      int first_error, const std::string &first_arg);
// The next line for the recorder or an expansion: from the innermost expansion's body (false
// when it has run out), else from the built-in text being defined, else from the input file
// (" .end" at its end).
bool next_body_line(std::string &line);
void macro_recording_begin();
void macro_recording_end();
void macro_bodies_reset();
// The directive handlers.
int define_macro();
int rept_directive();
int irep_directive(bool characters);
// Expansion level records and line-counting level of a macro call or a repeat block.
void expansion_level_open();
void expansion_level_close();
// Expands `body` once with `args` (index 0 unused); macro calls bracket it with records 74/75.
// Returns 1, or -1 when an .END inside ended the source.
int expand_body(const MacroBody &body, int kind, std::vector<std::string> args);
// Text lines of a built-in macro being defined, or null.
void set_builtin_text(const char *const *lines, size_t count);
