// Placeholder bodies of the register usage, replaced by the usage code itself.
#include "regalloc/reg_usage.h"

uint8_t Reg_Used[REG_USED_COUNT];
void Mark_Reg_Used(int32_t) {}
void Init_Reg_Usage() {}
void Finish_Reg_Usage() {}
