// What becomes of the ranges that colouring could not colour. Each is cut into pieces that can
// be coloured: a piece grows in waves from the block where the value matters most (the deepest
// use, or a block the front end marked as a start), inside a region of neighbouring blocks at
// most two loop levels shallower, and only while the piece still has a colour. What is left of
// the range goes back through the same steps. A range that cannot usefully be cut is spilled
// whole, and once a unit has cut more ranges than its threshold allows, every range still to
// do is spilled whole, so the work stays bounded.
#include "regalloc/global/gra_split.h"

#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "optimizer/flow/bb_lists.h"
#include "regalloc/detect/chain_scan.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_live_sets.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/global/gra_prebound.h"
#include "regalloc/global/gra_ref_bits.h"
#include "regalloc/global/gra_spill.h"
#include "regalloc/global/gra_trace.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/ira.h"
#include "regalloc/shared/tn_query.h"

namespace {

// The block flag the front end sets on a block where a spilled value's piece should start.
constexpr uint32_t BBF_START_WAVE = 1u << 19;

int32_t bb_nest(int32_t n) {
    BB *bb = Gra_BB(n);
    return bb ? bb->BB_nest : 0;
}

int32_t in_bbs(const BV *bbs, int32_t n) { return bbs && n >= 0 && n < bbs->nbits && BV_Bit(bbs, n); }

int32_t block_bits() { return BB_Count > 0 ? BB_Count : 1; }

// A scratch set over blocks, freed when it goes out of scope.
struct BB_SET {
    BV bv;
    BB_SET() { BV_Init(&bv, block_bits(), 0); }
    ~BB_SET() { BV_Free_Words(&bv); }
    BB_SET(const BB_SET &) = delete;
    BB_SET &operator=(const BB_SET &) = delete;
};

int32_t set_is_empty(BV *bv) { return BV_Find_Next(bv, 0) < 0; }

// Whether block n can hold the start of a piece: its registers meet the range's colours and,
// when its calls count, those kept across them still do (or calls are left to set-up).
int32_t start_block_ok(GRA_LR *lr, int32_t n) {
    BV *colors = gra_set_of(&GLOBAL_COLORS, n);
    if (!colors || !BV_Intersects(&lr->LR_feasible, colors)) return 0;
    if (!Gra_Counting_Call_BB(n) || Gra.sw.calls_at_setup) return 1;
    REGSET kept;
    REGSET_Init(&kept);
    BV_Assign(&kept, &lr->LR_feasible);
    BV_And_With(&kept, colors);
    BV_And_With(&kept, IRA_Regs_Kept_In_BB(n));
    int32_t ok = !set_is_empty(&kept);
    BV_Free_Words(&kept);
    return ok;
}

// The value enters or leaves block n in a register, seen from the block set.
int32_t enters_in_reg(GRA_LR *lr, int32_t n, BV *bbs) { return lr_live_in_reg(lr, n, bbs); }
int32_t leaves_in_reg(GRA_LR *lr, int32_t n, BV *bbs) { return lr_live_out_reg(lr, n, bbs); }

void trace_add(int32_t n, int32_t brk) {
    if (Gra.sw.t4) fprintf(Trace_File, "\tadd BB:%d at level %d%s\n", n, bb_nest(n), brk ? " (break)" : "");
}

// The blocks around the start block that a piece may grow into: everything when the start
// lies outside loops; else the neighbouring block numbers at the start's level and up to two
// levels shallower, each side ending with the first block two levels up.
void build_region(BV *region, int32_t s) {
    BV_Clear_All(region);
    int32_t d = bb_nest(s);
    int32_t last = gra_bb_count();
    if (d == 0) {
        // Every block 1..last, set a word at a time: a bit at a time costs the unit's length
        // for each piece, and a range across the unit is cut into a number of pieces that also
        // grows with the unit.
        if (last < 1) return;
        BV_Set_All(region);
        BV_Clear_Bit(region, 0);
        for (int32_t n = last + 1; n < region->nbits; n++) BV_Clear_Bit(region, n);
        return;
    }
    int32_t e = d < 2 ? 0 : d - 2;
    BV_Set_Bit(region, s);
    trace_add(s, 0);
    for (int32_t step = -1; step <= 1; step += 2) {
        for (int32_t n = s + step; n >= 1 && n <= last; n += step) {
            int32_t level = bb_nest(n);
            if (level > e && level <= d) {
                BV_Set_Bit(region, n);
                trace_add(n, 0);
                continue;
            }
            if (level == e) {
                BV_Set_Bit(region, n);
                trace_add(n, 1);
            }
            break;
        }
    }
}

// Grows the piece in waves from the start block: a neighbour in the region and in the range
// joins while the piece keeps some colour; one that would leave it none leaves the region.
// While no block of the piece counts as a call block, the piece's colours are its class's
// registers less those taken in any of its blocks, whatever the order of the blocks: a block
// that joins then only narrows the colours by its own registers, and one that would leave none
// gives back the colours held before it, so the piece is not walked again for every block that
// joins. A call block makes the colours depend on how the value crosses the piece's blocks, so
// from the first one on they are found again over the whole piece.
void grow_waves(GRA_LR *lr, BV *region, BV *piece, int32_t s) {
    std::vector<int32_t> wave{s}, next;
    int32_t calls = Gra_Counting_Call_BB(s) || !in_bbs(&lr->LR_bbs, s);
    REGSET before;
    REGSET_Init(&before);
    while (!wave.empty()) {
        next.clear();
        for (int32_t b : wave) {
            for (const LIST *l : {gra_preds_of(b), gra_succs_of(b)}) {
                if (!l) continue;
                for (LIST_CELL *c = l->first; c != &List_End; c = c->next) {
                    int32_t u = c->value;
                    if (!in_bbs(region, u) || !in_bbs(&lr->LR_bbs, u) || in_bbs(piece, u)) continue;
                    BV_Set_Bit(piece, u);
                    if (!calls && Gra_Counting_Call_BB(u)) calls = 1;
                    if (calls) {
                        feasible_colors_in_set(lr, piece);
                    } else {
                        BV_Assign(&before, &lr->LR_feasible);
                        BV_And_With(&lr->LR_feasible, BV_Array_At(&GLOBAL_COLORS, uint32_t(u)));
                        Gra_Restricted_At_Call = 0;
                        recount_avail_colors(lr);
                    }
                    if (lr->n_avail_clrs > 0) {
                        next.push_back(u);
                        continue;
                    }
                    BV_Clear_Bit(piece, u);
                    BV_Clear_Bit(region, u);
                    if (calls) {
                        feasible_colors_in_set(lr, piece);
                        // The call block has left the piece; whether another is in it is not
                        // known here, so the colours are still found over the whole piece.
                    } else {
                        BV_Assign(&lr->LR_feasible, &before);
                        Gra_Restricted_At_Call = 0;
                        recount_avail_colors(lr);
                    }
                }
            }
        }
        wave.swap(next);
    }
    BV_Free_Words(&before);
}

// Whether more than one block defines or uses the value (a block doing both counts once); the
// walk stops at the second, as a long range has many.
int32_t several_def_or_use_blocks(GRA_LR *lr) {
    int32_t n = 0;
    for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End && n < 2; c = c->next)
        if (gra_edef(c->value, lr->LR_global) || gra_euse(c->value, lr->LR_global)) n++;
    return n > 1;
}

