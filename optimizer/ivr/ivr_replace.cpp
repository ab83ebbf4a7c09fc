// Replace_Loop_Tests: the exit test of a loop on the stepped value of an induction variable i
// becomes a test on a temporary d that strength reduction advances right after i's step, against
// a bound computed once before the loop. With d = m * i + c (m = inc / s, the update's amount over
// the step's), the test t REL B holds exactly when d REL' m * B + c holds, REL' being REL for
// m > 0 and REL with its operands exchanged for m < 0, as long as none of the values involved
// wraps. Each rule below keeps that true; a test that any of them cannot vouch for stays as it is.
#include <cstdint>
#include <vector>

#include "core/diag/trace.h"
#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/apply/apply_walk.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/ivr/ivr_data.h"
#include "optimizer/ivr/ivr_work.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"

namespace {

BV *row(BV_ARRAY *a, int32_t r) {
    if (!a->base || r < int32_t(a->lower) || r >= int32_t(a->lower + a->count)) return nullptr;
    return BV_Array_At(a, uint32_t(r));
}

bool list_has(ARY *a, int32_t i, int32_t v) {
    return a->lists && i >= 0 && uint32_t(i) < a->count && List_Member(&a->lists[i], v);
}

bool is_add(int32_t op) { return op == OP_IADD || op == OP_UADD; }
bool is_sub(int32_t op) { return op == OP_ISUB || op == OP_USUB; }

bool lit_value(const TN *t, int32_t *v) {
    if (!t || !TN_Is_Literal(t) || !(t->TN_flags & TN_HAS_VALUE)) return false;
    *v = t->TN_litvalue;
    return true;
}

bool in_range(const TN *t) {
    return t && !TN_Is_Literal(t) && First_Biv >= 0 && t->TN_number >= First_Biv && t->TN_number <= Last_Biv;
}

bool writes(const INS *ins, const TN *t) {
    if (ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds >= 2) return ins->INS_opnd[1] == t;
    return ins->INS_TN == t;
}

// The relations of a LOGIF (1 ==, 2 !=, 3 >, 4 <, 5 >=, 6 <=, 7 .. 10 the unsigned >, <, >=, <=).
int32_t negate(int32_t c) {
    static const int32_t n[11] = {0, 2, 1, 6, 5, 4, 3, 10, 9, 8, 7};
    return c >= 1 && c <= 10 ? n[c] : 0;
}
int32_t swap_sides(int32_t c) {
    static const int32_t s[11] = {0, 1, 2, 4, 3, 6, 5, 8, 7, 10, 9};
    return c >= 1 && c <= 10 ? s[c] : 0;
}
bool is_less(int32_t c) { return c == 4 || c == 6 || c == 8 || c == 10; }
bool is_greater(int32_t c) { return c == 3 || c == 5 || c == 7 || c == 9; }

// The 32-bit value v as the comparison reads it.
int64_t as_compared(int64_t v, int32_t cond) { return cond >= 7 ? int64_t(uint32_t(v)) : int64_t(int32_t(v)); }
bool fits(int64_t v, int32_t cond) {
    return cond >= 7 ? v >= 0 && v <= int64_t(UINT32_MAX) : v >= INT32_MIN && v <= INT32_MAX;
}

// One rewrite found for a test: which side is t, the update and step, the amounts.
struct Choice {
    int32_t side;
    INSCH *update, *step;
    TN *d, *i, *t;
    int32_t inc, s, inc_sub, s_sub;
    int64_t m;  // inc / s with the signs of both
};

// The recorded update u fits the test block b on compared value t: its step copies t into i and
// lies in b, the update of d follows in b, and nothing after the step writes t, i or d again, so
// that at the test d = m * t + c.
bool fits_block(const IVR_UPDATE &u, BB *b, TN *t, int32_t r, Choice *ch) {
    INS *step = u.step ? u.step->INSCH_ins : nullptr;
    INS *upd = u.cell ? u.cell->INSCH_ins : nullptr;
    if (!step || !upd || step->INS_opcode != OP_REGCOPY || step->INS_nopnds < 2 || step->INS_opnd[0] != t) return false;
    TN *i = step->INS_opnd[1];
    TN *d = upd->INS_TN;
    if (!i || !d || d == t || d == i || upd->INS_nopnds != 2 || upd->INS_opnd[0] != d) return false;
    if (!is_add(upd->INS_opcode) && !is_sub(upd->INS_opcode)) return false;
    int32_t inc = 0;
    if (!lit_value(upd->INS_opnd[1], &inc)) return false;
    // The selection: d in the induction range and the region's candidates, a first-level add or
    // subtract candidate of the compared value's size.
    if (!in_range(d) || d->TN_size != t->TN_size || d->TN_size != 4 || i->TN_size != 4) return false;
    if (!Apply_In(row(&Ivr_Cand_Sets, r), u.expr)) return false;
    int32_t n = d->TN_number;
    if (!Apply_In(row(&Rgn_Cands, r), n) || !(Apply_In(Cand_Added, n) || Apply_In(Cand_Subtracted, n))) return false;
    // The step's own computation: t = i + s or t = i - s, in b before the step.
    INS *def = nullptr;
    bool step_seen = false, update_seen = false;
    for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
        INS *ins = c->INSCH_ins;
        if (!ins) continue;
        if (c == u.step) {
            step_seen = true;
            continue;
        }
        if (c == u.cell) {
            if (!step_seen) return false;
            update_seen = true;
            continue;
        }
        if (!step_seen) {
            if (writes(ins, t)) def = ins;
            continue;
        }
        // Between the step and the end of the block only the update may change t, i or d.
        if (writes(ins, t) || writes(ins, i) || writes(ins, d)) return false;
    }
    if (!step_seen || !update_seen || !def || def->INS_nopnds != 2) return false;
    int32_t s = 0;
    if (is_add(def->INS_opcode) && def->INS_opnd[0] == i && lit_value(def->INS_opnd[1], &s)) {
    } else if (is_add(def->INS_opcode) && def->INS_opnd[1] == i && lit_value(def->INS_opnd[0], &s)) {
    } else if (is_sub(def->INS_opcode) && def->INS_opnd[0] == i && lit_value(def->INS_opnd[1], &s)) {
    } else {
        return false;
    }
    int64_t s_eff = is_sub(def->INS_opcode) ? -int64_t(s) : int64_t(s);
    int64_t inc_eff = is_sub(upd->INS_opcode) ? -int64_t(inc) : int64_t(inc);
    if (s_eff == 0 || inc_eff == 0 || inc_eff % s_eff != 0) return false;
    *ch = Choice{0, u.cell, u.step, d, i, t, inc, s, is_sub(upd->INS_opcode), is_sub(def->INS_opcode), inc_eff / s_eff};
    return true;
}

