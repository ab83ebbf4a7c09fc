// Rewriting of loops of one block before global allocation.
#pragma once
#include <cstdint>

void Process_Single_BB_Loops();
extern int32_t Process_Single_BB_Loops_Calls;  // calls so far, for tests
// Test hook: called by the stand-in when set.
extern void (*Process_Single_BB_Loops_Hook)();
// Everything back to the start of a run (tests).
void Single_BB_Loops_Reset();
