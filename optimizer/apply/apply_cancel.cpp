// Step 1 of the application: an insertion at the end of block i paired with the deletion of the
// first computation in a later block b of the same straight stretch only moves the computation
// up a few blocks; it saves nothing on any path and lengthens the temporary's life, so the pair
// is cancelled and the computation stays where the program had it. The region's kept set
// remembers the expression for the later moves into pre-headers.
//
// Not done with -tt26,0x40, nor when the unit holds 8-byte values: their temporaries need
// register pairs, and moving them is what frees the pairs in the loop bodies below.
#include <vector>

#include "core/diag/trace.h"
#include "core/support/lists.h"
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

bool ref_in(int32_t r, int32_t tn) {
    if (!Rgn_Ref.base || r < int32_t(Rgn_Ref.lower) || r >= int32_t(Rgn_Ref.lower + Rgn_Ref.count)) return false;
    return Apply_In(BV_Array_At(&Rgn_Ref, uint32_t(r)), tn);
}

bool list_has(ARY *a, int32_t i, int32_t v) {
    if (!a->lists || i < 0 || uint32_t(i) >= a->count) return false;
    return List_Member(&a->lists[i], v);
}

bool nested_in(int32_t n, int32_t r) {
    for (int32_t p = n; p > 0 && p < Rgn_Count;) {
        p = Rgn_Table[p]->parntrgnnum;
        if (p == r) return true;
    }
    return false;
}

// e's TN is a candidate that strength reduction of r (or of a region inside it) will follow:
// its placement is strength reduction's, not a short move.
bool candidate_of(int32_t tn, int32_t r) {
    if (!Apply_In(Arith_TNs, tn)) return false;
    for (int32_t q = 0; q < Rgn_Count; q++)
        if ((q == r || nested_in(q, r)) && list_has(&Rgn_Cand_List, q, tn)) return true;
    return false;
}

struct Region_Walk {
    int32_t rgn = 0;
    std::vector<int32_t> bbs;  // the region's blocks in order
    // By position: the contribution of the region whose PH block sits there (or null).
    std::vector<BV *> ph_contrib;
};

// Is e touched at a position after `pos`: deleted or inserted by an ordinary block, or in the
// contribution of a nested region whose PH follows?
bool touched_below(const Region_Walk &w, size_t pos, int32_t e) {
    for (size_t k = pos + 1; k < w.bbs.size(); k++) {
        int32_t bb = w.bbs[k];
        if (w.ph_contrib[k]) {
            if (Apply_In(w.ph_contrib[k], e)) return true;
            continue;
        }
        if (!Apply_Ordinary(Apply_BB(bb))) continue;
        if (Apply_In(q_at(Qdelete, bb), e) || Apply_In(q_at(Qinsert, bb), e)) return true;
    }
    return false;
}

// A user of e that the stretch cannot give up: deleted later, referenced by a nested region below,
// deleted by b itself, or inserted somewhere from i to b.
bool user_blocks(const Region_Walk &w, size_t ipos, size_t bpos, int32_t e) {
    LIST *users = e > 0 && Use_Lists.lists && uint32_t(e) < Use_Lists.count ? &Use_Lists.lists[e] : nullptr;
    for (LIST_CELL *u = users ? users->first : &List_End; u != &List_End; u = u->next) {
        int32_t x = u->value;
        if (x <= 0) continue;
        if (Apply_In(q_at(Qdelete, w.bbs[bpos]), x)) return true;
        for (size_t k = bpos + 1; k < w.bbs.size(); k++) {
            int32_t bb = w.bbs[k];
            int32_t q = Apply_PH_Region(bb);
            if (q > 0 && (Apply_In(w.ph_contrib[k], x) || ref_in(q, Fsa_Expr_TN(x)))) return true;
            if (Apply_Ordinary(Apply_BB(bb)) && Apply_In(q_at(Qdelete, bb), x)) return true;
        }
        for (size_t k = ipos; k <= bpos; k++)
            if (Apply_In(q_at(Qinsert, w.bbs[k]), x)) return true;
    }
    return false;
}

void try_cancel(Region_Walk &w, size_t bpos, int32_t e) {
    int32_t b = w.bbs[bpos];
    int32_t tn = Fsa_Expr_TN(e);
    if (candidate_of(tn, w.rgn)) return;
    // The one insertion above b, with nothing between that deletes e or stands for a region
    // that reads it.
    long ipos = -1;
    for (long k = long(bpos) - 1; k >= 0; k--) {
        int32_t bb = w.bbs[size_t(k)];
        int32_t q = Apply_PH_Region(bb);
        if (q > 0) {
            if (ref_in(q, tn)) return;
            continue;
        }
        if (!Apply_Ordinary(Apply_BB(bb))) continue;
        if (Apply_In(q_at(Qdelete, bb), e)) return;
        if (Apply_In(q_at(Qinsert, bb), e)) {
            if (ipos >= 0) return;
            ipos = k;
        }
    }
    if (ipos < 0) return;
    // A straight stretch: no block from i to b - 1 leaves it except into b or above, and no exit
    // of the region from the stretch wants e placed.
    for (size_t k = size_t(ipos); k < bpos; k++) {
        int32_t bb = w.bbs[k];
        LIST *succs = bb >= 0 && uint32_t(bb) < Succ_BBs.count ? &Succ_BBs.lists[bb] : nullptr;
        for (LIST_CELL *s = succs ? succs->first : &List_End; s != &List_End; s = s->next) {
            if (s->value > b) return;
            BB *sb = Apply_BB(s->value);
            if (sb && (sb->BB_flag & BBF_PE) && PE_Origin && s->value < Cur_BBcnt) {
                int32_t from = PE_Origin[s->value];
                for (size_t m = size_t(ipos); m < bpos; m++)
                    if (w.bbs[m] == from && Apply_In(q_at(Xpp_In, s->value), e)) return;
            }
        }
    }
    // Nor does any path enter the stretch from the side: a way in that carries e would lose the
    // redundancy the pair removes for it, which is more than a short move.
    for (size_t k = size_t(ipos) + 1; k <= bpos; k++) {
        int32_t bb = w.bbs[k];
        LIST *preds = bb >= 0 && uint32_t(bb) < Pred_BBs.count ? &Pred_BBs.lists[bb] : nullptr;
        for (LIST_CELL *p = preds ? preds->first : &List_End; p != &List_End; p = p->next) {
            bool inside = false;
            for (size_t m = size_t(ipos); m < k && !inside; m++) inside = w.bbs[m] == p->value;
            if (!inside) return;
        }
    }
    if (user_blocks(w, size_t(ipos), bpos, e)) return;
    int32_t i = w.bbs[size_t(ipos)];
    Apply_Clear(q_at(Qdelete, b), e);
    Apply_Clear(q_at(Qinsert, i), e);
    Apply_Set(kept_set(w.rgn), e);
    for (size_t k = size_t(ipos); k < bpos; k++) {
        int32_t bb = w.bbs[k];
        if (!Apply_Ordinary(Apply_BB(bb))) continue;
        Apply_Clear(q_at(Av_In, bb), e);
        Apply_Clear(q_at(Av_Out, bb), e);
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
        }
        // The region's contribution to the one around it.
        if (size_t(r) < contrib.size()) {
            BV *c = BV_Create(width, 0);
            BV *ins = BV_Create(width, 0);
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
}
