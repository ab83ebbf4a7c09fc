// Surgery on live ranges: moving a set of blocks into a range of its own, cutting a range into
// the parts that the value actually connects, and taking out the blocks through which the value
// need not pass in a register. A block taken out keeps the value correct through its own spill
// code (remove_bb_from_lr); the reloads and stores at the borders of the part that stays in a
// register come later, from the boundary code of the range that is finally coloured.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>
#include <vector>

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/ir/ir_unit.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "optimizer/flow/bb_lists.h"
#include "regalloc/detect/chain_scan.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_cut_edges.h"
#include "regalloc/global/gra_live_sets.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/global/gra_spill.h"
#include "regalloc/global/gra_split.h"
#include "regalloc/global/gra_trace.h"
#include "regalloc/shared/def_use.h"

namespace {

int32_t bb_in(const BV *bbs, int32_t b) { return bbs && b >= 0 && b < bbs->nbits && BV_Bit(bbs, b); }

int32_t bb_defines(int32_t b, int32_t g) { return gra_edef(b, g); }

// While a block set stays the same (one filling of the lists, one round of decisions over a
// range), the same block is asked whether all its live predecessors lie in the set for itself
// and for each of its predecessors: the answers are kept by block (0 not asked, 1 no, 2 yes)
// and cleared when the set may change.
struct PREDS_IN_SET {
    GRA_LR *lr;
    BV *bbs;
    std::vector<int32_t> asked;
    static std::vector<int8_t> answer;
    PREDS_IN_SET(GRA_LR *l, BV *b) : lr(l), bbs(b) {
        if (answer.size() < size_t(bbs->nbits)) answer.resize(size_t(bbs->nbits), 0);
    }
    ~PREDS_IN_SET() {
        for (int32_t n : asked) answer[size_t(n)] = 0;
    }
    PREDS_IN_SET(const PREDS_IN_SET &) = delete;
    PREDS_IN_SET &operator=(const PREDS_IN_SET &) = delete;
    int32_t of(int32_t n) {
        if (n < 0 || size_t(n) >= answer.size()) return live_out_preds_in_set(lr, n, bbs);
        if (!answer[size_t(n)]) {
            answer[size_t(n)] = int8_t(live_out_preds_in_set(lr, n, bbs) ? 2 : 1);
            asked.push_back(n);
        }
        return answer[size_t(n)] == 2;
    }
    // live_exit_from_set, its predecessor questions answered from the kept ones.
    int32_t exit_from(int32_t b) {
        int32_t g = lr->LR_global;
        if (!gra_liveout(b, g)) return 0;
        const LIST *l = gra_succs_of(b);
        if (Gra.partial_coloring) {
            int32_t covered = 0;
            if (l)
                for (LIST_CELL *c = l->first; c != &List_End && !covered; c = c->next)
                    covered = bb_in(bbs, c->value) && gra_livein(c->value, g) && of(c->value);
            if (!covered) return 1;
        }
        if (!l) return 0;
        for (LIST_CELL *c = l->first; c != &List_End; c = c->next) {
            int32_t s = c->value;
            if (!gra_livein(s, g)) continue;
            if (!bb_in(bbs, s) || !of(s)) return 1;
        }
        return 0;
    }
};
std::vector<int8_t> PREDS_IN_SET::answer;

// Some successor in the range takes the value in a register: it has the global live in, needs no
// reload by the list pair's account and, while partial colouring is in progress, gets the value
// from predecessors that all lie in the range.
int32_t succ_takes_in_reg(GRA_LR *lr, int32_t b, int32_t k, PREDS_IN_SET &preds) {
    if (!gra_liveout(b, lr->LR_global)) return 0;
    const LIST *l = gra_succs_of(b);
    if (!l) return 0;
    for (LIST_CELL *c = l->first; c != &List_End; c = c->next) {
        int32_t s = c->value;
        if (!bb_in(&lr->LR_bbs, s) || List_Member(&Gra.load_needed[k], s)) continue;
        // lr_live_in_reg over the range's own blocks.
        if (gra_livein(s, lr->LR_global) && (!Gra.partial_coloring || preds.of(s))) return 1;
    }
    return 0;
}

// The block reads the TN: an operand before the TN's first definition there, or the ending.
int32_t bb_uses_tn(int32_t b, TN *tn) {
    BB *bb = Gra_BB(b);
    if (!bb || !tn) return 1;
    int32_t defined = 0;
    if (Find_Use_Before_Def(bb, tn, &defined)) return 1;
    return BB_Ending_Uses_TN(tn, bb) ? 1 : 0;
}

int32_t has_edef_block(GRA_LR *lr) {
    for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next)
        if (bb_defines(c->value, lr->LR_global)) return 1;
    return 0;
}

void trace_range(const char *title, GRA_LR *lr) {
    if (Gra.sw.t1024) {
        fputs(title, Trace_File);
        print_LR(lr);
    } else {
        print_LR_line(title, lr);
    }
}

}  // namespace

int32_t live_out_preds_in_set(GRA_LR *lr, int32_t bb_num, BV *bbs) {
    const LIST *l = gra_preds_of(bb_num);
    if (!l) return 1;
    for (LIST_CELL *c = l->first; c != &List_End; c = c->next)
        if (gra_liveout(c->value, lr->LR_global) && !bb_in(bbs, c->value)) return 0;
    return 1;
}

int32_t has_covered_live_succ(GRA_LR *lr, int32_t bb_num, BV *bbs) {
    const LIST *l = gra_succs_of(bb_num);
    if (!l) return 0;
    for (LIST_CELL *c = l->first; c != &List_End; c = c->next) {
        int32_t s = c->value;
        if (bb_in(bbs, s) && gra_livein(s, lr->LR_global) && live_out_preds_in_set(lr, s, bbs)) return 1;
    }
    return 0;
}

int32_t live_exit_from_set(GRA_LR *lr, int32_t bb_num, BV *bbs) {
    int32_t g = lr->LR_global;
    if (!gra_liveout(bb_num, g)) return 0;
    if (Gra.partial_coloring && !has_covered_live_succ(lr, bb_num, bbs)) return 1;
    const LIST *l = gra_succs_of(bb_num);
    if (!l) return 0;
    for (LIST_CELL *c = l->first; c != &List_End; c = c->next) {
        int32_t s = c->value;
        if (!gra_livein(s, g)) continue;
        if (!bb_in(bbs, s) || !live_out_preds_in_set(lr, s, bbs)) return 1;
    }
    return 0;
}

