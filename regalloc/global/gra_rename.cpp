// Renaming for the pre-bound globals: a dedicated TN gives way to a fresh TN where its register
// need not hold it, and a TN is replaced over a stretch of a block. Value numbering shares
// instructions between blocks, so every change is made on a copy of the instruction.
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/global/gra_live_sets.h"
#include "regalloc/global/gra_prebound.h"
#include "regalloc/shared/tn_rename.h"

namespace {

// Whether the dedicated TN's register is one that an allocator could hand out.
int32_t reg_is_allocatable(const TN *t) {
    if (!(t->TN_flags & TN_PARM) || t->TN_reg <= 0 || t->TN_reg >= CRDT_ROW_COUNT) return 0;
    for (const BV &set : MD_Run_Sets)
        if (t->TN_reg < set.nbits && BV_Bit(&set, t->TN_reg)) return 1;
    return 0;
}

}  // namespace

void rename_dedicated_tn(int32_t g, TN *tn) {
    if (!tn || !reg_is_allocatable(tn)) return;
    TN *fresh = nullptr;
    for (int32_t n = 1; n <= gra_bb_count(); n++) {
        BB *bb = Gra_BB(n);
        if (!bb) continue;
        if (g < 0 || (!gra_in(&LIVEIN, n, g) && !gra_in(&LIVEOUT, n, g))) {
            if (!fresh) fresh = Gen_TN(tn->TN_size, (tn->TN_flags & TN_FLOAT) ? 1 : 0);
            Rename_TN_In_BB(bb, tn, fresh, nullptr, nullptr);
        } else {
            rename_dedicated_tn_in_bb(g, tn, bb, &fresh);
        }
    }
}

// A block where the global lives across a boundary keeps the TN at the boundaries: values made
// between its first definition and its last (or the block's end, when nothing leaves) are local.
void rename_dedicated_tn_in_bb(int32_t g, TN *tn, BB *bb, TN **fresh) {
    INSCH *first = nullptr, *last = nullptr;
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
        if (c->INSCH_ins && c->INSCH_ins->INS_TN == tn) {
            if (!first) first = c;
            last = c;
        }
    if (!first) return;
    int32_t live_out = gra_in(&LIVEOUT, bb->BB_id, g);
    if (live_out && first == last) return;
    if (!*fresh) *fresh = Gen_TN(tn->TN_size, (tn->TN_flags & TN_FLOAT) ? 1 : 0);
    Rename_TN_In_BB(bb, tn, *fresh, first, live_out ? last : nullptr);
}

void rename_tn_uses_in_range(TN *old_tn, TN *new_tn, INSCH *first, INSCH *last) {
    if (!old_tn || !new_tn || old_tn == new_tn) return;
    for (INSCH *c = first; c; c = c->INSCH_next) {
        bool copied = false;
        for (int32_t i = 0; c->INSCH_ins && i < c->INSCH_ins->INS_nopnds; i++) {
            if (c->INSCH_ins->INS_opnd[i] != old_tn) continue;
            if (!copied) {
                c->INSCH_ins = Copy_INS(c->INSCH_ins);
                copied = true;
            }
            c->INSCH_ins->INS_opnd[i] = new_tn;
        }
        if (c == last) break;
    }
}

void rename_tn_results_in_range(INSCH *first, INSCH *last, TN *old_tn, TN *new_tn) {
    if (!old_tn || !new_tn || old_tn == new_tn) return;
    for (INSCH *c = first; c; c = c->INSCH_next) {
        if (c->INSCH_ins && c->INSCH_ins->INS_TN == old_tn) {
            c->INSCH_ins = Copy_INS(c->INSCH_ins);
            c->INSCH_ins->INS_TN = new_tn;
            if (!new_tn->TN_def) new_tn->TN_def = c->INSCH_ins;
        }
        if (c == last) break;
    }
}
