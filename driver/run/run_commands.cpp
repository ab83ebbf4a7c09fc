// Running commands. Templates are expanded, dropped after an error unless they are clean-up
// templates ("!"), echoed at verbosity 1, and executed unless the run is dry. Long front-end
// commands move their arguments into an argument file that the driver writes itself, one word
// per line exactly as on the command line, so nothing in a word is expanded a second time.
#include "driver/run/run_commands.h"

#include <cstdio>

#include "driver/options/builtins.h"
#include "driver/run/command_words.h"
#include "driver/run/driver_state.h"
#include "driver/options/error_flag.h"
#include "driver/options/message.h"
#include "driver/run/process.h"
#include "driver/run/run_timing.h"
#include "driver/run/scratch_buffer.h"
#include "driver/run/templates.h"

namespace {

bool starts_with(const std::string &s, const char *p) {
  return s.compare(0, std::char_traits<char>::length(p), p) == 0;
}

bool is_front_end() { return drv.cur_tool == TOOL_C_FE || drv.cur_tool == TOOL_CXX_FE; }

// Echo, dry run and execution of a finished command line. An interrupt that arrived in the
// meantime (the echo itself may meet a reader that went away) still stops a tool.
// Under -Vt every command but a removal shows how long it took.
int echo_and_execute(const std::string &command, bool cleanup, bool removal) {
  if (drv.verbosity >= 1 && !starts_with(command, "echo")) drv_message("%s\n", command.c_str());
  bool timed = drv.timing && !removal;
  long start = timed ? drv_clock_ms() : 0;
  int result = 0;
  if (!drv.dry_run) {
    if (drv_error() != 0 && !cleanup)
      result = 1;
    else
      result = execute_command(command);
  }
  if (timed) print_elapsed(start);
  return result;
}

bool write_argument_file(const std::string &path, const std::vector<std::string> &words) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) {
    drv_message("(W) cannot open file \"%s\"\n", path.c_str());
    return false;
  }
  for (const std::string &w : words) {
    fputs(w.c_str(), f);
    fputc('\n', f);
  }
  return fclose(f) == 0;
}

}  // namespace

std::string make_argument_file(const std::string &command, std::string &file) {
  file.clear();
  if (command.size() < ARGUMENT_FILE_LIMIT && !drv.argfiles_always) return command;
  size_t prog_end;
  if (!command.empty() && command[0] == '"') {
    size_t close = command.find('"', 1);
    prog_end = close == std::string::npos ? std::string::npos : command.find(' ', close);
  } else {
    prog_end = command.find(' ');
  }
  if (prog_end == std::string::npos) return command;

  int tool = drv.cur_tool;
  drv.cur_tool = TOOL_ARGFILE;
  std::string name = temp_base() + ".arg";
  drv.cur_tool = tool;

  size_t keep = prog_end;
  if (drv.family == FAMILY_PPC) {
    size_t rc = command.find("-RC ", prog_end);
    if (rc != std::string::npos) keep = rc + 4;
  }
  std::string kept = command.substr(0, keep);
  std::vector<std::string> words = split_raw_words(command.substr(keep));
  std::vector<std::string> written;
  std::string redirect;
  for (size_t i = 0; i < words.size(); i++) {
    if (words[i][0] == '>') {
      redirect = words[i].size() > 1 ? words[i].substr(1)
                                     : (i + 1 < words.size() ? words[++i] : std::string());
      continue;
    }
    written.push_back(words[i]);
  }
  if (!drv.dry_run && !write_argument_file(unquote_word(name), written)) return command;
  file = name;
  if (!kept.empty() && kept.back() != ' ') kept += ' ';
  std::string out = kept + "-d " + name;
  if (!redirect.empty()) out += " > " + redirect;
  return out;
}

int run_template(const std::string &templ, bool name_outputs) {
  if (starts_with(templ, "$rm") && (drv.keep_temps || drv.verbosity > 2)) return 0;
  if (starts_with(templ, "$irm")) {
    if (drv.cur_tool != TOOL_NONE && (drv.keep_temps || drv.verbosity > 2)) return 0;
    if (drv.cur_tool == TOOL_NONE && !drv.keep_temps) return 0;
  }
  drv.removal_mark = false;
  std::string command = expand_template(templ, name_outputs);
  if (command.empty()) return 0;
  bool cleanup = !templ.empty() && templ.back() == '!';
  if (drv_error() != 0 && !cleanup) return 1;
  if (drv.cur_tool == TOOL_IPA) return 0;

  if (drv.verbosity >= 3) drv_message("-|%s|-\n", command.c_str());
  command = quote_protected_blanks(command);
  if (drv.verbosity >= 3) drv_message(":|%s|:\n", command.c_str());

  std::string argfile;
  bool front_end = is_front_end() && !drv.removal_mark;
  if (front_end) command = make_argument_file(command, argfile);
  int result = echo_and_execute(command, cleanup, drv.removal_mark);

  if (!argfile.empty() && !drv.keep_temps && drv.verbosity < 3) {
    int tool = drv.cur_tool;
    drv.cur_tool = TOOL_ARGFILE_RM;
    echo_and_execute("del " + argfile, true, true);
    drv.cur_tool = tool;
  }
  return result;
}

bool run_template_list(const std::vector<std::string> &list, bool name_outputs) {
  bool failed = false;
  for (const std::string &t : list) {
    if (failed && (t.empty() || t.back() != '!')) continue;
    fflush(stderr);
    fflush(stdout);
    int rc = run_template(t, name_outputs);
    if (rc == 0) continue;
    // A link-selection text shows the code; the failure still counts.
    if (!drv.link_selection.empty()) drv_message("rc = %d\n", rc);
    failed = true;
  }
  if (failed) drv_set_error();
  return !failed;
}

int execute_command(const std::string &line) {
  if (drv.verbosity >= 3) drv_message("+|%s|+\n", line.c_str());
  int result = 0;
  if (run_builtin(line, result)) return result;
  if (drv.verbosity >= 3) drv_message("||%s||\n", line.c_str());
  result = drv_spawn(line);
  if (result == -1) drv_message("(F) cannot execute program: %s\n", line.c_str());
  return result;
}

int drv_spawn(const std::string &line) {
  SpawnLine s;
  switch (parse_spawn_line(line, s)) {
    case SPAWN_BAD_CALL: drv_message("(F) internal compiler error - bad system call\n"); return -1;
    case SPAWN_TOO_MANY: drv_message("(F) too many arguments\n"); return 1;
    case SPAWN_OK: break;
  }
  if (drv.verbosity >= 3 && !line.empty() && line[0] == '"')
    drv_message("-:%s:-\n", s.argv[0].c_str());
  int rc = process_run(s);
  if (rc == PROCESS_CANNOT_REDIRECT) {
    drv_message("(F) cannot open file for output\n");
    return 1;
  }
  return rc == PROCESS_CANNOT_START ? -1 : rc;
}
