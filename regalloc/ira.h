// Interprocedural register-usage records, one per program unit of a file with several units.
#pragma once
#include <cstdint>

extern int32_t IRA_Unit_Count;  // the n of the last Init_IRA, 0 before

// Start-up of the records for n units (the records themselves come with the allocator).
void Init_IRA(int32_t n);
void IRA_Reset();
