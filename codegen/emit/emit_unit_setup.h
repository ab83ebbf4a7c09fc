// The per-unit set-up of function emission, made before the unit's blocks are expanded: the
// unit's common blocks, the r0 temporary bound in every block, the condition-field temporaries
// c0 and c1, and the emission state that the frame and return code fill later, cleared.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;
struct TN;

// The r0 temporary: bound to r0 in every block, the zero base of addi and addis.
extern TN *R0_TN;
// The temporaries of condition fields c0 and c1 (null when control reg is 0).
extern TN *CR0_TN, *CR1_TN;
// Block-label comments asked for (trace kind 21, bit 4).
extern int32_t Emit_Label_Comments;

// Emission state of the unit, cleared here and filled by the frame, return and save code.
extern CGINS *TOC_Save_CGINS;
extern CGINS *TOC_Reload_CGINS;
extern BB *Common_Return_BB;
extern int32_t Frame_Pointer_Used;
extern BB *Varargs_Save_BB;
extern BB *Float_Varargs_Save_BB;

void Emit_Unit_Setup();
void Emit_Unit_Regs_Setup();
// Everything back to the start of a run (tests).
void Emit_Unit_Reset();
