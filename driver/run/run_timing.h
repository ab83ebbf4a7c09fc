// The clock of -Vt: milliseconds of the monotonic clock, and the "time:" line that shows how
// long a command (or the whole run) took.
#pragma once

long drv_clock_ms();

// "time: <s>.<mmm> sec" for the time since `start_ms`.
void print_elapsed(long start_ms);
