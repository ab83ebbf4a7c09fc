// Interprocedural register usage: the unit count is kept; the per-unit records arrive with
// the global allocator, which is the only reader.
#include "regalloc/ira.h"

int32_t IRA_Unit_Count = 0;

void Init_IRA(int32_t n) { IRA_Unit_Count = n; }

void IRA_Reset() { IRA_Unit_Count = 0; }
