// The two outputs of vxcgen: the assembly output (-s) and the second output (-d) that collects
// data while units are compiled. Both are checked for write errors when they are closed.
#pragma once
#include <cstdio>

extern FILE *Asm_Out_File;   // opened for writing
extern FILE *Temp_Asm_File;  // truncated at open, then appended to

// Opens both outputs by their names; message 1030 when either cannot be opened.
void Open_Outputs();
// Flushes and closes both outputs; a write error is fatal "Error writing to <name>". Once both
// are closed without error they are complete and no later stop removes them.
void Close_Outputs();
// After a stop: removes each output that this run opened and found to be a regular file, so that
// no truncated assembly passes for a result (a device or pipe is left alone). Only unlink(2), so
// a signal handler may call it; the streams stay open.
void Discard_Outputs();
// The same for the signal report's callback.
void Discard_Outputs_On_Signal(int sig);
// Forgets the outputs to remove (tests run many compilations in one process).
void Outputs_Reset();
