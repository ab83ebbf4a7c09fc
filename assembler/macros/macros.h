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

struct SourceReader;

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
// A macro's body is freed once the macro is gone (redefined or removed by .MUNDEF) and no
// expansion of it is active, so that a source which redefines a macro over and over keeps
// one body per name, not one per definition.
struct MacroBody {
    std::vector<std::string> lines;
    int param_count = 0;
    int active = 0;           // expansions of this body on the invocation stack
    bool superseded = false;  // its macro can no longer be called
    size_t slot = 0;          // its place among the run's macro bodies
};

// Kinds of an invocation-stack entry.
enum { EXPANSION_REPEAT = 0, EXPANSION_MACRO = 1, EXPANSION_INCLUDE = 2 };

// The reader of the file that lines come from when no expansion supplies them (source or
// include file).
extern SourceReader *g_input_reader;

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

// The work of all expansions of one run is bounded, so that a small source whose macros call
// themselves several times over cannot run for minutes and fill the memory with records. Each
// expansion counts one unit, each line it produces one, one more per MACRO_WORK_CHARS
// characters of its text, and one more per MACRO_WORK_BYTES bytes that the expansion's lines
// stored for pass 2 and in the symbol table: a line that defines a unique label or lists many
// data items costs far more than its text says, most of it in the fresh memory it fills. The
// largest sources of the benchmarks use up to 12.6 million units (the macro shape of the speed
// benchmark at 1,375,000 lines; a macro calling itself a thousand deep, a thousand times,
// defining a macro at every level, 12 million); a source whose macro calls itself twice
// reaches the limit in a second or two with a few hundred megabytes. Past it the run stops with
// fatal message 777, which names the innermost macro (or repeat directive) and the line of the
// file that started the expansion.
constexpr long MACRO_WORK_LIMIT = 16000000;
constexpr size_t MACRO_WORK_CHARS = 32;
constexpr size_t MACRO_WORK_BYTES = 8;
// Tests and the fuzz target set a limit of their own; MACRO_WORK_LIMIT is the program's.
void macro_set_work_limit(long units);
long macro_work_limit();
void macro_charge_work(long units);
// The macro can no longer be called: it becomes a purged symbol, kept for the listing and the
// cross reference, and its body is freed when no expansion of it is active.
void macro_purge(asm_symbol *macro);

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
// Frees a body that no symbol and no active expansion reaches any more.
void macro_body_release(MacroBody *body);
// Bodies of the run not yet freed (the built-in macros' among them).
size_t macro_bodies_live();
// The directive handlers.
int define_macro();
int rept_directive();
int irep_directive(bool characters);
// Expansion level records and line-counting level of a macro call or a repeat block.
void expansion_level_open();
void expansion_level_close();
// Expands `body` once with `args` (index 0 unused); macro calls bracket it with records 74/75.
// `name` (the macro's, or the repeat directive's) is what message 777 shows. Returns 1, or -1
// when an .END inside ended the source.
int expand_body(MacroBody &body, int kind, std::vector<std::string> args, const char *name);
// Text lines of a built-in macro being defined, or null.
void set_builtin_text(const char *const *lines, size_t count);
