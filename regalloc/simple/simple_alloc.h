// The simple register allocator: global detection gives values that cross blocks memory homes
// and binds dedicated TNs in every block; the binder then gives every TN of one block a register
// in a single backward walk, spilling to homes where registers run out and around calls.
#pragma once
#include <cstdint>

#include "regalloc/shared/regset.h"

struct BB;
struct TN;
struct CGINS;

void Simple_Global_Detection();
void Simple_Bind_BB(BB *bb);
// Per-unit set-up of the binder's state (called by Init_Reg_Usage).
void Simple_Unit_Setup();
void Simple_Take_Reg(int32_t reg, TN *tn);
void Simple_Release_Reg(int32_t reg, TN *tn);
// 1 when the two halves of a pair do the same thing: same opcode and same operand TNs
// (literals compared by value).
int32_t Pair_Halves_Identical(const CGINS *a, const CGINS *b);

extern REGSET Simple_Free_Regs;
extern TN *Simple_Reg_Owner[90];
// Test hook: called first by Simple_Global_Detection when set.
extern void (*Simple_Detection_Test_Hook)();
// Test hook: the most instructions one block may number, 2147483639 by default.
extern int64_t Simple_Cycle_Limit;
