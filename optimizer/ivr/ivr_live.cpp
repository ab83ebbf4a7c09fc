// The liveness of the induction range for the replacement of loop tests: backward, any path, by
// expression number, each block narrowed to the candidate set of its own region. The test of a
// loop asks only whether a derived value is read after it inside the loop nest, so the sweeps
// work region by region and meet at the stand-in blocks: a nested region's PH carries the
// LIVE_IN of its first block, a PE block (on the way down) the LIVE_IN of the block it exits to.
#include "optimizer/ivr/ivr_data.h"

#include <initializer_list>

#include "core/support/bitvec.h"
#include "core/unit/bb.h"
#include "optimizer/apply/apply_walk.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"

void (*Ivr_Observer)() = nullptr;

namespace {

BV *cand_set(int32_t r) {
    if (!Ivr_Cand_Sets.base || r < int32_t(Ivr_Cand_Sets.lower) || r >= int32_t(Ivr_Cand_Sets.lower + Ivr_Cand_Sets.count))
        return nullptr;
    return BV_Array_At(&Ivr_Cand_Sets, uint32_t(r));
}

bool usable(const BV *v) { return v && v->words && v->nbits > 0; }

// dst |= src over the bits both hold; answers whether dst changed.
bool or_into(BV *dst, BV *src) {
    if (!usable(dst) || !usable(src)) return false;
    bool changed = false;
    int32_t n = dst->nbits < src->nbits ? dst->nbits : src->nbits;
    for (int32_t e = BV_Find_Next(src, 0); e >= 0 && e < n; e = BV_Find_Next(src, e + 1))
        if (!BV_Bit(dst, e)) {
            BV_Set_Bit(dst, e);
            changed = true;
        }
    return changed;
}

// v &= c; a missing candidate set leaves nothing.
void narrow(BV *v, BV *c) {
    if (!usable(v)) return;
    for (int32_t e = BV_Find_Next(v, 0); e >= 0; e = BV_Find_Next(v, e + 1))
        if (!Apply_In(c, e)) BV_Clear_Bit(v, e);
}

bool is_pe(int32_t bb) {
    BB *b = Apply_BB(bb);
    return b && (b->BB_flag & BBF_PE);
}

// LIVE_OUT(b) |= LIVE_IN of the successors, then LIVE_IN(b) = USE(b) | (LIVE_OUT(b) & ~DEF(b)).
// Answers whether either changed.
bool block_step(int32_t bb, bool skip_pe) {
    BV *out = Fsa_At(Ivr_Oinsert, bb), *in = Fsa_At(Ivr_Qdelete, bb);
    BV *def = Fsa_At(Ivr_Ypp_In, bb), *use = Fsa_At(Ivr_Ypp_Out, bb);
    if (!usable(out) || !usable(in)) return false;
    bool changed = false;
    if (Succ_BBs.lists && bb >= 0 && uint32_t(bb) < Succ_BBs.count)
        for (LIST_CELL *c = Succ_BBs.lists[bb].first; c && c != &List_End; c = c->next) {
            if (skip_pe && is_pe(c->value)) continue;
            changed |= or_into(out, Fsa_At(Ivr_Qdelete, c->value));
        }
    changed |= or_into(in, use);
    for (int32_t e = BV_Find_Next(out, 0); e >= 0 && e < in->nbits; e = BV_Find_Next(out, e + 1))
        if (!Apply_In(def, e) && !BV_Bit(in, e)) {
            BV_Set_Bit(in, e);
            changed = true;
        }
    return changed;
}

void ph_from_first(const RGN *q) {
    if (!q || q->phbbnum < 0 || Fsa_Rgn_Size(q) <= 0) return;
    BV *ph = Fsa_At(Ivr_Qdelete, q->phbbnum);
    BV *first = Fsa_At(Ivr_Qdelete, Fsa_Rgn_BB(q, 0));
    if (!usable(ph) || !usable(first) || ph == first) return;
    BV_Clear_All(ph);
    or_into(ph, first);
}

// The number of sweeps of one region is bounded: each sweep that changes something sets at least
// one more bit, and a set has at most nbits bits per block.
int64_t sweep_limit(const RGN *q) {
    BV *v = Fsa_At(Ivr_Qdelete, Fsa_Rgn_BB(q, 0));
    int64_t bits = usable(v) ? v->nbits : 1;
    return 2 * (int64_t(Fsa_Rgn_Size(q)) + 1) * (bits + 1) + 2;
}

}  // namespace

