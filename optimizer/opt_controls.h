// The optimizer's view of its controls for the current unit: the corrected values, the size
// bounds and work-space budget, the propagation level and the switches that its phases read.
// Everything here is set anew by every call of Optimizer.
#pragma once
#include <cstdint>

extern int32_t Opt_Work_Space;      // bytes
extern int32_t Max_TNcnt;           // bound of the TN-indexed tables
extern int32_t Opt_Prop_Level;      // 0 .. 3
extern int32_t Opt_Domain;          // 0 'RGNS', 1 'FLGR'
extern int32_t Opt_Last_TN;
extern int32_t No_MGO, No_Load_Hoist, No_IVR, Aggressive_Motion, Opt_LSP, Opt_Move_Unsafe, Opt_Keep_UCM;
extern int32_t Sep_Mod_Ref, Opt_Early_Reg_Copies, Opt_Skip_Rest;
extern int32_t FFA_No_Store_Motion;   // cleared when fcm asks for store motion
extern int32_t FFA_No_Store_Motion2;  // cleared as well for fcm 2 and 3
extern int32_t Opt_Strength_Reduction;
extern int32_t Opt_Trace, Opt_Brief_Trace, Opt_Mem_Trace;

// The corrected controls (locals of the driver that the tests read).
struct OPT_CONTROLS {
    int32_t mopt, constp, copyp, flow, fcm, cih, ivrep, domain, memlimit;
};
extern OPT_CONTROLS Opt_Ctrl;

// Bytes of the work-space budget for memlimit M (MiB).
int32_t Opt_Work_Space_For(int32_t memlimit);
// The bound for a unit whose next TN number is t, and the cuts it makes to c (size rules);
// prints the cautions unless silenced.
int32_t Opt_Size_Rules(int32_t t, OPT_CONTROLS *c, const char *unit);
int32_t Opt_Prop_Level_For(const OPT_CONTROLS &c);
// The fatal stop when the bound is below the TN count.
void Opt_Check_Max_TNcnt(int32_t tns);
// The memory advice figure: work / 1,000,000 + 2, at most 2147483647.
int32_t Opt_Advice_MB(int64_t work);
