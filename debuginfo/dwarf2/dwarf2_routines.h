// The DWARF 2 hooks of routines, lexical blocks, inlined routines and source labels.
#pragma once
#include <cstdint>

struct BB;
struct ST;

void Dwarf2_Routine_Setup(ST *routine, int32_t entry_line);   // slot 3
void Dwarf2_Routine_Entry(ST *routine, int32_t entry_line);   // slot 5
void Dwarf2_Routine_Finish(int32_t end_line);                 // slot 6
void Dwarf2_Routine_End();                                    // slot 7
void Dwarf2_Block_Begin(int32_t scope, int32_t line);         // slot 9
void Dwarf2_Block_End(int32_t scope, int32_t line);           // slot 10
void Dwarf2_Label(BB *bb);                                    // slot 11
void Dwarf2_Inline_Begin(int32_t scope, int32_t line, ST *inlined);  // slot 14
// Run-wide state of this writer, forgotten for a new run.
void Dwarf2_Routines_Reset();
