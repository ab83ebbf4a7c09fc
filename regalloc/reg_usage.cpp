// Per-unit register usage: the register-used bytes that the expander and the binders set.
#include "regalloc/reg_usage.h"

#include <cstring>

uint8_t Reg_Used[REG_USED_COUNT];
TN *Frame_Base_TN = nullptr;
int32_t Frame_Base_Reg = 0;
BB Prologue_BB, Epilogue_BB;
REGSET Regs_Used_Set;

void Mark_Reg_Used(int32_t row) {
    if (row >= 0 && row < REG_USED_COUNT) Reg_Used[row] = 1;
}

// Still missing: the run's work sets, the frame base, the simple binder's and the local
// allocator's per-unit set-up and the summary counters; only the register-used bytes are
// cleared.
void Init_Reg_Usage() { memset(Reg_Used, 0, sizeof Reg_Used); }

// Still missing: the registers-used set, the save and restore code of callee-saved registers
// and the local allocator's clean-up.
void Finish_Reg_Usage() {}

void Gen_Reg_Saves() {}
