// libFuzzer target over the driver's command line: random argument vectors and option-file
// texts (quotes, 0xFF, NUL, long words, nesting) go through parse_command_line, which must not
// crash, leak or run into undefined behaviour. Nothing runs a tool: -RU only sets a flag, and
// an unknown processor ends the input instead of the process.
//
// Input: segments separated by 0x01. The first segment holds the argument words, separated by
// 0x02; the next ones (up to four) are the texts of the option files f0 to f3 in a scratch
// directory, which the words can name ("-d f0", "-df1").
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/options/command_line.h"
#include "driver/run/driver_state.h"
#include "driver/options/identity.h"
#include "driver/options/message.h"

namespace {

void drop(const std::string &) {}

// A fatal processor message ends the driver; here it ends only this input.
struct DriverExit {};
void throw_exit(int) { throw DriverExit(); }

std::string the_scratch_dir;

void remove_scratch() {
  for (int i = 0; i < 4; i++) unlink((the_scratch_dir + "/f" + std::to_string(i)).c_str());
  rmdir(the_scratch_dir.c_str());
}

std::string scratch_dir() {
  if (the_scratch_dir.empty()) {
    char templ[] = "/tmp/vxdrvfuzz.XXXXXX";
    if (mkdtemp(templ) == nullptr) abort();
    the_scratch_dir = templ;
    if (chdir(the_scratch_dir.c_str()) != 0) abort();
    atexit(remove_scratch);
  }
  return the_scratch_dir;
}

std::vector<std::string> split(const std::string &s, char sep) {
  std::vector<std::string> parts;
  size_t i = 0;
  for (;;) {
    size_t j = s.find(sep, i);
    parts.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) return parts;
    i = j + 1;
  }
}

void write_text(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

}  // namespace

// Option files that name each other are read up to the driver's limit of 1,000 files per pass:
// an input frees megabytes of words, and the default quarantine with the allocator's caches
// took a fork job past the fuzzer's memory bound without any leak.
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string dir = scratch_dir();
  std::vector<std::string> segments =
      split(std::string(reinterpret_cast<const char *>(data), size), '\x01');
  for (int i = 0; i < 4; i++)
    write_text(dir + "/f" + std::to_string(i),
               static_cast<size_t>(i) + 1 < segments.size() ? segments[i + 1] : std::string());

  std::vector<std::string> words = split(segments[0], '\x02');
  if (words.size() > 64) words.resize(64);
  std::vector<const char *> argv{"/opt/vx/bin/vxcppc"};
  for (std::string &w : words) argv.push_back(w.c_str());  // a NUL ends the word early

  drv_reset();
  drv_message_sink = drop;
  drv_exit_hook = throw_exit;
  if (drv_identify(argv[0]) != 0) abort();
  try {
    parse_command_line(static_cast<int>(argv.size()), argv.data());
  } catch (const DriverExit &) {
  }
  return 0;
}
