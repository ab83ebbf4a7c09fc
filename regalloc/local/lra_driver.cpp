// The local allocator's block driver: one scheduled block is prepared (dedicated parameter TNs
// that would collide with a live-out binding get a copy of their own), its ranges are built, one
// walk gives each range a register, the registers are written into the instructions, the
// peephole runs and the block is reported. Whatever the block's pressure, the walk binds it:
// where no register is free, local spilling makes one.
#include <cstdio>

#include "codegen/cgins.h"
#include "codegen/peephole/peephole.h"
#include "codegen/sched/sched.h"
#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/md/registers.h"
#include "core/run/controls.h"
#include "core/run/phase.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/global/gra_trace.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/lra.h"
#include "regalloc/shared/lra_dump.h"
#include "regalloc/shared/reg_usage.h"
#include "regalloc/shared/regset.h"
#include "regalloc/shared/tn_reload.h"

LRA_BLOCK LRA_Block;

namespace lra_driver_impl {

// The block numbered 0, 1, 2 ... in list order, before any range refers to its cycles.
void number_block(BB *bb) {
    int64_t n = 0;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
        if (n > LRA_Cycle_Limit) {
            VX_HERE();
            Err_Src_File = "lra_util";
            Fatal_Error("Too many instructions in one block -- cycle count overflow");
        }
        c->CGINS_seq = uint32_t(n++);
    }
}

// Every operand and result slot of the block naming `from` names `to` instead.
void rename_in_block(BB *bb, TN *from, TN *to) {
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
        INS *ins = c->CGINS_ins;
        if (ins->INS_TN == from) ins->INS_TN = to;
        for (int32_t k = 0; k < ins->INS_nopnds; k++)
            if (ins->INS_opnd[k] == from) ins->INS_opnd[k] = to;
    }
}

// Statistics are counted under the resource hooks, the block headings, the spill lines or the
// one-line block report.
int32_t block_stats() {
    return Trace_On(TK_WORD4, 2) || LRA_Trace(0x1) || LRA_Trace(0x8) || Trace_Word4_16;
}

void free_block_ranges() {
    for (LRA_LR *lr : LRA_Block.held) lr->serial &= ~LLR_HELD;
    LRA_Block.held.clear();
    while (LRA_Block.lrs) {
        LRA_LR *lr = LRA_Block.lrs;
        // The bound table must not keep a record that goes back to the pool.
        if (lr->tn && LRA_TN_Bound(lr->tn) == lr) LRA_TN_Bound(lr->tn) = nullptr;
        Free_LRA_LR(lr);
    }
    LRA_Block.lrs = LRA_Block.oldest = nullptr;
    LRA_Block.forced.clear();
}

void free_bv(BV *bv) {
    if (bv->words) BV_Free_Words(bv);
    *bv = BV{};
}

}  // namespace lra_driver_impl

using namespace lra_driver_impl;

void lra_init_bb(BB *bb) {
    LRA_Block.bb = bb;
    LRA_Block.trace = uint32_t(Trace_On(20, int32_t(0xffffffffu), bb));
    if (LRA_Trace(0x1)) fprintf(Trace_File, "\nLocal Register Allocation for BB:%d\n", int(bb->BB_num));
    LRA_Unit.stats = block_stats();
}

void lra_live_copies(BB *bb) {
    int32_t copies = 0;
    for (GRB *g = bb->BB_grb; g; g = g->GRB_next) {
        TN *tn = g->GRB_tn;
        if (!tn || (g->GRB_flags & (GRB_LIVE_IN | GRB_LIVE_OUT)) != GRB_LIVE_IN || !(tn->TN_flags & TN_PARM)) continue;
        bool clash = false;
        for (GRB *o = bb->BB_grb; o && !clash; o = o->GRB_next)
            clash = o != g && (o->GRB_flags & GRB_LIVE_OUT) && o->GRB_reg > 0 && g->GRB_reg > 0 &&
                    Regs_Overlap(o->GRB_reg, g->GRB_reg);
        if (!clash || !bb->BB_firstCG) continue;
        TN *fresh = Gen_TN(tn->TN_size, (tn->TN_flags & TN_FLOAT) ? 1 : 0);
        rename_in_block(bb, tn, fresh);
        Gen_Copy_CGINS_After(tn, fresh, bb->BB_firstCG);
        copies++;
    }
    if (!copies) return;
    number_block(bb);
    if (Trace_On(20, 0x200, bb)) Print_LRA_BB(bb, "before LR building (after live copies)");
}

