// Immediate operands of the PowerPC: whether a constant can stand as the immediate operand of an
// opcode, and which opcodes take unsigned immediates or divide.
#pragma once
#include <cstdint>

int32_t Targ_Imm_Fits(int32_t value, int32_t opcode);
int32_t Targ_Cmp_Imm_Fits(int32_t value, int32_t type);
int32_t Imm_Is_Unsigned(int32_t opcode);
int32_t Is_Div_Op(int32_t opcode);