// The TN of the range split around the calls of a block at the piece's edge.
void split_calls_at(GRA_LR *lr, int32_t n, int32_t live_in, int32_t live_out) {
    TN *tn = LR_TN(lr);
    BB *bb = Gra_BB(n);
    if (!tn || !bb) return;
    TN *fresh = nullptr;
    split_tn_around_calls(tn, live_in, live_out, bb, &fresh, lr->LR_color);
}

// The lists are freed with the rest of the unit's state, so their state at the end of colouring
// is kept for the check that follows the unit.
int32_t Lists_Left_Over = 0;

int32_t lists_empty() {
    // A list never set up (no unit reached the allocator since the state was reset) is empty.
    for (const LIST *l : {&Gra.spill_list, &Gra.retry_list})
        if (l->first && l->first != &List_End) return 0;
    return 1;
}

// Whether block n is one the front end marked as a start.
int32_t start_marked(int32_t n) {
    BB *bb = Gra_BB(n);
    return bb && (bb->BB_flag & BBF_START_WAVE) ? 1 : 0;
}

// The counts of the classification that depend only on the range's blocks and their bits: the
// nest levels, the defining and using blocks, the last definition and the deepest use in list
// order (the first of the deepest, a marked one first), walked over the range's list.
SPLIT_CLASS class_counts_walked(GRA_LR *lr) {
    SPLIT_CLASS k{};
    int32_t g = lr->LR_global;
    int32_t marked_use = 0, marked_nest = -1, any_use = 0, any_nest = -1;
    int32_t first = 1;
    for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next) {
        int32_t n = c->value;
        int32_t level = bb_nest(n);
        if (first) {
            k.nest_min = k.nest_max = level;
            k.single_nest = 1;
            first = 0;
        } else {
            if (level != k.nest_min || level != k.nest_max) k.single_nest = 0;
            if (level < k.nest_min) k.nest_min = level;
            if (level > k.nest_max) k.nest_max = level;
        }
        if (gra_edef(n, g)) {
            k.n_defs++;
            k.last_def_bb = n;
            k.last_def_nest = level;
        }
        if (gra_euse(n, g)) {
            k.n_uses++;
            if (level > any_nest) {
                any_use = n;
                any_nest = level;
            }
            if (start_marked(n) && level > marked_nest) {
                marked_use = n;
                marked_nest = level;
            }
        }
    }
    k.use_bb = marked_use ? marked_use : any_use;
    k.use_nest = k.use_bb ? bb_nest(k.use_bb) : 0;
    return k;
}

