// Per-unit register usage: one byte per register-table row, set for every register the unit's
// code uses, with the calls that bracket a unit's code generation.
#pragma once
#include <cstdint>

constexpr int32_t REG_USED_COUNT = 90;
extern uint8_t Reg_Used[REG_USED_COUNT];

void Mark_Reg_Used(int32_t row);
void Init_Reg_Usage();
void Finish_Reg_Usage();
