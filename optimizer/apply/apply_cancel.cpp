// Step 1 of the application: an insertion at the end of block i paired with the deletion of the
// first computation in a later block b of the same straight stretch only moves the computation
// up a few blocks; it saves nothing on any path and lengthens the temporary's life, so the pair
// is cancelled and the computation stays where the program had it. The region's kept set
// remembers the expression for the later moves into pre-headers.
//
// Not done with -tt26,0x40, nor when the unit holds 8-byte values: their temporaries need
// register pairs, and moving them is what frees the pairs in the loop bodies below.
#include <algorithm>
#include <climits>
#include <map>
#include <vector>

#include "core/diag/trace.h"
#include "core/support/lists.h"
#include "optimizer/ffa/ffa_use_lists.h"
#include "optimizer/apply/apply_data.h"
#include "optimizer/apply/apply_walk.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"

namespace {

BV *q_at(BV **family, int32_t bb) { return Fsa_At(family, bb); }

BV *kept_set(int32_t r) {
    if (!Mgo_Kept_Sets.base || r < int32_t(Mgo_Kept_Sets.lower) || r >= int32_t(Mgo_Kept_Sets.lower + Mgo_Kept_Sets.count))
        return nullptr;
    return BV_Array_At(&Mgo_Kept_Sets, uint32_t(r));
}

BV *ref_set(int32_t r) {
    if (!Rgn_Ref.base || r < int32_t(Rgn_Ref.lower) || r >= int32_t(Rgn_Ref.lower + Rgn_Ref.count)) return nullptr;
    return BV_Array_At(&Rgn_Ref, uint32_t(r));
}

bool nested_in(int32_t n, int32_t r) {
    for (int32_t p = n; p > 0 && p < Rgn_Count;) {
        p = Rgn_Table[p]->parntrgnnum;
        if (p == r) return true;
    }
    return false;
}

// By TN: the regions whose candidate list holds it, in region order.
std::vector<std::vector<int32_t>> Cand_Regions;

void index_candidates() {
    Cand_Regions.clear();
    if (!Rgn_Cand_List.lists) return;
    for (uint32_t q = 0; q < Rgn_Cand_List.count && int32_t(q) < Rgn_Count; q++)
        for (LIST_CELL *c = Rgn_Cand_List.lists[q].first; c != &List_End; c = c->next) {
            if (c->value < 0) continue;
            if (size_t(c->value) >= Cand_Regions.size()) Cand_Regions.resize(size_t(c->value) + 1);
            Cand_Regions[size_t(c->value)].push_back(int32_t(q));
        }
}

// e's TN is a candidate that strength reduction of r (or of a region inside it) will follow:
// its placement is strength reduction's, not a short move.
bool candidate_of(int32_t tn, int32_t r) {
    if (!Apply_In(Arith_TNs, tn) || tn < 0 || size_t(tn) >= Cand_Regions.size()) return false;
    for (int32_t q : Cand_Regions[size_t(tn)])
        if (q == r || nested_in(q, r)) return true;
    return false;
}

// Largest and smallest of a range of positions, in logarithmic tables made once per region.
struct RANGE_TABLE {
    std::vector<std::vector<int32_t>> lv;
    bool take_max = true;
    void make(const std::vector<int32_t> &v, bool max) {
        take_max = max;
        lv.assign(1, v);
        for (size_t len = 2; len <= v.size(); len *= 2) {
            const std::vector<int32_t> &prev = lv.back();
            std::vector<int32_t> next(v.size() - len + 1);
            for (size_t i = 0; i < next.size(); i++) next[i] = pick(prev[i], prev[i + len / 2]);
            lv.push_back(std::move(next));
        }
    }
    int32_t pick(int32_t a, int32_t b) const { return take_max ? (a > b ? a : b) : (a < b ? a : b); }
    // Over positions [lo, hi), not empty.
    int32_t over(size_t lo, size_t hi) const {
        size_t k = 0;
        while ((size_t(2) << k) <= hi - lo) k++;
        return pick(lv[k][lo], lv[k][hi - (size_t(1) << k)]);
    }
};

// One region's blocks in order, with what the walk asks of them by position. The decision
// vectors only lose members while the region is walked (a cancelled pair leaves Qdelete of the
// block at hand and Qinsert of one above it), so the positions of each expression are listed
// once and checked against the vectors as they stand when read.
struct Region_Walk {
    int32_t rgn = 0;
    std::vector<int32_t> bbs;         // the region's blocks in order
    std::vector<BV *> ph_contrib;     // by position: the contribution of the region whose PH sits there
    std::vector<int32_t> ph_region;   // by position: that region, or -1
    std::vector<uint8_t> ordinary;    // by position
    std::map<int32_t, int32_t> pos;   // block number to position
    bool unique = true;               // no block stands at two positions
    // By expression, ascending positions: ordinary blocks whose Qdelete / Qinsert hold it, any
    // block whose Qinsert holds it, and PH positions whose contribution holds it.
    std::map<int32_t, std::vector<int32_t>> del, ins, ins_any, contrib;
    // By TN: the first and last PH position whose region references it.
    std::map<int32_t, std::pair<int32_t, int32_t>> ref;
    // By position: the largest successor number; whether a predecessor lies outside the region
    // or at or below the position; the lowest position of a predecessor.
    RANGE_TABLE succ_max, pred_min;
    std::vector<int32_t> pred_bad_count;  // prefix counts of positions with a predecessor not above them
    // Positions with a PE successor: (position, PE block, position of the PE's source or -1).
    struct PE_EDGE {
        int32_t at, pe, from_at;
    };
    std::vector<PE_EDGE> pe_edges;
    // The stretches of the pairs cancelled so far: their expression leaves Av_In and Av_Out of
    // the ordinary blocks there once the region is walked (the walk does not read them).
    std::vector<APPLY_STRETCH> cleared;
};

template <class F> void each_member(BV *bv, F f) {
    if (!bv || !bv->words) return;
    for (int32_t e = BV_Find_Next(bv, 0); e >= 0; e = BV_Find_Next(bv, e + 1)) f(e);
}

void index_region(Region_Walk &w) {
    size_t m = w.bbs.size();
    w.ph_region.assign(m, -1);
    w.ordinary.assign(m, 0);
    for (size_t k = 0; k < m; k++) {
        int32_t bb = w.bbs[k];
        if (!w.pos.emplace(bb, int32_t(k)).second) w.unique = false;
        w.ph_region[k] = Apply_PH_Region(bb);
        w.ordinary[k] = Apply_Ordinary(Apply_BB(bb)) ? 1 : 0;
        if (w.ordinary[k]) {
            each_member(q_at(Qdelete, bb), [&](int32_t e) { w.del[e].push_back(int32_t(k)); });
            each_member(q_at(Qinsert, bb), [&](int32_t e) { w.ins[e].push_back(int32_t(k)); });
        }
        each_member(q_at(Qinsert, bb), [&](int32_t e) { w.ins_any[e].push_back(int32_t(k)); });
        if (w.ph_contrib[k]) each_member(w.ph_contrib[k], [&](int32_t e) { w.contrib[e].push_back(int32_t(k)); });
        if (w.ph_region[k] > 0)
            each_member(ref_set(w.ph_region[k]), [&](int32_t t) {
                auto it = w.ref.find(t);
                if (it == w.ref.end()) w.ref.emplace(t, std::make_pair(int32_t(k), int32_t(k)));
                else it->second.second = int32_t(k);
            });
    }
    std::vector<int32_t> succ_max(m, INT32_MIN), pred_min(m, INT32_MAX);
    w.pred_bad_count.assign(m + 1, 0);
    for (size_t k = 0; k < m; k++) {
        int32_t bb = w.bbs[k];
        LIST *succs = bb >= 0 && uint32_t(bb) < Succ_BBs.count ? &Succ_BBs.lists[bb] : nullptr;
        for (LIST_CELL *s = succs ? succs->first : &List_End; s != &List_End; s = s->next) {
            if (s->value > succ_max[k]) succ_max[k] = s->value;
            BB *sb = Apply_BB(s->value);
            if (sb && (sb->BB_flag & BBF_PE) && PE_Origin && s->value < Cur_BBcnt) {
                auto f = w.pos.find(PE_Origin[s->value]);
                w.pe_edges.push_back({int32_t(k), s->value, f == w.pos.end() ? -1 : f->second});
            }
        }
        bool bad = false;
        LIST *preds = bb >= 0 && uint32_t(bb) < Pred_BBs.count ? &Pred_BBs.lists[bb] : nullptr;
        for (LIST_CELL *p = preds ? preds->first : &List_End; p != &List_End; p = p->next) {
            auto f = w.pos.find(p->value);
            if (f == w.pos.end() || f->second >= int32_t(k)) {
                bad = true;
                continue;
            }
            if (f->second < pred_min[k]) pred_min[k] = f->second;
        }
        w.pred_bad_count[k + 1] = w.pred_bad_count[k] + (bad ? 1 : 0);
    }
    if (m) {
        w.succ_max.make(succ_max, true);
        w.pred_min.make(pred_min, false);
    }
}

const std::vector<int32_t> *list_of(const std::map<int32_t, std::vector<int32_t>> &index, int32_t e) {
    auto it = index.find(e);
    return it == index.end() ? nullptr : &it->second;
}

// Whether a position of `list` in [lo, hi] passes `holds` (positions ascending).
template <class F> bool any_in(const std::vector<int32_t> *list, int32_t lo, int32_t hi, F holds) {
    if (!list) return false;
    for (auto it = std::lower_bound(list->begin(), list->end(), lo); it != list->end() && *it <= hi; ++it)
        if (holds(*it)) return true;
    return false;
}

// The same from the top down: the list's highest positions above `lo` are read first.
template <class F> bool any_above(const std::vector<int32_t> *list, int32_t lo, F holds) {
    if (!list) return false;
    for (auto it = list->rbegin(); it != list->rend() && *it > lo; ++it)
        if (holds(*it)) return true;
    return false;
}

bool deletes(const Region_Walk &w, int32_t k, int32_t e) { return w.ordinary[size_t(k)] && Apply_In(q_at(Qdelete, w.bbs[size_t(k)]), e); }
bool inserts(const Region_Walk &w, int32_t k, int32_t e) { return w.ordinary[size_t(k)] && Apply_In(q_at(Qinsert, w.bbs[size_t(k)]), e); }

// Is e touched at a position after `pos`: deleted or inserted by an ordinary block, or in the
// contribution of a nested region whose PH follows?
bool touched_below(const Region_Walk &w, size_t pos, int32_t e) {
    int32_t at = int32_t(pos);
    auto plain = [&](int32_t k) { return !w.ph_contrib[size_t(k)] && (deletes(w, k, e) || inserts(w, k, e)); };
    return any_above(list_of(w.contrib, e), at, [&](int32_t k) { return Apply_In(w.ph_contrib[size_t(k)], e); }) ||
           any_above(list_of(w.del, e), at, plain) || any_above(list_of(w.ins, e), at, plain);
}

// A user of e that the stretch cannot give up: deleted later, referenced by a nested region below,
// deleted by b itself, or inserted somewhere from i to b.
bool user_blocks(const Region_Walk &w, size_t ipos, size_t bpos, int32_t e) {
    int32_t b = int32_t(bpos), x;
    for (USE_WALK users(e > 0 ? e : -1); users.next(&x);) {
        if (x <= 0) continue;
        if (Apply_In(q_at(Qdelete, w.bbs[bpos]), x)) return true;
        if (any_above(list_of(w.contrib, x), b, [&](int32_t k) { return Apply_In(w.ph_contrib[size_t(k)], x); }))
            return true;
        auto r = w.ref.find(Fsa_Expr_TN(x));
        if (r != w.ref.end() && r->second.second > b) return true;
        if (any_above(list_of(w.del, x), b, [&](int32_t k) { return deletes(w, k, x); })) return true;
        if (any_in(list_of(w.ins_any, x), int32_t(ipos), b,
                   [&](int32_t k) { return Apply_In(q_at(Qinsert, w.bbs[size_t(k)]), x); }))
            return true;
    }
    return false;
}

// An exit of the region from the stretch [ipos, bpos) whose PE has e in Xpp_In, the PE's source
// block lying in the stretch too.
bool exit_wants(const Region_Walk &w, size_t ipos, size_t bpos, int32_t e) {
    auto pe = std::lower_bound(w.pe_edges.begin(), w.pe_edges.end(), int32_t(ipos),
                               [](const Region_Walk::PE_EDGE &x, int32_t v) { return x.at < v; });
    for (; pe != w.pe_edges.end() && pe->at < int32_t(bpos); ++pe)
        if (pe->from_at >= int32_t(ipos) && pe->from_at < int32_t(bpos) && Apply_In(q_at(Xpp_In, pe->pe), e)) return true;
    return false;
}

// A block of (ipos, bpos] with a predecessor that is not among the blocks from ipos up to it.
bool entered_from_side(const Region_Walk &w, size_t ipos, size_t bpos) {
    size_t lo = ipos + 1, hi = bpos + 1;
    if (lo >= hi) return false;
    return w.pred_bad_count[hi] != w.pred_bad_count[lo] || w.pred_min.over(lo, hi) < int32_t(ipos);
}

// The same two by walking the stretch, for a region whose blocks do not stand at one position
// each (the tables above take every block at its first).
bool exit_wants_walked(const Region_Walk &w, size_t ipos, size_t bpos, int32_t e) {
    for (size_t k = ipos; k < bpos; k++) {
        int32_t bb = w.bbs[k];
        LIST *succs = bb >= 0 && uint32_t(bb) < Succ_BBs.count ? &Succ_BBs.lists[bb] : nullptr;
        for (LIST_CELL *s = succs ? succs->first : &List_End; s != &List_End; s = s->next) {
            BB *sb = Apply_BB(s->value);
            if (!sb || !(sb->BB_flag & BBF_PE) || !PE_Origin || s->value >= Cur_BBcnt) continue;
            int32_t from = PE_Origin[s->value];
            for (size_t m = ipos; m < bpos; m++)
                if (w.bbs[m] == from && Apply_In(q_at(Xpp_In, s->value), e)) return true;
        }
    }
    return false;
}

bool entered_from_side_walked(const Region_Walk &w, size_t ipos, size_t bpos) {
    for (size_t k = ipos + 1; k <= bpos; k++) {
        int32_t bb = w.bbs[k];
        LIST *preds = bb >= 0 && uint32_t(bb) < Pred_BBs.count ? &Pred_BBs.lists[bb] : nullptr;
        for (LIST_CELL *p = preds ? preds->first : &List_End; p != &List_End; p = p->next) {
            bool inside = false;
            for (size_t m = ipos; m < k && !inside; m++) inside = w.bbs[m] == p->value;
            if (!inside) return true;
        }
    }
    return false;
}

void try_cancel(Region_Walk &w, size_t bpos, int32_t e) {
    int32_t b = w.bbs[bpos];
    int32_t at = int32_t(bpos);
    int32_t tn = Fsa_Expr_TN(e);
    if (candidate_of(tn, w.rgn)) return;
    // The one insertion above b, with nothing between that deletes e or stands for a region
    // that reads it.
    auto r = w.ref.find(tn);
    if (r != w.ref.end() && r->second.first < at) return;
    auto plain = [&](int32_t k) { return w.ph_region[size_t(k)] <= 0; };
    if (any_in(list_of(w.del, e), 0, at - 1, [&](int32_t k) { return plain(k) && deletes(w, k, e); })) return;
    long ipos = -1;
    const std::vector<int32_t> *above = list_of(w.ins, e);
    for (auto it = above ? above->begin() : std::vector<int32_t>::const_iterator(); above && it != above->end() && *it < at;
         ++it) {
        if (!plain(*it) || !inserts(w, *it, e)) continue;
        if (ipos >= 0) return;
        ipos = *it;
    }
    if (ipos < 0) return;
    // A straight stretch: no block from i to b - 1 leaves it except into b or above, and no exit
    // of the region from the stretch wants e placed.
    if (w.succ_max.over(size_t(ipos), bpos) > b) return;
    if (w.unique ? exit_wants(w, size_t(ipos), bpos, e) : exit_wants_walked(w, size_t(ipos), bpos, e)) return;
    // Nor does any path enter the stretch from the side: a way in that carries e would lose the
    // redundancy the pair removes for it, which is more than a short move.
    if (w.unique ? entered_from_side(w, size_t(ipos), bpos) : entered_from_side_walked(w, size_t(ipos), bpos)) return;
    if (user_blocks(w, size_t(ipos), bpos, e)) return;
    int32_t i = w.bbs[size_t(ipos)];
    Apply_Clear(q_at(Qdelete, b), e);
    Apply_Clear(q_at(Qinsert, i), e);
    Apply_Set(kept_set(w.rgn), e);
    w.cleared.push_back({int32_t(ipos), int32_t(bpos), e});
}

// The cancelled pairs' expressions leave availability over their stretches.
void clear_cancelled(const Region_Walk &w) {
    if (w.cleared.empty()) return;
    for (BV **family : {Av_In, Av_Out}) {
        std::vector<BV *> at(w.bbs.size(), nullptr);
        for (size_t k = 0; k < w.bbs.size(); k++)
            if (Apply_Ordinary(Apply_BB(w.bbs[k]))) at[k] = q_at(family, w.bbs[k]);
        Apply_Clear_Stretches(at, w.cleared);
    }
}

}  // namespace

