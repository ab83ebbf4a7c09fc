// Partial colouring: a piece of a range that splitting made keeps its value in a register only
// inside its own blocks. Before its colour is chosen the piece may give up a part that costs
// more reloads and stores than it saves, and it gets reloads where the value enters it from
// outside and stores where a value it defined leaves it. The costs here weigh every block by
// 10 to the power of its nest level, so a load in a loop costs ten times one outside it.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "core/diag/trace.h"
#include "core/unit/ins.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "optimizer/flow/bb_lists.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_tables.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_live_sets.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/global/gra_spill.h"
#include "regalloc/global/gra_split.h"
#include "regalloc/global/gra_trace.h"
#include "regalloc/shared/gra.h"

namespace {

// The cells of the stores that the last boundary code put at the start of blocks that do not
// define the value: they read the register the value enters in, which a range that then gets
// no colour never has.
struct ENTRY_STORE {
    BB *bb;
    INSCH *cell;
};
std::vector<ENTRY_STORE> Entry_Stores;

// A range that got its boundary code but no colour is spilled whole: every definition is then
// stored where it happens, and the stores at block starts would write a register nobody set.
void drop_entry_stores() {
    BB *counted = nullptr;
    for (const ENTRY_STORE &e : Entry_Stores) {
        Delete_INSCH(e.bb, e.cell);
        // One store counted per block, whatever cells it took.
        if (e.bb == counted) continue;
        counted = e.bb;
        Gra.stores--;
        Gra.stores_w -= 1 + e.bb->BB_nest;
        if (Gra.bb_stats && e.bb->BB_id >= 1 && e.bb->BB_id < BB_Count && Gra.bb_stats[e.bb->BB_id].stores)
            Gra.bb_stats[e.bb->BB_id].stores--;
    }
    Entry_Stores.clear();
}

int32_t bb_in(const BV *bbs, int32_t b) { return bbs && b >= 0 && b < bbs->nbits && BV_Bit(bbs, b); }

int32_t nest_of(int32_t b) {
    BB *bb = Gra_BB(b);
    return bb ? bb->BB_nest : 0;
}

int64_t weight_of(int32_t b) { return Nest_Level_Weight(nest_of(b)); }

// Weights of deep loops reach 10^9 a block: sums are kept wide and stop at the top of the
// 32-bit word, where any comparison of them still comes out the same way.
int32_t clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : int32_t(v); }

int32_t defines_or_uses(int32_t b, int32_t g) { return gra_edef(b, g) || gra_euse(b, g); }

// The range's real lowest and highest blocks: a range that gave blocks away keeps its old
// bounds in its record.
void real_bounds(GRA_LR *lr, int32_t *lo, int32_t *hi) {
    *lo = BV_Find_Next(&lr->LR_bbs, 0);
    *hi = *lo;
    for (int32_t b = *lo; b >= 0; b = BV_Find_Next(&lr->LR_bbs, b + 1)) *hi = b;
}

// One range of partial colouring; returns the piece it cut off, to be coloured next.
GRA_LR *color_partial_step(GRA_LR *lr) {
    Gra.partial_coloring = 1;
    Gra.color_hint = -1;
    if (Gra.sw.t2) print_LR_line("Partial Coloring", lr);
    GRA_LR *piece = partial_split(lr);
    if (piece && trivial_range_rule(piece)) piece = nullptr;
    if (trivial_range_rule(lr)) return piece;
    int32_t stores = !(lr->LR_flags & (LRF_CONST | LRF_RECOMPUTE));
    int32_t cost = lr_split_cost(lr, &lr->LR_bbs, stores);
    if (cost >= Gra.benefit) {
        remove_lr_from_graph(lr);
        Gra.spills_happened = 1;
        full_spill_lr(lr);
        return piece;
    }
    int32_t by_edges = (lr->LR_flags & LRF_EDGES) && !GRA_Debug_Mode;
    if (!by_edges) {
        compute_feasible_colors(lr);
        if (lr->n_avail_clrs < 1) {
            // Known before any boundary code goes in: the range is spilled whole instead.
            gra_apply_color(lr, -1);
            return piece;
        }
    }
    insert_partial_boundary_code(lr);
    int32_t color = -1;
    if (by_edges) {
        color = color_edge_lr(lr);
    } else {
        int32_t first = BV_Find_Next(&lr->LR_feasible, 1);
        color = first > 0 ? first : -1;
    }
    if (color < 1) drop_entry_stores();
    Entry_Stores.clear();
    gra_apply_color(lr, color);
    return piece;
}

