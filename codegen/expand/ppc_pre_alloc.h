// The PowerPC step before register allocation of each unit: the expander's per-unit state back to
// its start, the merge of alloca's stack decrements into store-with-update, the PIC base set-up
// and the switches the unit's expansion reads.
#pragma once
#include <cstdint>

struct TN;

void Power_Pre_Alloc();
// 1 when the TN is PIC_Base_TN or PIC_Base_Text_TN.
int32_t Is_PIC_Base_TN(const TN *tn);
// Marks r11 used, and r12 when a callee-saved register is in use.
void Mark_PIC_Regs_Used();
// Far-call mode (control farcall), per unit. The PIC-registers switch is the expander's
// PIC_Regs_Needed, read by its per-block set-up.
extern int32_t Far_Call_Mode;
extern int32_t &PIC_Regs_Switch;
// The r11 TN of the PIC base made by the last unit whose switch was set, null otherwise.
extern TN *PIC_Reg_TN;
