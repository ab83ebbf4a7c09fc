// Output checks and the per-file flows. Each flow runs one template list of the family row by
// the stop phase; "(...)" names the "-o" output only when the run stops after this step, so at
// the link and library phases every input keeps its own object name.
#include "driver/run/flows.h"

#include "driver/run/driver_state.h"
#include "driver/options/message.h"
#include "driver/run/run_commands.h"
#include "driver/run/scratch_buffer.h"

namespace {

void drop_output() {
  drv_message("(W) -o option ignored\n");
  drv.output_name.clear();
}

// The list index of a flow at the current stop phase, or -1 when the flow does nothing.
int list_index(int first) {
  switch (drv.stop_phase) {
    case STOP_E: return first + 0;
    case STOP_P: return first + 1;
    case STOP_Y: return first + 2;
    case STOP_RF: return first + 3;
    case STOP_S: return first + 4;
    case STOP_C:
    case STOP_LIB:
    case STOP_LINK: return first + 5;
    default: return -1;
  }
}

void announce() {
  if (source_count() > 1 && !drv.dry_run) drv_message("%s:\n", drv.inputs[drv.cur_input].name.c_str());
}

void run_flow(int seq, int lang) {
  announce();
  if (seq < 0) return;
  drv.cur_lang = lang;
  run_template_list(drv_row().seqs[seq], drv.stop_phase <= STOP_C);
}

}  // namespace

void check_outputs() {
  if (drv.inputs.empty() && !drv.help && !(drv.stop_phase == STOP_LINK && !drv.command_file.empty()))
    drv_message("(W) no file arguments specified\n");
  if (!drv.output_name.empty()) {
    bool overwrites = false;
    for (const FileEntry &f : drv.inputs) {
      // The link would also write over the object that a source's own flow leaves.
      bool object = drv.stop_phase == STOP_LINK && compiled_class(f.cls) &&
                    drv.output_name == drv.object_dir + f.base + "." + drv.obj_suffix;
      if (f.name == drv.output_name || object) {
        drv_message("(W) output would overwrite \"%s\"; -o option ignored\n",
                    drv.output_name.c_str());
        drv.output_name.clear();
        overwrites = true;
        break;
      }
    }
    if (!overwrites && drv.inputs.size() > 1 && drv.stop_phase != STOP_LIB &&
        drv.stop_phase != STOP_LINK)
      drop_output();
  }
  if (drv.stop_phase == STOP_E && !drv.output_name.empty()) drop_output();
}

void complete_output_name() {
  std::string &out = drv.output_name;
  if (out.empty()) return;
  size_t sep = out.find_last_of("/\\");
  if (out.find('.', sep == std::string::npos ? 0 : sep + 1) != std::string::npos) return;
  const char *suffix = nullptr;
  switch (drv.stop_phase) {
    case STOP_P: suffix = drv.mode == 1 ? "ixx" : "i"; break;
    case STOP_S: suffix = drv.src_suffix.c_str(); break;
    case STOP_C: suffix = drv.obj_suffix.c_str(); break;
    case STOP_LINK: suffix = drv.exe_suffix.c_str(); break;
    default: break;
  }
  if (suffix != nullptr) out += std::string(".") + suffix;
}

void c_flow() { run_flow(list_index(SEQ_C_FIRST), 0); }

void cxx_flow() { run_flow(list_index(SEQ_CXX_FIRST), 1); }

void asm_flow() {
  int stop = drv.stop_phase;
  run_flow(stop == STOP_C || stop == STOP_LIB || stop == STOP_LINK ? SEQ_ASM : -1, drv.mode);
}