void lra_prepare_bb(BB *bb) {
    lra_live_copies(bb);
    LRA_Block.has_call = (bb->BB_flag & BBF_HAS_CALL) != 0;
    LRA_Block.next_to_bind = nullptr;
    LRA_Block.lrs = LRA_Block.oldest = nullptr;
    LRA_Block.forced.clear();
    LRA_Block.home_tns.clear();
    if (LRA_Unit.match_written.words) BV_Clear_All(&LRA_Unit.match_written);
    if (LRA_Sets.temp_reserved.words) BV_Clear_All(&LRA_Sets.temp_reserved);
    free_bv(&LRA_Block.tns);
    BV_Init(&LRA_Block.tns, Current_TN, 0);
    LRA_Block.lock_count = LRA_Block.lock_ends_known = 0;
    for (int32_t i = 0; i < LRA_LOCK_SLOTS; i++) LRA_Block.locks[i] = LRA_Block.lock_ends[i] = nullptr;
    LRA_Block.loads = LRA_Block.stores = LRA_Block.deleted = 0;
    LRA_Block.forced_override = -1;
    LRA_Block.inserted = 0;
    LRA_Block.first_call = 1;
    LRA_Block.liveout_restore = LRA_Block.liveout_restore_lock = nullptr;
    LRA_Block.lock_search = LRA_Block.since_motion = LRA_Block.motion_failed = LRA_Block.split_removed = 0;
    LRA_Block.opnd_lrs.clear();
    LRA_Block.last_store = nullptr;
    LRA_Block.numbered_at = LRA_NOT_NUMBERED;
    LRA_Block.moved_at = LRA_NOT_NUMBERED;
    LRA_Block.moved_from = nullptr;
    LRA_Block.moved_to = nullptr;
    LRA_Block.held.clear();
    LRA_Block.serials = 0;
    int32_t count = 0;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) count++;
    LRA_Block.spill_budget = 64 + 16 * count;
    LRA_Sets.special_reg = -1;
    Liveout_Restore_Point();
    LRA_Block.sched_on = Ctrl_Int(CTRL_sched) != 0;
    lra_grow_tn_tables();
}

void lra_alloc_and_bind(BB *bb) {
    FILE *f = Trace_File;
    if (LRA_Trace(0x1)) fprintf(f, "\t<lra BB:%d> begin allocating registers\n", int(bb->BB_num));
    BV_Not(&LRA_Sets.busy, &Allocatable_Regs);
    // Live-in ranges were made first: they are the oldest, up to the first one that is not.
    for (LRA_LR *lr = LRA_Block.oldest; lr; lr = lr->prev) {
        if ((lr->flags & (LLR_LIVE_IN | LLR_LIVE_OUT)) && lr->reg > 0) Mark_Reg_Used(lr->reg);
        if (!(lr->flags & LLR_LIVE_IN)) break;
        int32_t num = lr->tn->TN_number;
        LRA_Reserve_Register(lr, lr->reg, nullptr, num);
        if (LRA_Trace(0x4)) {
            fprintf(f, "<lra> alloc reg for livein LR, TN%d, reg %d => ", int(num), int(lr->reg));
            Print_Reg(lr->reg);
            fprintf(f, ", cycles %d..%d\n", int(LR_Start(lr)), int(LR_End(lr)));
        }
        if (lr->flags & LLR_MOMENTARY) LRA_Free_Register(lr->reg, num);
    }
    if (LRA_Trace(0x1))
        fprintf(f, "\texit_cycle is %d (sizeof(mCYCLE) is %d bytes)\n", int(LRA_Block.last_cycle), 4);
    constexpr uint32_t walk_marks = LRA_CG_PROCESSED | LRA_CG_INSERTED | LRA_CG_MOVED;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) c->CGINS_flags &= ~walk_marks;
    for (CGINS *c = bb->BB_firstCG; c; c = LRA_Block.next_to_bind) {
        // Spilling and motion may move what follows; the walk goes on from what they leave here.
        LRA_Block.next_to_bind = c->CGINS_next;
        if (!(c->CGINS_flags & LRA_CG_PROCESSED)) {
            lra_bind_processing(c);
            LRA_Block.since_motion++;
        }
        if (c->CGINS_next == LRA_Block.next_to_bind) c->CGINS_flags &= ~uint32_t(LRA_CG_MOVED);
    }
    if (LRA_Trace(0x1)) fprintf(f, "\t<lra BB:%d> begin binding registers\n", int(bb->BB_num));
    for (LRA_LR *lr = LRA_Block.lrs; lr; lr = lr->next) {
        if (((lr->flags & LLR_LIVE_OUT) || LRA_TN_Bound(lr->tn) == lr) && lr->reg > 0)
            LRA_Free_Register(lr->reg, lr->tn->TN_number);
        lra_bind_lr_reg(lr);
    }
    free_bv(&LRA_Block.call_cycles);
}

