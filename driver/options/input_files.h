// The input-file list: every command-line word that is not an option becomes a FileEntry with
// its name, base name, suffix and suffix class. A suffix of no class is decided once the whole
// command line is read, so the decision sees the final stop phase and mode.
#pragma once

#include <string>

enum { SUFFIX_CLASS_COUNT = 17, CLASS_UNKNOWN = -1 };

struct FileEntry {
  std::string name;    // as written, blanks protected
  std::string base;    // without directory and suffix, blanks protected
  int cls = CLASS_UNKNOWN;  // suffix class 0 to 16
  std::string suffix;  // after the last '.' of the file part, lower case; empty when none
};

// The suffix table of the family (entries 6, 7, 9 and 10 are the family's own suffixes).
void reset_suffix_table(const char *src, const char *asm_s, const char *obj, const char *obj_o);

// Suffix class of a lower-case suffix, or CLASS_UNKNOWN; the C++ source suffixes of "+z" and
// "-T" give class 2 before the table is tried.
int suffix_class(const std::string &suffix);

// Splits a word into a FileEntry and appends it to the input list.
void add_file(const std::string &word);

// Gives every input of unknown suffix its class by the stop phase and mode, with a warning.
void resolve_unknown_suffixes();

// Classes that a flow compiles or assembles into an object: 0 to 8 and 11.
bool compiled_class(int cls);

// Source count: inputs of compiled classes.
int source_count();
