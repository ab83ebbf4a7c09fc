// The store motion's two data-flow problems over a region's blocks: the loads anticipated at
// each block (backward) and the stores available at its end (forward, must and may). Each call
// is one step over one block; the region's driver sweeps them until nothing changes.
#include "optimizer/motion/sm_shared.h"

namespace sm_flow_impl {

// The region whose slice holds block b (its header is the first block of the slice).
const RGN *slice_of(int32_t first_bb) {
    int32_t r = BB_Rgn && first_bb >= 0 && first_bb < Cur_BBcnt ? BB_Rgn[first_bb] : -1;
    return r >= 0 && r < Rgn_Count ? Rgn_Table[r] : nullptr;
}

// a |= b, or a &= b; 1 when a changed.
bool merge(BV *a, BV *b, bool unite, bool first) {
    if (!a || !b) return false;
    if (first) {
        BV_Assign(a, b);
        return true;
    }
    if (unite) {
        if (BV_Is_Empty(b)) return false;
        BV_Or_With(a, b);
        return true;
    }
    BV_And_With(a, b);
    return true;
}

bool assign_if_changed(BV *to, BV *from) {
    if (BV_Equal(to, from)) return false;
    BV_Assign(to, from);
    return true;
}

}  // namespace sm_flow_impl

using namespace sm_flow_impl;

// out = the union of the in sets of the successors inside the slice (a PE successor counts only
// for a PH: a region's own exits lead out of it, a nested region's exits lead back into it);
// in = (out - stored variables) + loads before stores, passed through by PH and PE blocks.
int32_t Sm_Anticipated_Loads(int32_t bb, int32_t first_bb) {
    const RGN *g = slice_of(first_bb);
    BV *in = Ffa_Rgn_Set(&Sm_Ant_In, bb), *out = Ffa_Rgn_Set(&Sm_Ant_Out, bb);
    if (!g || !in || !out || !Sm_In_Slice(g, bb)) return 0;
    BV *work = Sm_Scratch;
    BV_Clear_All(work);
    bool ph = Sm_Is_PH(bb);
    LIST *succs = Ffa_List(&Succ_BBs, bb);
    for (LIST_CELL *c = succs ? succs->first : &List_End; c && c != &List_End; c = c->next) {
        int32_t s = c->value;
        if (!Sm_In_Slice(g, s) || (Sm_Is_PE(s) && !ph)) continue;
        if (BV *si = Ffa_Rgn_Set(&Sm_Ant_In, s)) BV_Or_With(work, si);
    }
    bool changed = assign_if_changed(out, work);
    if (!(Sm_Flags(bb) & (BBF_PH | BBF_PE))) {
        BV_Diff_With(work, Ffa_Rgn_Set(&Sm_Stored_Vars, bb));
        BV_Or_With(work, Ffa_Rgn_Set(&Sm_Early_Loads, bb));
    }
    changed |= assign_if_changed(in, work);
    return changed ? 1 : 0;
}

// in = the intersection (mode 0) or union (mode 1) of the predecessors' out sets inside the
// slice, empty at the first block; out = (in - killed) + gen, passed through by a PH. With
// first, the block's sets take their start values (full for mode 0, empty for mode 1) first.
int32_t Sm_Available_Stores(int32_t mode, int32_t bb, int32_t first_bb, int32_t first) {
    const RGN *g = slice_of(first_bb);
    BV *in = Ffa_Rgn_Set(&Sm_Av_In, bb), *out = Ffa_Rgn_Set(&Sm_Av_Out, bb);
    if (!g || !in || !out || !Sm_In_Slice(g, bb)) return 0;
    if (first) {
        if (mode == 0) {
            BV_Set_All(in);
            BV_Set_All(out);
        } else {
            BV_Clear_All(in);
            BV_Clear_All(out);
        }
    }
    BV *work = Sm_Scratch;
    BV_Clear_All(work);
    if (bb != first_bb) {
        bool any = false;
        LIST *preds = Ffa_List(&Pred_BBs, bb);
        for (LIST_CELL *c = preds ? preds->first : &List_End; c && c != &List_End; c = c->next) {
            int32_t p = c->value;
            // An entry from outside the slice (an improper region's second entry) brings nothing.
            BV *po = Sm_In_Slice(g, p) ? Ffa_Rgn_Set(&Sm_Av_Out, p) : nullptr;
            if (!po) {
                if (mode == 0) {
                    BV_Clear_All(work);
                    any = true;
                    break;
                }
                continue;
            }
            merge(work, po, mode == 1, !any);
            any = true;
        }
        if (!any) BV_Clear_All(work);
    }
    bool changed = assign_if_changed(in, work);
    uint32_t fl = Sm_Flags(bb);
    if (!(fl & BBF_PH)) {
        BV_Diff_With(work, Ffa_Rgn_Set(&Sm_Kill, bb));
        if (!(fl & BBF_PE)) BV_Or_With(work, Ffa_Rgn_Set(&Sm_Gen, bb));
    }
    changed |= assign_if_changed(out, work);
    return changed ? 1 : 0;
}
