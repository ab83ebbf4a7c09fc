// The numbered pool of live-range records. Records are carved in blocks and keep the number they
// got when carved for the whole unit, so a number is a stable name for a range in the lists and
// in the neighbour rows; the LR table and the colour table grow with every block, and every
// neighbour row is resized to the new count at the same time so that a row can always hold any
// range's bit.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/support/memory.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/detect/gra_malloc.h"
#include "regalloc/global/gra_cut_edges.h"
#include "regalloc/global/gra_lr.h"

namespace {

// A carved block: the link word, then the records.
struct LR_BLOCK {
    LR_BLOCK *next;
    GRA_LR records[1];
};

void clear_counts(GRA_LR *lr) {
    lr->LR_priority = 0.0f;
    lr->wght_ct = 0;
    lr->LR_n_bbs = 0;
    lr->LR_first_bb = 65535;
    lr->LR_last_bb = 0;
    lr->n_avail_clrs = 0;
    lr->LR_color = -1;
    lr->LR_pref_reg = -1;
    lr->LR_flags = 0;
}

void carve_block() {
    int32_t size = lr_block_size(Gra.lr_count, Gra.n_globals);
    if (size > INT32_MAX - Gra.lr_count) VX_INTERNAL_ERROR("Out of LRs");
    int32_t old_count = Gra.lr_count, new_count = old_count + size;
    if (Gra.sw.t128)
        fprintf(Trace_File, "<gra> allocating block of %d LRs (%d bytes)\n", size,
                int32_t(int64_t(size) * GRA_LR_TRACE_BYTES + 4));
    size_t bytes = sizeof(LR_BLOCK) + sizeof(GRA_LR) * size_t(size - 1);
    LR_BLOCK *block = static_cast<LR_BLOCK *>(GRA_Calloc(bytes));
    block->next = static_cast<LR_BLOCK *>(Gra.lr_blocks);
    Gra.lr_blocks = block;
    Gra.lr_table = static_cast<GRA_LR **>(
        clear_realloc_n(Gra.lr_table, size_t(new_count), sizeof(GRA_LR *), size_t(old_count)));
    Gra.color_table = static_cast<GRA_LR **>(
        clear_realloc_n(Gra.color_table, size_t(new_count), sizeof(GRA_LR *), size_t(old_count)));
    for (int32_t n = 0; n < old_count; n++) BV_Resize(&Gra.lr_table[n]->LR_neighbors, new_count, 0);
    int32_t bb_bits = BB_Count > 0 ? BB_Count : 1;
    // Pushed from the highest number down, so the free list hands out the lowest number first.
    for (int32_t i = size - 1; i >= 0; i--) {
        GRA_LR *lr = &block->records[i];
        lr->LR_num = old_count + i;
        // A range meets a few others over a few blocks, out of counts that grow with the unit.
        BV_Init_Sparse(&lr->LR_neighbors, new_count);
        REGSET_Init(&lr->LR_feasible);
        BV_Init_Sparse(&lr->LR_bbs, bb_bits);
        List_Init(&lr->LR_bb_list);
        clear_counts(lr);
        lr->LR_nregs = 1;
        Gra.lr_table[lr->LR_num] = lr;
        lr->LR_prev = nullptr;
        lr->LR_next = Gra.free_list;
        Gra.free_list = lr;
    }
    Gra.lr_count = new_count;
}

}  // namespace

int32_t lr_block_size(int32_t carved, int32_t n_globals) {
    if (carved == 0) return n_globals > 0 ? n_globals : 1;
    if (carved == n_globals) {
        if (carved > 350) return carved;
        if (carved > 256) return 128;
        if (carved > 128) return 64;
        return 32;
    }
    return carved <= 256 ? 32 : 64;
}

namespace {
int64_t List_Changes = 0;
}  // namespace

int64_t lr_list_changes() { return List_Changes; }

