// Interprocedural register-usage records, one per program unit of a file with several units,
// and the question that copy removal asks of them: which registers a call may change.
#pragma once
#include <cstdint>

#include "regalloc/shared/regset.h"

struct ND;

extern int32_t IRA_Unit_Count;  // the n of the last Init_IRA, 0 before

// Start-up of the records for n units (the records themselves come with the allocator).
void Init_IRA(int32_t n);
// The registers the call of the given tree may change.
const REGSET *IRA_Regs_Used_By_Call(const ND *call_tree);
void IRA_Reset();
