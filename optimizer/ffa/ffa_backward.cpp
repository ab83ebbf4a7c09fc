// The backward any-path problem over the region hierarchy, and the aggressive motion's use of it:
// which loads some path from a block reads before loading them again.
//
// The problem: in(b) = use(b) | (out(b) - def(b)), out(b) = the union of in(s) over b's
// successors. The final numbering gives each region a slice of its own (header first, a PH block
// for every nested region, a PE block for every exit of a nested region), so the solver works
// region by region: it sweeps a slice from its last block to its first, and when the sweep meets
// a PH it solves the nested region first and takes the PH's in-set from that region's header.
// A PE holds no instructions and has one successor (the block its exit leads to, or the PE of
// the next region left): its in-set is that successor's. A region is swept again until a sweep
// changes nothing, inside it or in anything nested in it.
//
// The sets only grow: every step ORs its result into the set it computes, so a sweep that does
// not end the iteration has added at least one bit, and the work is bounded by the bits of the
// sets whatever the shape of the graph (an improper region, a cycle through PE blocks).
#include <initializer_list>

#include "core/diag/diag.h"
#include "core/unit/bb.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/region/opt_graph.h"

namespace ffa_backward_impl {

// The solve in progress: the four arrays and a set to compute in(b) in.
struct Solve {
    const BACKWARD_SETS *sets;
    BV work;
};

BV *at(BV_ARRAY *a, int32_t b) { return BV_Array_At(a, uint32_t(b)); }

// dst |= src over dst's words; 1 when a bit was added.
bool or_into(BV *dst, const BV *src) { return BV_Or_With_Grew(dst, src) != 0; }

bool solve_region(Solve &s, int32_t r);

// One block of a sweep; 1 when one of its sets (or a nested region's) grew.
bool visit(Solve &s, int32_t b) {
    BB *bb = Opt_BB_Table[b];
    if (!bb) return false;
    const BACKWARD_SETS &k = *s.sets;
    BV *in = at(k.in, b), *out = at(k.out, b);
    bool changed = false;
    if (bb->BB_flag & BBF_PH) {
        // The nested region first; its exits (the PEs after this PH in the slice) are current.
        // The PH's out-set is what the region's exits lead to, its in-set the region's entry.
        int32_t q = PH_Region[b];
        if (q > 0 && q < Rgn_Count) {
            changed = solve_region(s, q);
            changed |= or_into(in, at(k.in, Rgn_Table[q]->hdrbbnum));
        }
        for (LIST_CELL *c = Succ_BBs.lists[b].first; c && c != &List_End; c = c->next)
            changed |= or_into(out, at(k.in, c->value));
        return changed;
    }
    if (bb->BB_flag & BBF_PE) {
        LIST_CELL *c = Succ_BBs.lists[b].first;
        if (c && c != &List_End) {
            changed = or_into(out, at(k.in, c->value));
            changed |= or_into(in, out);
        }
        return changed;
    }
    for (LIST_CELL *c = Succ_BBs.lists[b].first; c && c != &List_End; c = c->next)
        changed |= or_into(out, at(k.in, c->value));
    BV_Diff(&s.work, out, at(k.def, b));
    BV_Or_With(&s.work, at(k.use, b));
    changed |= or_into(in, &s.work);
    return changed;
}

// Sweeps region r's slice until stable; 1 when any set of r or of a nested region grew.
bool solve_region(Solve &s, int32_t r) {
    RGN *g = Rgn_Table[r];
    bool any = false;
    for (;;) {
        bool changed = false;
        for (int32_t b = g->lastbbnum; b >= g->hdrbbnum; b--) changed |= visit(s, b);
        if (!changed) return any;
        any = true;
    }
}

// The last block number of r's slice and of every slice nested in it: regions are numbered
// depth-first, and their slices in the same order, so they follow r's one another.
int32_t last_nested_block(int32_t r) {
    int32_t last = Rgn_Table[r]->lastbbnum, lev = Rgn_Table[r]->rgnlev;
    for (int32_t q = r + 1; q < Rgn_Count && Rgn_Table[q]->rgnlev > lev; q++)
        if (Rgn_Table[q]->lastbbnum > last) last = Rgn_Table[q]->lastbbnum;
    return last;
}

// The arrays must hold a vector for every block number, all four of one length.
void check_sets(const BACKWARD_SETS &k) {
    BV_ARRAY *arrays[4] = {k.in, k.out, k.use, k.def};
    for (BV_ARRAY *a : arrays) {
        if (!a || !a->base || a->lower != 0 || int64_t(a->count) < int64_t(Cur_BBcnt))
            VX_INTERNAL_ERROR("Region_Backward_Dataflow: a block array has %d vectors for %d blocks",
                              a && a->base ? int(a->count) : 0, int(Cur_BBcnt));
        for (int32_t b = 0; b < Cur_BBcnt; b++)
            if (a->base[b].nbits != k.in->base[0].nbits)
                VX_INTERNAL_ERROR("Region_Backward_Dataflow: BB%d's set has %d bits, not %d", int(b),
                                  int(a->base[b].nbits), int(k.in->base[0].nbits));
    }
}

}  // namespace ffa_backward_impl

