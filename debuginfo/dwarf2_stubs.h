// The DWARF 2 hooks and entry writers that later work fills: routine, block, label, inline and
// register-location hooks, symbol and type entries. Until then each does only what the compile
// unit, the line program and the frame section need.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;
struct ST;
struct TY;

void Dwarf2_Routine_Setup(ST *routine, int32_t entry_line);   // slot 3
void Dwarf2_Routine_Entry(ST *routine, int32_t entry_line);   // slot 5
void Dwarf2_Routine_Finish(int32_t end_line);                 // slot 6
void Dwarf2_Routine_End();                                    // slot 7
void Dwarf2_Block_Begin(int32_t scope, int32_t line);         // slot 9
void Dwarf2_Block_End(int32_t scope, int32_t line);           // slot 10
void Dwarf2_Label(BB *bb);                                    // slot 11
void Dwarf2_Reg_Location(BB *bb, CGINS *ins);                 // slot 13
void Dwarf2_Inline_Begin(int32_t scope, int32_t line, ST *inlined);  // slot 14
void Dwarf2_Routine_No_Code(ST *routine);                     // slot 15
// A variable's or routine's entry (mode 0 plain, 1 abstract, 2 concrete inline instance).
void Dwarf2_Emit_Symbol(ST *symbol, const char *name, int32_t mode);
// The type callback of the type walks: the type's entry unless it has one.
void Dwarf2_Emit_Type_If_Needed(TY *type);
// A typedef's entry.
void Dwarf2_Emit_Typedef(const char *name, TY *type);