// A DO-loop-based region is judged by the block its DOHEAD names as its tail: its first register
// copy must be a step of r that copies the compared value.
bool do_tail_allows(const RGN *q) {
    BB *hdr = Apply_BB(q->hdrbbnum);
    if (!hdr) return false;
    for (int32_t n = 0; n < Cur_BBcnt && n < Opt_BB_Table_Size; n++) {
        BB *b = Apply_BB(n);
        if (!Apply_Ordinary(b) || b->BB_ending_type != BB_DOHEAD || BB_goto(b) != hdr) continue;
        BB *tail = BB_dotail(b);
        if (!tail) return false;
        for (INSCH *c = tail->BB_firstINSCH; c; c = c->INSCH_next) {
            INS *ins = c->INSCH_ins;
            if (!ins || ins->INS_opcode != OP_REGCOPY || ins->INS_nopnds < 2) continue;
            TN *st = ins->INS_TN;
            return st && Apply_In(Iv_Step_TNs, st->TN_number) && list_has(&Iv_Step_Rgns, st->TN_number, q->rgnnum);
        }
        return false;
    }
    return false;
}

// Rewrites the LOGIF of block b when one of its sides can be replaced; answers whether it did.
bool try_test(RGN *q, int32_t bb, BB *b) {
    int32_t r = q->rgnnum;
    int32_t cond = int32_t(BB_condition(b));
    if (cond < 1 || cond > 10) return false;
    BB *hdr = Apply_BB(q->hdrbbnum);
    // Which way the loop goes on: the continuation relation of t against B.
    int32_t stay = 0;
    if (BB_branch(b, 0) == hdr && BB_branch(b, 1) != hdr) stay = cond;
    else if (BB_branch(b, 1) == hdr && BB_branch(b, 0) != hdr) stay = negate(cond);
    const std::vector<IVR_UPDATE> &ups = Ivr_Updates[size_t(r)];
    BV *live_out = Fsa_At(Ivr_Oinsert, bb);
    for (int32_t side = 0; side < 2; side++) {
        TN *t = side == 0 ? BB_condval1(b) : BB_condval2(b);
        TN *other = side == 0 ? BB_condval2(b) : BB_condval1(b);
        int32_t bound = 0;
        if (!t || TN_Is_Literal(t) || !lit_value(other, &bound) || t->TN_size != 4) continue;
        if (Apply_In(live_out, Apply_Expr_Of(t))) continue;
        Choice ch{};
        bool found = false;
        for (const IVR_UPDATE &u : ups)
            if (fits_block(u, b, t, r, &ch)) {
                found = true;
                break;
            }
        if (!found) continue;
        // i changes by its one step per pass and d by its one update, so that the tested values
        // run through i0 + s, i0 + 2s, ... and d keeps to m * i + c.
        if (!Ivr_Only_Writer_In_Loop(q, ch.i, ch.step) || !Ivr_Only_Writer_In_Loop(q, ch.d, ch.update)) continue;
        // Nothing after the loop may still need the variable or its stepped value.
        if (Ivr_Read_After_Loop(q, ch.i) || Ivr_Read_After_Loop(q, t)) continue;
        int32_t p = Ivr_Entry_Block(q);
        IVR_BOUND k{};
        k.d = ch.d;
        k.i = ch.i;
        k.b = bound;
        k.inc = ch.inc;
        k.s = ch.s;
        k.inc_sub = ch.inc_sub;
        k.s_sub = ch.s_sub;
        k.cond = cond;
        if (p < 0) {
            // Without a block that runs once in front of the loop the start values are unknown
            // and no bound can be computed there.
            continue;
        }
        k.d_known = Ivr_Value_At_End(p, ch.d, &k.d0);
        k.i_known = Ivr_Value_At_End(p, ch.i, &k.i0);
        int64_t m = ch.m;
        int64_t expected = 0;
        if (cond <= 2) {
            // Equality: d = m * t + c is one to one on 32-bit values when m is 1 or -1, whatever
            // wraps.
            if (m != 1 && m != -1) continue;
            if (k.d_known && k.i_known)
                expected = int64_t(int32_t(uint32_t(uint64_t(k.d0) + (uint64_t(int64_t(bound)) - uint64_t(k.i0)) * uint64_t(m))));
        } else {
            // Order: the loop must go on while t moves toward B, so that t only takes values
            // between its first stepped value and B + s; none of them, nor d's values at them,
            // nor the new bound, may wrap under the comparison's signedness.
            int32_t stay_t = side == 0 ? stay : swap_sides(stay);
            int64_t s_eff = ch.s_sub ? -int64_t(ch.s) : int64_t(ch.s);
            // |m| below 2^28 keeps every product below with 32-bit values inside 64 bits.
            if (!stay_t || !k.i_known || m > (int64_t(1) << 28) || m < -(int64_t(1) << 28)) continue;
            if (!((s_eff > 0 && is_less(stay_t)) || (s_eff < 0 && is_greater(stay_t)))) continue;
            int64_t i0 = as_compared(k.i0, cond), bb_ = as_compared(bound, cond);
            int64_t first = i0 + s_eff, last = bb_ + s_eff;
            int64_t lo = first, hi = first;
            if (s_eff > 0 && last > hi) hi = last;
            if (s_eff < 0 && last < lo) lo = last;
            if (!fits(lo, cond) || !fits(hi, cond) || !fits(i0, cond)) continue;
            if (k.d_known) {
                int64_t d0 = as_compared(k.d0, cond);
                int64_t c = d0 - m * i0;
                int64_t dlo = m * lo + c, dhi = m * hi + c, bnew = m * bb_ + c;
                if (!fits(d0, cond) || !fits(dlo, cond) || !fits(dhi, cond) || !fits(bnew, cond)) continue;
                expected = int64_t(int32_t(uint32_t(uint64_t(bnew))));
            }
        }
        TN *nb = Ivr_Make_Bound(q, k, expected, k.d_known && k.i_known);
        if (!nb) continue;
        // d takes t's side when m > 0 (the relation holds as it was), the other side otherwise.
        bool keep_side = m > 0;
        TN *left = (side == 0) == keep_side ? ch.d : nb;
        TN *right = left == ch.d ? nb : ch.d;
        BB_condval1(b) = left;
        BB_condval2(b) = right;
        return true;
    }
    return false;
}

}  // namespace