void lra_finish_bb(BB *bb) {
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
        TN *r = LRA_Result_TN(c);
        if (r && LRA_Real_Result(r) && c->CGINS_res_reg > 0) Mark_Reg_Used(c->CGINS_res_reg);
    }
    free_block_ranges();
    free_bv(&LRA_Block.tns);
    if (LRA_Unit.stats) {
        double w = double(bb->BB_nest) + 1;
        LRA_COUNTERS &c = LRA_Counters;
        c.loads += LRA_Block.loads;
        c.stores += LRA_Block.stores;
        c.deleted += LRA_Block.deleted;
        c.loads_weight += LRA_Block.loads * w;
        c.stores_weight += LRA_Block.stores * w;
        c.deleted_weight += LRA_Block.deleted * w;
    }
    for (TN *tn : LRA_Block.home_tns) Release_Spill_Home(tn, nullptr);
    LRA_Block.home_tns.clear();
}

void lra_allocate_bb(BB *bb) {
    FILE *f = Trace_File;
    lra_init_bb(bb);
    if (LRA_Trace(0x200)) Print_LRA_BB(bb, "before binding registers");
    // The resource hooks measure nothing; the unit's first report is no longer pending.
    if (Trace_On(TK_WORD4, 2)) LRA_Unit.report_pending = 0;
    if (bb->BB_flag & BBF_SCHEDULED) LRA_Unit.scheduled_blocks++;
    if (bb->BB_flag & BBF_ENTRY) LRA_Unit.entry_blocks++;
    lra_prepare_bb(bb);
    // Most edges the allocator's motions bridge are never read: the readers below settle them.
    Defer_Edge_Bridges();
    // The length the block report gives: its last cycle as range building finds it.
    int32_t orig_len = bb->BB_lastCG ? int32_t(bb->BB_lastCG->CGINS_seq) : 0;
    lra_build_lrs(bb);
    lra_alloc_and_bind(bb);
    const char *saved_phase = Cur_Phase_Name;
    Cur_Phase_Name = "CG_Peephole";
    CG_Peephole(bb);
    Cur_Phase_Name = saved_phase;
    lra_finish_bb(bb);
    if (Trace_On(TK_WORD4, 2) && LRA_Trace(0x800)) fprintf(f, "\tLRA times for BB:%d \n", int(bb->BB_num));
    int32_t nest = bb->BB_nest;
    if (LRA_Trace(0x1)) {
        fprintf(f, "\tCompleted Local Register Allocation for BB:%d (nest level = %d)\n", int(bb->BB_num), int(nest));
        if (LRA_Unit.stats) {
            int32_t w = nest + 1;
            fprintf(f, "\t\t loads added: %8d\t(weighted: %d)\n", int(LRA_Block.loads), int(LRA_Block.loads * w));
            fprintf(f, "\t\tstores added: %8d\t(weighted: %d)\n", int(LRA_Block.stores), int(LRA_Block.stores * w));
            fprintf(f, "\t\tDEFs deleted: %8d\t(weighted: %d)\n", int(LRA_Block.deleted), int(LRA_Block.deleted * w));
        }
    } else if (Trace_Word4_16 && (LRA_Block.loads > 0 || LRA_Block.stores > 0)) {
        fprintf(f, "\t<lra> BB:%-3d (nest %2d, orig len:%4d) %3d loads, %3d stores", int(bb->BB_num), int(nest),
                int(orig_len), int(LRA_Block.loads), int(LRA_Block.stores));
        if (Ctrl_Int(CTRL_mopt) >= 2) {
            fputc(' ', f);
            print_bb_nest_prefix(bb, 0);
        }
        fputc('\n', f);
    }
    if (Trace_On(TK_DUMP_BBS, 20, bb)) Print_LRA_BB(bb, "after binding registers");
}
