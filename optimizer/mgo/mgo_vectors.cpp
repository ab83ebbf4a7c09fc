// The decisions of partial-redundancy elimination with strength reduction, made block by block
// from the vectors of the flow-sensitive analysis, and the test that refuses a domain whose
// decisions would cost more insertions than the one deletion they save.
#include <cstring>
#include <initializer_list>

#include "core/unit/bb.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/fsa/fsa_walk.h"
#include "optimizer/fsa/fsa_words.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/opt_controls.h"
#include "optimizer/opt_malloc.h"

namespace {

// The domain's slots from the block `first` to the block `last`, in slot order (in whole-graph
// mode the block numbers themselves; in per-region mode the dummy region's blocks, then the
// wrapped region and its nested regions). Block 0, the dummy entry, never gets a decision.
struct SlotRange {
    int32_t from, to;
};

SlotRange slot_range(int32_t first, int32_t last) {
    SlotRange r{0, -1};
    if (!Fsa_BB_Slot || Fsa_Slot_Count <= 0) return r;
    auto slot = [](int32_t bb, int32_t fallback) {
        return bb >= 0 && bb < Fsa_BB_Slot_Size && Fsa_BB_Slot[bb] >= 0 ? Fsa_BB_Slot[bb] : fallback;
    };
    r.from = slot(first, 0);
    r.to = slot(last, Fsa_Slot_Count - 1);
    if (r.to >= Fsa_Slot_Count) r.to = Fsa_Slot_Count - 1;
    return r;
}

BB *block(int32_t bb) {
    return Opt_BB_Table && bb >= 0 && bb < Opt_BB_Table_Size ? Opt_BB_Table[bb] : nullptr;
}

bool proxy(const BB *b) { return !b || (b->BB_flag & (BBF_PH | BBF_PE)); }

bool region_head(const BB *b) { return b && (b->BB_flag & (BBF_PROPER_HDR | BBF_IMPROPER_HDR)); }

BV *at(BV **family, int32_t slot) { return family ? family[slot] : nullptr; }

// Rgn_Pre_Exprs of region r keeps only what the region also deletes.
void close_region(int32_t r, BV *deleted) {
    if (r >= 0 && uint32_t(r) < Rgn_Pre_Exprs.count) BV_And_With(BV_Array_At(&Rgn_Pre_Exprs, uint32_t(r)), deleted);
    BV_Clear_All(deleted);
}

// The work vectors of the decisions. Where a block's placement vectors hold few expressions
// of the unit's many, t is sparse, so that a step costs the words its operands hold and not the
// width of the unit; where they are dense, the steps run on the dense dense_t and made, and
// Qinsert, narrowed to its few members in made, is copied so that it stores only those.
struct DecisionWork {
    BV *t, *dense_t, *made;
};

// Av_In |= Xpp_In and Av_Out |= Xpp_Out of the block in slot s. A dense vector takes the word
// loop (only the stored words of a sparse placement vector); a sparse one with a dense placement
// vector, or one stored over a base, takes the union made in `made`, stored over a base of its
// family when that crowds it (fsa_bases.cpp).
void grow_availability(int32_t s, BV *made) {
    for (BV **family : {Av_In, Av_Out}) {
        BV *av = family[s], *xpp = family == Av_In ? Xpp_In[s] : Xpp_Out[s];
        if (BV_Base_Words(av) || (BV_Is_Sparse(av) && Fsa_Words_Dense(xpp))) {
            // A sparse vector, or one stored over a base, takes the union made densely, stored
            // over the base of its family that the unions of the blocks before took (its own is
            // the availability alone, which the placements may leave far behind) when it would
            // crowd it.
            Fsa_W_Assign(made, av);
            Fsa_W_Or_With(made, xpp);
            if (!Fsa_Store_Over_Base(family, av, made)) Fsa_W_Put(av, made);
            continue;
        }
        Fsa_W_Or_With(av, xpp);
    }
}

// The decisions of the block in slot s.
void decide(int32_t s, BV *t, BV *made) {
    BV *qi = Qinsert[s], *qd = Qdelete[s], *oi = Oinsert[s];
    // Inserted at the end: wanted after the block, not there yet, and not already placeable
    // at its entry with nothing in the block to stop it.
    BV_And(t, Xpp_In[s], Transp[s]);
    BV_Diff(qi, Xpp_Out[s], Av_Out[s]);
    BV_Diff_With(qi, t);
    // Deleted: computed upward-exposed where it can be placed at the entry.
    BV_And(qd, Ant_Loc[s], Xpp_In[s]);
    // Updated after the step: the temporary crosses the step and is still wanted, either by
    // this block's deleted computation or later, unless the block recomputes it after the step.
    BV_Assign(t, Xpp_Out[s]);
    if (BV *y = at(Ypp_Out, s)) BV_Or_With(t, y);
    BV_Diff_With(t, Sr_Kill[s]);
    BV_Or_With(t, qd);
    BV_Diff(oi, Sr_Transp[s], qi);
    BV_And_With(oi, t);
    // The application reads availability as "holds the value", placements included.
    grow_availability(s, made);
}

// The same decisions for dense placement vectors.
void decide_dense(int32_t s, const DecisionWork &w) {
    BV *qi = Qinsert[s], *qd = Qdelete[s], *oi = Oinsert[s], *t = w.dense_t, *made = w.made;
    Fsa_W_Assign(t, Xpp_In[s]);
    Fsa_W_And_With(t, Transp[s]);
    Fsa_W_Assign(made, Xpp_Out[s]);
    Fsa_W_Diff_With(made, Av_Out[s]);
    Fsa_W_Diff_With(made, t);
    BV_Assign(qi, made);
    BV_And(qd, Ant_Loc[s], Xpp_In[s]);
    Fsa_W_Assign(t, Xpp_Out[s]);
    if (BV *y = at(Ypp_Out, s)) Fsa_W_Or_With(t, y);
    Fsa_W_Diff_With(t, Sr_Kill[s]);
    Fsa_W_Or_With(t, qd);
    BV_Diff(oi, Sr_Transp[s], qi);
    BV_And_With(oi, t);
    grow_availability(s, made);
}

}  // namespace

