// One run of vxcgen from the argument vector to the exit status, and the reset that lets a
// test run the start-up many times in one process.
#pragma once
#include <cstdint>

extern const char *Options_Text;  // the banner's "Options:" text
extern int32_t Reg_Level_Cap;     // upper bound of control reg per unit
extern struct ASM_STR *Global_Asm_Head;  // the global part's assembler strings, written at the end
extern int32_t Trace_Kind6;       // trace kind 6 (any bit), cached for the IR builder

[[noreturn]] void Vxcgen_Main(int argc, char **argv);
// The end of the run: closes the outputs with their write checks and ends with the status of
// the diagnostics.
[[noreturn]] void End_Of_Run();
// Every run-wide state of the start-up back to its initial values, memory freed.
void Vxcgen_Reset();
