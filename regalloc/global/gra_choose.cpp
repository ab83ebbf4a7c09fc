// The register one live range gets. Inside its blocks a range needs a colour that is free in
// every block; at a boundary block, where the value starts or ends inside the block, a colour
// that another value uses only inside that block will do as well, provided the two lifetimes do
// not overlap there. When they might, fix_boundary_sharing copies one value into a fresh TN at
// the block's start, so the local allocator keeps the two apart. The preferred register (the
// function result) comes first, then a hint of a colour a neighbour uses only inside a boundary
// block, then the first register of the allocation order.
#include <cstdio>
#include <vector>

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/md/opcode_codes.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/detect/chain_scan.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_colored_at.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/global/gra_prebound.h"
#include "regalloc/global/gra_trace.h"
#include "regalloc/shared/def_use.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/tn_query.h"
#include "regalloc/shared/tn_rename.h"

namespace {

int32_t valid_row(int32_t r) { return r > 0 && r < CRDT_ROW_COUNT; }

// The first member of the set in row order, -1 when empty.
int32_t lowest_row(BV *set) { return BV_Find_Next(set, 0); }

int32_t pick(GRA_LR *lr, BV *set) {
    if (lr->LR_pref_reg >= 0 && valid_row(lr->LR_pref_reg) && BV_Bit(set, lr->LR_pref_reg)) return lr->LR_pref_reg;
    if (Gra.color_hint >= 0 && valid_row(Gra.color_hint) && BV_Bit(set, Gra.color_hint)) return Gra.color_hint;
    return lowest_row(set);
}

// Puts a register used only inside a block back into a boundary set: a multi-register row by
// its components, and then every multi-register row all of whose components are in the set.
void add_back(REGSET *set, int32_t reg) {
    if (!valid_row(reg)) return;
    const CRDT &row = CRDT_Rows[reg];
    if (row.CRDT_ncomp < 2) {
        BV_Set_Bit(set, reg);
        return;
    }
    for (int32_t i = 0; i < row.CRDT_ncomp && i < 4; i++)
        if (valid_row(row.CRDT_comp[i])) BV_Set_Bit(set, row.CRDT_comp[i]);
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++) {
        const CRDT &m = CRDT_Rows[r];
        if (m.CRDT_ncomp < 2) continue;
        int32_t all = 1;
        for (int32_t i = 0; i < m.CRDT_ncomp && i < 4 && all; i++)
            all = valid_row(m.CRDT_comp[i]) && BV_Bit(set, m.CRDT_comp[i]);
        if (all) BV_Set_Bit(set, r);
    }
}

void print_hash_line() { fputs("\n# # # # # # # # # # # # # # # # # # # # # # #\n", Trace_File); }

// Whether the cell lies after the cell `from` in its block's chain.
int32_t cell_after(const INSCH *from, const INSCH *cell) {
    for (const INSCH *c = from ? from->INSCH_next : nullptr; c; c = c->INSCH_next)
        if (c == cell) return 1;
    return 0;
}

}  // namespace

void Gra_Remove_Overlaps(REGSET *set, int32_t color) {
    if (!set || !set->words || !valid_row(color)) return;
    if (CRDT_Rows[color].CRDT_non_overlap) {
        BV_And_With(set, CRDT_Rows[color].CRDT_non_overlap);
        return;
    }
    for (int32_t r = 0; r < CRDT_ROW_COUNT; r++)
        if (BV_Bit(set, r) && Regs_Overlap(r, color)) BV_Clear_Bit(set, r);
}

int32_t choose_color_debug(GRA_LR *lr) { return pick(lr, &lr->LR_feasible); }

int32_t tns_conflict_in_bb(const TN *a, const TN *b, BB *bb) {
    if (BB_Ending_Uses_TN(a, bb) || BB_Ending_Uses_TN(b, bb)) return 1;
    const TN *pair[2][2] = {{a, b}, {b, a}};
    for (auto &p : pair) {
        // p[0] still used (before its own first definition) after p[1]'s last definition.
        INSCH *last_def = Find_Last_Def_In_BB(p[1], bb);
        if (!last_def) continue;
        int32_t defined = 0;
        INSCH *use = Find_Use_Before_Def(bb, p[0], &defined);
        if (use && cell_after(last_def, use)) return 1;
    }
    return 0;
}

void pick_boundary_hint(GRA_LR *lr, GRA_LR *neighbor, int32_t bb_num, int32_t side) {
    (void)side;
    if (Gra.color_hint == neighbor->LR_color) return;
    BB *bb = Gra_BB(bb_num);
    TN *a = LR_TN(neighbor), *b = LR_TN(lr);
    if (!bb || !a || !b || tns_conflict_in_bb(a, b, bb)) return;
    // A hint already chosen stays: the copies that might join the two TNs at this side are not
    // looked for.
    if (Gra.color_hint < 0) Gra.color_hint = neighbor->LR_color;
}

