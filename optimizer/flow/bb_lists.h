// Predecessor and successor lists of the current unit's blocks and their two depth-first orders,
// built on demand by the passes that walk the flow graph; nothing keeps them up to date.
#pragma once
#include <cstdint>

#include "core/support/lists.h"
#include "core/ir/symtab.h"

struct BB;

extern ARY BB_Pred_Lists;  // row i: the blocks that can branch to block i
extern ARY BB_Succ_Lists;  // row i: the blocks block i can branch to
extern LIST DFS_Entries;   // depth-first pre-order from the entries
extern LIST DFS_Exits;     // depth-first pre-order backward from the returns

// The words of a label symbol as the flow-graph passes read them.
inline uint32_t &STL_flags(ST *s) { return s->ST_flags; }          // 0x80 address taken, 0x800 kept
inline uint32_t &STL_moreflags(ST *s) { return s->ST_moreflags; }  // bits 4, 5, 29: pinned
inline int32_t STL_val(const ST *s) { return *reinterpret_cast<const int32_t *>(s->ST_name); }

// Builds both arrays for the current chain, removing blocks that nothing reaches until none is
// left; when it removed any, the blocks are numbered 1 .. n again (both number fields).
void Build_Pred_Succ_Lists();
// Builds the two orders from the current arrays.
void Build_DFS_Orders();
// Takes an unreachable block out of the chain and the arrays and keeps it on Dead_BBs.
void Delete_Dead_BB(BB *bb);
// Back to the start of a run (tests).
void BB_Lists_Reset();