// The same counts kept for the range last classified, which is cut piece after piece: its blocks
// only leave it (each leaving is told, classify_memo_left), and of the bits of those that stay
// only the ones written since change (the live sets' watch of its global). The list order of the
// blocks that stay does not change, so each block keeps the place it had when the counts were
// made, and the last definition and the deepest uses are the ends of ordered sets of places.
struct CLASS_MEMO {
    GRA_LR *lr;                        // none when nothing is kept
    int32_t num;
    int64_t born;
    int32_t g;
    int32_t n_bbs;                     // the range's block count when last brought up to date
    uint32_t windows;                  // the bit cache's window the counts were made in
    std::vector<int32_t> left;         // blocks that left since
    std::vector<int32_t> place;        // by block: its place in the list, -1 not in the range
    std::vector<int32_t> at_place;     // by place: the block
    std::vector<uint8_t> bits;         // by block: the definition and use bits counted
    std::vector<int32_t> level_count;  // by nest level: blocks at it
    int32_t n_defs, n_uses;
    std::set<int32_t> defs;                           // places of defining blocks
    std::set<std::pair<int32_t, int32_t>> uses, marked;  // (-level, place) of using blocks
};
CLASS_MEMO Class_Memo;

void memo_count(int32_t n, int32_t sign) {
    CLASS_MEMO &m = Class_Memo;
    int32_t p = m.place[size_t(n)], level = bb_nest(n);
    uint8_t b = m.bits[size_t(n)];
    if (b & GRB_EDEF) {
        m.n_defs += sign;
        if (sign > 0) m.defs.insert(p);
        else m.defs.erase(p);
    }
    if (b & GRB_EUSE) {
        m.n_uses += sign;
        std::pair<int32_t, int32_t> key{-level, p};
        if (sign > 0) m.uses.insert(key);
        else m.uses.erase(key);
        if (start_marked(n)) {
            if (sign > 0) m.marked.insert(key);
            else m.marked.erase(key);
        }
    }
}

void memo_forget() {
    CLASS_MEMO &m = Class_Memo;
    if (m.lr)
        for (int32_t n : m.at_place) m.place[size_t(n)] = -1;
    m.lr = nullptr;
    m.left.clear();
    m.at_place.clear();
    m.level_count.clear();
    m.defs.clear();
    m.uses.clear();
    m.marked.clear();
    m.n_defs = m.n_uses = 0;
    Gra_Ref_Bits.watch_g = -1;
    Gra_Ref_Bits.watched.clear();
    Gra_Ref_Bits.watched_full = 0;
}

