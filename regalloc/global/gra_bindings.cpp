// The result of colouring as the later phases read it: per block, a binding of each range's TN
// to its colour on entry, on exit or both. Spilling leaves a global live in memory between some
// blocks, so its live sets are first recomputed range by range: a block is entered in a register
// only from blocks of the same range, and left in a register only towards a block of the range
// that takes the value in a register.
#include <cstdio>
#include <vector>

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "optimizer/flow/bb_lists.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/global/gra_prebound.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/ira.h"

namespace {

int32_t in_set(BV_ARRAY *array, int32_t bb_num, int32_t g) {
    if (!array->base || uint32_t(bb_num) < array->lower || uint32_t(bb_num) >= array->lower + array->count) return 0;
    const BV *v = BV_Array_At(array, uint32_t(bb_num));
    return g >= 0 && g < v->nbits && BV_Bit(v, g);
}

const LIST *block_list(const ARY *ary, int32_t bb_num) {
    return bb_num >= 0 && uint32_t(bb_num) < ary->count ? &ary->lists[bb_num] : nullptr;
}

// New live sets of every block from the ranges that remain; the old sets are read throughout.
void recompute_live_sets() {
    int32_t nb = BB_Count;
    std::vector<BV> new_in(size_t(nb > 0 ? nb : 1)), new_out(size_t(nb > 0 ? nb : 1));
    // A block holds a few of the unit's globals: sets over all of them, two per block, would
    // grow with the square of the unit.
    for (int32_t b = 1; b < nb; b++) {
        BV_Init_Sparse(&new_in[b], BV_Array_At(&LIVEIN, uint32_t(b))->nbits, 0);
        BV_Init_Sparse(&new_out[b], BV_Array_At(&LIVEOUT, uint32_t(b))->nbits, 0);
    }
    BV &reload = Gra.bbs_a;
    for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next) {
        int32_t g = lr->LR_global;
        BV_Clear_All(&reload);
        for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next) {
            int32_t b = c->value;
            if (!in_set(&LIVEIN, b, g)) continue;
            int32_t covered = 1;
            if (const LIST *preds = block_list(&BB_Pred_Lists, b))
                for (LIST_CELL *p = preds->first; p != &List_End; p = p->next)
                    if (in_set(&LIVEOUT, p->value, g) && !BV_Bit(&lr->LR_bbs, p->value)) covered = 0;
            if (covered)
                BV_Set_Bit(&new_in[b], g);
            else
                BV_Set_Bit(&reload, b);
        }
        for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next) {
            int32_t b = c->value;
            if (!in_set(&LIVEOUT, b, g)) continue;
            if (const LIST *succs = block_list(&BB_Succ_Lists, b))
                for (LIST_CELL *s = succs->first; s != &List_End; s = s->next) {
                    int32_t n = s->value;
                    if (n >= 1 && n < nb && in_set(&LIVEIN, n, g) && BV_Bit(&lr->LR_bbs, n) && !BV_Bit(&reload, n)) {
                        BV_Set_Bit(&new_out[b], g);
                        break;
                    }
                }
        }
    }
    for (int32_t b = 1; b < nb; b++) {
        BV_Assign(BV_Array_At(&LIVEIN, uint32_t(b)), &new_in[b]);
        BV_Assign(BV_Array_At(&LIVEOUT, uint32_t(b)), &new_out[b]);
        BV_Free_Words(&new_in[b]);
        BV_Free_Words(&new_out[b]);
    }
}

}  // namespace

void build_global_reg_bindings() {
    if (Gra.sw.t1) fputs("\t<gra> build_global_reg_bindings\n", Trace_File);
    if (Gra.spills_happened) recompute_live_sets();
    for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next) {
        TN *tn = LR_TN(lr);
        int32_t g = lr->LR_global;
        if (!tn) continue;
        int32_t color = lr->LR_color;
        for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next) {
            int32_t b = c->value;
            int32_t in = in_set(&LIVEIN, b, g), out = in_set(&LIVEOUT, b, g);
            if (!in && !out) continue;
            // Colouring spills every range it cannot colour, so a range without a register here
            // would have its value bound to no register at all.
            if (color < 1)
                VX_INTERNAL_ERROR("build_global_reg_bindings: LR:%d (TN%d) reached binding without a color",
                                  lr->LR_num, lr->LR_tn);
            BB *bb = Gra_BB(b);
            if (!bb) continue;
            GRB *grb = Build_GRB(tn, color, bb, in, out);
            if (grb && (lr->LR_flags & LRF_MEM_IMAGE)) grb->GRB_flags |= GRB_HOME_VALID;
            if ((bb->BB_flag & BBF_HAS_CALL) && !Gra.all_call_blocks_count && Gra.call_bbs.words &&
                !BV_Bit(&Gra.call_bbs, b) && !BV_Bit(IRA_Regs_Kept_In_BB(b), color)) {
                TN *fresh = nullptr;
                split_tn_around_calls(tn, in, out, bb, &fresh, color);
            }
        }
    }
}
