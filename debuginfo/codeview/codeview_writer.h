// The CodeView debug writer: type records in ".debug$T", symbol records in ".debug$S" and
// ".file", ".line", ".bf" and ".ef" among the code, for the Windows object-format dialects.
// Installed by Install_CV_Dbg_Hooks (debuginfo/hooks.h); nothing in the configuration selects
// it, only the test switch of debuginfo/writer_select.h.
#pragma once
#include <cstdint>

struct BB;
struct ST;

void CV_Begin_File();
void CV_End_File();
void CV_Routine_Setup(ST *symbol, int32_t line);
void CV_Routine_Start(ST *symbol, int32_t line);
void CV_Routine_Entry(ST *symbol, int32_t line);
void CV_Routine_Finish(int32_t end_line);
void CV_Routine_End();
void CV_Line(int32_t ir_line);
void CV_Block_Begin(int32_t scope, int32_t line);
void CV_Block_End(int32_t scope, int32_t line);
void CV_Label(BB *bb);
// The line the IR line maps to; ".file" on a change of file, ".line" unless file_only.
int32_t CV_Put_File_Line(int32_t ir_line, int32_t file_only);

// Everything back to the start of a run (tests run many files in one process).
void CV_Writer_Reset();