namespace {

// Moves every block of lr that `dest` names a range for into that range, which takes its blocks
// in lr's order; the cells of the moved blocks are taken out of lr's list where they stand. When
// the caller knows how many blocks move (`count`, -1 when not), the walk ends at the last of
// them: a piece cut from the front of a range across the unit costs the piece, not the range.
template <class DEST> void move_blocks(GRA_LR *lr, DEST dest, int32_t count = -1) {
    int32_t g = lr->LR_global;
    LIST_CELL *prev = nullptr;
    for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End && count != 0;) {
        int32_t b = c->value;
        GRA_LR *to = dest(b);
        if (!to) {
            prev = c;
            c = c->next;
            continue;
        }
        c = List_Delete_After(&lr->LR_bb_list, prev);
        if (count > 0) count--;
        classify_memo_left(lr, b);
        BV_Clear_Bit(&lr->LR_bbs, b);
        lr->LR_n_bbs--;
        lr_add_bb(to, b);
        uint8_t bits = gra_ref_bits(b, g);
        if (bits & GRB_EDEF) to->LR_flags |= LRF_EDEF;
        if (bits & GRB_EUSE) to->LR_flags |= LRF_EUSE;
        if (Gra_Counting_Call_BB(b)) to->LR_flags |= LRF_HAS_CALL;
    }
}

// The lowest and highest blocks of lr (INT32_MAX and INT32_MIN when it has none), found from
// its set: the recorded bounds still bound it, so the highest is sought down from the recorded
// last block, and a range that gave its front away does not walk all its blocks for them.
void real_lr_bounds(GRA_LR *lr, int32_t *lo, int32_t *hi) {
    *lo = INT32_MAX;
    *hi = INT32_MIN;
    int32_t first = BV_Find_Next(&lr->LR_bbs, 0);
    if (first < 0) return;
    *lo = first;
    int32_t top = lr->LR_last_bb < lr->LR_bbs.nbits - 1 ? lr->LR_last_bb : lr->LR_bbs.nbits - 1;
    for (int32_t b = top; b >= first; b--)
        if (BV_Bit(&lr->LR_bbs, b)) {
            *hi = b;
            return;
        }
}

// The edges follow the blocks moved from lr to the ranges of `fresh`: a neighbour keeps its edge
// with lr only while the two still share a block, and gets one with each new range it shares a
// block with. Both sides interfered before the move, so their classes conflict. A range's first
// and last blocks bound its blocks, so only the new ranges whose bounds meet a neighbour's are
// asked: a range cut into many parts has many neighbours, most of them far from most parts. For
// the same reason only the neighbours a move can change are asked when they are known
// (gra_cut_edges.h); each neighbour's answer depends on it alone, so asking fewer changes nothing.
void follow_edges(GRA_LR *lr, const std::vector<GRA_LR *> &fresh) {
    int32_t lo, hi;
    real_lr_bounds(lr, &lo, &hi);
    // The new ranges by first block, with the largest last block of each prefix of that order:
    // walking back from the last one that starts in time, the walk ends where no earlier one
    // reaches far enough.
    std::vector<GRA_LR *> by_first(fresh);
    std::stable_sort(by_first.begin(), by_first.end(),
                     [](const GRA_LR *a, const GRA_LR *b) { return a->LR_first_bb < b->LR_first_bb; });
    std::vector<int32_t> reach(by_first.size()), nums;
    int32_t moved_lo = INT32_MAX, moved_hi = INT32_MIN;
    for (size_t i = 0; i < by_first.size(); i++) {
        int32_t last = by_first[i]->LR_last_bb;
        reach[i] = i > 0 && reach[i - 1] > last ? reach[i - 1] : last;
        nums.push_back(by_first[i]->LR_num);
        if (by_first[i]->LR_n_bbs > 0) {
            moved_lo = std::min(moved_lo, by_first[i]->LR_first_bb);
            moved_hi = std::max(moved_hi, last);
        }
    }
    std::sort(nums.begin(), nums.end());
    std::vector<int32_t> nbrs;
    int32_t some = cut_edges_to_ask(lr, moved_lo, moved_hi, &nbrs);
#ifndef NDEBUG
    std::vector<int32_t> every;
    BV_Start(&lr->LR_neighbors);
    for (int32_t n; (n = BV_Next(&lr->LR_neighbors)) >= 0;) every.push_back(n);
#endif
    if (!some) {
        // Read with the set's own walk (a word at a time), before any edge changes.
        BV_Start(&lr->LR_neighbors);
        for (int32_t n; (n = BV_Next(&lr->LR_neighbors)) >= 0;) nbrs.push_back(n);
    }
    for (int32_t n : nbrs) {
        GRA_LR *other = LR_Of_Num(n);
        if (!other || other == lr || std::binary_search(nums.begin(), nums.end(), n)) continue;
        int32_t first = other->LR_first_bb, last = other->LR_last_bb;
        if (first > hi || last < lo || !lr_bbs_meet(&lr->LR_bbs, lo, hi, &other->LR_bbs, first, last))
            lr_drop_edge(lr, other);
        // The new ranges that start no later than the neighbour ends.
        size_t end = size_t(std::upper_bound(by_first.begin(), by_first.end(), last,
                                             [](int32_t v, const GRA_LR *f) { return v < f->LR_first_bb; }) -
                            by_first.begin());
        for (size_t i = end; i-- > 0 && reach[i] >= first;) {
            GRA_LR *f = by_first[i];
            if (f->LR_last_bb >= first &&
                lr_bbs_meet(&f->LR_bbs, f->LR_first_bb, f->LR_last_bb, &other->LR_bbs, first, last) &&
                !BV_Bit(&f->LR_neighbors, n))
                lr_add_edge(f, other);
        }
    }
#ifndef NDEBUG
    // What asking every neighbour leaves: a neighbour's edge with lr exactly while they share a
    // block, and an edge between each new range and each neighbour it shares a block with.
    if (some)
        for (int32_t n : every) {
            GRA_LR *other = LR_Of_Num(n);
            if (!other || other == lr || std::binary_search(nums.begin(), nums.end(), n)) continue;
            int32_t first = other->LR_first_bb, last = other->LR_last_bb;
            int32_t meets = first <= hi && last >= lo && lr_bbs_meet(&lr->LR_bbs, lo, hi, &other->LR_bbs, first, last);
            if (meets != int32_t(BV_Bit(&lr->LR_neighbors, n)))
                VX_INTERNAL_ERROR("follow_edges: LR:%d and LR:%d keep an edge that asking every neighbour does not",
                                  lr->LR_num, n);
            for (GRA_LR *f : fresh)
                if (f->LR_first_bb <= last && f->LR_last_bb >= first &&
                    lr_bbs_meet(&f->LR_bbs, f->LR_first_bb, f->LR_last_bb, &other->LR_bbs, first, last) &&
                    !BV_Bit(&f->LR_neighbors, n))
                    VX_INTERNAL_ERROR("follow_edges: LR:%d misses its edge with LR:%d", f->LR_num, n);
        }
#endif
    // A neighbour whose row names lr without lr's row naming it was not asked: it asks about lr
    // when it is next cut.
    cut_edges_lost(lr);
    // lr's row may still name a record just given to a new range, which shares no block with it.
    int32_t clean = !BV_Bit(&lr->LR_neighbors, lr->LR_num);
    for (int32_t n : nums) clean = clean && !BV_Bit(&lr->LR_neighbors, n);
    if (clean) cut_edges_checked(lr);
}

