// Which calls count for register allocation: a call of an assembly routine, while asmreg is off
// in a file with asm statements, changes no register the allocators track and is no call.
#pragma once
#include <cstdint>

struct INS;

int32_t Is_Counting_Call(const INS *ins);
