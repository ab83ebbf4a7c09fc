// Signal handling of vxcgen: SIGINT, SIGILL, SIGFPE, SIGSEGV and SIGTERM end the run with a
// report that names the signal and the current phase, and status 1.
#pragma once
#include <csignal>

extern volatile sig_atomic_t Signal_Number;  // the last signal caught, 0 when none

// Installs the handler for the five signals (one that was ignored stays ignored); callback,
// when given, is called with the signal number before the process ends.
void Install_Signals(void (*callback)(int));
// The handler: records the signal, writes the report with async-signal-safe calls, ends with 1.
void Record_Signal(int sig);
// Reports a recorded signal and ends the process; does nothing when none was recorded.
void Check_Signal();
// Restores the dispositions found by Install_Signals and forgets the recorded signal.
void Signals_Reset();