// The window [lo, hi] of the candidate with the side widened from its end block: toward blocks
// of strictly lower nest level than that end block, at most 6 blocks and never below the floor.
int32_t widen(int32_t end, int32_t step, int32_t limit, int32_t floor) {
    int32_t end_nest = nest_of(end), at = end;
    for (int32_t n = 0; n < 6; n++) {
        int32_t b = at + step;
        if (step < 0 ? b < limit : b > limit) break;
        int32_t nest = nest_of(b);
        if (nest >= end_nest || nest < floor) break;
        at = b;
    }
    return at;
}

}  // namespace

LR_STATS collect_lr_def_use_stats(GRA_LR *lr) {
    LR_STATS s{};
    int32_t g = lr->LR_global;
    int64_t benefit = 0;
    int32_t has_call = 0, any = 0;
    s.nest_min = INT32_MAX;
    for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next) {
        int32_t b = c->value, nest = nest_of(b);
        any = 1;
        if (nest < s.nest_min) s.nest_min = nest;
        if (nest > s.nest_max) s.nest_max = nest;
        if (Gra_Counting_Call_BB(b)) has_call = 1;
        int32_t d = gra_edef(b, g), u = gra_euse(b, g);
        if (d) {
            s.n_defs++;
            benefit += weight_of(b);
            s.last_def_bb = b;
        }
        if (u) {
            s.n_uses++;
            benefit += weight_of(b);
            s.last_use_bb = b;
        }
        if (d || u) {
            if (!s.first_bb || b < s.first_bb) s.first_bb = b;
            if (b > s.last_bb) s.last_bb = b;
        }
    }
    if (!any) s.nest_min = Gra.max_nest;
    s.benefit = clamp32(benefit);
    lr->LR_flags = uint16_t(s.n_defs ? lr->LR_flags | LRF_EDEF : lr->LR_flags & ~LRF_EDEF);
    lr->LR_flags = uint16_t(s.n_uses ? lr->LR_flags | LRF_EUSE : lr->LR_flags & ~LRF_EUSE);
    if (Gra.call_bbs.words)
        lr->LR_flags = uint16_t(has_call ? lr->LR_flags | LRF_HAS_CALL : lr->LR_flags & ~LRF_HAS_CALL);
    return s;
}

void refresh_lr_ref_flags(GRA_LR *lr) {
    int32_t g = lr->LR_global;
    int32_t calls_known = !Gra.call_bbs.words;
    int32_t d = 0, u = 0, has_call = 0;
    for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next) {
        int32_t b = c->value;
        uint8_t bits = gra_ref_bits(b, g);
        if (bits & GRB_EDEF) d = 1;
        if (bits & GRB_EUSE) u = 1;
        if (!has_call && !calls_known && Gra_Counting_Call_BB(b)) has_call = 1;
        // Nothing later can change the flags once each has been found.
        if (d && u && (calls_known || has_call)) break;
    }
    lr->LR_flags = uint16_t(d ? lr->LR_flags | LRF_EDEF : lr->LR_flags & ~LRF_EDEF);
    lr->LR_flags = uint16_t(u ? lr->LR_flags | LRF_EUSE : lr->LR_flags & ~LRF_EUSE);
    if (!calls_known)
        lr->LR_flags = uint16_t(has_call ? lr->LR_flags | LRF_HAS_CALL : lr->LR_flags & ~LRF_HAS_CALL);
}

