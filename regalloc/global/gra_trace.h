// The global allocator's switches (read once per unit) and its traces and dumps.
#pragma once
#include <cstdint>

struct GRA_LR;

void gra_set_trace_switches();
void print_LR(GRA_LR *lr);
void print_LR_line(const char *title, GRA_LR *lr);
void print_interference_graph(const char *title);
void gra_spill_statistics();
void gra_usage_summary();
