// The own-format debug writer: "._" records in the assembly output among the code (files,
// lines, routines, blocks, variables, register lives, jump tables) and deferred descriptions
// written inside a language-marker routine at the end of the file. Installed by
// Install_Qxv_Dbg_Hooks (debuginfo/hooks.h); nothing in the configuration selects it, only the
// test switch of debuginfo/writer_select.h.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;
struct ST;

void Qxv_Dbg_Begin_File();
void Qxv_Dbg_End_File();
void Qxv_Dbg_Routine_Setup(ST *entry, int32_t line);
void Qxv_Dbg_Routine_Start(ST *entry, int32_t line);
void Qxv_Dbg_Routine_Entry(ST *entry, int32_t line);
void Qxv_Dbg_Routine_Finish(int32_t end_line);
void Qxv_Dbg_Routine_End();
void Qxv_Dbg_Line(int32_t ir_line);
void Qxv_Dbg_Block_Begin(int32_t scope, int32_t line);
void Qxv_Dbg_Block_End(int32_t scope, int32_t line);
void Qxv_Dbg_Label(BB *bb);
void Qxv_Dbg_Reg_Location(BB *bb, CGINS *ins);
void Qxv_Dbg_Emit_Symbol(ST *symbol, const char *name);

// Everything back to the start of a run (tests run many files in one process).
void Qxv_Writer_Reset();
