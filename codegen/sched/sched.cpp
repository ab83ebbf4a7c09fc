// CG_Schedule: one scheduling run over one block. Pass 1 comes before register binding and
// schedules by TN with the register-pressure picker; pass 2 comes after binding and the block's
// peephole pass and schedules by hardware register on issue delays and the critical path
// alone. Whether a block is scheduled at all follows the controls (check, sched), the block's
// eligibility and a strategy number from the pass's trace kind (19 or 27); pass 1 builds the
// dependence graph even when it does not reorder, since later steps read it. Everything the
// run makes lives on the pass arena, released when it ends.
#include "codegen/sched/sched.h"

#include <cstdio>
#include <cstdlib>

#include "codegen/cgins.h"
#include "codegen/sched/sched_dep.h"
#include "codegen/sched/sched_state.h"
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/unit/ins.h"
#include "core/support/memory.h"
#include "core/run/phase.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

SCHED_STATE Sched;
int32_t W37 = 6, W38 = 8, W39 = 2;
void (*CG_Schedule_Test_Hook)(BB *, int32_t) = nullptr;
uint32_t Sched_Seq_Start = 0;

namespace sched_main {

constexpr int32_t Pass1_Trace_Kind = 19, Pass2_Trace_Kind = 27;
// Strategy 1 leaves blocks longer than this alone.
constexpr uint32_t Strategy1_Limit = 1000;
constexpr uint32_t Last_Position = 0x7FFFFFF7;

// A volatile result must keep its place among the block's accesses, and an 8-byte integer
// result is made by a pair whose halves the scheduler has no rule for.
bool eligible_block() {
    for (uint32_t i = 0; i < Sched.n; i++) {
        const TN *r = Sched.cgins[i]->CGINS_ins->INS_TN;
        if (!r) continue;
        if (r->TN_flags & TN_VOLATILE) return false;
        if (r->TN_size == 8 && !(r->TN_flags & (TN_FLOAT | TN_DUMMY))) return false;
    }
    return true;
}

void number_block(BB *bb) {
    uint32_t n = 0;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) c->CGINS_num = n++;
    Sched.n = n;
    Sched.cgins = static_cast<CGINS **>(pass_alloc(sizeof(CGINS *) * (n ? n : 1)));
    n = 0;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) Sched.cgins[n++] = c;
}

bool timing_wanted() { return (Sched.bits & STR_TIMING) && ((Sched.bits & STR_POST) || Sched.dump_mark); }

// Latest start cycles, then the block's list emptied into the array by number, every
// instruction waiting for all its predecessors, and the list loop.
void list_schedule(int32_t *cycles_before) {
    Calc_Crit_Path();
    if (timing_wanted()) *cycles_before = Md_Replay_Cycles(Sched.bb);
    for (uint32_t i = 0; i < Sched.n; i++) {
        CGINS *c = Sched.cgins[i];
        int32_t preds = 0;
        for (DEPLST *e = c->CGINS_preds; e; e = e->DEPLST_next_pred) preds++;
        c->CGINS_npreds = preds;
    }
    Sched.bb->BB_firstCG = Sched.bb->BB_lastCG = nullptr;
    Sched.is_placed = static_cast<uint8_t *>(pass_alloc(Sched.n ? Sched.n : 1));
    if (Sched.pass == 1 && (Sched.bits & STR_PRESSURE)) Sched_Reg_Pressure(0);
    Schedule_BB_List();
    Sched.is_placed = nullptr;
}

void pass1(BB *bb, uint32_t strategy, bool eligible, int32_t *cycles_before) {
    if (!eligible || Ctrl_Int(CTRL_check) != 0 || Ctrl_Int(CTRL_sched) == 0) {
        CG_Prep_BB(bb);
        bb->BB_flag &= ~BBF_SCHEDULED;
        return;
    }
    bb->BB_flag |= BBF_SCHEDULED;
    if (strategy == 0 || strategy == 3 || (strategy == 1 && Sched.n <= Strategy1_Limit)) {
        build_LRs(bb);
        CG_Prep_BB(bb);
        Sched.zp_new = zp_new_by_zp_vec;
        Sched.zp_pick = strategy == 3 ? zp_pick_seq_reg : zp_pick_reg_min;
        Sched.zp_start = Sched_Start_Pass1;
        list_schedule(cycles_before);
        // Strategy 3 asks the model nothing, so there are no issue cycles to show.
        Sched.cycle_mode = strategy != 3;
    } else if (strategy == 1) {
        CG_Prep_BB(bb);
        bb->BB_flag &= ~BBF_SCHEDULED;
    }
}

void pass2(BB *bb, uint32_t strategy, bool eligible, int32_t *cycles_before) {
    if (!eligible || Ctrl_Int(CTRL_check) != 0 || Ctrl_Int(CTRL_sched) < 2) {
        bb->BB_flag &= ~BBF_SCHEDULED;
        return;
    }
    bb->BB_flag |= BBF_SCHEDULED;
    if (strategy == 0 || (strategy == 1 && Sched.n <= Strategy1_Limit)) {
        Build_Bound_Reg_Deps(bb);
        if (!bb->BB_firstCG || !Has_Succs(bb->BB_firstCG)) {
            bb->BB_flag &= ~BBF_SCHEDULED;
            if (Sched.bits & STR_POST) fputs("Pass 2 of scheduling not yet implemented.\n", Trace_File);
            return;
        }
        Sched.zp_new = zp_new_by_zp_vec;
        Sched.zp_pick = zp_pick_for_resched;
        Sched.zp_start = Sched_Start_Pass2;
        list_schedule(cycles_before);
        Sched.cycle_mode = 1;
    } else if (strategy == 1) {
        bb->BB_flag &= ~BBF_SCHEDULED;
    }
}

