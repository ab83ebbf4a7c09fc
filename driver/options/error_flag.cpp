// The error flag and the interrupt mark (see error_flag.h).
#include "driver/options/error_flag.h"

#include "driver/run/driver_state.h"

volatile sig_atomic_t drv_interrupt_mark = 0;

int drv_error() {
  if (drv_interrupt_mark != 0) drv.error_flag = 1;
  return drv.error_flag;
}

void drv_set_error() { drv.error_flag = 1; }
