// The PowerPC link set-up, run just before the link: it completes the library names from the
// float, byte-order and library letters, moves the lib search path for processors and -Kq
// builds that have their own libraries, chooses the linker command file, and turns a link line
// that would be too long into a linker command file of "load" lines. The "load" lines are
// written by the driver itself, never through template expansion, so names stay as written.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>

#include "driver/run/command_words.h"
#include "driver/run/driver_state.h"
#include "driver/options/error_flag.h"
#include "driver/run/flows.h"
#include "driver/options/message.h"
#include "driver/target/processor.h"
#include "driver/run/run_commands.h"
#include "driver/run/run_directory.h"
#include "driver/run/scratch_buffer.h"
#include "driver/run/templates.h"

namespace {

const char *const kCommandFileLink = "$ld $fixed -o ($first.$exe) $user -c $temp.cmd";

std::string plain(const std::string &text) {
  std::string out = unquote_word(text);
  for (char &c : out)
    if (c == PROTECTED_BLANK) c = ' ';
  return out;
}

char float_letter() {
  if (drv.float_forced == 1) return 'h';
  if (drv.float_forced == 0) return 's';
  return drv.float_on > 0 ? 'h' : 's';
}

// The row holds base names; the letters complete them.
void powerpc_library_names(FamilyRow &row) {
  char f = float_letter();
  char e = drv.big_endian ? 'b' : 'l';
  row.pairs[PAIR_LIB2].name += std::string(1, f) + e + ".lib";
  row.pairs[PAIR_LIB00].name += std::string(1, drv.lib_e ? 'e' : 'n') + f + e + ".lib";
  if (drv.q_level == 2)
    row.pairs[PAIR_LIB1].name += std::string("_") + e + ".lib";
  else
    row.pairs[PAIR_LIB1] = FilePair();
}

bool ends_with(const std::string &s, const char *tail) {
  std::string t = tail;
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The lib search path becomes its first entry, with `text` appended when that ends in "lib";
// every file pair searched along the lib path follows it.
void move_lib_path(FamilyRow &row, const std::string &text) {
  std::string first = drv.lib_path.substr(0, drv.lib_path.find_first_of(";\t"));
  size_t lead = first.find_first_not_of(' ');
  first = lead == std::string::npos ? std::string() : first.substr(lead);
  while (!first.empty() && first.back() == ' ') first.pop_back();
  if (ends_with(first, "lib")) first += text;
  drv.lib_path = first;
  for (FilePair &p : row.pairs)
    if (!p.dirs.empty()) p.dirs = drv.lib_path;
}

std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// The length of the link line by its template and "$cmd"; too long past 1919, and always
// under -Rd.
bool link_line_too_long(FamilyRow &row) {
  const std::vector<std::string> &seq = row.seqs[drv.mode == 1 ? SEQ_LINK_CXX : SEQ_LINK_C];
  std::string line = seq.empty() ? std::string() : expand_template(seq[0], true);
  std::string cmd = expand_template("$cmd", true);
  bool too_long = line.size() + cmd.size() + 4 > LINK_LINE_LIMIT;
  return too_long || drv.argfiles_always;
}

std::string pair_path(const FilePair &p) {
  if (p.name.empty()) return std::string();
  return plain(p.dirs.empty() ? p.name : find_tool(p.dirs, p.name));
}

bool same_file(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string link_file_path() { return plain(temp_base() + ".cmd"); }

// Under -Rk "$temp.cmd" is a file beside the output, which may be the very command file that
// is copied into it: the linker command file then goes to the run's own directory.
bool place_link_file(const FilePair &cmd) {
  if (!drv.keep_temps || cmd.name.empty()) return true;
  std::string from = cmd.dirs.empty() ? plain(cmd.name) : pair_path(cmd);
  if (!same_file(from, link_file_path())) return true;
  if (drv.run_dir.empty() && !make_run_directory()) {
    drv_set_error();
    return false;
  }
  drv.link_file_in_run_dir = true;
  return true;
}

void build_link_command_file(FamilyRow &row) {
  if (!drv.link_selection.empty())
    drv_message("(W) linker invocation line longer than %d; building a command file\n",
                LINK_LINE_LIMIT);
  if (!place_link_file(row.pairs[PAIR_CMD])) return;
  if (!row.pairs[PAIR_CMD].name.empty()) {
    run_template("copy $cmd $temp.cmd", true);
    row.pairs[PAIR_CMD] = FilePair{"", link_file_path()};
  } else {
    run_template("del $temp.cmd", true);
  }
  std::string text;
  if (!row.pairs[PAIR_ST1].name.empty()) {
    text += "load " + pair_path(row.pairs[PAIR_ST1]) + "\n";
    row.pairs[PAIR_ST1] = FilePair();
  }
  for (const FileEntry &f : drv.inputs) {
    int c = f.cls;
    if (compiled_class(c))
      text += "load " + plain(drv.object_dir + f.base + "." + drv.obj_suffix) + "\n";
    else if (c == 9 || c == 10 || c == 14 || c == 15 || c == 16)
      text += "load " + plain(f.name) + "\n";
  }
  std::vector<int> libs;
  if (drv.mode == 1) libs = {PAIR_LIB01, PAIR_LIB00};
  libs.insert(libs.end(), {PAIR_LIB1, PAIR_LIB2, PAIR_LIB3});
  for (int p : libs) {
    if (row.pairs[p].name.empty()) continue;
    text += "load " + pair_path(row.pairs[p]) + "\n";
    row.pairs[p] = FilePair();
  }
  if (!drv.dry_run && drv_error() == 0) {
    std::string path = link_file_path();
    FILE *out = fopen(path.c_str(), "ab");
    if (out == nullptr) {
      drv_message("(W) cannot open file \"%s\"\n", path.c_str());
      drv_set_error();
    } else {
      fwrite(text.data(), 1, text.size(), out);
      if (fclose(out) != 0) drv_set_error();
    }
  }
  for (int s : {SEQ_LINK_C, SEQ_LINK_CXX})
    if (!row.seqs[s].empty()) row.seqs[s][0] = kCommandFileLink;
  drv.link_file_built = true;
}

}  // namespace

void link_setup() {
  FamilyRow &row = drv_row();
  ToolSlot &ld = role_slot(ROLE_LD);
  if (drv.family == FAMILY_PPC) powerpc_library_names(row);
  if (drv.q_level == 0 || (drv.link_without_libs && !drv.link_libs)) {
    for (int p : {PAIR_LIB00, PAIR_LIB01, PAIR_LIB1, PAIR_LIB2}) row.pairs[p] = FilePair();
    if (drv.q_level == 0 && drv.link_without_libs) ld.user = " -nq " + ld.user;
  } else if (drv.family == FAMILY_PPC) {
    if (drv.processor == "750gx_dd11_8") move_lib_path(row, "750gx_dd11_8");
    if (drv.kq_mark) move_lib_path(row, drv.spe_mark != 0 ? "_kq_spe" : "_kq");
  }
  if (drv.link_without_libs && drv.processor.empty()) strvar_append(ld.user, {" -p603"});

  FilePair &cmd = row.pairs[PAIR_CMD];
  if (drv.command_file.empty()) {
    if (!drv.processor.empty()) {
      if (drv.desc_flag > 0) {
        if (!drv.older_tools || drv.link_libs) {
          std::string named = proc_command_file(drv.processor);
          if (!named.empty()) cmd.name = named;
        }
      } else {
        cmd.name = "p" + lower(drv.processor) + ".cmd";
      }
    }
    if (drv.link_without_libs && !drv.link_cmd) cmd = FilePair();
    if (link_line_too_long(row))
      build_link_command_file(row);
    else if (drv.link_cmd)
      role_append(ROLE_LD, {expand_template(" -c $cmd", true)});
  } else {
    cmd = FilePair{"", drv.command_file};
    if (link_line_too_long(row)) {
      build_link_command_file(row);
    } else {
      std::string name = drv.command_file;
      bool blank = name.find(' ') != std::string::npos ||
                   name.find(PROTECTED_BLANK) != std::string::npos;
      role_append(ROLE_LD, {" -c " + (blank ? "\"" + plain(name) + "\"" : name)});
    }
  }
}
