// The settings alias analysis runs under and the mode they select.
#include "core/ir/symtab.h"
#include "core/run/controls.h"
#include "optimizer/alias/alias_state.h"

int32_t control_alias;
int32_t control_callmod;
int32_t control_defvol;
int32_t alias_processing_order;

// Gives 1 or 0, never a mask, so callers can use it as a plain condition.
int32_t Volatile_Seen() {
    return (Volatile_Type_Seen || Check_Divide_Flag || Check_Ptr_Flag || Check_Array_Flag) ? 1 : 0;
}

// The choice uses the clamped values, so a callmod of 7 counts as 2. With alias 0, callmod 1 alone
// gives mode 3, while callmod 2 alone gets no further than mode 1. With alias 1, callmod 2 gives
// mode 2 and callmod 0 or 1 gives mode 3.
int32_t Alias_Set_Mode() {
    int32_t a = Ctrl_Int(CTRL_alias), c = Ctrl_Int(CTRL_callmod);
    control_alias = a < 0 ? 0 : a > 4 ? 4 : a;
    control_callmod = c < 0 ? 0 : c > 2 ? 2 : c;
    control_defvol = 0;
    bool w = control_alias != 0 || control_callmod == 1;
    bool n = w || Ctrl_Int(CTRL_mopt) > 1 || Ctrl_Int(CTRL_reg) != 0 ||
             (Volatile_Seen() && (Ctrl_Int(CTRL_sched) != 0 || Ctrl_Int(CTRL_reg) != 0 ||
                                  Ctrl_Int(CTRL_mopt) != 0 || Ctrl_Int(CTRL_fcm) != 0));
    if (!n)
        alias_processing_order = 0;
    else if (!w)
        alias_processing_order = 1;
    else
        alias_processing_order = control_callmod == 2 ? 2 : 3;
    return alias_processing_order;
}
