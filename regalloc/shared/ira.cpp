// Interprocedural register usage: the unit count is kept; the per-unit records arrive with
// the global allocator, which also answers which registers a call changes.
#include "regalloc/shared/ira.h"

#include "regalloc/shared/gra.h"

int32_t IRA_Unit_Count = 0;

void Init_IRA(int32_t n) { IRA_Unit_Count = n; }

// Still missing: the interprocedural register-usage answer (the callee's recorded set). Until
// the records exist every call, direct or indirect, may change every volatile register.
const REGSET *IRA_Regs_Used_By_Call(const ND *) {
    if (!All_Volatile_Regs.words) {
        REGSET_Init(&All_Volatile_Regs);
        BV_Not(&All_Volatile_Regs, &Call_Preserved_Regs);
    }
    return &All_Volatile_Regs;
}

void IRA_Reset() { IRA_Unit_Count = 0; }
