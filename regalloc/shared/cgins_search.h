// Searches over a block's machine instructions: the previous definition of a TN, the TN a call
// defines, whether a block calls; and the helpers that guard dedicated registers and name
// run-time routines.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;
struct ND;
struct TN;

CGINS *Find_Prev_Def_CGINS(CGINS *cg, const TN *tn);
TN *CGINS_Call_TN(const CGINS *cg, TN **call2_result);
int32_t BB_Has_Call(BB *bb);
void Protect_Dedicated_Regs(BB *bb);
ND *Make_Func_Sym_Node(const char *name);
