// The -Vt clock (see run_timing.h). The monotonic clock, so that a change of the wall clock
// during a run shows no negative or inflated times.
#include "driver/run/run_timing.h"

#include <ctime>

#include "driver/options/message.h"

long drv_clock_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void print_elapsed(long start_ms) {
  long ms = drv_clock_ms() - start_ms;
  if (ms < 0) ms = 0;
  drv_message("time: %ld.%03ld sec\n", ms / 1000, ms % 1000);
}
