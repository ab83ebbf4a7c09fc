// Operations that become calls of run-time routines, and the per-unit state of those calls.
#pragma once
#include <cstdint>

struct INS;
struct XTN;

// 1 when the instruction (with the operator op) must become a run-time routine call.
int32_t Needs_Helper_Call(int32_t op, const INS *ins);
// Rewrites every instruction and LOGIF ending of the unit that needs a routine into a call of
// it; runs at most once per unit.
void Setup_Helper_Calls();
// The per-unit state of the calls and of the expander's float and check helpers back to the
// start of a unit (the step before register allocation): far-call mode from control farcall,
// and with it and control picreg the rewrite at once.
void Reset_Runtime_Call_State();
// Forgets the extension shared by the routine calls of a unit (it lives in the unit's memory).
void Forget_Runtime_Call_XTN();
// The extension shared by the routine calls of the unit (made by the first call, null before):
// no alias vectors (the routines touch no program variable), flag bit RT_CALL_XTN_FLAG set.
XTN *Runtime_Call_XTN();
constexpr uint16_t RT_CALL_XTN_FLAG = 1u << 3;
// Run-wide state (names chosen, ".extern" lines written) and per-unit state back to the start
// of a run.
void Helper_Calls_Reset();
