// Availability (forward, all paths) over the region hierarchy:
//   Av_In(b) = AND of Av_Out(p) over the predecessors p of b
//   Av_Out(b) = Av_Loc(b) OR (Transp(b) AND Av_In(b))
// A PE block stands for the exit of its source block and carries the source's Av_Out; a PH block
// carries the meet of its predecessors. The "up" sweep solves each region inner first as if
// everything were available where it is entered; the "down" sweep re-solves from the top and
// descends into a nested region each time it meets the PH that stands for it.
#include <vector>

#include "core/diag/diag.h"
#include "core/support/bitvec.h"
#include "optimizer/fsa/fsa_walk.h"
#include "optimizer/fsa/fsa_words.h"

namespace {

// Meet of the predecessors' Av_Out into m; a block without predecessor has nothing available.
// A dense scratch m starts from the first predecessor's vector, the words that all ones met with
// it give.
void pred_meet(int32_t b, BV *m, bool dense) {
    const LIST *preds = Fsa_Preds(b);
    if (!preds->count) {
        BV_Clear_All(m);
        return;
    }
    if (dense) {
        Fsa_W_Assign(m, Fsa_Read(Av_Out, preds->first->value));
        for (LIST_CELL *c = preds->first->next; c != &List_End; c = c->next) Fsa_W_And_With(m, Fsa_Read(Av_Out, c->value));
        return;
    }
    BV_Set_All(m);
    for (LIST_CELL *c = preds->first; c != &List_End; c = c->next) BV_And_With(m, Fsa_Read(Av_Out, c->value));
}

// The two equations of an ordinary block; 1 when either vector changed.
int32_t solve_block(int32_t b) {
    bool dense = Fsa_Dense(Av_In, b) || Fsa_First_Dense(Av_Out, Fsa_Preds(b));
    BV *in = Fsa_Scratch(0, dense), *out = Fsa_Scratch(1, dense);
    pred_meet(b, in, dense);
    int32_t changed = Fsa_Store(Av_In, b, in);
    BV *loc = Fsa_At(Av_Loc, b), *tr = Fsa_At(Transp, b);
    if (!loc || !tr) return changed;
    if (dense) {
        Fsa_W_Assign(out, in);
        Fsa_W_And_With(out, tr);
        Fsa_W_Or_With(out, loc);
    } else {
        BV_And(out, tr, in);
        BV_Or_With(out, loc);
    }
    return changed | Fsa_Store(Av_Out, b, out);
}

// The start of the domain: nothing is available leaving the flow graph's entry; the first block
// of a dummy region (outside the cyclic region) makes available what it computes.
void start(RGN *top) {
    int32_t first = Fsa_Rgn_BB(top, 0);
    BV *out = Fsa_At(Av_Out, first);
    if (!out) return;
    BV *loc = Fsa_At(Av_Loc, first);
    if ((top->flags & RGNF_OAR) || !loc) BV_Clear_All(out);
    else BV_Assign(out, loc);
}

// The blocks whose Av_In fsa_avail_drop_in dropped, not made again yet; a "down" sweep that
// stopped at its sweep limit unsettled, whose Av_In a meet of the final Av_Out might not give
// back.
std::vector<int32_t> Dropped_In;
bool In_Dropped = false;
bool Down_Unsettled = false;

// The blocks whose Av_In the sweeps store, in the order of the "down" sweep: region q from its
// first block (the top region from its second), each nested region where its PH stands.
template <class F> void each_solved_block(RGN *q, bool is_top, F f) {
    if (!q) return;
    for (int32_t i = is_top ? 1 : 0, n = Fsa_Rgn_Size(q); i < n; i++) {
        int32_t b = Fsa_Rgn_BB(q, i);
        if (Fsa_Is_PE(b)) continue;
        if (Fsa_Is_PH(b)) each_solved_block(Fsa_PH_Region(b), false, f);
        else f(b);
    }
}

// Each PE of nested region q shows the availability at the end of its source block.
void pe_assign(RGN *q) {
    const LIST *pes = Fsa_Rgn_PEs(q);
    for (LIST_CELL *c = pes->first; c != &List_End; c = c->next) {
        int32_t src = Fsa_PE_Source(c->value);
        if (BV *from = Fsa_At(Av_Out, src)) Fsa_Proxy_Changes += Fsa_Store(Av_Out, c->value, from);
    }
}

}  // namespace

