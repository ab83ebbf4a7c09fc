// Reading the driver's command line: an early scan over every word (option files included)
// for the settings that must be known first, then the main pass that dispatches each option
// letter, then the fix-ups. The option handlers live in options_*.cpp and share the argument
// cursor declared here.
#pragma once

#include <string>
#include <vector>

// Parses argv[1..argc) into the driver state. Stops early only for -RU (drv.upgrade).
void parse_command_line(int argc, const char *const *argv);

// The position of the main pass: the words of the command line or of one option file.
struct ArgCursor {
  std::vector<std::string> *words;
  size_t next = 0;        // index of the word after the current one
  std::string word;       // the current word
  size_t pos = 0;         // next letter of the current word
  bool consumed = false;  // a handler used the rest of the word: the word ends
};

// The argument of the current option letter: the rest of the word, else the next word. With
// no next word, or one beginning with "-", prints "requires an argument" and returns false; a
// "-" word then becomes the current word and its letters are read as further options.
bool opt_argument(ArgCursor &c, const std::string &option, std::string &arg);

// For letters whose sub-letters follow (-R, -n): when the word has no letter left, the next
// word takes its place (same rules and warning as opt_argument). Returns false when there is
// no sub-letter to read.
bool sub_letters(ArgCursor &c, const std::string &option);

// The rest of the current word from position `from`; the word ends.
std::string take_rest(ArgCursor &c, size_t from);

// Stop-phase options: the conflict warning, then the new phase.
void stop_phase_option(const char *option, int phase);

// Dispatches one option letter (the cursor is past it) through the letter table.
void option_letter(char letter, ArgCursor &c);
void option_R(ArgCursor &c);  // -R sub-options
void option_n(ArgCursor &c);  // -n negations
void option_V(ArgCursor &c);  // -V sub-letters
void option_W(ArgCursor &c);  // -W tool options
void option_Y(ArgCursor &c);  // -Y tool directories

// The main pass over a list of words, and the -d option of the main pass.
void main_pass(std::vector<std::string> &words);
void main_option_file(const std::string &path);

// Option files: split into words at white space (NUL included); a double-quoted stretch
// belongs to one word and loses its quotes; a quote after a backslash stays, with the
// backslash, and does not delimit; a quote left open runs to the end of the text.
std::vector<std::string> split_option_text(const std::string &text);
bool read_option_file(const std::string &path, std::vector<std::string> &words);

// The early scan's rewriting of one word: a word of two or more characters in single quotes
// loses them; "-1" and "-2" lose their letter. With `record` set, the pass flag is set too.
void early_word_text(std::string &word, bool record);

// Option files may name each other in any pattern: besides the nesting limit, the files read
// by one pass are counted, so that two files that each name the other twice cannot make the
// passes read millions of files.
enum { OPTION_FILE_NESTING = 20, OPTION_FILE_TOTAL = 1000 };

// Adds a C++ source suffix ("+z", "-T<sfx>=cpp"), or warns in C mode on a family without the
// combined front end.
void add_cxx_suffix(const std::string &suffix);
