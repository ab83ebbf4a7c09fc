// The driver's global state and its reset.
#include "driver/driver_state.h"

#include "driver/error_flag.h"
#include "driver/scratch_buffer.h"

DriverState drv;

void drv_reset() {
  drv = DriverState();
  drv.rows[FAMILY_PPC] = powerpc_row("", "");
  reset_suffix_table("src", "s", "obj", "o");
  sbuf_clear();
  drv_interrupt_mark = 0;
}

FamilyRow &drv_row() { return drv.rows[drv.family]; }
