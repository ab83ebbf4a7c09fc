// The global allocator's switches, read once per unit so that the unit-name and block filters
// of the trace options apply to the whole unit, and the dumps of its ranges, graph and spill
// counts. The dumps are still stand-ins that print nothing: each one below says what it will
// show once the allocator's dump layouts are written.
#include "regalloc/global/gra_trace.h"

#include "core/diag/trace.h"
#include "regalloc/global/gra_lr.h"

void gra_set_trace_switches() {
    GRA_SWITCHES &sw = Gra.sw;
    sw.t1 = Trace_On(14, 1);
    sw.t2 = Trace_On(14, 2);
    sw.t4 = Trace_On(14, 4);
    sw.t8 = Trace_On(14, 8);
    sw.t16 = Trace_On(14, 16);
    sw.t32 = Trace_On(14, 32);
    sw.t64 = Trace_On(14, 64);
    sw.t128 = Trace_On(14, 128);
    sw.t256 = Trace_On(14, 256);
    sw.t512 = Trace_On(14, 512);
    sw.t1024 = Trace_On(14, 1024);
    sw.calls_at_setup = Trace_On(14, 0x800);
    sw.tns_on_input = Trace_On(14, 0x2000);
    sw.ira_trace = Trace_On(14, 0x4000);
    sw.rare_calls = Trace_On(14, 0x8000);
    sw.no_prespill = Trace_On(14, 0x10000);
    sw.full_spill = Trace_On(TK_WORD3, 0x200);
    int32_t w4_header = Trace_On(TK_WORD4, 1), w4_timing = Trace_On(TK_WORD4, 2);
    sw.short_stats = Trace_On(TK_WORD4, 16);
    sw.general = sw.t1 || w4_header;
    sw.timing = sw.t1 || w4_timing;
    sw.stats = sw.t1 || w4_timing || sw.t4 || sw.short_stats;
}

// Still missing: the header with the range's blocks, flags, feasible colours and neighbours.
void print_LR(GRA_LR *) {}

// Still missing: the one-line summary of a range under a title.
void print_LR_line(const char *, GRA_LR *) {}

// Still missing: the table of ranges against blocks in sections of 15 blocks.
void print_interference_graph(const char *) {}

// Still missing: the per-block loads and stores and the unit's spill summary.
void gra_spill_statistics() {}

// Still missing: the resource report (its time and memory hooks are empty anyway).
void gra_usage_summary() {}
