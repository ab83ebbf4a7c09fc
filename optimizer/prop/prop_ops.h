// What the two propagation passes need to know of instructions beyond their result: which
// opcodes also write their operands, and the copy forms.
#pragma once
#include <cstdint>

struct INS;
struct TN;

// 1 for an instruction that writes registers it names as operands (address updates, swaps,
// machine-level statements): every operand counts as redefined.
int32_t Prop_Writes_Operands(const INS *ins);
// 1 for OP_REGCOPY and OP_COPY with at least one operand.
int32_t Prop_Is_Copy(const INS *ins);
// The TN a copy gives its value to: a register copy's variable, else the result.
TN *Prop_Copy_Target(const INS *ins);
// 1 for the calls that end in a call instruction.
int32_t Prop_Is_Call(int32_t opcode);
// 1 for the bookkeeping instructions whose result is killed only when it is not DUMMY.
int32_t Prop_Is_Marker(int32_t opcode);