using namespace ffa_backward_impl;

// flag 1: the outermost call (the whole graph from Root_RGN, or a region on its own): the in and
// out sets of the region's blocks and of everything nested in it are cleared first, so the
// result is the least solution whatever the arrays held; blocks outside (the PEs the region's
// exits lead to, the dummy exit) are read as they stand. flag 0: the sets are taken as they stand
// and only grown, which is right when they hold part of the solution already (a region solved
// before, or the live sets of the regions without their exits) and saves that work.
void Region_Backward_Dataflow(int32_t region, int32_t flag, const BACKWARD_SETS &sets) {
    if (!Rgn_Table || region < 0 || region >= Rgn_Count)
        VX_INTERNAL_ERROR("Region_Backward_Dataflow: no region %d of %d", int(region), int(Rgn_Count));
    check_sets(sets);
    if (flag == 1) {
        int32_t first = Rgn_Table[region]->hdrbbnum;
        int32_t last = region == 0 ? Cur_BBcnt - 1 : last_nested_block(region);
        for (int32_t b = first; b <= last; b++) {
            BV_Clear_All(at(sets.in, b));
            BV_Clear_All(at(sets.out, b));
        }
    }
    Solve s = {&sets, {}};
    BV_Init(&s.work, sets.in->base[0].nbits, 0);
    solve_region(s, region);
    BV_Free_Words(&s.work);
}

void Aggressive_Motion_Dataflow() {
    // The local sets are the summaries' (loads a block defines, loads it reads first); the in and
    // out sets take their length. The optimizer keeps no scratch TN sets of its own that would
    // have to follow the TN count here.
    // Arrays the entry made already are used when they have that shape.
    int32_t bits = AM_Load_Defs.base && AM_Load_Defs.count ? AM_Load_Defs.base[0].nbits : 1;
    for (BV_ARRAY *a : {&AM_In, &AM_Out}) {
        bool fits = a->base && a->lower == 0 && a->count && int64_t(a->count) >= int64_t(Cur_BBcnt);
        if (fits && a->base[0].nbits == bits) continue;
        if (a->base) BV_Array_Free(a);
        BV_Array_Init(a, 0, uint32_t(Cur_BBcnt > 0 ? Cur_BBcnt : 1), bits, 0);
    }
    if (!AM_Load_Defs.base || !AM_Load_Uses.base) return;
    BACKWARD_SETS sets = {&AM_In, &AM_Out, &AM_Load_Uses, &AM_Load_Defs};
    Region_Backward_Dataflow(0, 1, sets);
}

void Ffa_Free_Aggressive() {
    for (BV_ARRAY *a : {&AM_Load_Defs, &AM_Load_Uses, &AM_In, &AM_Out})
        if (a->base) BV_Array_Free(a);
}
