// Data flow over the global numbers: per block the exposed definitions and uses, plain liveness,
// reaching definitions (never killed), their intersection that colouring reads as live-in and
// live-out, and availability for the exposed-use warnings.
#pragma once
#include <cstdint>
#include <vector>

#include "core/support/bitvec.h"

struct BB;
struct TN;

extern BV_ARRAY EDEF, EUSE, USE, REF_GLOBALS, PLIVE_IN, PLIVE_OUT, REACH_IN, REACH_OUT, LIVEIN, LIVEOUT, AVAIL_IN,
    AVAIL_OUT, GLOBAL_COLORS;
// Blocks that are not entries and have no predecessor.
extern BV No_Pred_BBs;
// The two block sets of the rewrites of Prune_Globals (made and freed there).
extern BV Rewrite_BB_Set1, Rewrite_BB_Set2;

void Init_Glb_Dataflow_Sets();
void Compute_BB_Local_Sets(BB *bb);
void Compute_Initial_EDEF();
void Compute_Liveness();
void Compute_Reaching();
void Compute_Available();
void Reset_Dataflow_Sets();
void Resize_Global_Sets();
void Collect_Modified_Globals(BB *bb);
int32_t Only_Reloads_In_BB(const TN *tn, BB *bb);
void print_reaching_summary(const TN *tn);
// The globals live on entry to or exit from block n (and, with `refs` in debug mode, those it
// references), into *out, which becomes a sparse vector as long as the longest of the sets: a
// walk over them costs the members, not the global count.
void Glb_Live_Globals(int32_t n, bool refs, BV *out);
// By global: the blocks, ascending, where it is live on entry or exit (or, with `refs` in debug
// mode, referenced); the same sets read by global rather than by block.
std::vector<std::vector<int32_t>> Glb_Live_Blocks(bool refs);
// By global: the first block, by number, whose set of `a` holds it (0 for none).
std::vector<int32_t> Glb_First_Blocks(BV_ARRAY *a);
// The sets Find_Globals frees at its end, and the ones global allocation frees.
void Free_Dataflow_Work_Sets();
void Free_Dataflow_Tables();