int32_t lr_split_cost(GRA_LR *lr, BV *bbs, int32_t stores) {
    int32_t g = lr->LR_global;
    int64_t benefit = 0;
    for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next) {
        int32_t b = c->value;
        int32_t events = gra_euse(b, g) + (stores ? gra_edef(b, g) : 0);
        benefit += events * weight_of(b);
    }
    Gra.benefit = clamp32(benefit);
    int64_t loads = 0, def_w = 0, exit_w = 0;
    for (int32_t b = BV_Find_Next(bbs, 0); b >= 0; b = BV_Find_Next(bbs, b + 1)) {
        if (gra_livein(b, g) && Gra.partial_coloring && !live_out_preds_in_set(lr, b, bbs)) loads += weight_of(b);
        if (!stores) continue;
        if (gra_edef(b, g)) def_w += weight_of(b);
        if (live_exit_from_set(lr, b, bbs)) exit_w += weight_of(b);
    }
    if (!stores) return clamp32(loads);
    return clamp32(loads + (def_w < exit_w ? def_w : exit_w));
}

void color_partial_lr(GRA_LR *lr) {
    // Each cut-off piece is coloured in turn; a loop rather than recursion keeps a long chain of
    // cuts off the stack.
    for (GRA_LR *cur = lr; cur;) cur = color_partial_step(cur);
}

GRA_LR *partial_split(GRA_LR *lr) {
    LR_STATS s = collect_lr_def_use_stats(lr);
    int32_t stores = s.n_defs > 0 && !(lr->LR_flags & (LRF_CONST | LRF_RECOMPUTE));
    int32_t cost = lr_split_cost(lr, &lr->LR_bbs, stores);
    GRA_LR *piece = best_partial_cut(lr, stores, cost);
    strip_lr_to_global_bbs(lr);
    if (piece) strip_lr_to_global_bbs(piece);
    return piece;
}

int32_t partial_cut_candidate(GRA_LR *lr, int32_t *lo, int32_t *hi, int32_t level, BV *out) {
    int32_t g = lr->LR_global;
    BV_Clear_All(out);
    int32_t first = -1, last = -1;
    for (int32_t b = BV_Find_Next(&lr->LR_bbs, *lo < 0 ? 0 : *lo); b >= 0 && b <= *hi;
         b = BV_Find_Next(&lr->LR_bbs, b + 1)) {
        if (!defines_or_uses(b, g)) continue;
        if (first < 0) first = b;
        last = b;
    }
    if (first < 0) return 0;
    int32_t wlo = first, whi = last;
    int32_t nf = nest_of(first), nl = nest_of(last);
    if (nf > level || nl > level) {
        int32_t shallower = nf < nl ? nf : nl;
        int32_t floor = shallower - 2 > level ? shallower - 2 : level;
        wlo = widen(first, -1, *lo, floor);
        whi = widen(last, +1, *hi, floor);
    }
    for (int32_t b = BV_Find_Next(&lr->LR_bbs, wlo); b >= 0 && b <= whi; b = BV_Find_Next(&lr->LR_bbs, b + 1))
        BV_Set_Bit(out, b);
    *lo = wlo;
    *hi = whi;
    return 1;
}

GRA_LR *partial_cut_try(GRA_LR *lr, int32_t hole, int32_t stores, int32_t cost) {
    int32_t lo, hi;
    real_bounds(lr, &lo, &hi);
    LR_STATS s = collect_lr_def_use_stats(lr);
    BV low, high;
    BV_Init(&low, lr->LR_bbs.nbits, 0);
    BV_Init(&high, lr->LR_bbs.nbits, 0);
    int32_t llo = lo, lhi = hole - 1, hlo = hole + 1, hhi = hi;
    int32_t low_ok = partial_cut_candidate(lr, &llo, &lhi, s.nest_min, &low);
    int32_t high_ok = partial_cut_candidate(lr, &hlo, &hhi, s.nest_min, &high);
    int64_t low_cost = low_ok ? lr_split_cost(lr, &low, stores) : 0;
    int64_t high_cost = high_ok ? lr_split_cost(lr, &high, stores) : 0;
    GRA_LR *piece = nullptr;
    if (low_cost + high_cost <= cost) {
        if (low_ok) {
            piece = split_lr_bbs(lr, &low);
            compute_feasible_colors(lr);
        }
        // What stays is the upper window's span; without one, nothing stays.
        BV keep;
        BV_Init(&keep, lr->LR_bbs.nbits, 0);
        if (high_ok)
            for (int32_t b = hlo; b <= hhi; b++) BV_Set_Bit(&keep, b);
        remove_lr_bbs_not_in_set(lr, &keep);
        prune_lr_interference(lr);
        compute_feasible_colors(lr);
        BV_Free_Words(&keep);
    }
    BV_Free_Words(&low);
    BV_Free_Words(&high);
    return piece;
}

