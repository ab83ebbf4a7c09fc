// The end of one unit's global allocation: the work storage goes, the blocks that received spill
// code get a local clean-up (a reload right after a store of the same value, a constant loaded
// twice), and a diamond arm that only moves values into the registers they already occupy is
// placed second so that the other arm falls through.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <set>

#include "core/diag/trace.h"
#include "core/md/opcode_codes.h"
#include "core/ir/symtab.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "optimizer/local/loc_opt.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/gra_malloc.h"
#include "regalloc/global/gra_colored_at.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/global/gra_trace.h"
#include "regalloc/shared/grb.h"

void gra_finish() {
    if (Gra.sw.t64) {
        fputs("\n\n---------- End of GRA ----------\n", Trace_File);
        for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next) print_LR(lr);
    }
    GRA_Free(Gra.homes);
    Gra.homes = nullptr;
    Gra.homes_len = 0;
    GRA_Free(Gra.writers);
    Gra.writers = nullptr;
    for (BV *v : {&Gra.bbs_a, &Gra.bbs_b, &Gra.bbs_c}) BV_Free_Words(v);
    // The per-block spill counts outlive the rest: the driver prints them after this step.
    for (LIST *l : {&Gra.unconstrained, &Gra.spill_list, &Gra.retry_list, &Gra.load_needed[0], &Gra.load_needed[1],
                    &Gra.store_needed[0], &Gra.store_needed[1]})
        List_Free(l);
    gra_free_pool();
    colored_at_forget();
    if (Gra.spills_happened) {
        Loc_Opt_Init();
        for (int32_t b = 1; b < BB_Count; b++) {
            BB *bb = Gra_BB(b);
            if (bb && !Gra_Counting_Call_BB(b)) Loc_Opt_BB(bb);
        }
        Loc_Opt_Free();
    }
    if (Gra.call_bbs.words) BV_Free_Words(&Gra.call_bbs);
    Gra.call_bbs = BV{};
    Gra.all_call_blocks_count = 1;
}

namespace {

void mark_target(std::set<BB *> &reached, BB *target) {
    if (target) reached.insert(target);
}

// The blocks some ending can branch to or fall into.
std::set<BB *> reached_blocks() {
    std::set<BB *> reached;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        switch (bb->BB_ending_type) {
        case BB_GOTO:
            mark_target(reached, BB_goto(bb));
            break;
        case BB_LOGIF:
            mark_target(reached, BB_branch(bb, 0));
            mark_target(reached, BB_branch(bb, 1));
            break;
        case BB_VARGOTO:
            for (intptr_t i = 0; BB_vargoto_branches(bb) && i < BB_vargoto_cnt(bb); i++)
                mark_target(reached, BB_vargoto_branches(bb)[i]);
            break;
        case BB_DOHEAD:
            mark_target(reached, BB_goto(bb));
            mark_target(reached, BB_dotail(bb));
            mark_target(reached, bb->BB_next);
            break;
        case BB_RETURN:
            break;
        default:
            mark_target(reached, BB_goto(bb));
            mark_target(reached, bb->BB_next);
            break;
        }
    }
    return reached;
}

}  // namespace

void empty_unreachable_blocks() {
    std::set<BB *> reached = reached_blocks();
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if ((bb->BB_flag & BBF_ENTRY) || reached.count(bb)) continue;
        // A label whose address is taken may be reached through it.
        if (bb->BB_label && (bb->BB_label->ST_flags & 0x80u)) continue;
        bb->BB_firstINSCH = bb->BB_lastINSCH = nullptr;
        bb->BB_ending_type = BB_GOTO;
        BB_goto(bb) = bb->BB_next ? bb->BB_next : bb;
    }
}

namespace {

// Every instruction is a copy whose value stays in the register it already has.
int32_t only_neutral_copies(BB *f) {
    for (INSCH *c = f->BB_firstINSCH; c; c = c->INSCH_next) {
        const INS *ins = c->INSCH_ins;
        if (!ins) continue;
        if (ins->INS_opcode != OP_COPY || ins->INS_nopnds < 1 || !ins->INS_TN || !ins->INS_opnd[0]) return 0;
        int32_t from = GRB_Reg_On_Entry(ins->INS_opnd[0], f), to = GRB_Reg_On_Exit(ins->INS_TN, f);
        if (from <= 0 || from != to) return 0;
    }
    return 1;
}

}  // namespace

void swap_neutral_copy_blocks() {
    for (BB *b = First_BB; b; b = b->BB_next) {
        if (b->BB_ending_type != BB_LOGIF) continue;
        BB *f = b->BB_next;
        BB *s = f ? f->BB_next : nullptr;
        if (!s || f->BB_ending_type != BB_GOTO || s->BB_ending_type != BB_GOTO) continue;
        if (BB_branch(b, 0) != f || BB_branch(b, 1) != s) continue;
        BB *join = BB_goto(f);
        if (!join || BB_goto(s) != join || s->BB_next != join) continue;
        if (!only_neutral_copies(f)) continue;
        b->BB_next = s;
        s->BB_next = f;
        f->BB_next = join;
        int32_t id = f->BB_id, num = f->BB_num;
        f->BB_id = s->BB_id;
        f->BB_num = s->BB_num;
        s->BB_id = id;
        s->BB_num = num;
    }
}
