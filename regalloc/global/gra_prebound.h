// Globals that have a register before colouring (dedicated TNs, parameter registers) and values
// whose register does not survive a block's calls: direct bindings, renaming and copies.
#pragma once
#include <cstdint>

struct BB;
struct INSCH;
struct TN;

void bind_prebound_global(int32_t g, TN *tn);
// g is -1 to rename in every block.
void rename_dedicated_tn(int32_t g, TN *tn);
void rename_dedicated_tn_in_bb(int32_t g, TN *tn, BB *bb, TN **fresh);
int32_t split_dedicated_at_calls(int32_t g, TN *tn);
void copy_dedicated_tn_at_call(int32_t g, TN *tn);
// *fresh is made on first need; color is the register the value keeps outside the calls.
void split_tn_around_calls(TN *tn, int32_t live_in, int32_t live_out, BB *bb, TN **fresh, int32_t color);
void rename_defs_after_calls(TN *tn, BB *bb, int32_t live_out, TN *fresh);
void rename_tn_uses_in_range(TN *old_tn, TN *new_tn, INSCH *first, INSCH *last);
void rename_tn_results_in_range(INSCH *first, INSCH *last, TN *old_tn, TN *new_tn);