// False when some block's level is below zero: the counts by level cannot hold it.
bool memo_make(GRA_LR *lr) {
    memo_forget();
    CLASS_MEMO &m = Class_Memo;
    size_t bits = size_t(lr->LR_bbs.nbits > 0 ? lr->LR_bbs.nbits : 0);
    if (m.place.size() < bits) {
        m.place.resize(bits, -1);
        m.bits.resize(bits, 0);
    }
    m.lr = lr;
    m.num = lr->LR_num;
    m.born = lr->LR_born;
    m.g = lr->LR_global;
    m.windows = Gra_Ref_Bits.windows;
    Gra_Ref_Bits.watch_g = m.g;
    for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next) {
        int32_t n = c->value;
        m.place[size_t(n)] = int32_t(m.at_place.size());
        m.at_place.push_back(n);
        int32_t level = bb_nest(n);
        if (level < 0) {
            memo_forget();
            return false;
        }
        if (m.level_count.size() <= size_t(level)) m.level_count.resize(size_t(level) + 1, 0);
        m.level_count[size_t(level)]++;
        m.bits[size_t(n)] = uint8_t(gra_ref_bits(n, m.g) & (GRB_EDEF | GRB_EUSE));
        memo_count(n, 1);
    }
    m.n_bbs = lr->LR_n_bbs;
    return true;
}

// Whether the kept counts can be brought up to date for lr: the same range, in the same window,
// every block that left told and no block joined.
bool memo_fits(GRA_LR *lr) {
    CLASS_MEMO &m = Class_Memo;
    if (m.lr != lr || m.num != lr->LR_num || m.born != lr->LR_born || m.g != lr->LR_global ||
        m.windows != Gra_Ref_Bits.windows || Gra_Ref_Bits.watch_g != m.g || Gra_Ref_Bits.watched_full)
        return false;
    return m.n_bbs - int32_t(m.left.size()) == lr->LR_n_bbs;
}

SPLIT_CLASS class_counts(GRA_LR *lr) {
    CLASS_MEMO &m = Class_Memo;
    // Outside the bit cache's window nothing tells of the writes to the sets.
    if (!Gra_Ref_Bits.on) {
        memo_forget();
        return class_counts_walked(lr);
    }
    if (!memo_fits(lr)) {
        if (!memo_make(lr)) return class_counts_walked(lr);
    } else {
        for (int32_t n : m.left) {
            if (m.place[size_t(n)] < 0) continue;
            memo_count(n, -1);
            m.level_count[size_t(bb_nest(n))]--;
            m.place[size_t(n)] = -1;
        }
        m.left.clear();
        std::vector<int32_t> written;
        written.swap(Gra_Ref_Bits.watched);
        for (int32_t n : written) {
            if (n < 0 || size_t(n) >= m.place.size() || m.place[size_t(n)] < 0) continue;
            uint8_t now = uint8_t(gra_ref_bits(n, m.g) & (GRB_EDEF | GRB_EUSE));
            if (now == m.bits[size_t(n)]) continue;
            memo_count(n, -1);
            m.bits[size_t(n)] = now;
            memo_count(n, 1);
        }
        m.n_bbs = lr->LR_n_bbs;
    }
    SPLIT_CLASS k{};
    int32_t lo = -1, hi = -1;
    for (size_t l = 0; l < m.level_count.size(); l++)
        if (m.level_count[l] > 0) {
            if (lo < 0) lo = int32_t(l);
            hi = int32_t(l);
        }
    if (lo >= 0) {
        k.nest_min = lo;
        k.nest_max = hi;
        k.single_nest = lo == hi;
    }
    k.n_defs = m.n_defs;
    k.n_uses = m.n_uses;
    if (!m.defs.empty()) {
        k.last_def_bb = m.at_place[size_t(*m.defs.rbegin())];
        k.last_def_nest = bb_nest(k.last_def_bb);
    }
    const auto &from = !m.marked.empty() ? m.marked : m.uses;
    if (!from.empty()) {
        k.use_bb = m.at_place[size_t(from.begin()->second)];
        k.use_nest = bb_nest(k.use_bb);
    }
    return k;
}

}  // namespace

