// Priority colouring of the unit's live ranges. Ranges that have fewer neighbour registers than
// colours cannot fail; they leave the graph (which may free others in turn) and are coloured
// last. The others are coloured by decreasing priority (weighted references per block); the
// first one left without a colour goes to the spill list and the choice starts again. Both sort
// orders break every tie, so the result never depends on the sort.
#include <cstdio>
#include <cstdlib>

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_tables.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/global/gra_spill.h"
#include "regalloc/global/gra_split.h"
#include "regalloc/global/gra_trace.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/tn_query.h"

namespace {

int32_t unprocessed(const GRA_LR *lr) {
    return !(lr->LR_flags & (LRF_COLORED | LRF_UNCONSTRAINED | LRF_SPILL_LISTED));
}

// Colours a range needs to beat its neighbours: a pair counts its colours twice.
int64_t difficulty(const GRA_LR *lr) {
    int64_t avail = lr->n_avail_clrs;
    if (lr->LR_flags & LRF_PAIR) avail *= 2;
    return int64_t(lr->wght_ct) - avail;
}

int tie_order(const GRA_LR *a, const GRA_LR *b) {
    if (a->LR_tn != b->LR_tn) return a->LR_tn > b->LR_tn ? -1 : 1;
    if (a->LR_num != b->LR_num) return a->LR_num > b->LR_num ? -1 : 1;
    return 0;
}

int32_t block_priority_weight(int32_t bb_num, int32_t g) {
    BV *edef = BV_Array_At(&EDEF, uint32_t(bb_num));
    BV *euse = BV_Array_At(&EUSE, uint32_t(bb_num));
    if (g >= edef->nbits || (!BV_Bit(edef, g) && !BV_Bit(euse, g))) return 0;
    return bb_global_weight(bb_num, g);
}

// The table of every range still to colour, without touching the priorities.
int32_t fill_color_table() {
    int32_t n = 0;
    for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next)
        if (unprocessed(lr)) Gra.color_table[n++] = lr;
    return n;
}

// A range the choice left without a register is taken out of the graph and spilled whole, so
// that no binding ever names register -1.
void spill_uncolored(GRA_LR *lr) {
    if (Gra.sw.t4) fprintf(Trace_File, "No register for LR:%d (TN%d): spilled whole\n", lr->LR_num, lr->LR_tn);
    lr->LR_color = -1;
    remove_lr_from_graph(lr);
    Gra.spills_happened = 1;
    full_spill_lr(lr);
}

}  // namespace

int priority_order(const void *pa, const void *pb) {
    const GRA_LR *a = *static_cast<GRA_LR *const *>(pa);
    const GRA_LR *b = *static_cast<GRA_LR *const *>(pb);
    if (a->LR_priority != b->LR_priority) return a->LR_priority > b->LR_priority ? -1 : 1;
    return tie_order(a, b);
}

int greedy_order(const void *pa, const void *pb) {
    const GRA_LR *a = *static_cast<GRA_LR *const *>(pa);
    const GRA_LR *b = *static_cast<GRA_LR *const *>(pb);
    int64_t da = difficulty(a), db = difficulty(b);
    if (da != db) return da > db ? -1 : 1;
    return tie_order(a, b);
}

void sort_color_table(GRA_LR **table, int32_t n, int (*order)(const void *, const void *)) {
    if (n > 1) qsort(table, size_t(n), sizeof(GRA_LR *), order);
}

int32_t build_color_table() {
    int32_t n = 0;
    for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next) {
        if (!unprocessed(lr)) continue;
        Gra.color_table[n++] = lr;
        int64_t sum = 0;
        for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next)
            sum += block_priority_weight(c->value, lr->LR_global);
        lr->LR_priority = lr->LR_n_bbs > 0 ? float(sum) / float(lr->LR_n_bbs) : 0.0f;
    }
    if (Gra.sw.t1 && Gra.sw.t1024) fprintf(Trace_File, "* * * color table has %d entries * * *\n", n);
    return n;
}

void color_lr(GRA_LR *lr) {
    if (lr->LR_flags & LRF_PARTIAL) {
        color_partial_lr(lr);
        return;
    }
    int32_t check = Trace_On(TK_WORD4, 4);
    Gra.color_hint = -1;
    if (check && (lr->LR_flags & LRF_COLORED)) {
        fputs("\n\n* * * * * LR is already colored!!! * * * * *\n", Trace_File);
        print_LR(lr);
    }
    gra_apply_color(lr, GRA_Debug_Mode ? choose_color_debug(lr) : color_edge_lr(lr));
}

