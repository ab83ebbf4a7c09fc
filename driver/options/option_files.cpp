// Option files ("-d file"). The early scan and the main pass each read the file and walk its
// words; both split it the same way and rewrite its words as the early scan rewrites
// command-line words, so an option means the same from a file as from the command line.
#include <sys/stat.h>

#include <cstdio>

#include "driver/options/command_line.h"
#include "driver/run/driver_state.h"
#include "driver/options/message.h"

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '\0';
}

}  // namespace

std::vector<std::string> split_option_text(const std::string &text) {
  std::vector<std::string> words;
  size_t i = 0, n = text.size();
  while (i < n) {
    while (i < n && is_space(text[i])) i++;
    if (i >= n) break;
    std::string word;
    bool quoted = false;
    while (i < n && (quoted || !is_space(text[i]))) {
      char c = text[i++];
      if (c == '"') {
        if (!word.empty() && word.back() == '\\')
          word += c;
        else
          quoted = !quoted;
        continue;
      }
      word += c;
    }
    words.push_back(word);
  }
  return words;
}

bool read_option_file(const std::string &path, std::vector<std::string> &words) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::string text;
  char buf[8192];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
  bool ok = !ferror(f);
  fclose(f);
  if (!ok) return false;
  words = split_option_text(text);
  return true;
}

void main_option_file(const std::string &path) {
  // The early scan has warned at either limit; it read the same files in the same order.
  if (drv.main_level + 1 > OPTION_FILE_NESTING || drv.main_files >= OPTION_FILE_TOTAL) return;
  std::vector<std::string> words;
  if (!read_option_file(path, words)) {
    drv_message("(W) cannot open file \"%s\"\n", path.c_str());
    return;
  }
  drv.main_files++;
  for (std::string &w : words) {
    if (drv.verbosity >= 3) drv_message(";.|%s|.;\n", w.c_str());
    early_word_text(w, false);
  }
  drv.main_level++;
  main_pass(words);
  drv.main_level--;
}