void classify_memo_left(GRA_LR *lr, int32_t b) {
    // A record of an earlier window may sit where lr does now: only the current window's counts follow.
    if (Class_Memo.lr == lr && Class_Memo.windows == Gra_Ref_Bits.windows && b >= 0 &&
        size_t(b) < Class_Memo.place.size() && Class_Memo.place[size_t(b)] >= 0)
        Class_Memo.left.push_back(b);
}

void gra_note_spill_list() { Lists_Left_Over = !lists_empty(); }

int32_t gra_spill_list_empty() { return !Lists_Left_Over && lists_empty(); }

SPLIT_CLASS classify_spill_lr(GRA_LR *lr) {
    SPLIT_CLASS k = class_counts(lr);
#ifndef NDEBUG
    SPLIT_CLASS whole = class_counts_walked(lr);
    if (whole.nest_min != k.nest_min || whole.nest_max != k.nest_max || whole.single_nest != k.single_nest ||
        whole.n_defs != k.n_defs || whole.n_uses != k.n_uses || whole.last_def_bb != k.last_def_bb ||
        whole.last_def_nest != k.last_def_nest || whole.use_bb != k.use_bb || whole.use_nest != k.use_nest)
        VX_INTERNAL_ERROR("classify_spill_lr: the kept counts of LR:%d differ from its blocks'", lr->LR_num);
#endif
    int32_t g = lr->LR_global;
    BV_Assign(&lr->LR_feasible, Gra_Class_Regs(LR_TN(lr)));
    if (k.use_bb && start_block_ok(lr, k.use_bb)) {
        k.start_bb = k.use_bb;
    } else {
        int32_t best_nest = -1;
        for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next) {
            int32_t n = c->value;
            if (!gra_edef(n, g) && !gra_euse(n, g)) continue;
            if (bb_nest(n) >= best_nest && start_block_ok(lr, n)) {
                k.start_bb = n;
                best_nest = bb_nest(n);
            }
        }
    }
    if (k.n_defs == 0)
        k.kind = k.n_uses == 0 ? 1 : 2;
    else if (k.n_uses == 0)
        k.kind = 3;
    else if (k.n_defs == 1)
        k.kind = k.n_uses == 1 ? 4 : 5;
    else
        k.kind = k.n_uses == 1 ? 6 : 7;
    if (Gra.sw.t4) {
        TN *tn = LR_TN(lr);
        fprintf(Trace_File, "\nLR%d (TN%d, %d bytes) to be spilled has %d DEFs, %d USEs (%d BBs: %d..%d)\n",
                lr->LR_num, lr->LR_tn, tn ? int(tn->TN_size) : 0, k.n_defs, k.n_uses, lr->LR_n_bbs, lr->LR_first_bb,
                lr->LR_last_bb);
        fprintf(Trace_File, "\tnest_min = %d, nest_max = %d\n", k.nest_min, k.nest_max);
        fprintf(Trace_File, "\tsingle nest is %s, start wave with BB:%d\n", k.single_nest ? "TRUE" : "FALSE",
                k.start_bb);
        fprintf(Trace_File, "\t(last) DEF in BB:%d, nest %d, (some) USE in BB:%d, nest %d\n", k.last_def_bb,
                k.last_def_nest, k.use_bb, k.use_nest);
    }
    return k;
}

int32_t trivial_range_rule(GRA_LR *lr) {
    refresh_lr_ref_flags(lr);
    if (lr->LR_n_bbs == 0 || !(lr->LR_flags & (LRF_EDEF | LRF_EUSE))) {
        // Nothing in the range reads or writes the value: no register and no code are needed.
        remove_lr_from_graph(lr);
        free_lr(lr);
        return 1;
    }
    if ((!(lr->LR_flags & LRF_EUSE) && (lr->LR_flags & (LRF_CONST | LRF_RECOMPUTE | LRF_MEM_IMAGE))) ||
        lr->LR_n_bbs == 1) {
        full_spill_lr(lr);
        return 1;
    }
    return 0;
}