// By block number: the component of the range being cut that holds the block, 0 for none. Only
// the range's own entries are set, and they are cleared again, so that a cut costs the range's
// blocks and not the unit's.
std::vector<int32_t> Component_Of;

// Numbers the parts of lr that the value connects (a predecessor's exit to a block's entry)
// 1, 2, ... in the order of their lowest blocks, in Component_Of; returns their count.
int32_t number_components(GRA_LR *lr, const std::vector<int32_t> &blocks) {
    int32_t g = lr->LR_global;
    if (Component_Of.size() < size_t(lr->LR_bbs.nbits)) Component_Of.resize(size_t(lr->LR_bbs.nbits), 0);
    std::vector<int32_t> lowest, stack;
    for (int32_t first : blocks) {
        if (Component_Of[size_t(first)]) continue;
        int32_t label = int32_t(lowest.size()) + 1, low = first;
        Component_Of[size_t(first)] = label;
        stack.assign(1, first);
        while (!stack.empty()) {
            int32_t b = stack.back();
            stack.pop_back();
            if (b < low) low = b;
            // Depth first: the value reaches a predecessor's exit and a successor's entry.
            if (gra_livein(b, g))
                if (const LIST *l = gra_preds_of(b))
                    for (LIST_CELL *c = l->first; c != &List_End; c = c->next) {
                        int32_t p = c->value;
                        if (bb_in(&lr->LR_bbs, p) && !Component_Of[size_t(p)] && gra_liveout(p, g)) {
                            Component_Of[size_t(p)] = label;
                            stack.push_back(p);
                        }
                    }
            if (gra_liveout(b, g))
                if (const LIST *l = gra_succs_of(b))
                    for (LIST_CELL *c = l->first; c != &List_End; c = c->next) {
                        int32_t s = c->value;
                        if (bb_in(&lr->LR_bbs, s) && !Component_Of[size_t(s)] && gra_livein(s, g)) {
                            Component_Of[size_t(s)] = label;
                            stack.push_back(s);
                        }
                    }
        }
        lowest.push_back(low);
    }
    // Renumbered by lowest block.
    std::vector<int32_t> order(lowest.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = int32_t(i);
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return lowest[size_t(a)] < lowest[size_t(b)]; });
    std::vector<int32_t> rank(order.size() + 1, 0);
    for (size_t i = 0; i < order.size(); i++) rank[size_t(order[i]) + 1] = int32_t(i) + 1;
    for (int32_t b : blocks) Component_Of[size_t(b)] = rank[size_t(Component_Of[size_t(b)])];
    return int32_t(lowest.size());
}

}  // namespace

GRA_LR *split_lr_bbs(GRA_LR *lr, BV *bbs, int32_t count) {
    GRA_LR *fresh = new_lr_like(lr);
    if (Gra.sw.t8) {
        fprintf(Trace_File, "<gra>: splitting specified BBs from LR:%d, tn%d\n", lr->LR_num, lr->LR_tn);
        BV_Print(bbs, "The BBs to be moved to the new LR");
        trace_range("\nThe Original LR: ", lr);
    }
    move_blocks(lr, [&](int32_t b) { return bb_in(bbs, b) ? fresh : nullptr; }, count);
    refresh_lr_ref_flags(lr);
    follow_edges(lr, {fresh});
    if (Gra.sw.t8) {
        fprintf(Trace_File, "<gra>: the new (split-off) LR for tn%d is LR:%d\n", lr->LR_tn, fresh->LR_num);
        trace_range("\nThe Modified Input LR:", lr);
        trace_range("\nThe New (Result) LR:", fresh);
    }
    return fresh;
}

// Every part but the one with the highest lowest block goes to a range of its own, in the order
// of their lowest blocks. The parts are found in one walk and moved in one more: cut one at a
// time, a value that many blocks kill would cost its blocks once per part.
int32_t split_lr_components(GRA_LR *lr) {
    std::vector<int32_t> blocks = lr_block_numbers(lr);
    int32_t parts = number_components(lr, blocks);
    std::vector<GRA_LR *> fresh;
    if (parts > 1 && Gra.sw.t8) {
        // The trace shows each cut from the range as it stands.
        BV part;
        BV_Init(&part, lr->LR_bbs.nbits, 0);
        for (int32_t k = 1; k < parts; k++) {
            BV_Clear_All(&part);
            for (int32_t b : blocks)
                if (Component_Of[size_t(b)] == k) BV_Set_Bit(&part, b);
            fresh.push_back(split_lr_bbs(lr, &part));
        }
        BV_Free_Words(&part);
    } else if (parts > 1) {
        for (int32_t k = 1; k < parts; k++) fresh.push_back(new_lr_like(lr));
        move_blocks(lr, [&](int32_t b) { return Component_Of[size_t(b)] < parts ? fresh[size_t(Component_Of[size_t(b)] - 1)] : nullptr; });
        refresh_lr_ref_flags(lr);
        follow_edges(lr, fresh);
    }
    for (int32_t b : blocks) Component_Of[size_t(b)] = 0;
    if (Gra.partial_coloring)
        for (GRA_LR *f : fresh) List_Append(&Gra.retry_list, f->LR_num);
    return parts > 1 ? 1 : 0;
}

void simple_to_actual_split() {
    if (Gra.sw.t1) fputs("Begin Simple-to-Actual LR splitting.\n", Trace_File);
    int32_t modified = 0;
    // New ranges go to the front of the live list, before the walk's position.
    for (GRA_LR *lr = Gra.live_list, *next; lr; lr = next) {
        next = lr->LR_next;
        if (lr->LR_tn < First_Regular_TN) continue;
        if (split_lr_components(lr)) modified++;
    }
    if (modified) {
        for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next) compute_feasible_colors(lr);
        build_interference_graph();
    }
    if (Gra.sw.t1) fprintf(Trace_File, "Simple-to-Actual: %d LRs modified\n", modified);
}


