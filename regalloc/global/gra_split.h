// Live-range splitting: what becomes of the ranges left on the spill list (cut into pieces that
// can be coloured, or spilled whole), the split of a range into its connected parts before
// colouring, the stripping of blocks through which a value need not pass in a register, partial
// colouring of the pieces, and pre-spilling of values that only pass through crowded
// single-block loops.
#pragma once
#include <cstdint>
#include <vector>

#include "core/support/bitvec.h"
#include "core/support/lists.h"

struct GRA_LR;

// The driver of splitting (gra_split.cpp).
void spill_lrs_in_spill_list();
void split_and_color_lr(GRA_LR *lr);
// Classification of a range given to splitting: the start block (0 none) and the kind 1-7.
struct SPLIT_CLASS {
    int32_t kind;
    int32_t n_defs, n_uses;        // defining and using blocks
    int32_t single_nest;           // every block at one nest level
    int32_t nest_min, nest_max;
    int32_t last_def_bb, last_def_nest;
    int32_t use_bb, use_nest;      // the chosen use block (0 none, level 0)
    int32_t start_bb;              // 0 none
};
SPLIT_CLASS classify_spill_lr(GRA_LR *lr);
// Block b is leaving lr (its bit is being cleared): the classification kept for lr follows.
void classify_memo_left(GRA_LR *lr, int32_t b);
// One split step from the start block: the remaining range to split again, or none.
GRA_LR *split_step(GRA_LR *lr, int32_t start_bb);
// 1: spill the range whole; 0: keep the piece (possibly changed).
int32_t split_or_spill(GRA_LR *lr, BV *piece);
// side: 0 entry, 1 exit (of block u, seen from the piece).
int32_t edge_block_can_join(int32_t u, int32_t piece_nest, GRA_LR *lr, int32_t side, BV *piece, LIST *piece_list);
// The rule applied to every range a cut leaves: 1 when it was freed or spilled whole.
int32_t trivial_range_rule(GRA_LR *lr);
// Whether the spill and retry lists were empty when the last unit's colouring ended (the test
// build checks it after every unit); gra_note_spill_list records it at that point.
int32_t gra_spill_list_empty();
void gra_note_spill_list();

// Range surgery (gra_split_lr.cpp).
void simple_to_actual_split();
// count: how many of the blocks of bbs lr holds, when the caller knows it (-1 when not).
GRA_LR *split_lr_bbs(GRA_LR *lr, BV *bbs, int32_t count = -1);
int32_t split_lr_components(GRA_LR *lr);
// k: the list pair (0 the piece, 1 the rest of the range).
void fill_needed_lists(BV *bbs, GRA_LR *lr, int32_t k);
void strip_and_split_lr(GRA_LR *lr, int32_t k);
// strip_and_split_lr for what is left of a range cut piece by piece: `left` holds the blocks it
// gave up since its last such call (the piece just cut off). A range that call left in one part
// is found to be in one part still by searching around the blocks that left, not the range.
void strip_and_split_rest(GRA_LR *lr, int32_t k, std::vector<int32_t> left);
// left: when given, the blocks taken out are added to it. first: when given, the only blocks
// (in list order) whose answer may have changed since no block of the range was taken out.
int32_t remove_non_global_BBs(GRA_LR *lr, int32_t k, std::vector<int32_t> *left = nullptr,
                              const std::vector<int32_t> *first = nullptr);
int32_t can_strip_non_global_bbs(GRA_LR *lr, int32_t stores, BV *bbs);
void strip_lr_to_global_bbs(GRA_LR *lr);
void remove_lr_bbs_not_in_set(GRA_LR *lr, BV *bbs);
int32_t live_out_preds_in_set(GRA_LR *lr, int32_t bb_num, BV *bbs);
int32_t has_covered_live_succ(GRA_LR *lr, int32_t bb_num, BV *bbs);
int32_t live_exit_from_set(GRA_LR *lr, int32_t bb_num, BV *bbs);

// Statistics, costs and partial colouring (gra_partial.cpp).
struct LR_STATS {
    int32_t n_defs, n_uses;
    int32_t benefit;
    int32_t first_bb, last_def_bb, last_use_bb, last_bb;
    int32_t nest_min, nest_max;
};
LR_STATS collect_lr_def_use_stats(GRA_LR *lr);
// Only the flags that collect_lr_def_use_stats sets (exposed definition, exposed use, call
// block), with the walk ending once all are found: most callers want nothing else, and a range
// across the unit finds them in its first blocks.
void refresh_lr_ref_flags(GRA_LR *lr);
int32_t lr_split_cost(GRA_LR *lr, BV *bbs, int32_t stores);
// Colouring of a range with LRF_PARTIAL (called by color_lr).
void color_partial_lr(GRA_LR *lr);
GRA_LR *partial_split(GRA_LR *lr);
GRA_LR *best_partial_cut(GRA_LR *lr, int32_t stores, int32_t cost);
GRA_LR *partial_cut_try(GRA_LR *lr, int32_t hole, int32_t stores, int32_t cost);
// Narrows [*lo, *hi] as the candidate window; 0 when the narrowing fails.
int32_t partial_cut_candidate(GRA_LR *lr, int32_t *lo, int32_t *hi, int32_t level, BV *out);
void insert_partial_boundary_code(GRA_LR *lr);

// Pre-spill (gra_prespill.cpp).
void pre_spill_loops();
int32_t pre_spill_bb(int32_t bb_num, int32_t n_entries);
void trim_prespilled_lr(GRA_LR *lr);
