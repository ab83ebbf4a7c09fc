// What the optimizer graph's files share among themselves: the storage helpers and the region
// analysis's discovery records, which live from the analysis to the release of its stages.
#pragma once
#include <cstdint>

#include "core/support/lists.h"

struct BB;

namespace opt_graph {

extern int64_t Held_Bytes;
void *Take(int64_t bytes);  // zeroed
int32_t *Take_Ints(int32_t n, int32_t fill);
void Grow_Ints(int32_t **a, int32_t old_n, int32_t new_n, int32_t fill);
void Free_Ints(int32_t **a);
BB *Make_Pseudo_BB(int32_t number, uint32_t flags);
bool Is_Pseudo(const BB *b);
extern void (*Grow_Hook)(int32_t old_size, int32_t new_size);
void Free_Graph();

}  // namespace opt_graph

namespace cfa {

extern int32_t Mode;
// Depth-first numbers (stage 2): by block number, -1 unvisited; and the node by number.
extern int32_t *Dfn;
extern int32_t *Dfn_Node;
extern int32_t Dfn_Count;
extern ARY Back_Lists;  // by header: its latches; list 0: the flow-graph exit blocks
extern int32_t *Old_To_New;

// Discovery records, by region in the order found (1 .. R, inner before outer); 0 is the rest.
extern int32_t R;
extern int32_t *R_Hdr, *R_Parent, *R_Flags, *R_PH, *R_Pre;
extern int32_t *Blk_Rgn;   // by number: the region whose slice holds the block (0 the rest)
extern int32_t *PH_Of;     // by number: for a PH its region, else 0
extern int32_t *PE_Of;     // by number: for a PE the exiting block, else -1
extern ARY G2_Succ;        // the graph with PH and PE blocks, by number before the final numbering
extern ARY G2_Pred;

void Alloc_Discovery(int32_t table_size);
void Free_Dfs();
void Free_Discovery();
void Free_Final();

}  // namespace cfa
