// DWARF 2 entries of symbols: routines, variables and formal parameters, the abstract instances
// of inline routines, and the routines' address ranges and public names.
#pragma once
#include <cstdint>

struct ST;

// A variable's or routine's entry (mode 0 plain, 1 abstract, 2 concrete inline instance).
void Dwarf2_Emit_Symbol(ST *symbol, const char *name, int32_t mode);
// The same; 1 when the symbol's own entry was written, 0 when a filter left it out.
int32_t Dwarf2_Emit_Symbol_Entry(ST *symbol, const char *name, int32_t mode);
void Dwarf2_Routine_No_Code(ST *routine);                     // slot 15
// Run-wide state of this writer, forgotten for a new run.
void Dwarf2_Symbols_Reset();

// The walk callbacks of plain entries and of concrete inline instances.
void Dwarf2_Emit_Symbol_Mode_0(ST *s, const char *name);
void Dwarf2_Emit_Symbol_Mode_2(ST *s, const char *name);
// DW_AT_abstract_origin of a concrete instance's entry.
void Dwarf2_Put_Origin(ST *s, int32_t tag);
// 1 when the abstract instance with this number was written in this file (0 is never one).
int32_t Dwarf2_Abstract_Written(int32_t id_num);
// The routine whose entry hook is writing its entry: the only function symbol that gets an
// entry, since only its low-pc label is defined (by the routine-start hook).
extern ST *Dwarf2_Entering_Routine;
