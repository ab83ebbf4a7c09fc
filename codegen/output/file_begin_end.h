// The header and trailer of the assembly file, and the per-file state that emission fills
// while units are written and the trailer reads: the floating-point-use flag, the register
// save and restore routines used, the trap and divide-check routines called, the profiling
// counters, and the rows of r0, r11 and r12.
#pragma once
#include <cstdint>

struct FUNC_DESC;

extern int32_t Fltused_Flag;              // some emitted instruction produced a FLOAT result
extern int32_t Save_Routine_Used[32];     // by the first register the routine saves
extern int32_t Restore_Routine_Used[32];
extern int32_t Profile_Counter_Size;      // bytes of profiling counters
extern FUNC_DESC *Divcheck_Desc;          // the divide-check hook, once a guarded division is written
extern FUNC_DESC *Trap_Descs[4];          // by Trap_Routine_Names order, once called
extern const char *const Trap_Routine_Names[4];
extern const char *Divcheck_Hook_Name;    // ".__qxv_user_divcheck_hook"; the default dialect drops the '.'
extern int32_t R0_Row, R11_Row, R12_Row;  // register-table rows, 0 when not found

void Emit_File_Begin();
void Emit_File_End();
// Per-file state back to its start (Emit_File_Begin does it; tests too).
void File_Emit_Reset();