// One walk of the set: the blocks that need a load go straight to their list; the defining
// blocks are sorted by whether the value leaves the set from them, and the other blocks it
// leaves live are only noted, to be asked about when some defining block keeps the value in
// the set. Each list keeps the ascending order of its blocks.
namespace {

// What filling the lists finds for one block of the set.
enum : uint8_t {
    FILL_IN = 0x01,    // the block is in the set
    FILL_LOAD = 0x02,  // on the load list
    FILL_DEF = 0x04,   // an exposed definition
    FILL_OUT = 0x08,   // no exposed definition, live out
    FILL_EXIT = 0x10,  // the value leaves the set from it (asked of FILL_DEF and FILL_OUT blocks)
};

uint8_t fill_answer(GRA_LR *lr, int32_t b, int32_t stores, PREDS_IN_SET &preds) {
    uint8_t bits = gra_ref_bits(b, lr->LR_global), a = FILL_IN;
    if ((bits & GRB_LIVEIN) && !preds.of(b)) a |= FILL_LOAD;
    if (bits & GRB_EDEF) {
        a |= FILL_DEF;
        if (stores && preds.exit_from(b)) a |= FILL_EXIT;
    } else if (bits & GRB_LIVEOUT) {
        a |= FILL_OUT;
        if (preds.exit_from(b)) a |= FILL_EXIT;
    }
    return a;
}

// The rest of a range being cut (list pair 1) loses the piece and what stripping takes out
// between two fills, and a block's answer asks only about the block, its predecessors, its
// successors and theirs: the answers of the last fill are kept, and a fill of a set that only lost
// blocks since asks again just the blocks near those that left or whose bits were written.
struct FILL_MEMO {
    GRA_LR *lr = nullptr;
    int32_t num = -1, partial = -1, stores = -1;
    int64_t born = -1;
    uint32_t windows = 0;
    BV set = {nullptr, -1, 0, 0, 0, 0, 0, 0, 0};  // the set of the last fill (nbits -1: none)
    std::vector<uint8_t> ans;       // by block
    std::set<int32_t> load, def_exits, out_exits;
    int32_t n_def = 0, n_def_stays = 0;
    std::vector<uint8_t> mark;      // by block, scratch
};
FILL_MEMO Fill_Memo;

void memo_count(uint8_t a, int32_t b, int32_t sign) {
    FILL_MEMO &m = Fill_Memo;
    if (!(a & FILL_IN)) return;
    auto put = [&](std::set<int32_t> &s) {
        if (sign > 0) s.insert(b);
        else s.erase(b);
    };
    if (a & FILL_LOAD) put(m.load);
    if (a & FILL_DEF) {
        m.n_def += sign;
        if (!m.stores) return;
        if (a & FILL_EXIT) put(m.def_exits);
        else m.n_def_stays += sign;
    } else if ((a & FILL_OUT) && (a & FILL_EXIT)) {
        put(m.out_exits);
    }
}

void memo_forget() {
    FILL_MEMO &m = Fill_Memo;
    m.lr = nullptr;
    m.load.clear();
    m.def_exits.clear();
    m.out_exits.clear();
    m.n_def = m.n_def_stays = 0;
    std::fill(m.ans.begin(), m.ans.end(), 0);
}

// The memo made anew for bbs, every block asked.
void fill_all(BV *bbs, GRA_LR *lr, int32_t stores) {
    FILL_MEMO &m = Fill_Memo;
    memo_forget();
    if (m.ans.size() < size_t(bbs->nbits)) m.ans.resize(size_t(bbs->nbits), 0);
    m.lr = lr;
    m.num = lr->LR_num;
    m.born = lr->LR_born;
    m.partial = Gra.partial_coloring;
    m.stores = stores;
    m.windows = Gra_Ref_Bits.windows;
    if (m.set.nbits != bbs->nbits) {
        if (m.set.nbits >= 0) BV_Free_Words(&m.set);
        BV_Init(&m.set, bbs->nbits, 0);
    }
    BV_Assign(&m.set, bbs);
    PREDS_IN_SET preds(lr, bbs);
    BV_Start(bbs);
    for (int32_t b; (b = BV_Next(bbs)) >= 0;) {
        uint8_t a = fill_answer(lr, b, stores, preds);
        m.ans[size_t(b)] = a;
        memo_count(a, b, 1);
    }
}

// The memo brought to bbs, when it holds the answers of a superset of bbs for the same range and
// rules; false when every block must be asked.
bool fill_near(BV *bbs, GRA_LR *lr, int32_t stores) {
    FILL_MEMO &m = Fill_Memo;
    std::vector<std::pair<int32_t, int32_t>> notes;
    bool whole = gra_ref_bits_take_notes(&notes);
    if (!whole || !Gra_Ref_Bits.on || m.lr != lr || m.num != lr->LR_num || m.born != lr->LR_born ||
        m.partial != Gra.partial_coloring || m.stores != stores || m.windows != Gra_Ref_Bits.windows ||
        m.set.nbits != bbs->nbits)
        return false;
    // bbs within the last set; the blocks that left it.
    BV gone;
    BV_Init(&gone, bbs->nbits, 0);
    BV_Assign(&gone, bbs);
    BV_Diff_With(&gone, &m.set);
    bool subset = BV_Is_Empty(&gone);
    std::vector<int32_t> changed;
    if (subset) {
        BV_Assign(&gone, &m.set);
        BV_Diff_With(&gone, bbs);
        BV_Start(&gone);
        for (int32_t b; (b = BV_Next(&gone)) >= 0;) changed.push_back(b);
    }
    BV_Free_Words(&gone);
    if (!subset) return false;
    int32_t g = lr->LR_global;
    for (const auto &n : notes)
        if (n.second == g && n.first >= 0 && n.first < bbs->nbits) changed.push_back(n.first);
    // The blocks whose answer reads a changed block: itself, its predecessors and successors, and
    // the predecessors of its successors.
    if (m.mark.size() < size_t(bbs->nbits)) m.mark.resize(size_t(bbs->nbits), 0);
    std::vector<int32_t> near;
    auto take = [&](int32_t b) {
        if (b < 0 || b >= bbs->nbits || m.mark[size_t(b)]) return;
        m.mark[size_t(b)] = 1;
        near.push_back(b);
    };
    for (int32_t x : changed) {
        take(x);
        if (const LIST *l = gra_preds_of(x))
            for (LIST_CELL *c = l->first; c != &List_End; c = c->next) take(c->value);
        if (const LIST *l = gra_succs_of(x))
            for (LIST_CELL *c = l->first; c != &List_End; c = c->next) {
                take(c->value);
                if (const LIST *p = gra_preds_of(c->value))
                    for (LIST_CELL *d = p->first; d != &List_End; d = d->next) take(d->value);
            }
    }
    PREDS_IN_SET preds(lr, bbs);
    for (int32_t b : near) {
        m.mark[size_t(b)] = 0;
        memo_count(m.ans[size_t(b)], b, -1);
        m.ans[size_t(b)] = bb_in(bbs, b) ? fill_answer(lr, b, stores, preds) : 0;
        memo_count(m.ans[size_t(b)], b, 1);
    }
    BV_Assign(&m.set, bbs);
    return true;
}

// The lists from the memo's answers.
void fill_from_memo(int32_t k) {
    FILL_MEMO &m = Fill_Memo;
    for (int32_t b : m.load) List_Append(&Gra.load_needed[k], b);
    if (!m.n_def || !m.stores) return;
    for (int32_t b : m.def_exits) List_Append(&Gra.store_needed[k], b);
    if (!m.n_def_stays) return;
    for (int32_t b : m.out_exits) List_Append(&Gra.store_needed[k], b);
}

// The lists by asking every block, without the memo.
void fill_walked(BV *bbs, GRA_LR *lr, int32_t k, int32_t stores) {
    int32_t g = lr->LR_global;
    int32_t any_def = 0, some_def_stays = 0;
    PREDS_IN_SET preds(lr, bbs);
    std::vector<int32_t> def_exits, live_out;
    BV_Start(bbs);
    for (int32_t b; (b = BV_Next(bbs)) >= 0;) {
        uint8_t bits = gra_ref_bits(b, g);
        if ((bits & GRB_LIVEIN) && !preds.of(b)) List_Append(&Gra.load_needed[k], b);
        if (bits & GRB_EDEF) {
            any_def = 1;
            if (!stores) continue;
            if (preds.exit_from(b))
                def_exits.push_back(b);
            else
                some_def_stays = 1;
        } else if (bits & GRB_LIVEOUT) {
            live_out.push_back(b);
        }
    }
    if (!any_def || !stores) return;
    for (int32_t b : def_exits) List_Append(&Gra.store_needed[k], b);
    if (!some_def_stays) return;
    for (int32_t b : live_out)
        if (preds.exit_from(b)) List_Append(&Gra.store_needed[k], b);
}

#ifndef NDEBUG
std::vector<int32_t> list_values(const LIST &l) {
    std::vector<int32_t> v;
    for (LIST_CELL *c = l.first; c != &List_End; c = c->next) v.push_back(c->value);
    return v;
}
#endif

}  // namespace

