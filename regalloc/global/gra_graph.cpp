// The interference graph between live ranges: two ranges interfere when they share a block and
// their register classes compete for some register. A row is a bit vector over LR numbers and the
// weighted count is the sum of the neighbours' register counts, so that a pair neighbour weighs
// twice. The class matrix is made once per run from the register table.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/diag/trace.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_cut_edges.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/shared/rclass.h"

namespace {

// Some register of class b shares storage with some register of class a.
int32_t classes_overlap(int32_t a, int32_t b) {
    BV *set_a = RClass_Rows[a].RC_set, *set_b = RClass_Rows[b].RC_set;
    if (!set_a || !set_b) return 0;
    for (int32_t ra = 0; ra < CRDT_ROW_COUNT; ra++) {
        if (!BV_Bit(set_a, ra)) continue;
        const BV *apart = CRDT_Rows[ra].CRDT_non_overlap;
        for (int32_t rb = 0; rb < CRDT_ROW_COUNT; rb++) {
            if (!BV_Bit(set_b, rb)) continue;
            if (ra == rb || !apart || !BV_Bit(apart, rb)) return 1;
        }
    }
    return 0;
}

int32_t lr_class(const GRA_LR *lr) {
    TN *tn = LR_TN(lr);
    return tn ? TN_Rclass_Cached(tn) : 0;
}

// Takes a colour and every register sharing storage with it out of a set.
void remove_color_and_overlaps(REGSET *set, int32_t color) {
    if (color < 1 || color >= CRDT_ROW_COUNT) return;
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
        if (BV_Bit(set, r) && Regs_Overlap(color, r)) BV_Clear_Bit(set, r);
}

}  // namespace

// Only the overlap of the bounds is read: the rest of a range cut from its start shares its
// first blocks with a neighbour across the unit, and is not scanned from block 0 for every cut.
int32_t lr_bbs_meet(BV *a, int32_t a_lo, int32_t a_hi, BV *b, int32_t b_lo, int32_t b_hi) {
    int32_t lo = a_lo > b_lo ? a_lo : b_lo, hi = a_hi < b_hi ? a_hi : b_hi;
    if (hi >= b->nbits) hi = b->nbits - 1;
    return BV_Intersects_In(a, b, lo, hi);
}

void lr_add_edge(GRA_LR *a, GRA_LR *b) {
    BV_Set_Bit(&a->LR_neighbors, b->LR_num);
    BV_Set_Bit(&b->LR_neighbors, a->LR_num);
    a->wght_ct += b->LR_nregs;
    b->wght_ct += a->LR_nregs;
}

void lr_drop_edge(GRA_LR *a, GRA_LR *b) {
    BV_Clear_Bit(&a->LR_neighbors, b->LR_num);
    BV_Clear_Bit(&b->LR_neighbors, a->LR_num);
    a->wght_ct -= b->LR_nregs;
    b->wght_ct -= a->LR_nregs;
}

void Make_Class_Conflict_Matrix() {
    for (int32_t a = 0; a < 12; a++)
        for (int32_t b = 0; b < 12; b++)
            Class_Conflict[a][b] = a >= 1 && b >= 1 && (a == b || classes_overlap(a, b));
    for (REGSET &set : Gra_Scratch)
        if (!set.words) REGSET_Init(&set);
    Class_Conflict_Made = 1;
}

int32_t lrs_interfere(const GRA_LR *a, const GRA_LR *b) {
    if (a->LR_first_bb > b->LR_last_bb || b->LR_first_bb > a->LR_last_bb) return 0;
    if (!lr_bbs_meet(const_cast<BV *>(&a->LR_bbs), a->LR_first_bb, a->LR_last_bb, const_cast<BV *>(&b->LR_bbs),
                     b->LR_first_bb, b->LR_last_bb))
        return 0;
    int32_t ca = lr_class(a), cb = lr_class(b);
    // A class outside the matrix cannot be told apart from any other: taking it as a conflict
    // can only cost a register, never give one register to two values.
    if (ca < 1 || ca > 11 || cb < 1 || cb > 11) return 1;
    return Class_Conflict[ca][cb];
}

// Two ranges can only interfere when their first-to-last block spans meet, so the ranges are
// swept in the order of their first blocks and each is tested against those whose span has not
// ended before it starts, instead of against every other range of the unit. Each pair is still
// asked in live-list order (the earlier range first), and adding an edge only sets bits and sums
// counts, so the graph is the one that testing every pair gives.
void build_interference_graph() {
    std::vector<GRA_LR *> order;
    for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next) {
        BV_Clear_All(&lr->LR_neighbors);
        lr->wght_ct = 0;
        // A range without blocks has its first block after its last and meets nothing.
        if (lr->LR_first_bb <= lr->LR_last_bb) order.push_back(lr);
    }
    // The position in the live list, by LR number, decides which range of a pair is asked first.
    std::vector<int32_t> position(size_t(Gra.lr_count > 0 ? Gra.lr_count : 0), 0);
    for (size_t i = 0; i < order.size(); i++) position[size_t(order[i]->LR_num)] = int32_t(i);
    std::stable_sort(order.begin(), order.end(),
                     [](const GRA_LR *a, const GRA_LR *b) { return a->LR_first_bb < b->LR_first_bb; });
    std::vector<GRA_LR *> open;
    for (GRA_LR *b : order) {
        size_t kept = 0;
        for (GRA_LR *a : open) {
            if (a->LR_last_bb < b->LR_first_bb) continue;
            open[kept++] = a;
            int32_t a_first = position[size_t(a->LR_num)] < position[size_t(b->LR_num)];
            if (a_first ? lrs_interfere(a, b) : lrs_interfere(b, a)) lr_add_edge(a, b);
        }
        open.resize(kept);
        open.push_back(b);
    }
}

