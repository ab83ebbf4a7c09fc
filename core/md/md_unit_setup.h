// The per-unit set-up of the machine description ("MDT setup"): the unit's dedicated TNs are
// bound to their register-table rows, the frame segments get their base symbols, base TNs and
// offset variables, and on the first unit the parts that a unit may change are saved, so that
// MDT_Restore after every unit gives the next one the same machine description.
#pragma once
#include <cstdint>

struct TN;

// The unit's dedicated TNs, set by the unit reader; each may be null.
extern TN *Sp_TN, *FP_tn, *Ep_TN, *Rp_TN, *Rp_Actual_TN, *Zero_TN, *Zero_I8_TN, *Zero_R4_TN, *Zero_R8_TN,
    *Data_TN, *Near_Data_TN, *Near_Data2_TN, *Rdata_TN, *Ctr_TN, *Arg_TN, *PIC_Base_TN, *PIC_Base_Text_TN;

void MDT_Setup();
void Setup_Frame_Segments();
void Swap_Frame_Segments();
void MDT_Restore();
void Print_Frame_Segment(int32_t n);
// Once the IR file's global part is read: fills each segment's base symbol (and its
// alternate's) from the variable it names.
void Init_Frame_Segments();

// 1 once the first unit saved the state.
extern int32_t MDT_State_Saved;
// Forgets the saved state and the dedicated TNs (tests).
void MDT_Reset();