int32_t mgo_unit_has_wide_value() {
    for (int32_t n = 1; n < Cur_BBcnt && n < Opt_BB_Table_Size; n++) {
        BB *b = Apply_BB(n);
        if (!Apply_Ordinary(b) || b->BB_ending_type == BB_NOT_ENDED) continue;
        for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
            TN *t = c->INSCH_ins ? c->INSCH_ins->INS_TN : nullptr;
            if (t && !TN_Is_Literal(t) && !(t->TN_flags & TN_DUMMY) && t->TN_size == 8) return 1;
        }
    }
    return 0;
}

void mgo_cancel_short_moves(int32_t last_rgn, int32_t top_rgn) {
    if (Trace_On(26, 0x40) || mgo_unit_has_wide_value()) return;
    if (!Qinsert || !Qdelete || last_rgn < 0 || last_rgn >= Rgn_Count || top_rgn < 0 || top_rgn >= Rgn_Count) return;
    RGN *last = Rgn_Table[last_rgn], *top = Rgn_Table[top_rgn];
    // In a per-region domain the top is the dummy region in front of the wrapped one.
    if (Fsa_Per_Region && Fsa_Top) top = Fsa_Top;
    int32_t width = 0;
    for (int32_t s = 0; s < Fsa_Slot_Count; s++)
        if (Qdelete[s] && Qdelete[s]->nbits > width) width = Qdelete[s]->nbits;
    if (width <= 0) return;
    // By region number: what the region deletes without inserting, its nested regions' merged in.
    std::vector<BV *> contrib(size_t(Rgn_Count > 0 ? Rgn_Count : 1), nullptr);
    bool skip_innermost = Trace_On(26, 0x80);
    index_candidates();
    for (RGN *q = last; q; q = q->prevrgn) {
        int32_t r = q->rgnnum;
        Region_Walk w;
        w.rgn = r;
        Apply_For_Blocks(q, [&](int32_t bb, BB *) { w.bbs.push_back(bb); });
        w.ph_contrib.assign(w.bbs.size(), nullptr);
        for (size_t k = 0; k < w.bbs.size(); k++) {
            int32_t p = Apply_PH_Region(w.bbs[k]);
            if (p > 0 && size_t(p) < contrib.size()) w.ph_contrib[k] = contrib[size_t(p)];
        }
        if (!(skip_innermost && (q->flags & RGNF_INNERMOST))) {
            index_region(w);
            for (size_t k = w.bbs.size(); k-- > 1;) {
                int32_t b = w.bbs[k];
                if (!Apply_Ordinary(Apply_BB(b)) || b < 1) continue;
                BV *qd = q_at(Qdelete, b);
                if (Apply_Empty(qd)) continue;
                std::vector<int32_t> es;
                for (int32_t e = BV_Find_Next(qd, 0); e >= 0; e = BV_Find_Next(qd, e + 1)) es.push_back(e);
                for (size_t m = es.size(); m-- > 0;) {
                    int32_t e = es[m];
                    if (touched_below(w, k, e)) continue;
                    try_cancel(w, k, e);
                }
            }
            clear_cancelled(w);
        }
        // The region's contribution to the one around it.
        // Both hold the region's few expressions of the unit's many, and every region's stays
        // until the walk ends: sparse, so that they cost their members and not the width.
        if (size_t(r) < contrib.size()) {
            BV *c = BV_Create_Sparse(width, 0);
            BV *ins = BV_Create_Sparse(width, 0);
            for (size_t k = 0; k < w.bbs.size(); k++) {
                int32_t bb = w.bbs[k];
                if (BV *n = w.ph_contrib[k]) {
                    for (int32_t e = BV_Find_Next(n, 0); e >= 0; e = BV_Find_Next(n, e + 1)) Apply_Set(c, e);
                    continue;
                }
                if (!Apply_Ordinary(Apply_BB(bb))) continue;
                if (BV *d = q_at(Qdelete, bb))
                    for (int32_t e = BV_Find_Next(d, 0); e >= 0; e = BV_Find_Next(d, e + 1)) Apply_Set(c, e);
                if (BV *i = q_at(Qinsert, bb))
                    for (int32_t e = BV_Find_Next(i, 0); e >= 0; e = BV_Find_Next(i, e + 1)) Apply_Set(ins, e);
            }
            for (int32_t e = BV_Find_Next(ins, 0); e >= 0; e = BV_Find_Next(ins, e + 1)) Apply_Clear(c, e);
            if (BV *kept = kept_set(r))
                for (int32_t e = BV_Find_Next(kept, 0); e >= 0; e = BV_Find_Next(kept, e + 1)) Apply_Clear(c, e);
            BV_Destroy(ins);
            if (contrib[size_t(r)]) BV_Destroy(contrib[size_t(r)]);
            contrib[size_t(r)] = c;
        }
        if (q == top) break;
    }
    for (BV *c : contrib)
        if (c) BV_Destroy(c);
    Cand_Regions.clear();
}