void free_colors_at_bb(GRA_LR *lr, REGSET *out, int32_t bb_num, int32_t side) {
    BV_Assign(out, BV_Array_At(&GLOBAL_COLORS, uint32_t(bb_num)));
    REGSET mask;
    REGSET_Init(&mask);
    BV_Set_All(&mask);
    BV *nb = &lr->LR_neighbors;
    for (int32_t n = BV_Find_Next(nb, 0); n >= 0; n = BV_Find_Next(nb, n + 1)) {
        GRA_LR *other = LR_Of_Num(n);
        if (!other || other == lr || !(other->LR_flags & LRF_COLORED) || !valid_row(other->LR_color)) continue;
        if (bb_num >= other->LR_bbs.nbits || !BV_Bit(&other->LR_bbs, bb_num)) continue;
        int32_t crosses = side == 0 ? lr_live_in_reg(other, bb_num, &other->LR_bbs)
                                    : lr_live_out_reg(other, bb_num, &other->LR_bbs);
        if (crosses) {
            Gra_Remove_Overlaps(&mask, other->LR_color);
        } else {
            add_back(out, other->LR_color);
            pick_boundary_hint(lr, other, bb_num, side);
        }
    }
    const REGSET *cls = Gra_Class_Regs(LR_TN(lr));
    BB *bb = Gra_BB(bb_num);
    for (GRB *g = bb ? bb->BB_grb : nullptr; g; g = g->GRB_next) {
        int32_t r = g->GRB_reg;
        if (!valid_row(r) || !BV_Bit(cls, r)) continue;
        if (g->GRB_flags & (side == 0 ? GRB_LIVE_IN : GRB_LIVE_OUT))
            Gra_Remove_Overlaps(&mask, r);
        else
            add_back(out, r);
    }
    BV_And_With(out, &mask);
    BV_Free_Words(&mask);
}

void fix_boundary_sharing(GRA_LR *lr, int32_t bb_num, int32_t color, int32_t entering) {
    if (!valid_row(color)) return;
    BB *bb = Gra_BB(bb_num);
    TN *t = LR_TN(lr);
    if (!bb || !t) return;
    std::vector<TN *> sharers;
    // Only coloured ranges that hold the block can share its register; the notes by block give
    // them in live-list order without a walk of every range.
    std::vector<GRA_LR *> holders;
    colored_ranges_at(bb_num, &holders);
    for (GRA_LR *o : holders) {
        if (o == lr || !valid_row(o->LR_color)) continue;
        TN *x = LR_TN(o);
        if (x && x != t && Regs_Overlap(o->LR_color, color)) sharers.push_back(x);
    }
    for (GRB *g = bb->BB_grb; g; g = g->GRB_next)
        if (valid_row(g->GRB_reg) && Regs_Overlap(g->GRB_reg, color) && g->GRB_tn && g->GRB_tn != t)
            sharers.push_back(g->GRB_tn);
    for (TN *x : sharers) {
        TN *subject = entering ? t : x;
        TN *other = entering ? x : t;
        int32_t defined = 0;
        INSCH *use = Find_Use_Before_Def(bb, subject, &defined);
        int32_t ending_use = !defined && BB_Ending_Uses_TN(subject, bb);
        int32_t needed = ending_use;
        if (!needed && use)
            for (INSCH *c = bb->BB_firstINSCH; c && c != use; c = c->INSCH_next)
                if (c->INSCH_ins && c->INSCH_ins->INS_TN == other) {
                    needed = 1;
                    break;
                }
        if (!needed) continue;
        TN *fresh = Gen_TN(subject->TN_size, TN_Is_Float(subject));
        if (use) rename_tn_uses_in_range(subject, fresh, bb->BB_firstINSCH, use);
        if (ending_use) Rename_TN_In_Ending(subject, fresh, bb);
        INS *copy = Make_INS(TN_Def_Tree(subject), OP_COPY, fresh, subject->TN_size, 1, 0, 1, subject);
        fresh->TN_def = copy;
        Insert_INS_In_BB(bb, copy, 1);
    }
}

int32_t color_edge_lr(GRA_LR *lr) {
    TN *t = LR_TN(lr);
    REGSET set, side_set;
    REGSET_Init(&set);
    REGSET_Init(&side_set);
    BV_Assign(&set, Gra_Class_Regs(t));
    BV_And_With(&set, &MD_Run_Sets[0]);
    struct Boundary {
        int32_t bb, entering;
    };
    std::vector<Boundary> boundaries;
    int32_t calls = (lr->LR_flags & LRF_HAS_CALL) && !Gra.sw.calls_at_setup;
    for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next) {
        int32_t b = c->value;
        if (!lr_live_in_reg(lr, b, &lr->LR_bbs)) {
            // The value starts inside b and leaves it.
            free_colors_at_bb(lr, &side_set, b, 1);
            BV_And_With(&set, &side_set);
            boundaries.push_back({b, 0});
        } else if (lr_live_out_reg(lr, b, &lr->LR_bbs)) {
            BV_And_With(&set, BV_Array_At(&GLOBAL_COLORS, uint32_t(b)));
        } else {
            // The value enters b and ends inside it.
            free_colors_at_bb(lr, &side_set, b, 0);
            BV_And_With(&set, &side_set);
            boundaries.push_back({b, 1});
        }
        if (calls && Gra_Counting_Call_BB(b) && restrict_colors_at_calls(b, &lr->LR_bbs, &set, lr) && !IRA_On)
            calls = 0;
    }
    BV_Assign(&lr->LR_feasible, &set);
    recount_avail_colors(lr);
    int32_t color = pick(lr, &set);
    if (color < 0 && Trace_On(TK_WORD4, 4)) {
        print_hash_line();
        fprintf(Trace_File, "No color available for edge-LR:%d (TN%d)\n", lr->LR_num, lr->LR_tn);
        print_LR(lr);
        print_hash_line();
    }
    if (color >= 0)
        for (const Boundary &bd : boundaries) fix_boundary_sharing(lr, bd.bb, color, bd.entering);
    BV_Free_Words(&set);
    BV_Free_Words(&side_set);
    return color;
}
