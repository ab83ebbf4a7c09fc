// Placement possibility (backward, all paths), the PPIN/PPOUT system of partial-redundancy
// elimination with strength-reduction transparency:
//   Xpp_In(b)  = P(b) AND (Ant_Loc(b) OR ((Transp(b) OR Sr_Transp(b)) AND Xpp_Out(b)))
//   P(b)       = AND over predecessors p of (Xpp_Out(p) for a PH or PE, else Xpp_Out(p) OR Av_Out(p))
//   Xpp_Out(b) = AND of Xpp_In(s) over the successors s of b
// Entry-bound blocks keep an empty Xpp_In and exit-bound blocks an empty Xpp_Out; the marks stay
// on the blocks for the later phases. The "up" sweep also narrows Transp once: a block that
// reads an expression's TN before computing it is transparent for it only where the expression
// is available on entry.
#include <vector>

#include "core/diag/diag.h"
#include "core/support/bitvec.h"
#include "optimizer/fsa/fsa_walk.h"
#include "optimizer/fsa/fsa_words.h"

namespace {

BB *block(int32_t b) { return b >= 0 && b < Cur_BBcnt && b < Opt_BB_Table_Size && Opt_BB_Table ? Opt_BB_Table[b] : nullptr; }

void mark(int32_t b, uint32_t bit) {
    if (BB *bb = block(b)) bb->BB_flag |= bit;
}

void clear(BV **family, int32_t b) {
    if (BV *v = Fsa_At(family, b)) BV_Clear_All(v);
}

// The placement value a block offers its successors: a proxy passes on its Xpp_Out; a real block
// also what it makes available.
void offer_into(BV *m, int32_t p) {
    BV_And_With(m, Fsa_Read(Xpp_Out, p));
}
// A dense scratch m starts from the first predecessor's offer, the words that all ones met with
// it give; tmp is not needed then.
void pred_meet(int32_t b, BV *m, BV *tmp, bool dense) {
    const LIST *preds = Fsa_Preds(b);
    if (dense) {
        bool first = true;
        for (LIST_CELL *c = preds->first; c != &List_End; c = c->next, first = false) {
            int32_t p = c->value;
            if (Fsa_Is_Proxy(p) || !Fsa_At(Xpp_Out, p)) {
                if (first) Fsa_W_Assign(m, Fsa_Read(Xpp_Out, p));
                else Fsa_W_And_With(m, Fsa_Read(Xpp_Out, p));
                continue;
            }
            if (first) Fsa_W_Or(m, Fsa_Read(Xpp_Out, p), Fsa_Read(Av_Out, p));
            else Fsa_W_And_Or_With(m, Fsa_Read(Xpp_Out, p), Fsa_Read(Av_Out, p));
        }
        if (first) BV_Set_All(m);
        return;
    }
    BV_Set_All(m);
    for (LIST_CELL *c = preds->first; c != &List_End; c = c->next) {
        int32_t p = c->value;
        if (Fsa_Is_Proxy(p) || !Fsa_At(Xpp_Out, p)) {
            offer_into(m, p);
            continue;
        }
        BV_Or(tmp, Fsa_Read(Xpp_Out, p), Fsa_Read(Av_Out, p));
        BV_And_With(m, tmp);
    }
}

// Xpp_Out of an ordinary block b of region q; `rule` applies the improper-region rule: a lone
// backward jump to a block of the region other than its first is left out of the meet.
int32_t solve_out(int32_t b, const RGN *q, bool rule) {
    if (Fsa_Exit_Bound(b)) return 0;
    const LIST *succs = Fsa_Succs(b);
    bool dense = Fsa_Dense(Xpp_Out, b) || Fsa_First_Dense(Xpp_In, succs);
    BV *m = Fsa_Scratch(0, dense);
    int32_t taken = 0;
    // A dense scratch starts from the first successor taken (all ones met with it). A sparse one
    // meets the sparse vectors first: it is then a few words, and meeting a dense vector costs
    // those words only.
    if (!dense) BV_Set_All(m);
    for (int32_t round = dense ? 1 : 0; round < 2; round++)
        for (LIST_CELL *c = succs->first; c != &List_End; c = c->next) {
            int32_t s = c->value;
            if (rule && succs->count == 1 && !Fsa_Is_Proxy(s) && s < b && s != Fsa_Rgn_BB(q, 0)) continue;
            if (!dense) {
                BV *in = Fsa_Read(Xpp_In, s);
                if (BV_Is_Sparse(in) != (round == 0)) continue;
                BV_And_With(m, in);
            } else if (taken) {
                Fsa_W_And_With(m, Fsa_Read(Xpp_In, s));
            } else {
                Fsa_W_Assign(m, Fsa_Read(Xpp_In, s));
            }
            taken++;
        }
    if (!taken) BV_Clear_All(m);
    return Fsa_Store(Xpp_Out, b, m);
}

int32_t solve_in(int32_t b) {
    if (Fsa_Entry_Bound(b)) return 0;
    BV *ant = Fsa_At(Ant_Loc, b), *tr = Fsa_At(Transp, b), *sr = Fsa_At(Sr_Transp, b), *out = Fsa_At(Xpp_Out, b);
    if (!ant || !tr || !sr || !out) return 0;
    bool dense = Fsa_Words_Dense(out);
    BV *m = Fsa_Scratch(1, dense), *tmp = Fsa_Scratch(2, dense), *p = Fsa_Scratch(3, dense);
    if (dense) {
        // Transp and Sr_Transp hold a few words each: their union is made sparse, cleared first
        // so that its cost follows theirs, and met with the block's Xpp_Out at those words.
        BV *tr_sr = Fsa_Scratch(1, false);
        BV_Clear_All(tr_sr);
        BV_Or(tr_sr, tr, sr);
        Fsa_W_Assign(m, out);
        Fsa_W_And_With(m, tr_sr);
        Fsa_W_Or_With(m, ant);
        pred_meet(b, p, tmp, true);
        Fsa_W_And_With(m, p);
        return Fsa_Store(Xpp_In, b, m);
    }
    // A sparse Xpp_Out leaves m a few words; the predecessors' meet is made densely when their
    // vectors are dense, and m meets it at its own words.
    BV_Or(m, tr, sr);
    BV_And_With(m, out);
    BV_Or_With(m, ant);
    bool preds_dense = Fsa_Any_Dense(Xpp_Out, Fsa_Preds(b));
    if (preds_dense) p = Fsa_Scratch(3, true), tmp = Fsa_Scratch(2, true);
    pred_meet(b, p, tmp, preds_dense);
    BV_And_With(m, p);
    return Fsa_Store(Xpp_In, b, m);
}

void narrow_transp(int32_t b) {
    BV *tr = Fsa_At(Transp, b), *use = Fsa_At(Use_Loc, b), *in = Fsa_At(Av_In, b);
    if (!tr || !use || !in) return;
    BV *m = Fsa_Meet[0];
    BV_Not(m, use);
    BV_Or_With(m, in);
    BV_And_With(Fsa_Own(Transp, b), m);
    Fsa_Settle(Transp, b);
}

// The marks of the domain's bounds, with their fixed empty vectors.
void set_marks(RGN *top, RGN *last) {
    // Marks left by an earlier domain of the unit do not describe this one.
    for (int32_t s = 0; s < Fsa_Slot_Count; s++)
        if (BB *bb = block(Fsa_Slot_BB[s])) bb->BB_flag &= ~uint32_t(BBF_ENTRY_BOUND | BBF_EXIT_BOUND);
    (void)last;
    int32_t first = Fsa_Rgn_BB(top, 0);
    if (top->flags & RGNF_OAR) {
        clear(Xpp_Out, first);
        const LIST *succs = Fsa_Succs(first);
        for (LIST_CELL *c = succs->first; c != &List_End; c = c->next) {
            clear(Xpp_In, c->value);
            mark(c->value, BBF_ENTRY_BOUND);
        }
        int32_t exit = -1;
        if (Rgn_Exits.count && Rgn_Exits.lists[0].first != &List_End) exit = Rgn_Exits.lists[0].first->value;
        for (LIST_CELL *c = Fsa_Preds(exit)->first; c != &List_End; c = c->next) {
            clear(Xpp_Out, c->value);
            mark(c->value, BBF_EXIT_BOUND);
            if (Fsa_Is_PE(c->value)) clear(Xpp_In, c->value);
        }
        return;
    }
    clear(Xpp_In, first);
    mark(first, BBF_ENTRY_BOUND);
    for (int32_t i = 2; i < Fsa_Rgn_Size(top); i++) {
        int32_t b = Fsa_Rgn_BB(top, i);
        clear(Xpp_In, b);
        clear(Xpp_Out, b);
        mark(b, BBF_EXIT_BOUND);
    }
}

// The PH of nested region q shows the placement at its header; each PE the placement leaving its
// source block. Fixed vectors of bound blocks stay as they are.
void proxy_assign(RGN *q) {
    int32_t ph = q->phbbnum;
    if (!Fsa_Entry_Bound(ph))
        if (BV *h = Fsa_At(Xpp_In, Fsa_Rgn_BB(q, 0))) Fsa_Proxy_Changes += Fsa_Store(Xpp_In, ph, h);
    const LIST *pes = Fsa_Rgn_PEs(q);
    for (LIST_CELL *c = pes->first; c != &List_End; c = c->next) {
        int32_t v = c->value, m = Fsa_PE_Source(v);
        if (Fsa_Exit_Bound(v) || !Fsa_At(Xpp_Out, m)) continue;
        BV *t = Fsa_Meet[0];
        BV_Assign(t, Fsa_Read(Xpp_Out, m));
        if (!Fsa_Is_PE(m)) BV_Or_With(t, Fsa_Read(Av_Out, m));
        Fsa_Proxy_Changes += Fsa_Store(Xpp_Out, v, t);
    }
}

// The evaluations of a one-region domain without PH or PE blocks (Fsa_One_Plain_Region): each
// block's Xpp_Out reads only its successors' Xpp_In, its Xpp_In only its own Xpp_Out and its
// predecessors' Xpp_Out (with vectors fixed during the sweeps). A block none of whose inputs
// changed since it was last solved would be solved to the values it holds: the "down" sweeps
// then only make the comparisons of its stores. Steps count the solvings; by block number, the
// step of its last solving and of the last change of each of its two vectors (-1: none).
struct Clock {
    bool on = false;
    int64_t step = 0;
    std::vector<int64_t> solved, out_changed, in_changed;
};
Clock Xpp_Clock;

void start_clock() {
    Xpp_Clock.on = true;
    Xpp_Clock.step = 0;
    for (std::vector<int64_t> *v : {&Xpp_Clock.solved, &Xpp_Clock.out_changed, &Xpp_Clock.in_changed})
        v->assign(size_t(Fsa_BB_Slot_Size), -1);
}

void stop_clock() {
    Xpp_Clock.on = false;
    for (std::vector<int64_t> *v : {&Xpp_Clock.solved, &Xpp_Clock.out_changed, &Xpp_Clock.in_changed})
        std::vector<int64_t>().swap(*v);
}

int64_t changed_at(const std::vector<int64_t> &times, int32_t b) {
    return b >= 0 && b < Fsa_BB_Slot_Size ? times[size_t(b)] : -1;
}

// Solves b and keeps its times; 1 when a vector changed.
int32_t solve_timed(int32_t b, const RGN *q, bool rule) {
    int64_t now = ++Xpp_Clock.step;
    Xpp_Clock.solved[size_t(b)] = now;
    int32_t out = solve_out(b, q, rule), in = solve_in(b);
    if (out) Xpp_Clock.out_changed[size_t(b)] = now;
    if (in) Xpp_Clock.in_changed[size_t(b)] = now;
    return out | in;
}

// Whether an input of b changed at or after its last solving (its own vectors read in the same
// solving count: a block that is its own neighbour).
bool inputs_changed(int32_t b) {
    int64_t since = Xpp_Clock.solved[size_t(b)];
    if (since < 0) return true;
    for (LIST_CELL *c = Fsa_Succs(b)->first; c != &List_End; c = c->next)
        if (changed_at(Xpp_Clock.in_changed, c->value) >= since) return true;
    for (LIST_CELL *c = Fsa_Preds(b)->first; c != &List_End; c = c->next)
        if (changed_at(Xpp_Clock.out_changed, c->value) >= since) return true;
    return false;
}

// What solving b would leave when no input of it changed: its stores' comparisons.
void compare_unchanged(int32_t b) {
    if (!Fsa_Exit_Bound(b)) Fsa_Compared(Xpp_Out, b);
    if (!Fsa_Entry_Bound(b) && Fsa_At(Ant_Loc, b) && Fsa_At(Transp, b) && Fsa_At(Sr_Transp, b) && Fsa_At(Xpp_Out, b))
        Fsa_Compared(Xpp_In, b);
#ifndef NDEBUG
    // Debug builds solve it all the same: a change would show an input the clock missed.
    if (solve_out(b, nullptr, false) | solve_in(b))
        VX_INTERNAL_ERROR("fsa_xpp_down: BB%d changed with no input changed", int(b));
#endif
}

int32_t sweep_ordinary(RGN *q, int32_t from, bool rule) {
    int32_t changed = 0;
    for (int32_t i = Fsa_Rgn_Size(q) - 1; i >= from; i--) {
        int32_t b = Fsa_Rgn_BB(q, i);
        if (Fsa_Is_Proxy(b)) continue;
        changed |= solve_out(b, q, rule);
        changed |= solve_in(b);
    }
    return changed;
}

}  // namespace

