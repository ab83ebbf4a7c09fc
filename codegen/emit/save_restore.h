// Save and restore code of the callee-saved registers a unit uses, of the link register and of
// the condition register, with the unit's final frame size.
#pragma once
#include <cstdint>

struct BB;

// Fills Prologue_BB and Epilogue_BB from the save vector (one byte per register row); 1 when
// displacements are out of range.
int32_t Gen_Save_Restore(const uint8_t *save, int32_t count);
// Stops when a millicode epilogue does not end in its branch to the restore routine, which
// returns to the caller itself.
void Check_Millicode_Tail(const BB *epilogue);

// The last vector given (count bytes, the rest clear) and the number of calls.
extern uint8_t Save_Restore_Vector[90];
extern int32_t Save_Restore_Calls;
// Test hook: report displacements out of range even when all fit.
extern int32_t Save_Restore_Out_Of_Range;