void fill_needed_lists(BV *bbs, GRA_LR *lr, int32_t k) {
    List_Free(&Gra.load_needed[k]);
    List_Free(&Gra.store_needed[k]);
    int32_t stores = !(lr->LR_flags & (LRF_CONST | LRF_RECOMPUTE));
    // The rest of a range being cut is filled again after every cut; other sets are filled once.
    if (k != 1 || !Gra_Ref_Bits.on) {
        fill_walked(bbs, lr, k, stores);
        return;
    }
    if (!fill_near(bbs, lr, stores)) fill_all(bbs, lr, stores);
    fill_from_memo(k);
#ifndef NDEBUG
    // Debug builds fill the lists again by asking every block: an answer kept past a change it
    // reads would show here.
    std::vector<int32_t> load = list_values(Gra.load_needed[k]), store = list_values(Gra.store_needed[k]);
    List_Free(&Gra.load_needed[k]);
    List_Free(&Gra.store_needed[k]);
    fill_walked(bbs, lr, k, stores);
    if (load != list_values(Gra.load_needed[k]) || store != list_values(Gra.store_needed[k]))
        VX_INTERNAL_ERROR("fill_needed_lists: the kept answers of LR%d differ from asking every block", lr->LR_num);
#endif
}

namespace {

// By block number: the block's place in the list of the range being stripped, as of the last
// walk of the whole list (blocks only leave the range while it is stripped, so the order of
// those that stay is still the list's). Block_Mark flags the blocks already taken as
// candidates in one round.
std::vector<int32_t> Place_In_List;
std::vector<int64_t> Place_Owner;  // the LR_born of the range whose walk set the place
std::vector<uint8_t> Block_Mark;

// The blocks whose answer to the stripping rule may have changed when the blocks `gone` left the
// range: the rule asks about a block's successors and about their predecessors, so only a
// predecessor of a block that left, or a predecessor of one of its successors, can answer
// differently. Those still in the range, in list order.
std::vector<int32_t> blocks_near_unsorted(GRA_LR *lr, const std::vector<int32_t> &gone) {
    std::vector<int32_t> near;
    auto take = [&](int32_t b) {
        if (b < 0 || size_t(b) >= Block_Mark.size() || Block_Mark[size_t(b)] || !bb_in(&lr->LR_bbs, b)) return;
        Block_Mark[size_t(b)] = 1;
        near.push_back(b);
    };
    for (int32_t x : gone) {
        if (const LIST *l = gra_preds_of(x))
            for (LIST_CELL *c = l->first; c != &List_End; c = c->next) take(c->value);
        if (const LIST *l = gra_succs_of(x))
            for (LIST_CELL *c = l->first; c != &List_End; c = c->next)
                if (const LIST *p = gra_preds_of(c->value))
                    for (LIST_CELL *d = p->first; d != &List_End; d = d->next) take(d->value);
    }
    for (int32_t b : near) Block_Mark[size_t(b)] = 0;
    return near;
}

std::vector<int32_t> blocks_near(GRA_LR *lr, const std::vector<int32_t> &gone) {
    std::vector<int32_t> near = blocks_near_unsorted(lr, gone);
    std::sort(near.begin(), near.end(),
              [](int32_t a, int32_t b) { return Place_In_List[size_t(a)] < Place_In_List[size_t(b)]; });
    return near;
}

}  // namespace

