// Predecessor and successor lists of the current unit's blocks and their two depth-first orders,
// built on demand by the passes that walk the flow graph; nothing keeps them up to date.
#pragma once
#include <cstdint>

#include "core/lists.h"

struct BB;

extern ARY BB_Pred_Lists;  // row i: the blocks that can branch to block i
extern ARY BB_Succ_Lists;  // row i: the blocks block i can branch to
extern LIST DFS_Entries;   // depth-first pre-order from the entries
extern LIST DFS_Exits;     // depth-first pre-order backward from the returns

// Builds both arrays for the current chain, removing blocks that nothing reaches until none is
// left.
void Build_Pred_Succ_Lists();
// Builds the two orders from the current arrays.
void Build_DFS_Orders();
// Takes an unreachable block out of the chain and the arrays and keeps it on Dead_BBs.
void Delete_Dead_BB(BB *bb);
// Back to the start of a run (tests).
void BB_Lists_Reset();
