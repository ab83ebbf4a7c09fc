// The run of the driver and the front-end choice line of -RL.
#include "driver/driver_loop.h"

#include "driver/driver_state.h"
#include "driver/message.h"

namespace {

const char *const kFeNames[4] = {"NONE", "vxfe -jlc", "vxfe -jlc++", "error!"};

const char *fe_name(int choice) { return kFeNames[choice >= 0 && choice <= 2 ? choice : 3]; }

}  // namespace

int driver_loop() {
  // After -Vv or -Rv nothing is compiled.
  if (drv.banner_shown) return drv.error_flag;
  return drv.error_flag;
}

void print_fe_choice_line() {
  int m = drv.mode;
  const char *mode_name = m == 0 ? "C" : m == 1 ? "C++" : "error!";
  int mi = m == 1 ? 1 : 0;
  drv_message("(I) RL: Driver type %d=%s, ", m, mode_name);
  drv_message("C is compiled by %d=%s, ", drv.fe_choice[mi][0], fe_name(drv.fe_choice[mi][0]));
  drv_message("C++ is compiled by %d=%s\n", drv.fe_choice[mi][1], fe_name(drv.fe_choice[mi][1]));
}