// The rule only takes more blocks out as blocks leave (monotone), and each round takes out
// every block it holds for, in list order. The first round asks every block; a later one asks
// only the blocks near those the round before took out, since no other block's answer can have
// changed, unless the store list was emptied, which changes the answer of the blocks on it.
int32_t remove_non_global_BBs(GRA_LR *lr, int32_t k, std::vector<int32_t> *left, const std::vector<int32_t> *first) {
    int32_t g = lr->LR_global;
    TN *tn = LR_TN(lr);
    if (Gra.sw.t4) {
        fprintf(Trace_File, "remove_non_global_BBs from LR%d (TN%d):\n", lr->LR_num, lr->LR_tn);
        List_Print(&Gra.load_needed[k], "load-needed-list");
        List_Print(&Gra.store_needed[k], "store-needed-list");
    }
    if (Place_In_List.size() < size_t(lr->LR_bbs.nbits)) {
        Place_In_List.resize(size_t(lr->LR_bbs.nbits), 0);
        Place_Owner.resize(size_t(lr->LR_bbs.nbits), -1);
        Block_Mark.resize(size_t(lr->LR_bbs.nbits), 0);
    }
    int32_t removed = 0, every_block = 1;
    std::vector<int32_t> gone, asked;
    for (int32_t iter = 1;; iter++) {
        // Decided over the range as it stands, then removed together. The range stays the same
        // through the decisions, so its blocks' questions about their predecessors are answered
        // once each.
        PREDS_IN_SET preds(lr, &lr->LR_bbs);
        auto goes = [&](int32_t b) {
            int32_t no_reg_in = !gra_livein(b, g) || List_Member(&Gra.load_needed[k], b);
            int32_t into_range = succ_takes_in_reg(lr, b, k, preds);
            int32_t no_reg_out = !gra_liveout(b, g) || !into_range;
            int32_t unneeded = !List_Member(&Gra.store_needed[k], b) && !into_range && !bb_uses_tn(b, tn);
            return (no_reg_in && no_reg_out) || unneeded;
        };
        if (every_block && iter == 1 && first) {
            // The caller knows which blocks can have changed their answer since the range was
            // last at rest; they are in list order.
            gone.clear();
            for (int32_t b : *first)
                if (goes(b)) gone.push_back(b);
#ifndef NDEBUG
            // Debug builds ask every block: one the caller left out that goes would show here.
            std::vector<int32_t> every;
            for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next)
                if (goes(c->value)) every.push_back(c->value);
            if (every != gone)
                VX_INTERNAL_ERROR("remove_non_global_BBs: asking the blocks near a change of LR%d differs from asking every block",
                                  lr->LR_num);
#endif
        } else if (every_block) {
            gone.clear();
            int32_t place = 0;
            for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next) {
                int32_t b = c->value;
                if (b >= 0 && size_t(b) < Place_In_List.size()) {
                    Place_In_List[size_t(b)] = place++;
                    Place_Owner[size_t(b)] = lr->LR_born;
                }
                if (goes(b)) gone.push_back(b);
            }
        } else {
            asked = blocks_near(lr, gone);
            gone.clear();
            for (int32_t b : asked)
                if (goes(b)) gone.push_back(b);
        }
        every_block = 0;
        if (gone.empty()) break;
        for (int32_t b : gone) {
            if (Gra.sw.t4)
                fprintf(Trace_File, "\tBB:%d deleted from LR%d (TN%d, iter %d)\n", b, lr->LR_num, lr->LR_tn, iter);
            remove_bb_from_lr(lr, b);
            if (left) left->push_back(b);
        }
        removed = 1;
        if (!has_edef_block(lr)) {
            if (Gra.store_needed[k].first != &List_End) every_block = 1;
            List_Free(&Gra.store_needed[k]);
        }
    }
    if (!removed) return 0;
    prune_lr_interference(lr);
    return 1;
}

void strip_and_split_lr(GRA_LR *lr, int32_t k) {
    remove_non_global_BBs(lr, k);
    while (lr->LR_n_bbs > 0 && split_lr_components(lr) && remove_non_global_BBs(lr, k)) {
    }
}

