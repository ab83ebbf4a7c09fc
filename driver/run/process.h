// The Linux process layer of the driver: starting one tool with an argument vector and its
// redirections, waiting for it, and the interrupt and termination handlers. Nothing else in
// the driver starts processes or touches signals.
#pragma once

#include "driver/run/command_words.h"

enum { PROCESS_CANNOT_START = -1, PROCESS_CANNOT_REDIRECT = -2 };

// Starts argv[0] (searched along PATH when it holds no "/") with the redirection files opened
// for the child only, and waits for it. Returns its exit status, 128 + the signal number when
// a signal killed it, PROCESS_CANNOT_START, or PROCESS_CANNOT_REDIRECT (nothing started).
int process_run(const SpawnLine &line);

// SIGINT and SIGTERM (and SIGHUP and SIGPIPE) set the interrupt mark; a signal ignored at
// start stays ignored.
void install_interrupt_handler();
