// The PowerPC step before register allocation of each unit. Stand-in: it only clears the call
// state of the previous unit (calls made, the PIC-base save temporary) and sets the divide guard
// switch; the run-time routine rewrite, the PIC base set-up and the merge of alloca's stack
// decrements are not done yet.
#include "codegen/ppc_pre_alloc.h"

#include "codegen/ppc_expand_call.h"
#include "core/controls.h"
#include "core/md_unit_setup.h"

int32_t Far_Call_Mode = 0, PIC_Regs_Switch = 0;

void Power_Pre_Alloc() {
    Call_Unit_Reset();
    Divide_Guard_On = Ctrl_Int(CTRL_sfpe) > 0 && Ctrl_Int(CTRL_divgrd) > 0;
}

int32_t Is_PIC_Base_TN(const TN *tn) { return tn && (tn == PIC_Base_TN || tn == PIC_Base_Text_TN); }

void Mark_PIC_Regs_Used() {}