namespace {

// The range that the last strip_and_split_rest left in one part, with what identifies it then:
// the record, its number and when it joined the live list (a freed record comes back as another
// range), its block count (blocks only leave it) and the count of writes to the live-in and
// live-out sets, which join its blocks.
struct CONNECTED {
    GRA_LR *lr;
    int32_t num;
    int64_t born;
    int32_t n_bbs;
    uint32_t writes;
    int32_t k, partial;  // the list pair, and whether partial colouring was on
    // The load and store lists the range was stripped with: no block of the range was left that
    // the stripping rule takes out, with these lists.
    std::vector<int32_t> load, store;
};
CONNECTED Connected = {nullptr, -1, -1, -1, 0, -1, -1, {}, {}};

std::vector<int32_t> sorted_values(const LIST &l) {
    std::vector<int32_t> v;
    for (LIST_CELL *c = l.first; c != &List_End; c = c->next) v.push_back(c->value);
    std::sort(v.begin(), v.end());
    return v;
}

// The blocks of a range at rest (no block it holds is taken out by the stripping rule with the
// lists `was`) whose answer may differ now that the blocks `left` have gone and the lists are
// those of list pair k: the blocks whose successors or successors' predecessors left, those
// whose load or store entry changed, and the predecessors of those whose load entry changed.
// In list order; false when a block's place in the list is not known (another range's walk set
// it last), and the first round must ask every block.
bool first_round_blocks(GRA_LR *lr, const std::vector<int32_t> &left, const CONNECTED &was, int32_t k,
                        std::vector<int32_t> *out) {
    std::vector<int32_t> near = blocks_near_unsorted(lr, left);
    std::vector<int32_t> load = sorted_values(Gra.load_needed[k]), store = sorted_values(Gra.store_needed[k]);
    std::vector<int32_t> load_changed, store_changed;
    std::set_symmetric_difference(load.begin(), load.end(), was.load.begin(), was.load.end(),
                                  std::back_inserter(load_changed));
    std::set_symmetric_difference(store.begin(), store.end(), was.store.begin(), was.store.end(),
                                  std::back_inserter(store_changed));
    auto take = [&](int32_t b) {
        if (b < 0 || size_t(b) >= Block_Mark.size() || Block_Mark[size_t(b)] || !bb_in(&lr->LR_bbs, b)) return;
        Block_Mark[size_t(b)] = 1;
        near.push_back(b);
    };
    for (int32_t b : near) Block_Mark[size_t(b)] = 1;
    for (int32_t y : store_changed) take(y);
    for (int32_t y : load_changed) {
        take(y);
        if (const LIST *l = gra_preds_of(y))
            for (LIST_CELL *c = l->first; c != &List_End; c = c->next) take(c->value);
    }
    bool placed = true;
    for (int32_t b : near) {
        Block_Mark[size_t(b)] = 0;
        if (Place_Owner[size_t(b)] != lr->LR_born) placed = false;
    }
    if (!placed) return false;
    std::sort(near.begin(), near.end(),
              [](int32_t a, int32_t b) { return Place_In_List[size_t(a)] < Place_In_List[size_t(b)]; });
    *out = std::move(near);
    return true;
}

// The blocks near those that left (blocks_near_unsorted), in list order; false when a block's
// place in the list is not known (another range's walk set it last).
bool placed_near(GRA_LR *lr, const std::vector<int32_t> &left, std::vector<int32_t> *out) {
    std::vector<int32_t> near = blocks_near_unsorted(lr, left);
    for (int32_t b : near)
        if (Place_Owner[size_t(b)] != lr->LR_born) return false;
    std::sort(near.begin(), near.end(),
              [](int32_t a, int32_t b) { return Place_In_List[size_t(a)] < Place_In_List[size_t(b)]; });
    *out = std::move(near);
    return true;
}

// By block: which search of still_connected reached it (0 none).
std::vector<int32_t> Search_Of;

// The blocks of lr joined to b by the value (the edges the parts are numbered by).
template <class F> void each_joined(GRA_LR *lr, int32_t b, F f) {
    int32_t g = lr->LR_global;
    if (gra_livein(b, g))
        if (const LIST *l = gra_preds_of(b))
            for (LIST_CELL *c = l->first; c != &List_End; c = c->next)
                if (bb_in(&lr->LR_bbs, c->value) && gra_liveout(c->value, g)) f(c->value);
    if (gra_liveout(b, g))
        if (const LIST *l = gra_succs_of(b))
            for (LIST_CELL *c = l->first; c != &List_End; c = c->next)
                if (bb_in(&lr->LR_bbs, c->value) && gra_livein(c->value, g)) f(c->value);
}

// lr was in one part, and since then exactly the blocks `left` have left it, the live sets
// staying the same. Every part it is in now holds a block that was joined to one that left (a
// path to a block that left, in the range as it was, first leaves the part at such a block), so
// the parts are found by searching from those blocks, all together, a step each in turn; the
// searches merge where they meet, and a group of them that runs out has found a whole part.
// Once at most one group is still going, it holds every other block of the range: the parts
// are known, and the searches cost the blocks near the cut and the small parts, not the range.
// Returns 1 with lr in one part, 2 with the parts other than the one still searched in `small`,
// 0 when every group ran out (the range is all small parts; the caller numbers them as usual).
int32_t parts_near(GRA_LR *lr, const std::vector<int32_t> &left, std::vector<std::vector<int32_t>> *small) {
    if (Search_Of.size() < size_t(lr->LR_bbs.nbits)) Search_Of.resize(size_t(lr->LR_bbs.nbits), 0);
    std::vector<int32_t> touched, parent;
    std::vector<std::vector<int32_t>> stacks;
    auto start = [&](int32_t y) {
        if (Search_Of[size_t(y)]) return;
        parent.push_back(int32_t(parent.size()));
        stacks.push_back({y});
        Search_Of[size_t(y)] = int32_t(parent.size());
        touched.push_back(y);
    };
    // The blocks still in lr that a block which left was joined to: its bits are still its own.
    for (int32_t x : left) each_joined(lr, x, start);
    auto root = [&](int32_t i) {
        while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        return i;
    };
    int32_t groups = int32_t(parent.size()), done = 0;
    std::vector<uint8_t> busy;
    while (groups - done > 1) {
        for (size_t i = 0; i < stacks.size(); i++) {
            if (stacks[i].empty()) continue;
            int32_t b = stacks[i].back();
            stacks[i].pop_back();
            each_joined(lr, b, [&](int32_t y) {
                int32_t other = Search_Of[size_t(y)];
                if (!other) {
                    Search_Of[size_t(y)] = int32_t(i) + 1;
                    touched.push_back(y);
                    stacks[i].push_back(y);
                    return;
                }
                int32_t a = root(int32_t(i)), c = root(other - 1);
                if (a != c) {
                    parent[size_t(a)] = c;
                    groups--;
                }
            });
        }
        // The groups whose searches have all run out.
        busy.assign(parent.size(), 0);
        for (size_t i = 0; i < stacks.size(); i++)
            if (!stacks[i].empty()) busy[size_t(root(int32_t(i)))] = 1;
        done = 0;
        for (size_t i = 0; i < parent.size(); i++) done += root(int32_t(i)) == int32_t(i) && !busy[i];
    }
    int32_t result = groups <= 1 ? 1 : groups - done == 1 ? 2 : 0;
    if (result == 2) {
        // The blocks of each group that ran out, by group, in the order they were reached.
        std::vector<int32_t> slot(parent.size(), -1);
        for (size_t i = 0; i < parent.size(); i++) busy[i] = 0;
        for (size_t i = 0; i < stacks.size(); i++)
            if (!stacks[i].empty()) busy[size_t(root(int32_t(i)))] = 1;
        for (int32_t y : touched) {
            int32_t r = root(Search_Of[size_t(y)] - 1);
            if (busy[size_t(r)]) continue;
            if (slot[size_t(r)] < 0) {
                slot[size_t(r)] = int32_t(small->size());
                small->emplace_back();
            }
            (*small)[size_t(slot[size_t(r)])].push_back(y);
        }
    }
    for (int32_t y : touched) Search_Of[size_t(y)] = 0;
    return result;
}

// split_lr_components when the parts other than the one still searched are known (`small`): the
// parts in the order of their lowest blocks, every one but the last moved to a range of its own,
// as split_lr_components does. Only when the part still searched is that last one; 0 otherwise,
// with nothing done.
int32_t split_off_small_parts(GRA_LR *lr, std::vector<std::vector<int32_t>> &small) {
    if (Component_Of.size() < size_t(lr->LR_bbs.nbits)) Component_Of.resize(size_t(lr->LR_bbs.nbits), 0);
    int32_t moving = 0;
    std::vector<int32_t> lowest;
    for (auto &part : small) {
        lowest.push_back(*std::min_element(part.begin(), part.end()));
        moving += int32_t(part.size());
        for (int32_t b : part) Component_Of[size_t(b)] = -1;
    }
    // The lowest block of the part still searched: the range's lowest block outside the others.
    int32_t big = -1;
    for (int32_t b = BV_Find_Next(&lr->LR_bbs, 0); b >= 0; b = BV_Find_Next(&lr->LR_bbs, b + 1))
        if (Component_Of[size_t(b)] == 0) {
            big = b;
            break;
        }
    int32_t highest = big >= 0;
    for (int32_t low : lowest) highest = highest && low < big;
    if (!highest) {
        for (auto &part : small)
            for (int32_t b : part) Component_Of[size_t(b)] = 0;
        return 0;
    }
    std::vector<int32_t> order(small.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = int32_t(i);
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return lowest[size_t(a)] < lowest[size_t(b)]; });
    std::vector<GRA_LR *> fresh;
    for (size_t k = 0; k < order.size(); k++) {
        fresh.push_back(new_lr_like(lr));
        for (int32_t b : small[size_t(order[k])]) Component_Of[size_t(b)] = int32_t(k) + 1;
    }
    move_blocks(lr, [&](int32_t b) { return Component_Of[size_t(b)] > 0 ? fresh[size_t(Component_Of[size_t(b)] - 1)] : nullptr; }, moving);
    refresh_lr_ref_flags(lr);
    follow_edges(lr, fresh);
    for (auto &part : small)
        for (int32_t b : part) Component_Of[size_t(b)] = 0;
    if (Gra.partial_coloring)
        for (GRA_LR *f : fresh) List_Append(&Gra.retry_list, f->LR_num);
    return 1;
}

}  // namespace