int32_t edge_block_can_join(int32_t u, int32_t piece_nest, GRA_LR *lr, int32_t side, BV *piece, LIST *piece_list) {
    if (bb_nest(u) >= piece_nest) return 0;
    // Every neighbour of u on the piece's side that the range holds must be in the piece, or
    // the value would cross u's boundary in two places at once.
    const LIST *l = side ? gra_succs_of(u) : gra_preds_of(u);
    if (l)
        for (LIST_CELL *c = l->first; c != &List_End; c = c->next)
            if (in_bbs(&lr->LR_bbs, c->value) && !in_bbs(piece, c->value)) return 0;
    // One block at most may carry the value through in a register from one part of the piece to
    // another.
    BV_Set_Bit(piece, u);
    int32_t through = enters_in_reg(lr, u, piece) && leaves_in_reg(lr, u, piece);
    int32_t refused = 0;
    if (through && piece_list)
        for (LIST_CELL *c = piece_list->first; c != &List_End && !refused; c = c->next)
            if (c->value != u && enters_in_reg(lr, c->value, piece) && leaves_in_reg(lr, c->value, piece)) refused = 1;
    BV_Clear_Bit(piece, u);
    if (refused) return 0;
    BB *bb = Gra_BB(u);
    TN *tn = LR_TN(lr);
    if (side == 0 && bb && tn && (bb->BB_flag & BBF_HAS_CALL)) {
        // The value would have to survive the call after its use to reach the block's end.
        INSCH *use = Find_Exposed_Use(bb, tn);
        if (use && next_call_insch(use)) return 0;
    }
    BV *colors = gra_set_of(&GLOBAL_COLORS, u);
    if (colors && BV_Intersects(&lr->LR_feasible, colors)) {
        BV_And_With(&lr->LR_feasible, colors);
    } else {
        REGSET free_set;
        REGSET_Init(&free_set);
        free_colors_at_bb(lr, &free_set, u, side);
        int32_t meets = BV_Intersects(&lr->LR_feasible, &free_set);
        if (meets) BV_And_With(&lr->LR_feasible, &free_set);
        BV_Free_Words(&free_set);
        if (!meets) return 0;
    }
    lr->LR_flags |= LRF_EDGES;
    recount_avail_colors(lr);
    return 1;
}

int32_t split_or_spill(GRA_LR *lr, BV *piece) {
    if (Gra.sw.calls_at_setup) return 0;
    Gra_Call_Safe = 0;
    feasible_colors_in_set(lr, piece);
    if (Gra_Restricted_At_Call) Gra_Call_Safe = 1;
    // Blocks the value neither enters nor leaves in a register need not be in the piece.
    for (int32_t changed = 1; changed;) {
        changed = 0;
        for (int32_t n = BV_Find_Next(piece, 0); n >= 0; n = BV_Find_Next(piece, n + 1)) {
            if (enters_in_reg(lr, n, piece) || leaves_in_reg(lr, n, piece)) continue;
            BV_Clear_Bit(piece, n);
            changed = 1;
        }
    }
    if (set_is_empty(piece)) return 1;
    BB_SET copy;
    BV *next = &copy.bv;
    BV_Assign(next, piece);
    int32_t moved = 0;
    if (lr->LR_flags & LRF_HAS_CALL) {
        // A call block where the value only starts or only ends keeps it out of a register across
        // its calls and leaves the piece; blocks the value passes through stay, and their calls
        // narrow the colours.
        for (int32_t n = BV_Find_Next(piece, 0); n >= 0; n = BV_Find_Next(piece, n + 1)) {
            if (!Gra_Counting_Call_BB(n)) continue;
            int32_t in = enters_in_reg(lr, n, piece), out = leaves_in_reg(lr, n, piece);
            if (in == out) continue;
            split_calls_at(lr, n, in, out);
            BV_Clear_Bit(next, n);
            moved = 1;
        }
    }
    LIST joined;
    List_Init(&joined);
    for (int32_t d = BV_Find_Next(piece, 0); d >= 0; d = BV_Find_Next(piece, d + 1)) {
        int32_t level = bb_nest(d);
        for (int32_t side = 1; side >= 0; side--) {
            // Entering d: its predecessors are offered for their exit side; leaving d: its
            // successors for their entry side. The value's crossing is read from the live sets:
            // relative to the piece it never enters d in a register from a block outside it, and
            // those blocks are the ones to offer.
            int32_t crosses = (side ? gra_livein(d, lr->LR_global) : gra_liveout(d, lr->LR_global));
            if (!crosses) continue;
            const LIST *l = side ? gra_preds_of(d) : gra_succs_of(d);
            if (!l) continue;
            for (LIST_CELL *c = l->first; c != &List_End; c = c->next) {
                int32_t u = c->value;
                if (!(side ? gra_liveout(u, lr->LR_global) : gra_livein(u, lr->LR_global)) || !in_bbs(&lr->LR_bbs, u) || in_bbs(next, u))
                    continue;
                if (!edge_block_can_join(u, level, lr, side, next, &joined)) continue;
                BV_Set_Bit(next, u);
                List_Append(&joined, u);
                moved = 1;
                if (Gra_Counting_Call_BB(u)) split_calls_at(lr, u, side ? 0 : 1, side ? 1 : 0);
            }
        }
    }
    List_Free(&joined);
    if (moved) BV_Assign(piece, next);
    // Every block may have left around its calls: nothing is left to keep in a register.
    return set_is_empty(piece) ? 1 : 0;
}

