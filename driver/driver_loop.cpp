// The run of the driver: output checks, the run's temporary directory, every input through
// its flow in command-line order, then the link or the library, and the exit code. The
// front-end choice line of -RL lives here too.
#include "driver/driver_loop.h"

#include "driver/banners.h"
#include "driver/driver_state.h"
#include "driver/error_flag.h"
#include "driver/flows.h"
#include "driver/message.h"
#include "driver/process.h"
#include "driver/run_directory.h"

namespace {

const char *const kFeNames[4] = {"NONE", "vxfe -jlc", "vxfe -jlc++", "error!"};

const char *fe_name(int choice) { return kFeNames[choice >= 0 && choice <= 2 ? choice : 3]; }

// Something will run that may put a file under "$temp".
bool needs_run_directory() {
  if (drv.keep_temps) return false;
  if (!drv.inputs.empty()) return true;
  return drv.stop_phase == STOP_LINK && !drv.command_file.empty();
}

void run_inputs() {
  // The flows are chosen once: a C++ source that switches the mode leaves C sources alone.
  int mode = drv.mode == 1 ? 1 : 0;
  bool c_by_cxx = drv.fe_choice[mode][0] == 2;
  for (size_t i = 0; i < drv.inputs.size() && drv_error() == 0; i++) {
    drv.cur_input = static_cast<int>(i);
    drv.cur_tool = TOOL_NONE;
    int cls = drv.inputs[i].cls;
    if (cls == 0 || cls == 1) {
      c_by_cxx ? cxx_flow() : c_flow();
    } else if (cls >= 2 && cls <= 5) {
      if (drv.combined_fe) drv.mode = 1;
      cxx_flow();
    } else if (cls == 6 || cls == 7 || cls == 8 || cls == 11) {
      asm_flow();
    }
  }
}

}  // namespace

int driver_loop() {
  install_interrupt_handler();
  // After -Vv or -Rv nothing is compiled.
  if (drv.banner_shown) return drv_error();
  check_outputs();
  complete_output_name();
  if (needs_run_directory() && drv_error() == 0 && !make_run_directory()) {
    drv_set_error();
    return 1;
  }
  run_inputs();
  if (drv.inputs.empty() && drv.help) {
    drv_usage();
    remove_run_directory();
    return 0;
  }
  if (drv_error() == 0) {
    if (!drv.inputs.empty() && drv.stop_phase == STOP_LINK)
      link_step();
    else if (!drv.inputs.empty() && drv.stop_phase == STOP_LIB)
      build_library();
    else if (drv.inputs.empty() && drv.stop_phase == STOP_LINK && !drv.command_file.empty())
      link_step();
  }
  remove_run_directory();
  return drv_error();
}

void print_fe_choice_line() {
  int m = drv.mode;
  const char *mode_name = m == 0 ? "C" : m == 1 ? "C++" : "error!";
  int mi = m == 1 ? 1 : 0;
  drv_message("(I) RL: Driver type %d=%s, ", m, mode_name);
  drv_message("C is compiled by %d=%s, ", drv.fe_choice[mi][0], fe_name(drv.fe_choice[mi][0]));
  drv_message("C++ is compiled by %d=%s\n", drv.fe_choice[mi][1], fe_name(drv.fe_choice[mi][1]));
}
