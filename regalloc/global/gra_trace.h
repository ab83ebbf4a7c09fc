// The global allocator's switches (read once per unit) and its traces and dumps.
#pragma once
#include <cstdint>

#include "core/support/bitvec.h"

struct BB;
struct GRA_LR;

void gra_set_trace_switches();
void print_LR(GRA_LR *lr);
void print_LR_line(const char *title, GRA_LR *lr);
void print_lr_bbs(GRA_LR *lr, BV *bbs);
// The call mark and one "*" per nest level (the local allocator's block report uses it too).
void print_bb_nest_prefix(BB *bb, int32_t pad);
void Print_LR_BB_Table(int32_t first_bb, int32_t count);
void print_interference_graph(const char *title);
void gra_spill_statistics();
void gra_usage_summary();