GRA_LR *split_step(GRA_LR *lr, int32_t start_bb) {
    refresh_lr_ref_flags(lr);
    BB_SET region_set, piece_set;
    BV *region = &region_set.bv, *piece = &piece_set.bv;
    BV_Set_Bit(piece, start_bb);
    Gra_Call_Safe = 0;
    feasible_colors_in_set(lr, piece);
    if (Gra_Restricted_At_Call) Gra_Call_Safe = 1;
    build_region(region, start_bb);
    grow_waves(lr, region, piece, start_bb);
    if (split_or_spill(lr, piece)) {
        Gra_Call_Safe = 0;
        full_spill_lr(lr);
        return nullptr;
    }
    Gra_Call_Safe = 0;
    BB_SET rest_set;
    BV *rest = &rest_set.bv;
    BV_Assign(rest, &lr->LR_bbs);
    BV_Diff_With(rest, piece);
    if (set_is_empty(rest)) {
        color_lr(lr);
        return nullptr;
    }
    // The colours found for the piece go with it; the rest is costed anew below.
    REGSET piece_colors;
    REGSET_Init(&piece_colors);
    BV_Assign(&piece_colors, &lr->LR_feasible);
    uint16_t edges = lr->LR_flags & LRF_EDGES;
    lr->LR_flags &= uint16_t(~LRF_EDGES);
    fill_needed_lists(piece, lr, 0);
    fill_needed_lists(rest, lr, 1);
    // The piece's blocks that the range holds (the start block may not be one of them).
    std::vector<int32_t> moving;
    for (int32_t n = BV_Find_Next(piece, 0); n >= 0; n = BV_Find_Next(piece, n + 1))
        if (in_bbs(&lr->LR_bbs, n)) moving.push_back(n);
    GRA_LR *p = split_lr_bbs(lr, piece, int32_t(moving.size()));
    if (p) {
        BV_Assign(&p->LR_feasible, &piece_colors);
        p->LR_flags = uint16_t((p->LR_flags & ~LRF_EDGES) | edges);
        recount_avail_colors(p);
    }
    BV_Free_Words(&piece_colors);
    if (p) strip_and_split_lr(p, 0);
    strip_and_split_rest(lr, 1, std::move(moving));
    if (p && !trivial_range_rule(p)) color_lr(p);
    if (trivial_range_rule(lr)) return nullptr;
    compute_feasible_colors(lr);
    if (lr->n_avail_clrs < 1) return lr;
    color_lr(lr);
    return nullptr;
}

void split_and_color_lr(GRA_LR *lr) {
    if (Gra.sw.t1)
        fprintf(Trace_File, "\t<gra> split_and_color_lr (%s): LR%d (TN%d)\n",
                Gra.full_spill_mode ? "full-spill" : "normal-split/spill", lr->LR_num, lr->LR_tn);
    else if (Gra.sw.t8 || Gra.sw.t4)
        print_LR_line("split_and_color_lr ", lr);
    if (!Gra.full_spill_mode) {
        for (;;) {
            SPLIT_CLASS k = classify_spill_lr(lr);
            if (!k.start_bb) break;
            // One block leaves nothing to cut off.
            if (lr->LR_n_bbs <= 1) break;
            // A value referenced in one block outside loops gains nothing from a piece.
            if (!several_def_or_use_blocks(lr) && k.last_def_nest == 0 && k.use_nest == 0) break;
            if (k.kind == 4 && k.single_nest) break;
            int32_t before = lr->LR_n_bbs;
            GRA_LR *rest = split_step(lr, k.start_bb);
            if (!rest) return;
            lr = rest;
            // Each step must take blocks away; one that did not would be repeated for ever.
            if (lr->LR_n_bbs >= before) break;
        }
    }
    full_spill_lr(lr);
}