GRA_LR *best_partial_cut(GRA_LR *lr, int32_t stores, int32_t cost) {
    if (lr->LR_n_bbs <= 0) return nullptr;
    int32_t g = lr->LR_global;
    int32_t lo, hi;
    real_bounds(lr, &lo, &hi);
    for (int32_t b = lo + 1; b < hi; b++)
        if (!bb_in(&lr->LR_bbs, b) && (gra_livein(b, g) || gra_liveout(b, g)))
            return partial_cut_try(lr, b, stores, cost);
    LR_STATS s = collect_lr_def_use_stats(lr);
    BV window;
    BV_Init(&window, lr->LR_bbs.nbits, 0);
    int32_t wlo = lo, whi = hi;
    if (partial_cut_candidate(lr, &wlo, &whi, s.nest_min, &window) && BV_Count(&window) < lr->LR_n_bbs &&
        cost >= lr_split_cost(lr, &window, stores)) {
        remove_lr_bbs_not_in_set(lr, &window);
        prune_lr_interference(lr);
    }
    BV_Free_Words(&window);
    return nullptr;
}

void insert_partial_boundary_code(GRA_LR *lr) {
    Entry_Stores.clear();
    TN *tn = LR_TN(lr);
    if (!tn) return;
    int32_t g = lr->LR_global;
    int32_t recompute = (lr->LR_flags & LRF_RECOMPUTE) ? 1 : 0;
    std::vector<int32_t> bbs = lr_block_numbers(lr);
    std::vector<int32_t> reloaded;
    for (int32_t b : bbs) {
        if (!gra_livein(b, g) || live_out_preds_in_set(lr, b, &lr->LR_bbs)) continue;
        reloaded.push_back(b);
        if (BB *bb = Gra_BB(b)) {
            Gra.spills_happened = 1;
            insert_spill_load(bb, recompute, tn);
        }
    }
    if (lr->LR_flags & (LRF_CONST | LRF_RECOMPUTE)) return;
    std::vector<int32_t> stores;
    int32_t any_def = 0, some_def_stays = 0;
    for (int32_t b : bbs) {
        if (!gra_edef(b, g)) continue;
        any_def = 1;
        if (live_exit_from_set(lr, b, &lr->LR_bbs))
            stores.push_back(b);
        else
            some_def_stays = 1;
    }
    if (!any_def) return;
    // A block that passes the value on without defining it stores it at its start, where the
    // register holds it; a block that reloads it has no value in the register there, and
    // needs no store: every way into it already left the value in memory.
    if (some_def_stays)
        for (int32_t b : bbs)
            if (!gra_edef(b, g) && gra_liveout(b, g) && live_exit_from_set(lr, b, &lr->LR_bbs) &&
                std::find(reloaded.begin(), reloaded.end(), b) == reloaded.end())
                stores.push_back(b);
    for (int32_t b : stores)
        if (BB *bb = Gra_BB(b)) {
            Gra.spills_happened = 1;
            INSCH *old_first = bb->BB_firstINSCH;
            insert_spill_store(tn, 0, bb);
            if (!gra_edef(b, g))
                for (INSCH *c = bb->BB_firstINSCH; c && c != old_first; c = c->INSCH_next)
                    Entry_Stores.push_back({bb, c});
        }
}
