// Duplicate globals and moved definitions: a global that only copies another at a block's end,
// and a single definition that can move down to its one later use. Both shrink the globals
// before allocation.
#pragma once
#include <cstdint>

struct BB;
struct INSCH;
struct TN;

// Not built yet: no duplicate is searched for.
void Find_Duplicate_Global(int32_t tn_number);
// Not built yet: answers "no change".
int32_t Sink_Global_Defs();
// 1 when, after the cell (none: only the ending), the TN is used before it is defined again,
// the block's ending included.
int32_t TN_Used_Later_In_BB(INSCH *cell, const TN *tn, BB *bb);
// 1 when the block's ending reads the TN.
int32_t BB_Ending_Reads_TN(BB *bb, const TN *tn);
