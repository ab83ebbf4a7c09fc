// The temporaries needed (backward, any path): where the temporary of an expression must hold
// its value because a placement or a later redundant computation reads it.
//   Ypp_Out(b) = OR of Ypp_In(s) over the successors s taken
//   Ypp_In(b)  = Xpp_In(b) OR (Ypp_Out(b) AND Transp(b) AND Av_Out(b) AND NOT Av_Loc(b))
// The "up" sweep leaves the PE successors out (the values past a region's exits are not known
// yet); the "down" sweep takes them, except for an exit-bound block, whose PE successors lead
// out of the domain.
#include "core/diag/diag.h"
#include "core/support/bitvec.h"
#include "optimizer/fsa/fsa_walk.h"
#include "optimizer/fsa/fsa_words.h"

namespace {

int32_t solve_in(int32_t b) {
    BV *xin = Fsa_At(Xpp_In, b), *out = Fsa_At(Ypp_Out, b), *tr = Fsa_At(Transp, b), *av = Fsa_At(Av_Out, b),
       *loc = Fsa_At(Av_Loc, b);
    if (!xin || !out || !tr || !av || !loc) return 0;
    if (Fsa_Dense(Ypp_In, b) || Fsa_Words_Dense(out)) {
        BV *m = Fsa_Scratch(0, true);
        Fsa_W_Assign(m, out);
        Fsa_W_And_With(m, tr);
        Fsa_W_And_With(m, av);
        Fsa_W_Diff_With(m, loc);
        Fsa_W_Or_With(m, xin);
        return Fsa_Store(Ypp_In, b, m);
    }
    BV *m = Fsa_Meet[0];
    BV_And(m, out, tr);
    BV_And_With(m, av);
    BV_Diff_With(m, loc);
    BV_Or_With(m, xin);
    return Fsa_Store(Ypp_In, b, m);
}

// Ypp_Out of b as the OR over its successors; `skip_pe` leaves the PE successors out; `fresh`
// starts from empty, else the stored vector grows.
int32_t solve_out(int32_t b, bool skip_pe, bool fresh) {
    BV *cur = Fsa_At(Ypp_Out, b);
    if (!cur) return 0;
    if (Fsa_Words_Dense(cur) || Fsa_First_Dense(Ypp_In, Fsa_Succs(b))) {
        // A dense scratch starts from the stored vector or the first successor taken.
        BV *m = Fsa_Scratch(1, true);
        int32_t taken = 0;
        if (!fresh) Fsa_W_Assign(m, cur), taken = 1;
        const LIST *succs = Fsa_Succs(b);
        for (LIST_CELL *c = succs->first; c != &List_End; c = c->next) {
            if (skip_pe && Fsa_Is_PE(c->value)) continue;
            if (taken++) Fsa_W_Or_With(m, Fsa_Read(Ypp_In, c->value));
            else Fsa_W_Assign(m, Fsa_Read(Ypp_In, c->value));
        }
        if (!taken) BV_Clear_All(m);
        return Fsa_Store(Ypp_Out, b, m);
    }
    BV *m = Fsa_Meet[1];
    if (fresh) BV_Clear_All(m);
    else BV_Assign(m, cur);
    const LIST *succs = Fsa_Succs(b);
    for (LIST_CELL *c = succs->first; c != &List_End; c = c->next)
        if (!(skip_pe && Fsa_Is_PE(c->value))) BV_Or_With(m, Fsa_Read(Ypp_In, c->value));
    return Fsa_Store(Ypp_Out, b, m);
}

void ph_assign(RGN *q) {
    if (BV *h = Fsa_At(Ypp_In, Fsa_Rgn_BB(q, 0))) Fsa_Proxy_Changes += Fsa_Store(Ypp_In, q->phbbnum, h);
}

}  // namespace

void fsa_ypp_up(RGN *last, RGN *top) {
    if (!top || !Ypp_In || !Ypp_Out) return;
    Fsa_Walk_Up(last, top, [&](RGN *q) {
        int32_t from = (q->flags & RGNF_OAR) ? 1 : 0;
        int32_t changed = 0;
        for (int32_t i = Fsa_Rgn_Size(q) - 1; i >= from; i--) {
            int32_t b = Fsa_Rgn_BB(q, i);
            if (Fsa_Is_Proxy(b)) continue;
            changed |= solve_out(b, true, false);
            changed |= solve_in(b);
        }
        if (q->flags & RGNF_IMPROPER)
            for (int32_t k = Fsa_Sweep_Limit(q); changed && k > 0; k--) {
                changed = 0;
                for (int32_t i = Fsa_Rgn_Size(q) - 1; i >= from; i--) {
                    int32_t b = Fsa_Rgn_BB(q, i);
                    if (Fsa_Is_Proxy(b)) continue;
                    changed |= solve_out(b, true, true);
                    changed |= solve_in(b);
                }
            }
        if (q != top) ph_assign(q);
    });
}

void fsa_ypp_settle(RGN *top) {
    for (int32_t i = (top->flags & RGNF_OAR) ? 1 : 0, n = Fsa_Rgn_Size(top); i < n; i++) {
        int32_t b = Fsa_Rgn_BB(top, i);
        Fsa_Compared(Ypp_Out, b);
        if (Fsa_At(Xpp_In, b) && Fsa_At(Ypp_Out, b) && Fsa_At(Transp, b) && Fsa_At(Av_Out, b) && Fsa_At(Av_Loc, b))
            Fsa_Compared(Ypp_In, b);
    }
#ifndef NDEBUG
    // Debug builds run the sweep all the same, as for availability.
    for (int32_t i = Fsa_Rgn_Size(top) - 1, from = (top->flags & RGNF_OAR) ? 1 : 0; i >= from; i--) {
        int32_t b = Fsa_Rgn_BB(top, i);
        if (solve_out(b, Fsa_Exit_Bound(b), true) | solve_in(b))
            VX_INTERNAL_ERROR("fsa_ypp_settle: the sweep changed BB%d", int(b));
    }
#endif
}

void fsa_ypp_down(RGN *q, int32_t is_top) {
    if (!q || !Ypp_In || !Ypp_Out) return;
    int32_t n = Fsa_Rgn_Size(q), from = (q->flags & RGNF_OAR) ? 1 : 0;
    int32_t changed = 1;
    for (int32_t k = Fsa_Sweep_Limit(q); changed && k > 0; k--) {
        changed = 0;
        for (int32_t i = n - 1; i >= from; i--) {
            int32_t b = Fsa_Rgn_BB(q, i);
            if (Fsa_Is_PE(b)) {
                // Counted, as for placement: the exit's source may be re-solved before it.
                const LIST *succs = Fsa_Succs(b);
                BV *v = Fsa_At(Ypp_In, b);
                if (!Fsa_Exit_Bound(b) && succs->count && v) {
                    bool dense = Fsa_Words_Dense(v);
                    BV *m = Fsa_Scratch(1, dense);
                    if (dense) Fsa_W_Or(m, v, Fsa_Read(Ypp_In, succs->first->value));
                    else BV_Or(m, v, Fsa_Read(Ypp_In, succs->first->value));
                    changed |= Fsa_Store(Ypp_In, b, m);
                }
                continue;
            }
            if (Fsa_Is_PH(b)) {
                int32_t before = Fsa_Proxy_Changes;
                fsa_ypp_down(Fsa_PH_Region(b), 0);
                if (Fsa_Proxy_Changes != before) changed = 1;
                continue;
            }
            changed |= solve_out(b, Fsa_Exit_Bound(b), true);
            changed |= solve_in(b);
        }
    }
    if (!is_top) ph_assign(q);
}
