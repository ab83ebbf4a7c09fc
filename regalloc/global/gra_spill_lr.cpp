// Taking blocks out of a live range: the block's code is fixed so that the value reaches memory
// after its last definition there and comes back before its first use, and loads and stores
// that only move the value between its home and the register are deleted instead. A range
// spilled whole goes through every one of its blocks this way and is freed.
#include <cstdio>
#include <vector>

#include "core/diag/trace.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/global/gra_cut_edges.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/global/gra_spill.h"
#include "regalloc/global/gra_split.h"
#include "regalloc/global/gra_trace.h"

namespace {

bool in_set(BV_ARRAY *sets, const BB *bb, int32_t g) {
    if (g < 0 || !sets->base || bb->BB_id < 1 || uint32_t(bb->BB_id) >= sets->lower + sets->count) return false;
    const BV *bv = BV_Array_At(sets, uint32_t(bb->BB_id));
    return g < bv->nbits && BV_Bit(bv, g);
}

void delete_cell(BB *bb, INSCH *cell) {
    fix_sets_for_deleted_insch(bb, cell);
    Delete_INSCH(bb, cell);
}

}  // namespace

void remove_bb_from_lr(GRA_LR *lr, int32_t bb_num) {
    if (!Gra.full_spill_mode && bb_num >= 0 && bb_num < lr->LR_bbs.nbits && BV_Bit(&lr->LR_bbs, bb_num)) {
        classify_memo_left(lr, bb_num);
        BV_Clear_Bit(&lr->LR_bbs, bb_num);
        List_Delete(&lr->LR_bb_list, bb_num);
        lr->LR_n_bbs--;
        cut_edges_lost(lr);
    }
    BB *bb = Gra_BB(bb_num);
    TN *tn = LR_TN(lr);
    if (!bb || !tn) return;
    Gra.spills_happened = 1;
    int32_t g = lr->LR_global;
    int32_t trace = Gra.sw.t4;
    if (in_set(&EDEF, bb, g)) {
        if (INSCH *d = store_is_redundant(bb, tn)) {
            if (!in_set(&USE, bb, g)) {
                // The block loads the value from its home and nothing in it reads the load.
                delete_cell(bb, d);
                gra_count_deleted_def(bb);
                if (trace) fprintf(Trace_File, "delete LOAD of TN%d in BB:%d\n", int(tn->TN_number), int(bb->BB_id));
            }
            if (trace) fprintf(Trace_File, "skip STORE of TN%d in BB:%d\n", int(tn->TN_number), int(bb->BB_id));
        } else {
            insert_spill_store(tn, lr->LR_flags & (LRF_CONST | LRF_RECOMPUTE), bb);
        }
    }
    if (in_set(&EUSE, bb, g)) {
        if (INSCH *s = use_is_store_to_home(bb, tn)) {
            // The block's only reading of the value stores it back where it came from.
            delete_cell(bb, s);
            gra_count_deleted_use(bb);
            if (trace) fprintf(Trace_File, "skip LOAD of TN%d in BB:%d\n", int(tn->TN_number), int(bb->BB_id));
            return;
        }
        if (INSCH *c = exposed_store_to_home(bb, tn)) {
            // The store would write the value the home already holds; the reload below serves
            // the later uses.
            delete_cell(bb, c);
            gra_count_deleted_use(bb);
            if (trace) fprintf(Trace_File, "delete STORE of TN%d in BB:%d\n", int(tn->TN_number), int(bb->BB_id));
        }
        insert_spill_load(bb, lr->LR_flags & LRF_RECOMPUTE, tn);
    }
}

void full_spill_lr(GRA_LR *lr) {
    if (Gra.sw.t4) print_LR_line("* * Full-Spill of ", lr);
    if (Gra.partial_coloring) remove_lr_from_graph(lr);
    // The walk reads a copy: in full-spill mode the list stays as it is, but the range is freed
    // below and its list with it.
    std::vector<int32_t> bbs = lr_block_numbers(lr);
    int32_t saved = Gra.full_spill_mode;
    Gra.full_spill_mode = 1;
    for (int32_t b : bbs) remove_bb_from_lr(lr, b);
    Gra.full_spill_mode = saved;
    free_lr(lr);
}
