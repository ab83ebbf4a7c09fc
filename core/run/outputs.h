// The two outputs of vxcgen: the assembly output (-s) and the second output (-d) that collects
// data while units are compiled. Both are checked for write errors when they are closed.
#pragma once
#include <cstdio>

extern FILE *Asm_Out_File;   // opened for writing
extern FILE *Temp_Asm_File;  // truncated at open, then appended to

// Opens both outputs by their names; message 1030 when either cannot be opened.
void Open_Outputs();
// Flushes and closes both outputs; a write error is fatal "Error writing to <name>".
void Close_Outputs();
