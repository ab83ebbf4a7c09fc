// Fuzz target of the description markup parser: any bytes, read as a description file. A
// syntax message jumps back here instead of ending the run; every accepted tree is walked.
#include "dvs/reader.h"
#include "dvs/xml.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static std::jmp_buf after_error;
static FILE *current = nullptr;

static void leave_parse() { std::longjmp(after_error, 1); }

void dvs_no_memory() { std::abort(); }
void dvs_bad_data(const char *) {}

static size_t walk(const xml_node *e, int depth) {
  size_t n = 0;
  for (; e != nullptr; e = e->next) {
    n += std::strlen(xml_name(e));
    for (const xml_attribute *a = e->attrs; a != nullptr; a = a->next) {
      n += std::strlen(a->value) + static_cast<size_t>(xml_attr_num(e, a->name) & 1);
      if (!xml_has_attr(e, a->name)) std::abort();
    }
    if (depth < 10000) n += walk(e->child, depth + 1);
  }
  return n;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool quiet = false;
  if (!quiet) {
    quiet = std::freopen("/dev/null", "w", stdout) != nullptr;  // the parser's messages
    xml_syntax_exit = leave_parse;
  }
  current = fmemopen(const_cast<uint8_t *>(data), size, "r");
  if (current == nullptr) return 0;
  if (setjmp(after_error) == 0) walk(xml_parse_stream(current), 0);
  std::fclose(current);
  current = nullptr;
  return 0;
}