void fsa_avail_up(RGN *last, RGN *top) {
    if (!top || !Av_In || !Av_Out) return;
    In_Dropped = Down_Unsettled = false;
    Dropped_In.clear();
    start(top);
    Fsa_Walk_Up(last, top, [&](RGN *q) {
        int32_t n = Fsa_Rgn_Size(q), from = q == top ? 1 : 0;
        int32_t changed = 0;
        for (int32_t i = from; i < n; i++) {
            int32_t b = Fsa_Rgn_BB(q, i);
            if (!Fsa_Is_Proxy(b)) changed |= solve_block(b);
        }
        if (q->flags & RGNF_IMPROPER)
            for (int32_t k = Fsa_Sweep_Limit(q); changed && k > 0; k--) {
                changed = 0;
                for (int32_t i = from; i < n; i++) {
                    int32_t b = Fsa_Rgn_BB(q, i);
                    if (!Fsa_Is_Proxy(b)) changed |= solve_block(b);
                }
            }
        if (q != top) pe_assign(q);
    });
}

void fsa_avail_settle(RGN *top) {
    for (int32_t i = 1, n = Fsa_Rgn_Size(top); i < n; i++) {
        int32_t b = Fsa_Rgn_BB(top, i);
        Fsa_Compared(Av_In, b);
        if (Fsa_At(Av_Loc, b) && Fsa_At(Transp, b)) Fsa_Compared(Av_Out, b);
    }
#ifndef NDEBUG
    // Debug builds run the sweep all the same: a vector it changed would show a domain taken for
    // settled that is not.
    for (int32_t i = 1, n = Fsa_Rgn_Size(top); i < n; i++)
        if (solve_block(Fsa_Rgn_BB(top, i)))
            VX_INTERNAL_ERROR("fsa_avail_settle: the sweep changed BB%d", int(Fsa_Rgn_BB(top, i)));
#endif
}

void fsa_avail_down(RGN *q, int32_t is_top) {
    if (!q || !Av_In || !Av_Out) return;
    int32_t n = Fsa_Rgn_Size(q), from = is_top ? 1 : 0;
    int32_t changed = 1;
    for (int32_t k = Fsa_Sweep_Limit(q); changed && k > 0; k--) {
        changed = 0;
        for (int32_t i = from; i < n; i++) {
            int32_t b = Fsa_Rgn_BB(q, i);
            if (Fsa_Is_PE(b)) continue;
            if (Fsa_Is_PH(b)) {
                bool dense = Fsa_Dense(Av_Out, b);
                BV *m = Fsa_Scratch(0, dense);
                pred_meet(b, m, dense);
                changed |= Fsa_Store(Av_Out, b, m);
                int32_t before = Fsa_Proxy_Changes;
                fsa_avail_down(Fsa_PH_Region(b), 0);
                if (Fsa_Proxy_Changes != before) changed = 1;
                continue;
            }
            changed |= solve_block(b);
        }
    }
    if (changed) Down_Unsettled = true;
    if (!is_top) pe_assign(q);
}

void fsa_avail_drop_in(RGN *top) {
    if (!top || !Av_In || !Av_Out || In_Dropped || Down_Unsettled) return;
    Dropped_In.clear();
    // Only the dense vectors go, all of one size: the placement's and the temporaries' dense
    // vectors take their room while they are away, and the temporaries' released ones give it
    // back for them. Sparse ones, made again, would land apart from the holes they left.
    each_solved_block(top, true, [](int32_t b) {
        BV *v = Fsa_At(Av_In, b);
        if (!v || BV_Is_Sparse(v)) return;
        int32_t n = v->nbits;
        BV_Free_Words(v);
        BV_Init_Sparse_Empty(v, n, ~0u);
        Dropped_In.push_back(b);
    });
    In_Dropped = true;
}

void fsa_avail_remake_in(RGN *top) {
    if (!In_Dropped) return;
    In_Dropped = false;
    if (top && Av_In && Av_Out)
        // At the fixed point each solved block's Av_In is the meet of its predecessors' Av_Out.
        for (int32_t b : Dropped_In) {
            bool dense = Fsa_First_Dense(Av_Out, Fsa_Preds(b));
            BV *m = Fsa_Scratch(0, dense);
            pred_meet(b, m, dense);
            Fsa_Store(Av_In, b, m);
        }
    std::vector<int32_t>().swap(Dropped_In);
}
