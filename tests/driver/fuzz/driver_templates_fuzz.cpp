// libFuzzer target over template expansion and the command splitter: random command lines
// (option state, inputs, the "-o" name), templates, current-input choices and command lines go
// through expand_template, the protected-blank quoting, the spawn splitter, the word splitter
// of the built-ins and the argument-file split. Nothing is executed and nothing is written:
// the run is dry, and built-in lines are only split.
//
// Input: segments separated by 0x01: argument words (separated by 0x02), a template, a free
// command line, and one byte that picks the current input, the language and names on/off.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "driver/options/command_line.h"
#include "driver/run/command_words.h"
#include "driver/run/driver_state.h"
#include "driver/options/identity.h"
#include "driver/options/message.h"
#include "driver/run/run_commands.h"
#include "driver/run/templates.h"

namespace {

void drop(const std::string &) {}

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

void split_everything(const std::string &line) {
  SpawnLine s;
  parse_spawn_line(line, s);
  split_words(line);
  for (const std::string &w : split_raw_words(line)) unquote_word(w);
}

// A fatal processor message ends the driver; here it ends only this input.
struct DriverExit {};
void throw_exit(int) { throw DriverExit(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> seg = split(std::string(reinterpret_cast<const char *>(data), size), '\x01');
  seg.resize(4);
  std::vector<std::string> words = split(seg[0], '\x02');
  if (words.size() > 32) words.resize(32);
  std::vector<const char *> argv{"/opt/vx/bin/vxcppc"};
  for (std::string &w : words) {
    // An option file under /dev could be endless.
    if (w.find("/dev") != std::string::npos) w = "-g";
    argv.push_back(w.c_str());
  }

  drv_reset();
  drv_message_sink = drop;
  drv_exit_hook = throw_exit;
  if (drv_identify(argv[0]) != 0) abort();
  try {
    parse_command_line(static_cast<int>(argv.size()), argv.data());
  } catch (const DriverExit &) {
    return 0;  // an unknown processor ends the driver before any template
  }
  drv.dry_run = true;
  drv.stem = 4321;
  drv.run_dir = "/nonexistent/with blank";

  unsigned pick = seg[3].empty() ? 0 : static_cast<unsigned char>(seg[3][0]);
  int count = static_cast<int>(drv.inputs.size());
  drv.cur_input = count == 0 ? -1 : static_cast<int>(pick % (count + 1));
  drv.cur_lang = (pick >> 4) & 1;
  bool names = (pick >> 5) & 1;

  std::string cmd = expand_template(seg[1], names);
  std::string quoted = quote_protected_blanks(cmd);
  split_everything(quoted);
  drv.cur_tool = TOOL_CXX_FE;
  drv.argfiles_always = (pick >> 6) & 1;
  std::string file;
  split_everything(make_argument_file(quoted, file));
  split_everything(quote_protected_blanks(seg[2]));
  return 0;
}
