// DWARF 2 entries of symbols: routines, variables and formal parameters.
#pragma once
#include <cstdint>

struct ST;

// A variable's or routine's entry (mode 0 plain, 1 abstract, 2 concrete inline instance).
void Dwarf2_Emit_Symbol(ST *symbol, const char *name, int32_t mode);
void Dwarf2_Routine_No_Code(ST *routine);                     // slot 15
// Run-wide state of this writer, forgotten for a new run.
void Dwarf2_Symbols_Reset();