void fsa_xpp_up(RGN *top, RGN *last) {
    if (!top || !Xpp_In || !Xpp_Out) return;
    set_marks(top, last);
    stop_clock();
    if (Fsa_One_Plain_Region(top, last, (top->flags & RGNF_OAR) ? 1 : 0)) start_clock();
    Fsa_Walk_Up(last, top, [&](RGN *q) {
        int32_t from = (q->flags & RGNF_OAR) ? 1 : 0;
        int32_t changed = 0;
        for (int32_t i = Fsa_Rgn_Size(q) - 1; i >= from; i--) {
            int32_t b = Fsa_Rgn_BB(q, i);
            if (Fsa_Is_Proxy(b)) continue;
            narrow_transp(b);
            if (Xpp_Clock.on) {
                changed |= solve_timed(b, q, false);
                continue;
            }
            changed |= solve_out(b, q, false);
            changed |= solve_in(b);
        }
        if (q->flags & RGNF_IMPROPER)
            for (int32_t k = Fsa_Sweep_Limit(q); changed && k > 0; k--) changed = sweep_ordinary(q, from, true);
        if (q != top) proxy_assign(q);
    });
}

void fsa_xpp_down(RGN *q, int32_t is_top) {
    if (!q || !Xpp_In || !Xpp_Out) return;
    int32_t n = Fsa_Rgn_Size(q), from = (q->flags & RGNF_OAR) ? 1 : 0;
    bool rule = (q->flags & RGNF_IMPROPER) != 0;
    // The clock the "up" sweep started serves the domain's one region.
    bool clocked = is_top && Xpp_Clock.on;
    int32_t changed = 1;
    for (int32_t k = Fsa_Sweep_Limit(q); changed && k > 0; k--) {
        changed = 0;
        for (int32_t i = n - 1; i >= from; i--) {
            int32_t b = Fsa_Rgn_BB(q, i);
            if (Fsa_Is_PE(b)) {
                // A PE without successor (the flow graph's exit) keeps what it has. A change
                // counts: the exit's source inside the nested region reads it, and the PH that
                // re-solves that region may come before the PE in this sweep.
                const LIST *succs = Fsa_Succs(b);
                if (!Fsa_Exit_Bound(b) && succs->count)
                    changed |= Fsa_Store(Xpp_In, b, Fsa_Read(Xpp_In, succs->first->value));
                continue;
            }
            if (Fsa_Is_PH(b)) {
                if (Fsa_At(Xpp_Out, b)) {
                    bool dense = Fsa_Dense(Xpp_Out, b);
                    BV *m = Fsa_Scratch(1, dense), *tmp = Fsa_Scratch(2, dense);
                    pred_meet(b, m, tmp, dense);
                    changed |= Fsa_Store(Xpp_Out, b, m);
                }
                int32_t before = Fsa_Proxy_Changes;
                fsa_xpp_down(Fsa_PH_Region(b), 0);
                if (Fsa_Proxy_Changes != before) changed = 1;
                continue;
            }
            if (clocked) {
                if (inputs_changed(b)) changed |= solve_timed(b, q, rule);
                else compare_unchanged(b);
                continue;
            }
            changed |= solve_out(b, q, rule);
            changed |= solve_in(b);
        }
    }
    if (clocked) stop_clock();
    if (!is_top) proxy_assign(q);
}
