// Save and restore code of the callee-saved registers a unit uses.
#pragma once
#include <cstdint>

// Fills Prologue_BB and Epilogue_BB from the save vector (one byte per register row); 1 when
// displacements are out of range.
int32_t Gen_Save_Restore(const uint8_t *save, int32_t count);