void gra_apply_color(GRA_LR *lr, int32_t color) {
    int32_t check = Trace_On(TK_WORD4, 4);
    lr->LR_color = int16_t(color);
    if (Gra.sw.t2) print_LR_line("Coloring", lr);
    if (color < 1) {
        if (check) {
            fputs("\n# # # # # # # # # # # # # # # # # # # # # # #\n", Trace_File);
            fprintf(Trace_File, "No color available for LR:%d (tn%d)\n", lr->LR_num, lr->LR_tn);
            print_LR(lr);
            fputs("\n# # # # # # # # # # # # # # # # # # # # # # #\n", Trace_File);
        }
        spill_uncolored(lr);
        return;
    }
    lr->LR_flags |= LRF_COLORED;
    Gra_Remove_Overlaps(&lr->LR_feasible, color);
    recount_avail_colors(lr);
    for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next)
        Gra_Remove_Overlaps(BV_Array_At(&GLOBAL_COLORS, uint32_t(c->value)), color);
    BV *nb = &lr->LR_neighbors;
    for (int32_t n = BV_Find_Next(nb, 0); n >= 0; n = BV_Find_Next(nb, n + 1)) {
        GRA_LR *other = LR_Of_Num(n);
        if (!other || other == lr || (other->LR_flags & LRF_COLORED)) continue;
        Gra_Remove_Overlaps(&other->LR_feasible, color);
        recount_avail_colors(other);
    }
    if (GRA_Debug_Mode) {
        TN *tn = LR_TN(lr);
        if (tn && (tn->TN_flags & TN_RADICAL) && !(tn->TN_flags & TN_PARM) && TN_User_Symbol(tn)) {
            // Debug output names the variable's register.
            tn->TN_flags |= TN_PARM;
            tn->TN_reg = int16_t(color);
        }
    }
}

void color_all_unconstrained() {
    if (Gra.sw.t1) fputs("Coloring all the LRs that are unconstrained\n", Trace_File);
    for (LIST_CELL *c = Gra.unconstrained.first; c != &List_End; c = c->next) {
        GRA_LR *lr = LR_Of_Num(c->value);
        if (lr && (lr->LR_flags & LRF_UNCONSTRAINED)) rebuild_lr_neighbors(lr);
    }
    for (LIST_CELL *c = Gra.unconstrained.first; c != &List_End; c = c->next) {
        GRA_LR *lr = LR_Of_Num(c->value);
        if (lr && (lr->LR_flags & LRF_UNCONSTRAINED) && !(lr->LR_flags & LRF_COLORED)) color_lr(lr);
    }
    List_Free(&Gra.unconstrained);
}

void main_coloring_loop() {
    build_color_table();
    for (;;) {
        GRA_LR *best = nullptr;
        int64_t best_metric = 0;
        int32_t constrained = 0;
        for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next) {
            if (!unprocessed(lr)) continue;
            if (lr->wght_ct < lr->n_avail_clrs) {
                int64_t m = difficulty(lr);
                if (!best || m < best_metric) {
                    best = lr;
                    best_metric = m;
                }
            } else {
                constrained = 1;
            }
        }
        if (Gra.sw.t1)
            fprintf(Trace_File, "\t<gra> top of main_coloring_loop()\t%s\n",
                    best ? "rm unconstrained" : constrained ? "attempt priority coloring" : "no more unprocessed");
        if (best) {
            if (Gra.sw.t4) print_LR_line("Unconstrained ", best);
            List_Prepend(&Gra.unconstrained, best->LR_num);
            best->LR_flags |= LRF_UNCONSTRAINED;
            remove_lr_from_graph(best);
            continue;
        }
        if (!constrained) break;
        int32_t n = fill_color_table();
        sort_color_table(Gra.color_table, n, priority_order);
        GRA_LR *failed = nullptr;
        for (int32_t i = 0; i < n; i++) {
            GRA_LR *lr = Gra.color_table[i];
            if (lr->n_avail_clrs > 0) {
                color_lr(lr);
                continue;
            }
            failed = lr;
            break;
        }
        if (!failed) break;
        if (Gra.sw.t2 || Gra.sw.t4) print_LR_line("Spill-List-Addition:", failed);
        Gra.spills_happened = 1;
        List_Append(&Gra.spill_list, failed->LR_num);
        failed->LR_flags |= LRF_SPILL_LISTED;
        remove_lr_from_graph(failed);
    }
    color_all_unconstrained();
    spill_lrs_in_spill_list();
}

void gra_color_lrs() {
    int32_t n = 0, all_unconstrained = 1;
    for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next) {
        Gra.color_table[n++] = lr;
        // The plain comparison: a pair's colours are not doubled here.
        if (lr->wght_ct >= lr->n_avail_clrs) all_unconstrained = 0;
    }
    if (all_unconstrained) {
        if (Gra.sw.t1) fputs("All the LRs are unconstrained -- doing greedy coloring\n", Trace_File);
        sort_color_table(Gra.color_table, n, greedy_order);
        for (int32_t i = 0; i < n; i++) color_lr(Gra.color_table[i]);
        gra_note_spill_list();
        return;
    }
    if (Pair_Class_Active) {
        // Sorted once more before the loop rebuilds the table; nothing reads this order.
        sort_color_table(Gra.color_table, build_color_table(), priority_order);
    }
    if (Gra.simple_to_actual) simple_to_actual_split();
    // Values that only pass through crowded single-block loops leave them first.
    pre_spill_loops();
    main_coloring_loop();
    gra_note_spill_list();
}