namespace {

// A range given back by the retry list: its blocks are cleaned up as a whole, and it is freed,
// spilled whole or coloured when one of those applies. Returns 1 when it leaves the spill list.
int32_t settle_retried(GRA_LR *lr) {
    BB_SET all;
    BV_Assign(&all.bv, &lr->LR_bbs);
    fill_needed_lists(&all.bv, lr, 0);
    strip_and_split_lr(lr, 0);
    if (trivial_range_rule(lr)) return 1;
    compute_feasible_colors(lr);
    if (lr->n_avail_clrs > 0) {
        color_lr(lr);
        return 1;
    }
    return 0;
}

}  // namespace

namespace {

// The cutting below reads one range's live and exposed bits block after block, and cuts it
// again and again: the bits are kept dense while it runs.
struct REF_BITS_WINDOW {
    REF_BITS_WINDOW() { gra_ref_bits_begin(); }
    ~REF_BITS_WINDOW() { gra_ref_bits_end(); }
    REF_BITS_WINDOW(const REF_BITS_WINDOW &) = delete;
    REF_BITS_WINDOW &operator=(const REF_BITS_WINDOW &) = delete;
};

}  // namespace

void spill_lrs_in_spill_list() {
    if (Gra.spill_list.first == &List_End) return;
    REF_BITS_WINDOW window;
    if (Gra.sw.t1)
        fprintf(Trace_File, "(%s) Spill of the LRs that are in the spill-list\n", Gra.full_spill_mode ? "Full" : "Partial");
    if (Gra.full_spill_mode) {
        Gra.partial_coloring = 0;
        for (LIST_CELL *c = Gra.spill_list.first; c != &List_End; c = c->next)
            if (GRA_LR *lr = LR_Of_Num(c->value)) full_spill_lr(lr);
        List_Free(&Gra.spill_list);
        return;
    }
    Gra.partial_coloring = 1;
    std::vector<GRA_LR *> listed;
    for (LIST_CELL *c = Gra.spill_list.first; c != &List_End; c = c->next) {
        GRA_LR *lr = LR_Of_Num(c->value);
        if (!lr) continue;
        lr->LR_flags |= LRF_PARTIAL;
        listed.push_back(lr);
    }
    rebuild_lr_neighbors_of(listed);
    List_Free(&Gra.retry_list);
    for (;;) {
        // The list is read into a copy: splitting a range may hand its record's number to a
        // new piece, which then goes on the retry list, never on this one.
        std::vector<int32_t> todo;
        for (LIST_CELL *c = Gra.spill_list.first; c != &List_End; c = c->next) todo.push_back(c->value);
        List_Free(&Gra.spill_list);
        for (int32_t n : todo) {
            GRA_LR *lr = LR_Of_Num(n);
            if (!lr) continue;
            if (++Gra.split_count > Gra.split_threshold) Gra.full_spill_mode = 1;
            split_and_color_lr(lr);
        }
        for (;;) {
            if (Gra.retry_list.first == &List_End) return;
            Gra.spill_list = Gra.retry_list;
            List_Init(&Gra.retry_list);
            if (Gra.full_spill_mode) break;
            std::vector<int32_t> listed;
            for (LIST_CELL *c = Gra.spill_list.first; c != &List_End; c = c->next) listed.push_back(c->value);
            int32_t left = 0;
            for (int32_t n : listed) {
                GRA_LR *lr = LR_Of_Num(n);
                if (!lr || settle_retried(lr)) {
                    List_Delete(&Gra.spill_list, n);
                    left++;
                }
            }
            // The ranges that stay are cut again; an emptied list looks at the retry list again.
            if (left == 0 || Gra.spill_list.first != &List_End) break;
        }
    }
}
