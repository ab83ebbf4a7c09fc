// Priority colouring of the live ranges and the choice of one register for a range.
#pragma once
#include <cstdint>

#include "core/support/bitvec.h"
#include "regalloc/shared/regset.h"

struct GRA_LR;
struct INSCH;
struct INS;
struct BB;
struct TN;

void gra_color_lrs();
void main_coloring_loop();
int32_t build_color_table();
void color_all_unconstrained();
void color_lr(GRA_LR *lr);
// Steps after the choice: the colour recorded and taken from the blocks and the uncoloured
// neighbours; no colour (below 1): out of the graph and spilled whole.
void gra_apply_color(GRA_LR *lr, int32_t color);
int32_t choose_color_debug(GRA_LR *lr);
int32_t color_edge_lr(GRA_LR *lr);
// side: 0 entry, 1 exit.
void free_colors_at_bb(GRA_LR *lr, REGSET *out, int32_t bb_num, int32_t side);
void pick_boundary_hint(GRA_LR *lr, GRA_LR *neighbor, int32_t bb_num, int32_t side);
int32_t tns_conflict_in_bb(const TN *a, const TN *b, BB *bb);
void fix_boundary_sharing(GRA_LR *lr, int32_t bb_num, int32_t color, int32_t entering);
void compute_feasible_colors(GRA_LR *lr);
void feasible_colors_in_set(GRA_LR *lr, BV *bbs);
int32_t restrict_colors_at_calls(int32_t bb_num, BV *bbs, REGSET *set, GRA_LR *lr);
int32_t count_disjoint_colors(GRA_LR *lr);
// Recounts n_avail_clrs from LR_feasible (plain or disjoint).
void recount_avail_colors(GRA_LR *lr);
// Call cells: after the cell, at or after it, and before it (none: from the block's last cell).
INSCH *next_call_insch(INSCH *cell);
INSCH *call_at_or_after_insch(INSCH *cell);
INSCH *prev_call_insch(INSCH *cell, BB *bb);
// qsort orders of the colour table (elements are GRA_LR pointers).
int priority_order(const void *a, const void *b);
int greedy_order(const void *a, const void *b);
// Whether some register class 1-11 of pairs is active for the processor model.
int32_t pair_class_probe();
// Live in (or out) a register at a block, with the partial-colouring tests on predecessors
// (or successors) while partial colouring is in progress.
int32_t lr_live_in_reg(GRA_LR *lr, int32_t bb_num, BV *bbs);
int32_t lr_live_out_reg(GRA_LR *lr, int32_t bb_num, BV *bbs);
// Takes the register and every register overlapping it out of the set.
void Gra_Remove_Overlaps(REGSET *set, int32_t color);
// The register set of the TN's class (an empty set for a TN without one).
const REGSET *Gra_Class_Regs(const TN *tn);
// Call-safe mode of live-range splitting: feasible_colors_in_set keeps only the registers kept
// across the calls of each call block instead of analysing the calls.
extern int32_t Gra_Call_Safe;
// Set by restrict_colors_at_calls; cleared when a feasible set is computed anew, so that the
// splitter can ask whether the last computation was narrowed at a call.
extern int32_t Gra_Restricted_At_Call;
// The colour table in the orders above; exposed for the tests of the orders.
void sort_color_table(GRA_LR **table, int32_t n, int (*order)(const void *, const void *));
