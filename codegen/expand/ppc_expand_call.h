// The call side of the PowerPC special expansion: the unit's call state that pre-allocation
// set-up clears and register save and restore reads, the call itself (shared by the call
// operators), the zero-divisor guard put before run-time division calls, and the run-wide
// switches of the indirect-call sequence.
#pragma once
#include <cstdint>

struct CGINS;
struct ND;
struct TN;

// Set when a real call is expanded in the unit.
extern int32_t Unit_Makes_Calls;
// The spill temporary the PIC base register is reloaded from after a call; made on first use.
extern ND *TOC_Save_Temp;
// Division calls get the zero-divisor guard (set per unit by pre-allocation set-up).
extern int32_t Divide_Guard_On;
// The qxv and xml dialects call through function descriptors when set (no control sets it
// yet, so they use the count register as eabi does).
extern int32_t Calls_Through_Descriptors;
// The ".extern ._ptrgl" line was written in this run.
extern int32_t Ptrgl_Declared;

// The call of the macro: the branch-and-link (direct or through the generic call), the PIC base
// kept around it, the call mark and the result's call flags.
void Expand_Call_CGINS(CGINS *call);
// Compare of divisor d with 0 and a call of the trap routine with v when it is 0; a FLOATING
// divisor is 0 of either sign.
void Gen_Divide_Guard(TN *d, TN *v, int32_t floating);
// TOC_Save_Temp, made now when the unit has none.
ND *Get_TOC_Save_Temp();
// The per-unit state back to its start (pre-allocation set-up) and the run-wide state (tests).
void Call_Unit_Reset();
void Call_Expand_Reset();
