// Global register allocation: the phase runs and allocates nothing yet; every temporary is
// left to the later passes. It makes the unit's rclass cache, which global detection will make
// once it exists, so that no class of a finished unit is ever read. The PowerPC pre-allocation
// step runs first, so that no call state of one unit reaches the next.
#include "regalloc/gra.h"

#include "codegen/ppc_pre_alloc.h"

#include "core/diag.h"
#include "core/registers.h"
#include "core/tn.h"
#include "regalloc/rclass.h"

int32_t Use_Simple_GRA = 0, Use_Simple_Binder = 0, GRA_Debug_Mode = 0, Strict_Binding_Mode = 0, IRA_On = 0,
        Asmreg_On = 0;
int32_t Simple_Allocator_Chosen = 0, Simple_No_Sched = 0, CR_Save_Needed = 0, GRA_Float_Candidate = 0,
        Profile_After_Parm_Stores = 0, PU_Has_No_Calls = 0;
REGSET All_Volatile_Regs;
REGSET &Allocatable_Regs = MD_Run_Sets[1];
void (*GRA_Observer)() = nullptr;

void GRA() {
    Simple_Allocator_Chosen = 0;
    Power_Pre_Alloc();
    int64_t room = int64_t(Current_TN) * 2;
    if (room > INT32_MAX) VX_FATAL_ERROR("Program too big: ran out of temporary names");
    Make_TN_Rclass_Table(int32_t(room));
    if (GRA_Observer) GRA_Observer();
}

void GRA_Reset() {}
