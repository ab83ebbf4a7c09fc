// Interrupt wrappers and far calls of the default dialect: a routine marked as an interrupt
// routine gets an entry wrapper that saves r12 and the link register, calls the save routine,
// the routine itself and the restore routine, and returns from the interrupt.
#pragma once
#include <cstdint>

// Writes the far call of name + suffix unless size_only; returns its instruction count.
int32_t Emit_Far_Call(int32_t size_only, const char *name, const char *suffix);
// Writes the wrapper of the unit's interrupt routine unless size_only; returns its size in
// bytes, 0 when the unit has no interrupt routine.
int32_t Emit_Interrupt_Entry(int32_t size_only);
// The once-per-file extern lines are due again (the start of a file; tests).
void Interrupt_Entry_Reset();
