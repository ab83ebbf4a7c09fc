// The driver's one error flag. It only goes from 0 to 1: a failed tool list, a tool that is not
// found, a missing "-o" directory or an interrupt set it, and it becomes the exit code. The
// interrupt handler may only touch a sig_atomic_t, so it raises a mark that readers fold in.
#pragma once

#include <csignal>

extern volatile sig_atomic_t drv_interrupt_mark;

// The error flag, with an interrupt that arrived since it was last read folded in.
int drv_error();
void drv_set_error();