void remove_lr_from_graph(GRA_LR *lr) {
    if (Gra.sw.t32) fprintf(Trace_File, "Removing LR:%d, tn%d from graph\n", lr->LR_num, lr->LR_tn);
    // The row is walked even for a range that lost all its blocks: a bit left in a neighbour's
    // row would name whatever range gets this record next.
    BV_Start(&lr->LR_neighbors);
    for (int32_t n; (n = BV_Next(&lr->LR_neighbors)) >= 0;) {
        GRA_LR *other = LR_Of_Num(n);
        if (!other) continue;
        BV_Clear_Bit(&other->LR_neighbors, lr->LR_num);
        other->wght_ct -= lr->LR_nregs;
    }
    BV_Clear_All(&lr->LR_neighbors);
    lr->wght_ct = 0;
}

namespace {

// One range's row made anew from the candidates given, which hold every live range that shares
// a block with it: a range interferes only where it shares a block. The row, the counts and the
// colours taken by coloured neighbours come out the same in any order of the candidates.
void rebuild_from(GRA_LR *lr, const std::vector<GRA_LR *> &candidates) {
    BV_Clear_All(&lr->LR_neighbors);
    lr->wght_ct = 0;
    for (GRA_LR *other : candidates) {
        if (other == lr || !lrs_interfere(lr, other)) continue;
        BV_Set_Bit(&lr->LR_neighbors, other->LR_num);
        lr->wght_ct += other->LR_nregs;
        if (!BV_Bit(&other->LR_neighbors, lr->LR_num)) {
            BV_Set_Bit(&other->LR_neighbors, lr->LR_num);
            other->wght_ct += lr->LR_nregs;
        }
        if (other->LR_flags & LRF_COLORED) remove_color_and_overlaps(&lr->LR_feasible, other->LR_color);
    }
    recount_avail_colors(lr);
}

}  // namespace

void rebuild_lr_neighbors(GRA_LR *lr) {
    std::vector<GRA_LR *> all;
    for (GRA_LR *other = Gra.live_list; other; other = other->LR_next) all.push_back(other);
    rebuild_from(lr, all);
}

// The live ranges by block, read once for the whole batch: each range of the batch asks only the
// ranges of its own blocks, instead of every range of the unit. Nothing in the batch changes a
// range's blocks or the live list.
void rebuild_lr_neighbors_of(const std::vector<GRA_LR *> &batch) {
    if (batch.empty()) return;
    // One table of LR numbers, each block's part after the parts of the blocks before it.
    std::vector<int32_t> start;
    for (GRA_LR *o = Gra.live_list; o; o = o->LR_next)
        for (LIST_CELL *c = o->LR_bb_list.first; c != &List_End; c = c->next) {
            size_t b = size_t(c->value);
            if (start.size() < b + 2) start.resize(b + 2, 0);
            start[b + 1]++;
        }
    for (size_t b = 1; b < start.size(); b++) start[b] += start[b - 1];
    std::vector<int32_t> at(start.empty() ? 0 : size_t(start.back())), fill(start);
    for (GRA_LR *o = Gra.live_list; o; o = o->LR_next)
        for (LIST_CELL *c = o->LR_bb_list.first; c != &List_End; c = c->next) at[size_t(fill[size_t(c->value)]++)] = o->LR_num;
    std::vector<uint8_t> met(size_t(Gra.lr_count > 0 ? Gra.lr_count : 0), 0);
    std::vector<GRA_LR *> candidates, all;
    for (GRA_LR *o = Gra.live_list; o; o = o->LR_next) all.push_back(o);
    for (GRA_LR *lr : batch) {
        // Where many long ranges share the blocks of this one, its blocks' entries name the same
        // ranges over and over: asking every range once then costs less.
        size_t entries = 0;
        for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End && entries <= all.size(); c = c->next) {
            size_t b = size_t(c->value);
            if (b + 1 < start.size()) entries += size_t(start[b + 1] - start[b]);
        }
        if (entries > all.size()) {
            rebuild_from(lr, all);
            continue;
        }
        candidates.clear();
        for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next) {
            size_t b = size_t(c->value);
            if (b + 1 >= start.size()) continue;
            for (int32_t i = start[b]; i < start[b + 1]; i++) {
                int32_t n = at[size_t(i)];
                if (met[size_t(n)]) continue;
                met[size_t(n)] = 1;
                candidates.push_back(LR_Of_Num(n));
            }
        }
        rebuild_from(lr, candidates);
        for (GRA_LR *o : candidates) met[size_t(o->LR_num)] = 0;
    }
}

void prune_lr_interference(GRA_LR *lr) {
    BV_Start(&lr->LR_neighbors);
    for (int32_t n; (n = BV_Next(&lr->LR_neighbors)) >= 0;) {
        GRA_LR *other = LR_Of_Num(n);
        if (!other) continue;
        if (!lr_bbs_meet(&lr->LR_bbs, lr->LR_first_bb, lr->LR_last_bb, &other->LR_bbs, other->LR_first_bb,
                         other->LR_last_bb))
            lr_drop_edge(lr, other);
    }
    // Every edge left joins ranges that share a block (a range's own bit would share its blocks).
    if (!BV_Bit(&lr->LR_neighbors, lr->LR_num)) cut_edges_checked(lr);
}
