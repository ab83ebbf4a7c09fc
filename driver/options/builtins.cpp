// Built-in commands. Their words are split by the same quote rule as a tool's arguments, with
// every double quote removed, so a quoted directory holding a blank names one file.
#include "driver/options/builtins.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "driver/run/command_words.h"
#include "driver/options/message.h"

namespace {

void cannot_open(const std::string &name) {
  drv_message("(W) cannot open file \"%s\"\n", name.c_str());
}

void del(const std::vector<std::string> &w) {
  for (size_t i = 1; i < w.size(); i++) unlink(w[i].c_str());
}

// Appends the file `from` to the open stream; false when it cannot be read.
bool append_file(const std::string &from, FILE *to) {
  FILE *in = fopen(from.c_str(), "rb");
  if (in == nullptr) return false;
  char block[512];
  size_t n;
  while ((n = fread(block, 1, sizeof block, in)) > 0) fwrite(block, 1, n, to);
  fclose(in);
  return true;
}

bool same_file(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void copy(const std::vector<std::string> &w) {
  if (w.size() < 3) {
    cannot_open(w.size() < 2 ? "" : w[1]);
    return;
  }
  // One file under two spellings would be truncated onto itself.
  if (w[1] == w[2] || same_file(w[1], w[2])) return;
  FILE *in = fopen(w[1].c_str(), "rb");
  if (in == nullptr) {
    cannot_open(w[1]);
    return;
  }
  fclose(in);
  FILE *out = fopen(w[2].c_str(), "wb");
  if (out == nullptr) {
    cannot_open(w[2]);
    return;
  }
  append_file(w[1], out);
  fclose(out);
}

// "cat f1 f2 ... > out"; without "> out" there is nothing to write to.
void cat(const std::vector<std::string> &w) {
  size_t gt = 1;
  while (gt < w.size() && w[gt] != ">") gt++;
  if (gt + 1 != w.size() - 1 || gt >= w.size()) {
    cannot_open(gt + 1 < w.size() ? w[gt + 1] : "");
    return;
  }
  FILE *out = fopen(w[gt + 1].c_str(), "wb");
  if (out == nullptr) {
    cannot_open(w[gt + 1]);
    return;
  }
  for (size_t i = 1; i < gt; i++) append_file(w[i], out);
  fclose(out);
}

// "echo text > file" replaces the file with the text and a newline; ">>" appends.
void echo(const std::vector<std::string> &w) {
  size_t n = w.size();
  if (n < 3 || (w[n - 2] != ">" && w[n - 2] != ">>")) {
    cannot_open(n >= 1 ? w[n - 1] : "");
    return;
  }
  std::string text;
  for (size_t i = 1; i + 2 < n; i++) text += (i > 1 ? " " : "") + w[i];
  FILE *out = fopen(w[n - 1].c_str(), w[n - 2] == ">" ? "wb" : "ab");
  if (out == nullptr) {
    cannot_open(w[n - 1]);
    return;
  }
  fputs(text.c_str(), out);
  fputc('\n', out);
  fclose(out);
}

}  // namespace

bool run_builtin(const std::string &line, int &result) {
  std::vector<std::string> w = split_words(line);
  if (w.empty()) return false;
  const std::string &name = w[0];
  if (name == "del")
    del(w);
  else if (name == "copy")
    copy(w);
  else if (name == "cat")
    cat(w);
  else if (name == "echo")
    echo(w);
  else
    return false;
  result = 0;
  return true;
}