void strip_and_split_rest(GRA_LR *lr, int32_t k, std::vector<int32_t> left) {
    CONNECTED was = std::move(Connected);
    Connected.lr = nullptr;
    int32_t known = was.lr == lr && was.num == lr->LR_num && was.born == lr->LR_born &&
                    was.writes == Gra_Ref_Bits.live_writes && was.n_bbs - int32_t(left.size()) == lr->LR_n_bbs;
    std::vector<int32_t> first;
    if (Place_In_List.size() < size_t(lr->LR_bbs.nbits)) known = 0;
    int32_t at_rest = known && was.k == k && was.partial == Gra.partial_coloring && first_round_blocks(lr, left, was, k, &first);
    remove_non_global_BBs(lr, k, known ? &left : nullptr, at_rest ? &first : nullptr);
    // The blocks that left since the range was last in one part must be all that changed.
    known = known && was.writes == Gra_Ref_Bits.live_writes && was.n_bbs - int32_t(left.size()) == lr->LR_n_bbs;
    for (int32_t round = 0; lr->LR_n_bbs > 0; round++) {
        int32_t split = -1;
        // The stripping above left the range at rest; when only the small parts split off below
        // have left it since, only the blocks near them can answer the stripping rule anew.
        std::vector<int32_t> parted, near;
        uint32_t writes = Gra_Ref_Bits.live_writes;
        if (round == 0 && known) {
            std::vector<std::vector<int32_t>> small;
            int32_t found = parts_near(lr, left, &small);
            if (found == 1) split = 0;
            // The trace shows each part cut as split_lr_components makes it.
            else if (found == 2 && !Gra.sw.t8 && split_off_small_parts(lr, small)) {
                split = 1;
                for (const auto &part : small) parted.insert(parted.end(), part.begin(), part.end());
            }
        }
        if (split < 0) split = split_lr_components(lr);
        if (!split) break;
        int32_t at_rest_now = !parted.empty() && writes == Gra_Ref_Bits.live_writes && placed_near(lr, parted, &near);
        if (!remove_non_global_BBs(lr, k, nullptr, at_rest_now ? &near : nullptr)) break;
    }
    // Whichever way the loop ended, what is left of the range is one part: it was found whole,
    // or it is the last part found and nothing left it after.
    if (lr->LR_n_bbs > 0)
        Connected = {lr,
                     lr->LR_num,
                     lr->LR_born,
                     lr->LR_n_bbs,
                     Gra_Ref_Bits.live_writes,
                     k,
                     Gra.partial_coloring,
                     sorted_values(Gra.load_needed[k]),
                     sorted_values(Gra.store_needed[k])};
}

int32_t can_strip_non_global_bbs(GRA_LR *lr, int32_t stores, BV *bbs) {
    int32_t g = lr->LR_global;
    int32_t n_defs = 0;
    for (int32_t b = BV_Find_Next(bbs, 0); b >= 0; b = BV_Find_Next(bbs, b + 1))
        if (gra_edef(b, g)) n_defs++;
    if (n_defs == 0) stores = 0;
    int32_t removed = 0;
    for (int32_t iter = 1;; iter++) {
        std::vector<int32_t> gone;
        for (int32_t b = BV_Find_Next(bbs, 0); b >= 0; b = BV_Find_Next(bbs, b + 1)) {
            // In a register relative to the set: at entry every live predecessor is in it.
            int32_t in_reg = gra_livein(b, g) && live_out_preds_in_set(lr, b, bbs);
            int32_t out_reg = gra_liveout(b, g) && has_covered_live_succ(lr, b, bbs);
            // A block the value only enters, without reading it there, needs it in a register
            // only to pass it on out of the set: unless a store is due there, it can go.
            int32_t strip = !in_reg && !out_reg;
            if (!strip && in_reg && !out_reg && !gra_euse(b, g))
                strip = !stores || !gra_liveout(b, g) || !live_exit_from_set(lr, b, bbs);
            if (strip) gone.push_back(b);
        }
        if (gone.empty()) break;
        for (int32_t b : gone) {
            if (Gra.sw.t4)
                fprintf(Trace_File, "\tBB:%d can be deleted from LR%d (TN%d, iter %d)\n", b, lr->LR_num, lr->LR_tn,
                        iter);
            BV_Clear_Bit(bbs, b);
            if (gra_edef(b, g) && --n_defs == 0) stores = 0;
        }
        removed = 1;
    }
    if (Gra.sw.t4) {
        if (removed) {
            fprintf(Trace_File, "can_strip_non_global_bbs can remove BBs from LR%d (TN%d).  New BB list:\n",
                    lr->LR_num, lr->LR_tn);
            print_lr_bbs(lr, bbs);
        } else {
            fputs("(Cannot remove any BBs from the LR.)\n", Trace_File);
        }
    }
    return removed;
}

void remove_lr_bbs_not_in_set(GRA_LR *lr, BV *bbs) {
    for (int32_t b : lr_block_numbers(lr))
        if (!bb_in(bbs, b)) remove_bb_from_lr(lr, b);
}

void strip_lr_to_global_bbs(GRA_LR *lr) {
    int32_t stores = has_edef_block(lr) && !(lr->LR_flags & (LRF_CONST | LRF_RECOMPUTE));
    BV set;
    BV_Init(&set, lr->LR_bbs.nbits, 0);
    BV_Assign(&set, &lr->LR_bbs);
    if (can_strip_non_global_bbs(lr, stores, &set)) {
        remove_lr_bbs_not_in_set(lr, &set);
        prune_lr_interference(lr);
    }
    BV_Free_Words(&set);
}
