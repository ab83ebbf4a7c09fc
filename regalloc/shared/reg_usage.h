// Per-unit register usage: one byte per register-table row, set for every register the unit's
// code uses, with the calls that bracket a unit's code generation; at the end the used
// callee-saved registers become the prologue's save and the epilogue's restore code.
#pragma once
#include <cstdint>

#include "core/unit/bb.h"
#include "regalloc/shared/regset.h"

struct TN;

constexpr int32_t REG_USED_COUNT = 90;
extern uint8_t Reg_Used[REG_USED_COUNT];

// The TN through which the frame is addressed and its register row.
extern TN *Frame_Base_TN;
// The current unit's frame base, known before Frame_Base_TN is set for code generation (the
// global allocator runs first, and Frame_Base_TN still names the previous unit's TN then).
TN *Unit_Frame_Base_TN();
extern int32_t Frame_Base_Reg;
// Scratch blocks (number -1) that receive the save and the restore code.
extern BB Prologue_BB, Epilogue_BB;
extern REGSET Regs_Used_Set;

// The local allocator's summary counters, cleared per unit: loads and stores added and
// definitions deleted, each with its weighted sum.
struct LRA_COUNTERS {
    int32_t loads, stores, deleted;
    double loads_weight, stores_weight, deleted_weight;
};
extern LRA_COUNTERS LRA_Counters;
// Trace words cached per unit: kind 21 bit 2 (spill remarks) and word -ti bit 16.
extern int32_t Trace_Spill_Remarks, Trace_Word4_16;

void Mark_Reg_Used(int32_t row);
void Init_Reg_Usage();
void Finish_Reg_Usage();
void Gen_Reg_Saves();
