// The AIX form of debug information: ".stabx" entries with XCOFF storage classes and the
// dialect's function, block, include, static-block, common-block and line directives. Installed
// by Install_Aix_Dbg_Hooks (debuginfo/hooks.h); nothing in the configuration selects it, only
// the test switch of debuginfo/writer_select.h.
#pragma once
#include <cstdint>

struct BB;
struct ST;

void Aix_Begin_File();
void Aix_End_File();
void Aix_Routine_Setup(ST *symbol, int32_t line);
void Aix_Routine_Start(ST *symbol, int32_t line);
void Aix_Routine_Entry(ST *symbol, int32_t ir_line);
void Aix_Routine_Finish(int32_t ir_line);
void Aix_Routine_End();
void Aix_Put_Line(int32_t ir_line);
void Aix_Block_Begin(int32_t scope, int32_t ir_line);
void Aix_Block_End(int32_t scope, int32_t ir_line);
void Aix_Label(BB *bb);

// Everything back to the start of a run (tests run many files in one process).
void Aix_Writer_Reset();
