// Global register allocation of a unit: the mode flags that both allocators and the binders read,
// the run's volatile and allocatable register sets, the huge-unit rule, and the hand-over to the
// simple allocator's global detection or to the full allocator's driver.
#pragma once
#include <cstdint>

#include "regalloc/shared/regset.h"

// Mode flags, set by GRA for the current unit.
extern int32_t Use_Simple_GRA;       // the global step is the simple allocator's detection
extern int32_t Use_Simple_Binder;    // CG_LRA binds with the simple binder
extern int32_t GRA_Debug_Mode;       // control g with reg 1
extern int32_t Strict_Binding_Mode;  // the simple binder's strict mode
extern int32_t IRA_On;               // interprocedural register allocation (reg >= 2)
extern int32_t Asmreg_On;            // control asmreg
// The debug-information writer's name for GRA_Debug_Mode.
inline int32_t &Debug_Reg_Tracking = GRA_Debug_Mode;

// Unit flags of register allocation read by code generation.
extern int32_t Simple_Allocator_Chosen;    // GRA chose the simple allocator
extern int32_t Simple_No_Sched;            // the simple allocator runs with scheduling off
extern int32_t CR_Save_Needed;             // a hoisted compare lives in a callee-saved field
extern int32_t GRA_Float_Candidate;        // set by the full allocator only
extern int32_t Profile_After_Parm_Stores;  // profiling placement; nothing sets it
extern int32_t PU_Has_No_Calls;            // the unit makes no call
// Global detection's leaf flag: no counted call, no profiling call and no run-time routine
// call in the unit. Kept apart from Unit_Is_Leaf, which emission clears and register saving
// sets again after this step, so the local allocator sees what detection found.
extern int32_t GRA_Leaf_Flag;

// The registers a call may change: the complement of Call_Preserved_Regs, remade by every GRA.
extern REGSET All_Volatile_Regs;
// The registers local binding may hand out (run-wide, built by configuration).
extern REGSET &Allocatable_Regs;

void GRA();
// Steps before the pre-allocation set-up: the volatile set, the mode flags with the huge-unit
// rule and its messages, and the unit flags.
void GRA_Choose_Modes();
// Called by GRA when set, so that a test can watch the unit at this phase.
extern void (*GRA_Observer)();
void GRA_Reset();