void number_positions(BB *bb) {
    uint32_t pos = Sched_Seq_Start;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
        if (pos > Last_Position) VX_FATAL_ERROR("Too many instructions in one block -- cycle count overflow");
        c->CGINS_seq = pos++;
    }
}

void exit_traces(BB *bb, int32_t cycles_before) {
    FILE *f = Trace_File;
    Print_Sched_Block("upon exiting CG_Schedule", Sched.cycle_mode);
    Sched_Reg_Pressure(1);
    fprintf(f, "  post sched data, #cgins=%3d, ", int(Sched.n));
    fprintf(f, "#LRs=%3d, zp set size: ", int(Sched.lr_count));
    fprintf(f, "average=%4.2f, max=%3d\n", Sched.n ? double(Sched.zp_sum) / double(Sched.n) : 0.0, int(Sched.zp_max));
    if (!timing_wanted()) return;
    int32_t cycles = Md_Replay_Cycles(bb);
    if (cycles_before < 0) cycles_before = cycles;
    fprintf(f, "sched timing,p%d\t%s\tBB%d\t%d\t%d\t%d\n", int(Sched.pass), Cur_PU_Name ? Cur_PU_Name : "",
            int(bb->BB_num), int(Sched.n) - 2, int(cycles) + 2, int(cycles_before - cycles));
}

// The range words point into the pass arena, which is about to go.
void forget_ranges() {
    if (!Sched.lrs_built) return;
    for (uint32_t i = 0; i < Sched.n; i++) {
        CGINS *c = Sched.cgins[i];
        c->CGINS_lr = nullptr;
        for (int32_t k = 0; k < c->CGINS_ins->INS_nopnds; k++) c->CGINS_opnd_lr[k] = nullptr;
    }
}

}  // namespace sched_main

void CG_Schedule(BB *bb, int32_t pass) {
    if (CG_Schedule_Test_Hook) CG_Schedule_Test_Hook(bb, pass);
    if (pass != 1)
        for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) c->CGINS_preds = c->CGINS_succs = nullptr;
    W37 = TM_Value(37, 6);
    W38 = TM_Value(38, 8);
    W39 = TM_Value(39, 2);
    Sched = SCHED_STATE{};
    Sched.bb = bb;
    Sched.pass = pass;
    Sched.lrs_tail = &Sched.lrs;
    Sched.crit_path_len = SCHED_NO_CRIT_PATH;
    int32_t kind = pass == 1 ? sched_main::Pass1_Trace_Kind : sched_main::Pass2_Trace_Kind;
    Sched.bits = uint32_t(Trace_On(kind, -1, bb));
    Sched.dump_mark = Trace_On(TK_DUMP_BBS, kind, bb);
    uint32_t strategy = Sched.bits & STR_STRATEGY;
    const char *unit = Cur_PU_Name ? Cur_PU_Name : "";
    FILE *f = Trace_File;
    bool banners = (Sched.bits & STR_BANNERS) != 0;
    if (banners) {
        fprintf(f, "---- Entering CG_Schedule, pass %d, BB%d of %s, ", int(pass), int(bb->BB_num), unit);
        if (pass == 1)
            fprintf(f, "Wts=(%d,%d,%d,%d,%d,%d)\n", int(TM1), int(TM2), int(TM3), int(TM4), int(TM5), 0);
        else
            fprintf(f, "Wts=(%d,%d)\n", int(TM11), int(TM12));
    }
    if (Sched.bits & STR_ENTRY_DUMP) Print_Sched_Block("upon entry (BEFORE RESEQ!)", 0);

    sched_main::number_block(bb);
    bool eligible = sched_main::eligible_block();
    Md_Block_Setup(bb, pass, int32_t(Sched.n));
    int32_t avail = Md_Reg_Avail();
    Sched.avail_gen = avail & 0xFF;
    Sched.avail_flt = (avail >> 8) & 0xFF;

    int32_t cycles_before = -1;
    if (pass == 1)
        sched_main::pass1(bb, strategy, eligible, &cycles_before);
    else
        sched_main::pass2(bb, strategy, eligible, &cycles_before);

    sched_main::number_positions(bb);
    if ((Sched.bits & STR_POST) || Sched.dump_mark) sched_main::exit_traces(bb, cycles_before);
    if (banners) fprintf(f, "---- Leaving CG_Schedule, pass %d, BB%d of %s ----\n", int(pass), int(bb->BB_num), unit);
    sched_main::forget_ranges();
    Sched = SCHED_STATE{};
    pass_release();
}

// The test hooks (CG_Schedule_Test_Hook, Sched_Seq_Start, Sched_LR_Block_Alloc) stay: tests
// set them before an in-process run, whose start calls this, and put them back themselves.
void Sched_Reset() {
    W37 = 6;
    W38 = 8;
    W39 = 2;
    Sched = SCHED_STATE{};
    Sched_LR_Reset();
}
