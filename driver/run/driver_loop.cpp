// The run of the driver: output checks, the run's temporary directory, every input through
// its flow in command-line order, then the link or the library, and the exit code. The
// front-end choice line of -RL lives here too.
#include "driver/run/driver_loop.h"

#include <fcntl.h>
#include <unistd.h>


#include "driver/options/banners.h"
#include "driver/run/driver_state.h"
#include "driver/options/error_flag.h"
#include "driver/run/flows.h"
#include "driver/options/message.h"
#include "driver/run/process.h"
#include "driver/run/run_commands.h"
#include "driver/run/run_directory.h"
#include "driver/run/run_timing.h"
#include "driver/target/family_row.h"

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

// The tools' versions: the front end's, then (unless -Vb asked for the front ends alone) the
// assembler's and the linker's. Nothing is compiled.
void version_listing() {
  role_slot(ROLE_C_FE).user.clear();
  if (drv.combined_fe || drv.family == 2 || drv.family == 3) drv_compiler_banner();
  FamilyRow &row = drv_row();
  run_template_list(row.seqs[drv.mode == 1 ? SEQ_VERSION_CXX : SEQ_VERSION_C], false);
  if (drv.version_banner) return;
  if (drv.older_tools && drv.pass_flag == 0) run_template("$be -version", false);
  drv_message("\n");
  run_template("$as -V", false);
  drv_message("\n");
  run_template("$ld -V", false);
}

// -Re and +E: the tools' standard error goes to the file, appended; the driver's own messages
// go to standard output anyway. A file that cannot be opened changes nothing.
void open_stderr_file() {
  if (drv.stderr_file.empty()) return;
  int fd = open(drv.stderr_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  fflush(stderr);
  int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (saved < 0 || dup2(fd, 2) < 0) {
    if (saved >= 0) close(saved);
    close(fd);
    return;
  }
  close(fd);
  drv.saved_stderr = saved;
}

void close_stderr_file() {
  if (drv.saved_stderr < 0) return;
  fflush(stderr);
  dup2(drv.saved_stderr, 2);
  close(drv.saved_stderr);
  drv.saved_stderr = -1;
}

// Everything between the version listing and the end of the run.
void compile_and_link() {
  check_outputs();
  complete_output_name();
  open_stderr_file();
  if (needs_run_directory() && drv_error() == 0 && !make_run_directory()) {
    drv_set_error();
    return;
  }
  run_inputs();
  if (drv.inputs.empty() && drv.help) return;
  if (drv_error() == 0) {
    if (!drv.inputs.empty() && drv.stop_phase == STOP_LINK)
      link_step();
    else if (!drv.inputs.empty() && drv.stop_phase == STOP_LIB)
      build_library();
    else if (drv.inputs.empty() && drv.stop_phase == STOP_LINK && !drv.command_file.empty())
      link_step();
  }
}

}  // namespace

int driver_loop() {
  install_interrupt_handler();
  // With -Vt but no echo the whole run is timed instead of each command.
  long run_start = -1;
  if (drv.timing && drv.verbosity == 0) {
    run_start = drv_clock_ms();
    drv.timing = false;
  }
  // After -Vv or -Rv nothing is compiled.
  if (drv.banner_shown) return drv_error();
  if (drv.version_list) {
    version_listing();
    return drv_error();
  }
  if (drv.version_banner) drv_compiler_banner();
  compile_and_link();
  remove_run_directory();
  close_stderr_file();
  if (drv.inputs.empty() && drv.help && drv_error() == 0) {
    drv_usage();
    return 0;
  }
  if (run_start >= 0) print_elapsed(run_start);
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
