// Renaming a temporary within a block's instructions and its ending.
#pragma once
#include <cstdint>

struct BB;
struct INSCH;
struct TN;

extern int32_t Rename_Copies_INS;
// Every field of BB's ending that names OLD_TN (the compared TNs, the selector, the returned
// values and the return address) names NEW_TN instead.
void Rename_TN_In_Ending(TN *old_tn, TN *new_tn, BB *bb);
TN *Rename_TN_In_BB(BB *bb, TN *old_tn, TN *new_tn, INSCH *first, INSCH *last);
