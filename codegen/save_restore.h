// Save and restore code of the callee-saved registers a unit uses. Stand-in: the save vector is
// recorded for the emitter's issue and for tests; no code is made yet.
#pragma once
#include <cstdint>

// Fills Prologue_BB and Epilogue_BB from the save vector (one byte per register row); 1 when
// displacements are out of range.
int32_t Gen_Save_Restore(const uint8_t *save, int32_t count);

// The last vector given (count bytes, the rest clear) and the number of calls.
extern uint8_t Save_Restore_Vector[90];
extern int32_t Save_Restore_Calls;
// Test hook: the answer the stand-in gives (0 by default).
extern int32_t Save_Restore_Out_Of_Range;
