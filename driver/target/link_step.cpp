// The steps after the last input: the link (after the link set-up) and the library. Past the
// inputs "$temp" names a file of the output's base name in the run's temporary directory.
#include <cstdio>

#include "driver/run/command_words.h"
#include "driver/run/driver_state.h"
#include "driver/options/error_flag.h"
#include "driver/run/flows.h"
#include "driver/options/message.h"
#include "driver/run/run_commands.h"
#include "driver/run/scratch_buffer.h"
#include "driver/run/templates.h"

namespace {

void past_inputs() {
  drv.cur_input = static_cast<int>(drv.inputs.size());
  drv.cur_lang = drv.mode;
}

std::string plain_name(const std::string &name) {
  std::string out = unquote_word(name);
  for (char &c : out)
    if (c == PROTECTED_BLANK) c = ' ';
  return out;
}

// The librarian's script: written by the driver, fresh on every run, never through a
// template, so member names are taken exactly as they stand.
bool write_library_script(const std::string &path) {
  std::string text = "create " + plain_name(drv.output_name) + "\n";
  for (const FileEntry &f : drv.inputs) {
    int c = f.cls;
    if (c >= 0 && c <= 8)
      text += "addmod " + plain_name(drv.object_dir + f.base + "." + drv.obj_suffix) + "\n";
    else if (c == 9 || c == 10 || c == 14 || c == 15 || c == 16)
      text += "addmod " + plain_name(f.name) + "\n";
  }
  text += "save\nend\n";
  FILE *out = fopen(path.c_str(), "wb");
  if (out == nullptr) {
    drv_message("(W) cannot open file \"%s\"\n", path.c_str());
    return false;
  }
  fwrite(text.data(), 1, text.size(), out);
  return fclose(out) == 0;
}

}  // namespace

void link_step() {
  past_inputs();
  if (source_count() > 1 && !drv.dry_run) drv_message("Linking...\n");
  link_setup();
  std::vector<std::string> list = drv_row().seqs[drv.mode == 1 ? SEQ_LINK_CXX : SEQ_LINK_C];
  if (drv.link_without_libs && !list.empty() && !(drv.link_libs && !drv.output_name.empty())) {
    // Without -RGL the link carries no library variables.
    if (!drv.link_libs) {
      size_t cut = list[0].find("$l", 20);
      if (cut != std::string::npos) list[0].erase(cut);
    }
  }
  run_template_list(list, true);
  if (drv.link_file_built && !drv.keep_temps) run_template("del $temp.cmd!", true);
  drv.link_file_in_run_dir = false;
  if (drv.inputs.size() == 1 && compiled_class(drv.inputs[0].cls) && drv_error() == 0 &&
      !drv.older_tools)
    run_template("$rm $first.$obj", true);
}

void build_library() {
  past_inputs();
  drv.cur_tool = TOOL_BD;
  // The output check dropped the name and said why; nothing of the user's is touched.
  if (drv.output_name.empty()) {
    drv_set_error();
    return;
  }
  run_template("$rm $temp.cmd ($first.lib)", true);
  std::string script = temp_base() + ".cmd";
  if (!drv.dry_run && !write_library_script(unquote_word(script))) {
    drv_set_error();
    return;
  }
  run_template_list({"$bd $user  < $temp.cmd", "$rm $temp.cmd!"}, true);
}
