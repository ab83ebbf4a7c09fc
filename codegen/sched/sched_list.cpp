// The list loop of the scheduler: the latest start cycle of every instruction along the
// dependence graph, then the loop that offers the block's first instruction, asks the choice
// function for the next one, puts it back into the block and offers every successor whose
// predecessors are all placed. The lock bookkeeping keeps a condition-register or carry region
// closed while its readers are still to be placed, so that nothing that sets or ends the same
// bits can come between a setter and its readers.
#include <cstdio>

#include "codegen/cgins.h"
#include "codegen/sched/sched.h"
#include "codegen/sched/sched_dep.h"
#include "codegen/sched/sched_model.h"
#include "codegen/sched/sched_state.h"
#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/diag/trace.h"

namespace sched_list {

// The ranges live on entry hold registers before anything is placed.
void seed_live_counters() {
    Sched.live_gen = Sched.live_flt = 0;
    for (SCHED_LR *lr = Sched.lrs; lr; lr = lr->next) {
        if (lr->flags & SLR_LIVE_IN) {
            lr->remaining = lr->nuses;
            Sched.live_gen += SLR_Gen_Need(lr);
            Sched.live_flt += SLR_Flt_Need(lr);
        } else {
            lr->remaining = 0;
        }
    }
    Sched.max_gen = Sched.live_gen;
    Sched.max_flt = Sched.live_flt;
}

void mark_lock_kinds() {
    for (uint32_t i = 0; i < Sched.n; i++) {
        CGINS *c = Sched.cgins[i];
        c->CGINS_flags &= ~SCF_LOCK_BITS;
        uint32_t lock = Sched_Lock_Bits(c);
        if (((lock & OPF_SETS_CR) && !Is_Compare_Into_Other_Field(c)) || (lock & OPF_ENDS_CR))
            c->CGINS_flags |= SCF_LOCK_CR;
        if (lock & (OPF_SETS_CARRY | OPF_ENDS_CARRY)) c->CGINS_flags |= SCF_LOCK_CARRY;
    }
}

void append_to_block(CGINS *p) {
    BB *bb = Sched.bb;
    p->CGINS_next = nullptr;
    p->CGINS_prev = bb->BB_lastCG;
    if (bb->BB_lastCG)
        bb->BB_lastCG->CGINS_next = p;
    else
        bb->BB_firstCG = p;
    bb->BB_lastCG = p;
    Sched.is_placed[p->CGINS_num] = 1;
    Sched.placed++;
}

// A placed reader closes its share of the open region; a placed holder opens the regions of
// its LOCK1 and LOCK2 readers. A reader that itself sets or ends the region may be placed once
// it is the last reader left.
void lock_bookkeeping(CGINS *p) {
    if (p->CGINS_flags & SCF_IN_CR) {
        Sched.lock1_count--;
        if (Sched.lock1_count == 0) Sched.lock_flags &= ~SCHED_LOCK_CR;
        if (Sched.lock1_count == 1 && Sched.lock1_target) Sched.lock1_target->CGINS_flags &= ~SCF_LOCK_CR;
    }
    if (p->CGINS_flags & SCF_IN_CARRY) {
        Sched.lock2_count--;
        if (Sched.lock2_count == 0) Sched.lock_flags &= ~SCHED_LOCK_CARRY;
        if (Sched.lock2_count == 1 && Sched.lock2_target) Sched.lock2_target->CGINS_flags &= ~SCF_LOCK_CARRY;
    }
    if (!(p->CGINS_flags & CGF_COND_HOLDER)) return;
    Sched.lock1_target = Sched.lock2_target = nullptr;
    for (DEPLST *e = p->CGINS_succs; e; e = e->DEPLST_next_succ) {
        CGINS *t = e->DEPLST_to;
        if (e->DEPLST_kind == DEP_LOCK1) {
            t->CGINS_flags |= SCF_IN_CR;
            Sched.lock_flags |= SCHED_LOCK_CR;
            Sched.lock1_count++;
            if (t->CGINS_flags & SCF_LOCK_CR) Sched.lock1_target = t;
        } else if (e->DEPLST_kind == DEP_LOCK2) {
            t->CGINS_flags |= SCF_IN_CARRY;
            Sched.lock_flags |= SCHED_LOCK_CARRY;
            Sched.lock2_count++;
            if (t->CGINS_flags & SCF_LOCK_CARRY) Sched.lock2_target = t;
        }
    }
    if (Sched.lock1_count == 1 && Sched.lock1_target) Sched.lock1_target->CGINS_flags &= ~SCF_LOCK_CR;
    if (Sched.lock2_count == 1 && Sched.lock2_target) Sched.lock2_target->CGINS_flags &= ~SCF_LOCK_CARRY;
}

int32_t number_or_none(const CGINS *c) { return c ? int32_t(c->CGINS_num) : -1; }

// The stop when no instruction can be chosen, or when the ready set ran dry with instructions
// still unplaced (a cycle in the graph): those would otherwise silently drop out of the block.
[[noreturn]] void deadlock() {
    FILE *f = Trace_File;
    Print_Sched_Block("when scheduling deadlock found", 0);
    fprintf(f, "Current Lock Status: lock_flags=%8x\n", unsigned(Sched.lock_flags));
    fprintf(f, "        lock1_held=%8x, lock1_count=%d\n", unsigned(number_or_none(Sched.lock1_target)),
            int(Sched.lock1_count));
    fprintf(f, "        lock2_held=%8x, lock2_count=%d\n", unsigned(number_or_none(Sched.lock2_target)),
            int(Sched.lock2_count));
    if (Sched.bits & (STR_PICK | STR_PICK_DETAIL)) {
        fputs("Zero Pred list:\n", f);
        Print_Zp_Set("", (Sched.bits & STR_PICK_DETAIL) != 0);
    }
    fflush(f);
    VX_INTERNAL_ERROR("Scheduling deadlock in BB%d", int(Sched.bb->BB_num));
}

}  // namespace sched_list