void Replace_Loop_Tests(RGN *top, RGN *last) {
    if (!top || !last || !Ivr_Qdelete || !Ivr_Oinsert || !Ivr_Ypp_In || !Ivr_Ypp_Out) return;
    ivr_live_up(last, top);
    ivr_live_down(top, 1);
    if (Ivr_Observer) Ivr_Observer();
    bool skip_do = Trace_On(10, 0x10) != 0;
    for (RGN *q = top; q; q = q->nextrgn) {
        int32_t r = q->rgnnum;
        // Region 0 and the stand-in region of a per-region domain are no loops.
        bool process = r > 0 && !(q->flags & (RGNF_IMPROPER | RGNF_DAR)) && size_t(r) < Ivr_Updates.size() &&
                       !Ivr_Updates[size_t(r)].empty() && !Apply_Empty(row(&Ivr_Cand_Sets, r));
        if (process && (q->flags & RGNF_DO)) process = !skip_do && do_tail_allows(q);
        if (process) {
            int32_t n = Fsa_Rgn_Size(q);
            for (int32_t i = 0; i < n; i++) {
                int32_t bb = Fsa_Rgn_BB(q, i);
                BB *b = Apply_BB(bb);
                if (!Apply_Ordinary(b) || b->BB_ending_type != BB_LOGIF) continue;
                if ((b->BB_flag & (BBF_LATCH | BBF_RGN_EXIT)) != (BBF_LATCH | BBF_RGN_EXIT)) continue;
                try_test(q, bb, b);
            }
        }
        if (q == last) break;
    }
}
