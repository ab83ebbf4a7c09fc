// Global register allocation of a unit: the mode flags both allocators and the binders read, the
// huge-unit rule that trades code quality for compile time, and the hand-over to the simple
// allocator's detection or to the full allocator's driver. The PowerPC pre-allocation step runs
// in between, so that no call state of one unit reaches the next.
#include "regalloc/shared/gra.h"

#include <cstdio>

#include "codegen/expand/ppc_pre_alloc.h"
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/run/flags.h"
#include "core/ir/ir_file.h"
#include "core/run/phase.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/global/gra_driver.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/simple/simple_alloc.h"

int32_t Use_Simple_GRA = 0, Use_Simple_Binder = 0, GRA_Debug_Mode = 0, Strict_Binding_Mode = 0, IRA_On = 0,
        Asmreg_On = 0;
int32_t Simple_Allocator_Chosen = 0, Simple_No_Sched = 0, CR_Save_Needed = 0, GRA_Float_Candidate = 0,
        Profile_After_Parm_Stores = 0, PU_Has_No_Calls = 0, GRA_Leaf_Flag = 0;
REGSET All_Volatile_Regs;
REGSET &Allocatable_Regs = MD_Run_Sets[1];
void (*GRA_Observer)() = nullptr;

namespace {

// A unit this large would cost too much compile time in the full allocator.
bool unit_is_huge() {
    int64_t blocks = BB_Count, tns = Current_TN;
    return blocks + tns > 5000 && blocks > 1000 && tns > 2000;
}

// The routine's name for the caution: a C++ unit is named by its entry's user name.
const char *routine_name() {
    if ((IR_Language == 4 || IR_Language == 5) && First_BB && First_BB->BB_entry) {
        const ST *s = First_BB->BB_entry->BB_entry_name;
        if (s && s->ST_username) return s->ST_username;
    }
    return Cur_PU_Name ? Cur_PU_Name : "";
}

void print_caution() {
    fprintf(Trace_File, "Caution: routine '%s' contains %d Basic Blocks and %d Expressions.\n", routine_name(),
            int(BB_Count), int(Current_TN));
    fputs("\tNormally, aggressive register-allocation would be disabled for\n"
          "\tthis routine, to improve compile-time.  But it is not possible\n"
          "\tto disable Inter-Procedural Register Allocation (IRA) after part\n"
          "\tof the compilation is complete.\n"
          "\n\tIt is strongly suggested to re-compile with IRA disabled by,\n"
          "\tfor example, not using the -Ox option.\n",
          Trace_File);
}

}  // namespace

void GRA_Choose_Modes() {
    if (!All_Volatile_Regs.words) REGSET_Init(&All_Volatile_Regs);
    BV_Not(&All_Volatile_Regs, &Call_Preserved_Regs);
    int32_t reg = Ctrl_Int(CTRL_reg);
    IRA_On = reg >= 2;
    int32_t simple = reg == 0 && Ctrl_Int(CTRL_flow) == 0 && Ctrl_Int(CTRL_mopt) <= 1 && Ctrl_Int(CTRL_sched) == 0;
    Use_Simple_GRA = Use_Simple_Binder = simple;
    GRA_Debug_Mode = 0;
    if (Ctrl_Int(CTRL_g) != 0 && reg == 1) GRA_Debug_Mode = Use_Simple_Binder = 1;
    Strict_Binding_Mode = GRA_Debug_Mode || IR_Language == 6 || IR_Language == 7;
    if (!simple && unit_is_huge()) {
        if (reg <= 1) {
            if (Trace_On(14, 1))
                fprintf(Trace_File, "huge PU is disabling Full_GRA/LRA() (%d BBs, %d TNs)\n", int(BB_Count),
                        int(Current_TN));
            Use_Simple_GRA = Use_Simple_Binder = 1;
            if (!Strict_Binding_Mode && reg == 1) Strict_Binding_Mode = 1;
        } else if (!Qwo_Flag) {
            print_caution();
        }
    }
    Asmreg_On = Ctrl_Int(CTRL_asmreg) != 0;
    // Unit flags: the full allocator's path sets the last two; nothing sets the placement flag.
    Simple_Allocator_Chosen = Use_Simple_GRA;
    Simple_No_Sched = Use_Simple_GRA && Ctrl_Int(CTRL_sched) == 0;
    CR_Save_Needed = GRA_Float_Candidate = Profile_After_Parm_Stores = 0;
}

void GRA() {
    GRA_Choose_Modes();
    Power_Pre_Alloc();
    if (Use_Simple_GRA) {
        Simple_Global_Detection();
    } else {
        GRA_Driver();
    }
    if (GRA_Observer) GRA_Observer();
}

void GRA_Reset() {
    Use_Simple_GRA = Use_Simple_Binder = GRA_Debug_Mode = Strict_Binding_Mode = IRA_On = Asmreg_On = 0;
    Simple_Allocator_Chosen = Simple_No_Sched = CR_Save_Needed = GRA_Float_Candidate = 0;
    Profile_After_Parm_Stores = PU_Has_No_Calls = GRA_Leaf_Flag = 0;
    Find_Globals_Reset();
    GRA_State_Reset();
    LRA_Reset();
}
