// The one scratch buffer of the driver. It starts at 256 bytes and grows as needed; the blank
// rule lives here so that every command and option string is built the same way.
#include "driver/run/scratch_buffer.h"

namespace {
std::string sbuf;
}

void sbuf_clear() {
  sbuf.clear();
  if (sbuf.capacity() < 256) sbuf.reserve(256);
}

void sbuf_append_char(char c) {
  if (c == ' ' && !sbuf.empty() && sbuf.back() == ' ') return;
  sbuf.push_back(c);
}

void sbuf_append(const std::string &text) {
  if ((!text.empty() && text[0] == '"') || (!sbuf.empty() && sbuf.back() == '"')) {
    sbuf += text;
    return;
  }
  for (char c : text) sbuf_append_char(c);
}

std::string sbuf_dup() { return sbuf; }

const std::string &sbuf_text() { return sbuf; }

void strvar_append(std::string &var, std::initializer_list<std::string> texts) {
  sbuf_clear();
  sbuf += var;
  for (const std::string &t : texts) sbuf_append(t);
  var = sbuf_dup();
}

std::string protect_blanks(const std::string &text) {
  std::string out = text;
  for (char &c : out)
    if (c == ' ') c = PROTECTED_BLANK;
  return out;
}
