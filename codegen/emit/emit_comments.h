// Comment blocks of the emitted assembly under control fsm: each routine's code and stack size,
// the places of its local variables and register parameters, and the source lines interleaved
// with the code.
#pragma once
#include <cstdint>

struct ST;
struct PARAM;

// Set by routine emission when the routine calls an assembly-text routine.
extern int32_t Routine_Calls_Asm_Text;

void Emit_Size_Comment();
void Emit_Var_Comments();
void Emit_Local_Var_Comments(ST *symbol, const char *name);
void Emit_Param_Comments(ST *entry);
void Emit_Var_Comment_Line(const PARAM *record);
// Copies the source lines up to the IR line's line when it is a line of the main source file.
void Emit_Source_Lines(int32_t ir_line);
void Emit_Comments_Reset();