GRA_LR *alloc_gra_lr() {
    List_Changes++;
    if (!Gra.free_list) carve_block();
    GRA_LR *lr = Gra.free_list;
    lr->LR_born = List_Changes;
    Gra.free_list = lr->LR_next;
    lr->LR_prev = nullptr;
    lr->LR_next = Gra.live_list;
    if (Gra.live_list) Gra.live_list->LR_prev = lr;
    Gra.live_list = lr;
    return lr;
}

GRA_LR *new_lr_like(const GRA_LR *lr) {
    GRA_LR *fresh = alloc_gra_lr();
    fresh->LR_tn = lr->LR_tn;
    fresh->LR_global = lr->LR_global;
    fresh->LR_nregs = lr->LR_nregs;
    // The pair flag goes with the register count it describes.
    fresh->LR_flags = lr->LR_flags & (LRF_CONST | LRF_RECOMPUTE | LRF_MEM_IMAGE | LRF_PLAIN_COUNT | LRF_PARTIAL |
                                      LRF_EDGES | LRF_PAIR);
    return fresh;
}

void free_lr(GRA_LR *lr) {
    List_Changes++;
    // Rows of other ranges may still name the record.
    cut_edges_lost(lr);
    if (lr->LR_prev)
        lr->LR_prev->LR_next = lr->LR_next;
    else if (Gra.live_list == lr)
        Gra.live_list = lr->LR_next;
    if (lr->LR_next) lr->LR_next->LR_prev = lr->LR_prev;
    List_Free(&lr->LR_bb_list);
    BV_Clear_All(&lr->LR_neighbors);
    BV_Clear_All(&lr->LR_feasible);
    BV_Clear_All(&lr->LR_bbs);
    clear_counts(lr);
    lr->LR_prev = nullptr;
    lr->LR_next = Gra.free_list;
    Gra.free_list = lr;
}

GRA_LR *LR_Of_Num(int32_t n) { return n >= 0 && n < Gra.lr_count ? Gra.lr_table[n] : nullptr; }

TN *LR_TN(const GRA_LR *lr) {
    return lr->LR_tn > 1 && lr->LR_tn < Current_TN ? TN_Table[lr->LR_tn] : nullptr;
}

void lr_add_bb(GRA_LR *lr, int32_t bb_num) {
    if (bb_num < 1 || bb_num >= lr->LR_bbs.nbits)
        VX_INTERNAL_ERROR("lr_add_bb: block %d outside the unit (LR:%d)", bb_num, lr->LR_num);
    if (BV_Bit(&lr->LR_bbs, bb_num)) return;
    BV_Set_Bit(&lr->LR_bbs, bb_num);
    // The bit has just said the block is new, so the list needs no search for a duplicate.
    List_Append(&lr->LR_bb_list, bb_num);
    lr->LR_n_bbs++;
    if (bb_num < lr->LR_first_bb) lr->LR_first_bb = bb_num;
    if (bb_num > lr->LR_last_bb) lr->LR_last_bb = bb_num;
    cut_edges_span(lr);
}

std::vector<int32_t> lr_block_numbers(const GRA_LR *lr) {
    std::vector<int32_t> v;
    for (LIST_CELL *c = lr->LR_bb_list.first; c && c != &List_End; c = c->next) v.push_back(c->value);
    return v;
}

void gra_free_pool() {
    cut_edges_reset();
    for (int32_t n = 0; n < Gra.lr_count; n++) {
        GRA_LR *lr = Gra.lr_table[n];
        List_Free(&lr->LR_bb_list);
        BV_Free_Words(&lr->LR_neighbors);
        BV_Free_Words(&lr->LR_feasible);
        BV_Free_Words(&lr->LR_bbs);
    }
    for (LR_BLOCK *b = static_cast<LR_BLOCK *>(Gra.lr_blocks); b;) {
        LR_BLOCK *next = b->next;
        GRA_Free(b);
        b = next;
    }
    free(Gra.lr_table);
    free(Gra.color_table);
    Gra.lr_table = Gra.color_table = nullptr;
    Gra.lr_blocks = nullptr;
    Gra.live_list = Gra.free_list = nullptr;
    Gra.lr_count = 0;
}
