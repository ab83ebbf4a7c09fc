// Command words by the quote rule (see command_words.h). Everything here is text work; the
// process layer only receives the finished argument vector and the redirection names.
#include "driver/run/command_words.h"

#include "driver/run/scratch_buffer.h"

namespace {

// Backslashes do not escape each other: in a\\"b the first is literal and the second escapes the
// quote. A true result means s[i + 1] exists, so callers may step over both characters.
bool escaped_quote(const std::string &s, size_t i) {
  return s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '"';
}

}  // namespace

// An unclosed quote makes the rest of the line one word. Runs of blanks yield no empty words,
// while "" is kept as a two-character word.
std::vector<std::string> split_raw_words(const std::string &line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (size_t i = 0; i < line.size(); i++) {
    char c = line[i];
    if (c == ' ' && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (escaped_quote(line, i)) {
      word += "\\\"";
      i++;
      continue;
    }
    if (c == '"') quoted = !quoted;
    word += c;
  }
  if (in_word) words.push_back(word);
  return words;
}

std::string unquote_word(const std::string &word) {
  std::string out;
  for (size_t i = 0; i < word.size(); i++) {
    if (escaped_quote(word, i)) {
      out += '"';
      i++;
    } else if (word[i] != '"') {
      out += word[i];
    }
  }
  return out;
}

// Quotes go only after the split, so "b c" stays one word and "" becomes an empty one.
std::vector<std::string> split_words(const std::string &line) {
  std::vector<std::string> words = split_raw_words(line);
  for (std::string &w : words) w = unquote_word(w);
  return words;
}

std::string quote_protected_blanks(const std::string &line) {
  if (line.find(PROTECTED_BLANK) == std::string::npos) return line;
  std::string out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      out += line[i++];
      continue;
    }
    // One word: up to the next blank outside quotes.
    size_t start = i;
    // This first pass finds the word's end and decides how to quote it.
    bool quoted = false, has_quote = false, bare_protected = false;
    while (i < line.size() && (line[i] != ' ' || quoted)) {
      if (escaped_quote(line, i)) {
        i += 2;
        continue;
      }
      if (line[i] == '"') {
        quoted = !quoted;
        has_quote = true;
      } else if (line[i] == PROTECTED_BLANK && !quoted) {
        bare_protected = true;
      }
      i++;
    }
    std::string word = line.substr(start, i - start);
    // With # as the protected blank, a#b becomes "a b". A word with its own quotes cannot be
    // wrapped, so -D"x"#y becomes -D"x"" "y, which still splits as the single word -Dx y.
    if (bare_protected && !has_quote) {
      for (char &c : word)
        if (c == PROTECTED_BLANK) c = ' ';
      out += "\"" + word + "\"";
      continue;
    }
    // An unclosed quote can leave this true after the first pass.
    quoted = false;
    for (size_t k = 0; k < word.size(); k++) {
      if (escaped_quote(word, k)) {
        out += "\\\"";
        k++;
        continue;
      }
      char c = word[k];
      if (c == '"') quoted = !quoted;
      if (c == PROTECTED_BLANK)
        out += quoted ? " " : "\" \"";
      else
        out += c;
    }
  }
  return out;
}

SpawnParse parse_spawn_line(const std::string &line, SpawnLine &out) {
  out = SpawnLine();
  // The program word, a quoted one up to its closing quote.
  size_t end;
  if (!line.empty() && line[0] == '"') {
    size_t close = line.find('"', 1);
    end = close == std::string::npos ? line.size() : line.find(' ', close);
  } else {
    end = line.find(' ');
  }
  // "ls" alone is a bad call, but "ls " with a trailing blank passes with no arguments.
  if (end == std::string::npos || end >= line.size()) return SPAWN_BAD_CALL;
  out.argv.push_back(unquote_word(line.substr(0, end)));
  std::vector<std::string> raw = split_raw_words(line.substr(end + 1));
  for (size_t i = 0; i < raw.size(); i++) {
    const std::string &w = raw[i];
    // Testing the raw word keeps a quoted ">" as an ordinary argument, since it begins with the
    // quote. Raw words are never empty, so w[0] exists.
    if (w[0] == '<' || w[0] == '>') {
      std::string name = w.substr(1);
      // A lone ">" at the end leaves the name empty, which means no redirection. When one is
      // repeated, the last name wins.
      if (name.empty() && i + 1 < raw.size()) name = raw[++i];
      (w[0] == '<' ? out.in_file : out.out_file) = unquote_word(name);
      continue;
    }
    out.argv.push_back(unquote_word(w));
  }
  // The program and the redirections do not count: 254 arguments pass, 255 do not.
  if (out.argv.size() - 1 > MAX_SPAWN_ARGUMENTS) return SPAWN_TOO_MANY;
  return SPAWN_OK;
}
