// How a command line becomes words. One quote rule serves the process start, the built-in
// commands and the argument files: blanks outside double quotes separate words, a double quote
// opens or closes quoting and is removed, "\"" gives a literal quote, every other backslash is
// literal. Protected blanks (0xFF) are turned into quoted blanks before a line is split.
#pragma once

#include <string>
#include <vector>

// Words of a line by the quote rule, quotes removed.
std::vector<std::string> split_words(const std::string &line);

// Words of a line at blanks outside double quotes, each exactly as written (quotes kept).
std::vector<std::string> split_raw_words(const std::string &line);

// One raw word with its quotes removed by the quote rule.
std::string unquote_word(const std::string &word);

// Each word that holds a protected blank outside quotes is enclosed in double quotes (a word
// that already holds quotes gets its protected blanks as quoted blanks instead); protected
// blanks inside quotes become blanks.
std::string quote_protected_blanks(const std::string &line);

enum { MAX_SPAWN_ARGUMENTS = 254 };

// A command line taken apart for starting a program.
struct SpawnLine {
  std::vector<std::string> argv;  // argv[0] is the program path without quotes
  std::string in_file;            // "< file": the child's standard input; empty none
  std::string out_file;           // "> file": the child's standard output; empty none
};

enum SpawnParse { SPAWN_OK, SPAWN_BAD_CALL, SPAWN_TOO_MANY };

// Splits a line for starting: the program word ends at the first blank (a quoted program at
// its closing quote); a word that begins with "<" or ">" names a redirection file (the rest of
// the word, else the next word). A line with no blank after the program word is a bad call;
// more than 254 further arguments are too many.
SpawnParse parse_spawn_line(const std::string &line, SpawnLine &out);
