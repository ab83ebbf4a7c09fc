// Priority colouring of the unit's live ranges. Ranges that have fewer neighbour registers than
// colours cannot fail; they leave the graph (which may free others in turn) and are coloured
// last. The others are coloured by decreasing priority (weighted references per block); the
// first one left without a colour goes to the spill list and the choice starts again. Both sort
// orders break every tie, so the result never depends on the sort.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_tables.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_colored_at.h"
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

// The ranges that can leave the graph (unprocessed, fewer neighbour registers than colours),
// ordered as the choice takes them: least difficulty first, then the earlier in the live list.
// Taking a range out of the graph changes only its neighbours' counts, and colouring only takes
// colours away, so after one walk of the live list the set follows the neighbours of the ranges
// that leave, and a unit with tens of thousands of ranges does not walk them all again for every
// range that leaves or fails. A change of the list itself (a range made or freed) or a partial
// colouring, which may cut ranges, calls for a new walk.
struct UNCONSTRAINED_SET {
    std::set<std::pair<int64_t, int32_t>> order;  // (difficulty, position in the live list)
    std::vector<GRA_LR *> at;                     // by position
    std::vector<int32_t> pos;                     // by LR number; -1 not seen by the walk
    std::vector<int64_t> key;                     // by LR number, while in the order
    std::vector<uint8_t> in_order;                // by LR number
    size_t unseen = 0;                            // positions before it hold processed ranges only
    int64_t changes = -1;                         // lr_list_changes() at the walk
    int32_t valid = 0;

    static int32_t can_leave(const GRA_LR *lr) { return unprocessed(lr) && lr->wght_ct < lr->n_avail_clrs; }

    void put(GRA_LR *lr) {
        size_t n = size_t(lr->LR_num);
        key[n] = difficulty(lr);
        in_order[n] = 1;
        order.insert({key[n], pos[n]});
    }

    void take(const GRA_LR *lr) {
        size_t n = size_t(lr->LR_num);
        if (!in_order[n]) return;
        order.erase({key[n], pos[n]});
        in_order[n] = 0;
    }

    void walk() {
        order.clear();
        at.clear();
        size_t count = size_t(Gra.lr_count > 0 ? Gra.lr_count : 0);
        pos.assign(count, -1);
        key.assign(count, 0);
        in_order.assign(count, 0);
        unseen = 0;
        for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next) {
            pos[size_t(lr->LR_num)] = int32_t(at.size());
            at.push_back(lr);
            if (can_leave(lr)) put(lr);
        }
        changes = lr_list_changes();
        valid = 1;
    }

    int32_t still_valid() const { return valid && changes == lr_list_changes(); }

    GRA_LR *first() {
        if (!still_valid()) walk();
        return order.empty() ? nullptr : at[size_t(order.begin()->second)];
    }

    // Some range is still unprocessed (with none able to leave, every one left is constrained).
    // A range once processed stays so while the list is unchanged, so the cursor only advances.
    int32_t any_unprocessed() {
        while (unseen < at.size() && !unprocessed(at[unseen])) unseen++;
        return unseen < at.size();
    }

    // lr has left the graph or taken a colour: its neighbours have new counts.
    void after_change(GRA_LR *lr, const std::vector<int32_t> &neighbors) {
        if (!still_valid()) return;
        take(lr);
        for (int32_t n : neighbors) {
            GRA_LR *o = LR_Of_Num(n);
            if (!o || size_t(n) >= pos.size() || pos[size_t(n)] < 0) continue;
            take(o);
            if (can_leave(o)) put(o);
        }
    }
};

void neighbor_numbers(GRA_LR *lr, std::vector<int32_t> *out) {
    out->clear();
    BV *nb = &lr->LR_neighbors;
    for (int32_t n = BV_Find_Next(nb, 0); n >= 0; n = BV_Find_Next(nb, n + 1)) out->push_back(n);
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
    colored_at_note(lr);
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
    std::vector<GRA_LR *> listed;
    for (LIST_CELL *c = Gra.unconstrained.first; c != &List_End; c = c->next) {
        GRA_LR *lr = LR_Of_Num(c->value);
        if (lr && (lr->LR_flags & LRF_UNCONSTRAINED)) listed.push_back(lr);
    }
    rebuild_lr_neighbors_of(listed);
    for (LIST_CELL *c = Gra.unconstrained.first; c != &List_End; c = c->next) {
        GRA_LR *lr = LR_Of_Num(c->value);
        if (lr && (lr->LR_flags & LRF_UNCONSTRAINED) && !(lr->LR_flags & LRF_COLORED)) color_lr(lr);
    }
    List_Free(&Gra.unconstrained);
}

void main_coloring_loop() {
    build_color_table();
    UNCONSTRAINED_SET leaving;
    std::vector<int32_t> neighbors;
    // The sorted table of the last priority round and where its next round starts: while the
    // live list stays the same, the ranges still unprocessed keep their order (the priorities and
    // the tie order do not change), so the next round reads on from the range that failed.
    int32_t kept = 0, kept_n = 0, kept_start = 0;
    for (;;) {
        GRA_LR *best = leaving.first();
        int32_t constrained = best ? 1 : leaving.any_unprocessed();
        if (Gra.sw.t1)
            fprintf(Trace_File, "\t<gra> top of main_coloring_loop()\t%s\n",
                    best ? "rm unconstrained" : constrained ? "attempt priority coloring" : "no more unprocessed");
        if (best) {
            if (Gra.sw.t4) print_LR_line("Unconstrained ", best);
            List_Prepend(&Gra.unconstrained, best->LR_num);
            best->LR_flags |= LRF_UNCONSTRAINED;
            neighbor_numbers(best, &neighbors);
            remove_lr_from_graph(best);
            leaving.after_change(best, neighbors);
            continue;
        }
        if (!constrained) break;
        int32_t n = kept_n, start = kept_start;
        // A kept table still holds the ranges processed since it was sorted; they are passed
        // over, as a table filled now would not hold them.
        int32_t pass_done = kept && leaving.still_valid();
        if (!pass_done) {
            n = fill_color_table();
            sort_color_table(Gra.color_table, n, priority_order);
            start = 0;
        }
        GRA_LR *failed = nullptr;
        int32_t partial = 0, i = start;
        for (; i < n; i++) {
            GRA_LR *lr = Gra.color_table[i];
            if (pass_done && !unprocessed(lr)) continue;
            if (lr->n_avail_clrs > 0) {
                if (lr->LR_flags & LRF_PARTIAL) {
                    // Partial colouring may cut ranges and colour others: the rest of the table
                    // is made what a table filled at the start of this round holds, and then
                    // read as it is.
                    if (pass_done) {
                        int32_t m = i + 1;
                        for (int32_t k = i + 1; k < n; k++)
                            if (unprocessed(Gra.color_table[k])) Gra.color_table[m++] = Gra.color_table[k];
                        n = m;
                        pass_done = 0;
                    }
                    partial = 1;
                    leaving.valid = 0;
                }
                color_lr(lr);
                if (!partial) {
                    neighbor_numbers(lr, &neighbors);
                    leaving.after_change(lr, neighbors);
                }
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
        neighbor_numbers(failed, &neighbors);
        remove_lr_from_graph(failed);
        leaving.after_change(failed, neighbors);
        kept = leaving.still_valid();
        kept_n = n;
        kept_start = i + 1;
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
