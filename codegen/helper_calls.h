// Operations that become calls of run-time routines, and the per-unit state of those calls.
#pragma once
#include <cstdint>

struct INS;

// 1 when the instruction (with the operator op) must become a run-time routine call.
int32_t Needs_Helper_Call(int32_t op, const INS *ins);
void Setup_Helper_Calls();
void Reset_Runtime_Call_State();
void Forget_Runtime_Call_XTN();