void ivr_live_up(RGN *last, RGN *top) {
    if (!last || !top || !Ivr_Qdelete || !Ivr_Oinsert || !Ivr_Ypp_In || !Ivr_Ypp_Out) return;
    // The application clears LIVE_IN and LIVE_OUT only in the regions whose definitions and uses
    // it records; an improper region's blocks still hold its deletion and insertion decisions in
    // that storage, which must not be read as liveness.
    for (RGN *q = last; q; q = q->prevrgn) {
        int32_t n = Fsa_Rgn_Size(q);
        for (int32_t i = 0; i < n; i++)
            for (BV **family : {Ivr_Qdelete, Ivr_Oinsert})
                if (BV *v = Fsa_At(family, Fsa_Rgn_BB(q, i)))
                    if (usable(v)) BV_Clear_All(v);
        if (q == top) break;
    }
    for (RGN *q = last; q; q = q->prevrgn) {
        BV *c = cand_set(q->rgnnum);
        int32_t n = Fsa_Rgn_Size(q);
        int32_t first = q->rgnnum == 0 ? 1 : 0;
        for (int32_t i = n - 1; i >= first; i--) {
            int32_t bb = Fsa_Rgn_BB(q, i);
            BB *b = Apply_BB(bb);
            if (!Apply_Ordinary(b)) continue;
            narrow(Fsa_At(Ivr_Ypp_In, bb), c);
            narrow(Fsa_At(Ivr_Ypp_Out, bb), c);
        }
        bool improper = (q->flags & RGNF_IMPROPER) != 0;
        int64_t limit = sweep_limit(q);
        for (int64_t pass = 0; pass < limit; pass++) {
            bool changed = false;
            for (int32_t i = n - 1; i >= first; i--) {
                int32_t bb = Fsa_Rgn_BB(q, i);
                if (Apply_Ordinary(Apply_BB(bb))) changed |= block_step(bb, true);
            }
            if (!improper || !changed) break;
        }
        if (q != top) ph_from_first(q);
        if (q == top) break;
    }
}

namespace {

void live_down(RGN *q, int32_t is_top, int32_t depth) {
    if (!q || depth > 1000) return;
    int32_t n = Fsa_Rgn_Size(q);
    int64_t limit = sweep_limit(q);
    for (int64_t pass = 0; pass < limit; pass++) {
        int64_t changes = 0;
        for (int32_t i = n - 1; i >= 0; i--) {
            int32_t bb = Fsa_Rgn_BB(q, i);
            BB *b = Apply_BB(bb);
            if (!b || (b->BB_flag & (BBF_DUMMY_ENTRY | BBF_DUMMY_EXIT))) continue;
            if (b->BB_flag & BBF_PE) {
                if (b->BB_flag & BBF_EXIT_BOUND) continue;
                if (!Succ_BBs.lists || uint32_t(bb) >= Succ_BBs.count) continue;
                LIST_CELL *s = Succ_BBs.lists[bb].first;
                if (s && s != &List_End && or_into(Fsa_At(Ivr_Qdelete, bb), Fsa_At(Ivr_Qdelete, s->value))) changes++;
            } else if (b->BB_flag & BBF_PH) {
                int32_t r = Apply_PH_Region(bb);
                RGN *inner = r > 0 && Rgn_Table ? Rgn_Table[r] : nullptr;
                if (!inner || inner == q) continue;
                BV *ph = Fsa_At(Ivr_Qdelete, bb);
                int32_t before = usable(ph) ? BV_Count(ph) : 0;
                live_down(inner, 0, depth + 1);
                if (usable(ph) && BV_Count(ph) != before) changes++;
            } else if (block_step(bb, (b->BB_flag & BBF_EXIT_BOUND) != 0)) {
                changes++;
            }
        }
        if (!changes) break;
    }
    if (!is_top) ph_from_first(q);
}

}  // namespace

void ivr_live_down(RGN *region, int32_t is_top) {
    if (!Ivr_Qdelete || !Ivr_Oinsert || !Ivr_Ypp_In || !Ivr_Ypp_Out) return;
    live_down(region, is_top, 0);
}
