// Pre-spilling before colouring: in a loop of one block, values that only pass through it
// (neither read nor written there) compete for registers with the values the loop works on.
// When the loop wants more registers of a group than the block offers, the passing values of
// lowest priority leave the loop block and are coloured as pieces: the store before the loop
// and the reload after it come from the boundary code of their colouring, so nothing is
// inserted here.
#include <cstdio>

#include "core/diag/trace.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_live_sets.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/global/gra_spill.h"
#include "regalloc/global/gra_split.h"
#include "regalloc/global/gra_trace.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/shared/tn_query.h"

namespace {

int32_t bb_nest(int32_t n) {
    BB *bb = Gra_BB(n);
    return bb ? bb->BB_nest : 0;
}

int32_t lr_has_bb(const GRA_LR *lr, int32_t n) { return n >= 0 && n < lr->LR_bbs.nbits && BV_Bit(&lr->LR_bbs, n); }

// The register group a range's class takes first, and the registers a value occupies there;
// -1 for a class that takes no group.
int32_t lr_group(const GRA_LR *lr) {
    TN *tn = LR_TN(lr);
    int32_t c = tn ? TN_Rclass_Cached(tn) : 0;
    if (c <= 0 || c >= RCLASS_COUNT) return -1;
    return MD_Class_Groups[c][0];
}

int32_t lr_group_regs(const GRA_LR *lr, int32_t k) {
    TN *tn = LR_TN(lr);
    int32_t c = tn ? TN_Rclass_Cached(tn) : 0;
    if (c <= 0 || c >= RCLASS_COUNT || k < 0 || k >= REG_KIND_COUNT) return 0;
    return MD_Class_Group_Regs[c][k];
}

// The registers of group k that the block leaves to the global allocator.
int32_t group_available(int32_t k, int32_t n) {
    BV *colors = gra_set_of(&GLOBAL_COLORS, n);
    if (!colors) return 0;
    REGSET group;
    REGSET_Init(&group);
    for (int32_t s = 0; s < 3; s++)
        if (MD_Kind_Sets[k][s].words) BV_Or_With(&group, &MD_Kind_Sets[k][s]);
    BV_And_With(&group, colors);
    int32_t count = BV_Count(&group);
    BV_Free_Words(&group);
    return count;
}

int32_t single_block_loop(BB *bb) {
    if (!bb || bb->BB_ending_type != BB_LOGIF) return 0;
    return BB_branch(bb, 0) == bb || BB_branch(bb, 1) == bb;
}

// Counts of the blocks of the range that define, and that use, the value, with the last of each.
struct DEF_USE_BLOCKS {
    int32_t defs, uses, def_bb, use_bb;
};

DEF_USE_BLOCKS def_use_blocks(GRA_LR *lr) {
    DEF_USE_BLOCKS r{};
    for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next) {
        if (gra_in(&EDEF, c->value, lr->LR_global)) {
            r.defs++;
            r.def_bb = c->value;
        }
        if (gra_in(&EUSE, c->value, lr->LR_global)) {
            r.uses++;
            r.use_bb = c->value;
        }
    }
    return r;
}

int32_t lowest_nest(GRA_LR *lr) {
    int32_t low = -1;
    for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next)
        if (low < 0 || bb_nest(c->value) < low) low = bb_nest(c->value);
    return low < 0 ? 0 : low;
}

}  // namespace

int32_t pre_spill_bb(int32_t bb_num, int32_t n_entries) {
    int32_t avail[REG_KIND_COUNT], demand[REG_KIND_COUNT] = {0, 0, 0, 0};
    for (int32_t k = 0; k < REG_KIND_COUNT; k++) avail[k] = group_available(k, bb_num);
    for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next) {
        if (!lr_has_bb(lr, bb_num)) continue;
        int32_t k = lr_group(lr);
        if (k >= 0 && k < REG_KIND_COUNT) demand[k] += lr_group_regs(lr, k);
    }
    int32_t any = 0;
    for (int32_t k = 0; k < REG_KIND_COUNT; k++) {
        if (demand[k] <= avail[k]) continue;
        for (int32_t i = n_entries - 1; i >= 0 && demand[k] > avail[k]; i--) {
            GRA_LR *lr = Gra.color_table[i];
            if (!lr || !lr_has_bb(lr, bb_num) || lr_group(lr) != k) continue;
            if (gra_in(&EUSE, bb_num, lr->LR_global) || gra_in(&EDEF, bb_num, lr->LR_global)) continue;
            lr->LR_flags |= LRF_PARTIAL;
            remove_bb_from_lr(lr, bb_num);
            // The range no longer meets the ranges it met only in the loop.
            prune_lr_interference(lr);
            if (Gra.sw.t4) {
                TN *tn = LR_TN(lr);
                fprintf(Trace_File, "Pre-Spill BB:%d from LR for TN%d (%d bytes)\n", bb_num, lr->LR_tn,
                        tn ? int(tn->TN_size) : 0);
                print_LR_line("After pre-spill ", lr);
            }
            demand[k] -= lr_group_regs(lr, k);
            any = 1;
        }
    }
    return any;
}

void trim_prespilled_lr(GRA_LR *lr) {
    if (lr->LR_n_bbs <= 1) {
        full_spill_lr(lr);
        return;
    }
    int32_t low = lowest_nest(lr);
    DEF_USE_BLOCKS du = def_use_blocks(lr);
    if (du.defs != 1 || bb_nest(du.def_bb) != low) return;
    remove_bb_from_lr(lr, du.def_bb);
    prune_lr_interference(lr);
    du = def_use_blocks(lr);
    if (lr->LR_n_bbs == 0 || (du.uses == 1 && bb_nest(du.use_bb) == low)) full_spill_lr(lr);
}

void pre_spill_loops() {
    // In full-spill mode taking a block out of a range leaves the range's blocks as they are, so
    // a pre-spill would change nothing but the spill code of the trimmed ranges.
    if (Gra.sw.no_prespill || Gra.full_spill_mode) return;
    int32_t n = build_color_table();
    sort_color_table(Gra.color_table, n, priority_order);
    int32_t any = 0;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if (single_block_loop(bb) && pre_spill_bb(bb->BB_id, n)) any = 1;
    if (!any) return;
    Gra.partial_coloring = 1;
    List_Free(&Gra.retry_list);
    // The walk reads the next record first: trimming may spill a range whole and free it.
    for (GRA_LR *lr = Gra.live_list, *next; lr; lr = next) {
        next = lr->LR_next;
        if (!(lr->LR_flags & LRF_PARTIAL)) continue;
        trim_prespilled_lr(lr);
    }
    for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next)
        if (lr->LR_flags & LRF_PARTIAL) compute_feasible_colors(lr);
    List_Free(&Gra.retry_list);
    Gra.partial_coloring = 0;
}
