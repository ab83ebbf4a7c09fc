// Rewriting of simple loops before global allocation: counted loops on the count register and,
// on request, update-form accesses (single_bb_loops.cpp and the loop_*.cpp files).
#pragma once
#include <cstdint>

struct CGINS;
struct INSCH;
struct TN;

void Process_Single_BB_Loops();
extern int32_t Process_Single_BB_Loops_Calls;  // calls so far, for tests
// Test hook: called at the end of every call.
extern void (*Process_Single_BB_Loops_Hook)();
// Everything back to the start of a run (tests).
void Single_BB_Loops_Reset();

// Replaces old_tn by new_tn among the operands of the instruction (and as its result when asked
// and it is old_tn). The instruction is copied before the first change, and the cell (or machine
// instruction) then holds the copy; one that names no old_tn is left untouched.
void Replace_TN_In_CGINS(INSCH *cell, TN *old_tn, TN *new_tn, int32_t result);
void Replace_TN_In_CGINS(CGINS *cg, TN *old_tn, TN *new_tn, int32_t result);
