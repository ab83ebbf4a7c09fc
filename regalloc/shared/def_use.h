// Definition and use searches on a block's IR chain and its ending, for the allocators.
#pragma once
#include <cstdint>

struct TN;
struct INS;
struct INSCH;
struct BB;
struct ND;

// The source tree of the TN's defining instruction, null when it has none.
ND *TN_Def_Tree(const TN *tn);
// The last cell of the block whose instruction's result is the TN, or null.
INSCH *Find_Last_Def_In_BB(const TN *tn, const BB *bb);
// Searching back from the cell before cell (from the block's last cell when cell is null), the
// first cell whose instruction defines the TN, or null.
INSCH *Find_Prev_Def(const TN *tn, const INSCH *cell, const BB *bb);
// 1 when the TN is one of the instruction's operands.
int32_t INS_Uses_TN(const TN *tn, const INS *ins);
// 1 when the block's ending names the TN: a compared TN of a LOGIF, the selector of a VARGOTO,
// a result or the return-address TN of a RETURN.
int32_t BB_Ending_Uses_TN(const TN *tn, BB *bb);