uint32_t Sched_Lock_Bits(const CGINS *c) {
    const OPDT *row = c->CGINS_ins ? Opdt_Row(c->CGINS_ins->INS_opcode) : nullptr;
    return row ? row->OPDT_flags & 0x3Fu : 0;
}

int32_t Sched_Eligible(const CGINS *c) {
    if ((c->CGINS_flags & SCF_LOCK_CR) && (Sched.lock_flags & SCHED_LOCK_CR)) return 0;
    if ((c->CGINS_flags & SCF_LOCK_CARRY) && (Sched.lock_flags & SCHED_LOCK_CARRY)) return 0;
    return 1;
}

void Calc_Crit_Path() {
    BB *bb = Sched.bb;
    if (Sched.bits & STR_CRIT) Print_Sched_Block("before calc crit path", 0);
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) c->CGINS_lstart = 0;
    // Backwards, so that a target's distance to the block's end is final before its
    // predecessors take it; the distances are kept unsigned in lstart until the end.
    for (CGINS *t = bb->BB_lastCG; t; t = t->CGINS_prev) {
        for (DEPLST *e = t->CGINS_preds; e; e = e->DEPLST_next_pred) {
            CGINS *s = e->DEPLST_from;
            int32_t latency = md_latency(s, t, e);
            if (Sched.bits & STR_LATENCY)
                fprintf(Trace_File, "lstart latency: CGINS%03d -> CGINS%03d = %2d\n", int(s->CGINS_num),
                        int(t->CGINS_num), int(latency));
            uint32_t via_t = uint32_t(t->CGINS_lstart) + uint32_t(latency);
            if (via_t > uint32_t(s->CGINS_lstart)) s->CGINS_lstart = int32_t(via_t);
        }
    }
    Sched.crit_path_len = bb->BB_firstCG ? uint32_t(bb->BB_firstCG->CGINS_lstart) : 0;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next)
        c->CGINS_lstart = int32_t(Sched.crit_path_len - uint32_t(c->CGINS_lstart));
}

void Schedule_BB_List() {
    sched_list::mark_lock_kinds();
    sched_list::seed_live_counters();
    if (Sched.bits & (STR_PICK | STR_PICK_DETAIL)) Print_Sched_Block("before reorder", 0);
    Sched.lock_flags = 0;
    Sched.lock1_count = Sched.lock2_count = 0;
    Sched.lock1_target = Sched.lock2_target = nullptr;
    Sched.placed = 0;
    Sched.zp_sum = 0;
    Sched.zp_max = 0;
    Sched.zp_start();
    if (Sched.n > 0) Sched.zp_new(Sched.cgins[0]);
    while (Sched.zp_size > 0) {
        Sched.zp_sum += Sched.zp_size;
        if (Sched.zp_size > Sched.zp_max) Sched.zp_max = Sched.zp_size;
        CGINS *p = Sched.zp_pick();
        if (!p) sched_list::deadlock();
        sched_list::append_to_block(p);
        for (DEPLST *e = p->CGINS_succs; e; e = e->DEPLST_next_succ) {
            CGINS *t = e->DEPLST_to;
            if (--t->CGINS_npreds == 0) Sched.zp_new(t);
        }
        sched_list::lock_bookkeeping(p);
    }
    if (Sched.placed < Sched.n) sched_list::deadlock();
    for (uint32_t i = 0; i < Sched.n; i++) Sched.cgins[i]->CGINS_flags &= ~SCF_LOCK_BITS;
}
