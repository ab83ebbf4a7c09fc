// The command line of vxcasm: option files named by "-d", the option scanner for
// "PsgkEVl?Lwf:o:D:I:p:Q:", the flag letters of "-f", the "-Q" forms, processor selection and
// the naming and opening of the source, object, listing and include files. Every error here
// prints its text and ends the run before the source is read.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

constexpr const char *ASM_OPTION_LETTERS = "PsgkEVl?Lwf:o:D:I:p:Q:";
constexpr int ASM_MAX_OPTION_FILES = 31;
constexpr int ASM_MAX_INCLUDE_DIR = 269;

// Parses g_asm.args (argument 0 already the program's base name); `flag_list` receives the
// joined "-f" lists and `flags_given` says whether any -f was met (an empty list is an error).
// Ends the run on every error, after -V alone and after -P.
void asm_parse_options(std::string &flag_list, bool &flags_given);
void asm_expand_option_files();
// Splits the text of an option file into its words; false when a comment is not closed.
bool split_option_words(const std::string &text, std::vector<std::string> &words);

// Position of the option scanner: the argument and the letter within it.
struct AsmOptScan {
    size_t index = 1;
    size_t pos = 0;
    char letter = 0;  // the letter just scanned
};
// The next option letter with its argument in `arg`; -1 at the first argument that does not
// begin with '-' (scan.index is then that argument); '?' for a letter not in `letters`; ':' for
// a letter whose argument is missing or begins with '-'. "x:" takes an argument, attached or
// as the next word; "x?" takes one only when attached.
int asm_getopt(const std::vector<std::string> &args, const char *letters, AsmOptScan &scan,
               std::string &arg);

// "-Q" argument; false (after its messages) when it is refused.
bool parse_q_option(const std::string &arg);

// The "-f" letters: normalised, then applied; every error ends the run with status 1.
std::string normalize_flag_list(const std::string &text);
void apply_flag_list(const std::string &text);

// "-p" and .CPUTYPE: 1 when the name is valid and selected, else 0.
int select_processor(const std::string &name);

void print_usage(FILE *stream);
[[noreturn]] void usage_error();  // the usage text on standard error, exit status 1

void open_object();
void discard_object();  // closes the object file when open and deletes it
void close_object();    // closes it and keeps it
bool object_is_source();  // the object name denotes the source file (same device and inode)
void open_listing();
// Opens an include file as written or along the include directories; 0, or 50 (message 550).
int open_include(std::string &name, FILE **stream);

std::string asm_base_name(const std::string &path);
std::string add_default_suffix(const std::string &name, const std::string &suffix);
std::string full_source_name(const std::string &name);

// Async-signal-safe part of discard_object for the signal handlers.
void discard_object_from_signal();
