// Run-wide state of one vxcasm run: names and streams of the files, the command-line settings,
// the counters of the summary and the state the two passes share (line levels, sections,
// location). One instance per program, emptied by asm_reset so that one process can assemble
// many inputs (tests, the fuzz target).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Rows of the flag-letter table shared by "-f" and .LFLAGS, in table order.
enum {
    FLAG_S, FLAG_M, FLAG_I, FLAG_X, FLAG_R, FLAG_A, FLAG_W, FLAG_K, FLAG_C, FLAG_O, FLAG_V, FLAG_F,
    FLAG_ROWS
};

struct FlagRow {
    char letter;
    int startup;    // value at start-up
    bool replayed;  // a change made in pass 1 is made again in pass 2
};
extern const FlagRow flag_rows[FLAG_ROWS];

// A -D definition, checked by the command line; the symbol table defines it.
struct AsmPredef {
    std::string name;
    int32_t value;
};

// The switches that pass 2 starts from: their values after the command line.
struct AsmRunSwitches {
    bool listing_on = true;
    bool warnings_on = true;
    int flags[FLAG_ROWS] = {};
};

// Identity of an opened file, so that an output never replaces an input spelled differently.
struct FileId {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
};

struct AsmRun {
    // Program and command line.
    std::string program_path;  // full path of argument 0
    std::string program_name;  // its base name
    std::vector<std::string> args;
    std::string command_line;  // joined for the listing header
    std::string cwd;           // current directory at start-up

    // Files.
    std::string source_name = "STDIN";
    std::string module_name;  // base name of the source (or object)
    std::string object_name;
    std::string listing_name;  // empty: standard output
    FILE *source = nullptr;
    bool source_is_stdin = false;
    FileId source_id;
    FILE *object = nullptr;
    std::string object_open_name;  // the name to delete when the object is discarded, or empty
    FILE *listing = nullptr;
    bool listing_is_file = false;
    std::vector<std::string> include_dirs;  // each ends in '/'
    bool include_opening = true;            // the fuzz target turns it off
    std::vector<AsmPredef> predefs;

    // Switches of the command line.
    bool object_wanted = true;
    bool object_clash = false;
    bool keep_object = false;
    bool listing_enabled = true;
    bool listing_on = true;
    bool listing_is_tty = false;
    bool debug_g = false;
    bool drop_debug = false;
    bool names_as_written = false;  // -Q F
    bool little_endian = false;
    bool endian_fixed = false;
    bool warnings_on = true;
    bool supervisor = false;
    int message_level = 2;
    bool summary_on = true;
    int flags[FLAG_ROWS] = {};
    bool flag_set[FLAG_ROWS] = {};
    int lpage = 55;  // 65535: no paging
    int lwidth = 132;
    bool lpage_set = false, lwidth_set = false;
    int maxdepth = 25;
    int common_align = 0;
    bool common_align_set = false;
    int selftest_mode = 0;
    int page_line_count = 56;
    std::string date_text;
    std::string title, subtitle;
    AsmRunSwitches saved;  // copied after the command line, restored by pass 2

    // Counters of the summary; never wrap, so errors always end with status 1.
    int errors = 0;
    int warnings = 0;
    // The processor-flags word is the install state's (dvs_install.proc_flags): it starts as
    // the variant's identification value and gathers bit 0x20000000 for unknown opcodes.
    bool procflags_clash = false;  // warning 738 waits for the first statement of pass 2

    // Pass state shared by the two passes.
    int pass = 0;
    int level = 0;           // line-counting nesting level (0 = source)
    int message_level_index = 0;  // level whose line number message positions use
    int include_depth = 0;
    long include_opens = 0;  // include files read in pass 1, against INCLUDE_MAX_OPENS
    int mdepth = 0;
    long line[4] = {};      // line counter per level 0..3
    long line_max[4] = {};  // highest line per level in pass 1
    long fixed_line = 0;    // 99999, 88888, 77777 after pass 2: shown instead of the counter
    std::string current_file;
    bool instruction_seen = false;
    int debug_depth = 0;
    bool dwarf_expansion_row = false;  // the outermost expansion may still report one debug line row
    long dwarf_call_line = 0;          // the line that called that expansion
};

extern AsmRun g_asm;

// Empties the whole run (files closed, record streams, messages, symbols and sections reset).
void asm_reset();

// The line number that message positions show now.
long asm_message_line();

// Ends the run with the given status through the replaceable exit function; does not return.
[[noreturn]] void asm_exit(int status);
// The exit function: the default flushes the standard streams and exits the process; tests and
// the fuzz target install one that throws AsmExit so that a fatal message ends only the input.
using AsmExitFn = void (*)(int status);
void asm_set_exit_function(AsmExitFn fn);
struct AsmExit {
    int status;
};
void asm_throw_exit(int status);  // an exit function that throws AsmExit

// The streams that the run writes to; replaceable so the fuzz target stays quiet.
extern FILE *asm_out;  // standard output
extern FILE *asm_err;  // standard error
