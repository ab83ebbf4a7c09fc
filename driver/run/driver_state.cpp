// The driver's global state and its reset.
#include "driver/run/driver_state.h"

#include "driver/options/error_flag.h"
#include "driver/run/scratch_buffer.h"
#include "dvs/query.h"
#include "dvs/reader.h"

DriverState drv;

void drv_reset() {
  drv = DriverState();
  drv.rows[FAMILY_PPC] = powerpc_row("", "");
  reset_suffix_table("src", "s", "obj", "o");
  sbuf_clear();
  drv_interrupt_mark = 0;
  // The description reader keeps its directory and variant for the run; a new run starts bare.
  dvs_query_reset();
  dvs_reader_reset();
}

FamilyRow &drv_row() { return drv.rows[drv.family]; }
