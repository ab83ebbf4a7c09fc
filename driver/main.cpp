// vxcppc: the compiler driver's process entry. It learns who it is from its own name, reads
// the command line and runs the driver loop; everything else lives in the vx_driver library.
#include <new>

#include "driver/options/banners.h"
#include "driver/options/command_line.h"
#include "driver/run/driver_loop.h"
#include "driver/run/driver_state.h"
#include "driver/options/identity.h"
#include "driver/options/message.h"
#include "driver/options/upgrade.h"

int main(int argc, char **argv) {
  try {
    drv_reset();
    int refused = drv_identify(argc > 0 && argv[0] != nullptr ? argv[0] : "");
    if (refused != 0) return refused & 0xFF;
    if (argc < 2) {
      drv_usage();
      return 0;
    }
    parse_command_line(argc, argv);
    if (drv.upgrade) return drv_upgrade() & 0xFF;
    if (drv.build_lines) drv_build_lines();
    return driver_loop();
  } catch (const std::bad_alloc &) {
    drv_no_memory();
  }
}