void mgo_make_pre_vectors(int32_t first, int32_t last) {
    if (!Qinsert || !Qdelete || !Oinsert || !Xpp_In || !Xpp_Out || !Av_In || !Av_Out || !Ant_Loc || !Transp ||
        !Sr_Transp || !Sr_Kill)
        return;
    SlotRange r = slot_range(first, last);
    if (r.from > r.to) return;
    int32_t width = Qinsert[r.from]->nbits;
    DecisionWork work;
    work.t = BV_Create_Sparse(width, 0);
    work.dense_t = BV_Create(width, 0);
    work.made = BV_Create(width, 0);
    BV *deleted = BV_Create_Sparse(width, 0);  // the running union of Qdelete
    bool seen = false;
    int32_t last_rgn = -1;
    for (int32_t s = r.from; s <= r.to; s++) {
        int32_t bb = Fsa_Slot_BB[s];
        BB *b = block(bb);
        if (region_head(b) && seen) close_region(last_rgn, deleted);
        if (bb < 1 || proxy(b)) continue;
        if (Fsa_Words_Dense(Xpp_In[s]) && Fsa_Words_Dense(Xpp_Out[s])) decide_dense(s, work);
        else decide(s, work.t, work.made);
        // The two unions grow over the region: once dense, each block adds only its own words.
        Fsa_W_Or_With(deleted, Qdelete[s]);
        last_rgn = Fsa_BB_Region(bb);
        if (last_rgn >= 0 && uint32_t(last_rgn) < Rgn_Pre_Exprs.count)
            Fsa_W_Or_With(BV_Array_At(&Rgn_Pre_Exprs, uint32_t(last_rgn)), Oinsert[s]);
        seen = true;
    }
    if (seen) close_region(last_rgn, deleted);
    BV_Destroy(work.t);
    BV_Destroy(work.dense_t);
    BV_Destroy(work.made);
    BV_Destroy(deleted);
}

int32_t mgo_pre_too_costly(int32_t last, int32_t first) {
    if (!Qinsert || !Qdelete) return 0;
    SlotRange r = slot_range(first, last);
    if (r.from > r.to) return 0;
    // One count per expression; the vectors may have been widened past the TN limit.
    int32_t size = Max_TNcnt;
    if (Qinsert[r.from]->nbits > size) size = Qinsert[r.from]->nbits;
    if (size < 1) size = 1;
    uint8_t *ins = static_cast<uint8_t *>(Opt_Heap_Alloc(size_t(size)));
    uint8_t *del = static_cast<uint8_t *>(Opt_Heap_Alloc(size_t(size)));
    if (!ins || !del) {
        Opt_Free(ins);
        Opt_Free(del);
        return 1;
    }
    memset(ins, 0, size_t(size));
    memset(del, 0, size_t(size));
    auto count = [size](BV *v, uint8_t *counts) {
        BV_Start(v);
        for (int32_t e = BV_Next(v); e >= 0; e = BV_Next(v))
            if (e < size && counts[e] < 10) counts[e]++;
    };
    for (int32_t s = r.from; s <= r.to; s++) {
        count(Qinsert[s], ins);
        count(Qdelete[s], del);
    }
    int32_t refused = 0;
    for (int32_t e = 0; e < size && !refused; e++)
        if (del[e] == 1 && ins[e] >= 4 && ins[e] <= 6) refused = 1;
    Opt_Free(ins);
    Opt_Free(del);
    return refused;
}
