// The stabs debug writer: ".stabs" and ".stabn" entries in the assembly output among the code,
// line and block entries at local labels "L$L" n given relative to the routine's entry label.
// Installed by Install_Stabs_Dbg_Hooks (debuginfo/hooks.h); nothing in the configuration
// selects it, only the test switch of debuginfo/writer_select.h.
#pragma once
#include <cstdint>

struct BB;
struct ST;

void Stabs_Begin_File();
void Stabs_End_File();
void Stabs_Routine_Setup(ST *symbol, int32_t line);
void Stabs_Routine_Start(ST *symbol, int32_t line);
void Stabs_Routine_Entry(ST *symbol, int32_t line);
void Stabs_Routine_Finish(int32_t end_line);
void Stabs_Routine_End();
void Stabs_Put_Line(int32_t ir_line);
void Stabs_Block_Begin(int32_t scope, int32_t line);
void Stabs_Block_End(int32_t scope, int32_t line);
void Stabs_Label(BB *bb);

// Everything back to the start of a run (tests run many files in one process).
void Stabs_Writer_Reset();
