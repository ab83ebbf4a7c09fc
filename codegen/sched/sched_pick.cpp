// The scheduler's choice functions and their per-block starts. Pass 1 (zp_pick_reg_min) weighs
// how far a candidate lies from the critical path, whether it feeds a range that is already
// open, how long it would wait to issue and what it does to register pressure; the costly
// terms are asked only while the candidate can still beat the best so far. Strategy 3
// (zp_pick_seq_reg) keeps the block order; pass 2 (zp_pick_for_resched) weighs only the issue
// wait and the critical path. Every priority is "smaller is better" and ties keep block order.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/sched/sched_model.h"
#include "codegen/sched/sched_state.h"
#include "core/diag/diag.h"
#include "core/unit/ins.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

namespace sched_pick {

bool pick_trace() { return (Sched.bits & (STR_PICK | STR_PICK_DETAIL)) != 0; }

bool is_line_or_scope(const CGINS *c) {
    int32_t op = c->CGINS_ins->INS_opcode;
    return op == MOP_lineno || op == MOP_scope;
}

void make_ready_set() {
    BV_Init_With(&Sched.zp_set, int32_t(Sched.n), 0, pass_alloc);
    Sched.zp_size = 0;
}

// The walk of open_user: instructions still to visit, and the starts it lowered with their old
// values (the trace shows them by number).
std::vector<uint32_t> Walk;
std::vector<std::pair<uint32_t, uint32_t>> Lowered;
// Numbered switch 80: the ancestors follow only the register edges.
bool Reg_Edges_Only = false;

#ifndef NDEBUG
// Debug builds of small blocks keep every instruction's ancestor set, as a plain union over
// the edges gives it, and compare the walk's answer with it after each open.
constexpr uint32_t Check_Limit = 4096;
std::vector<BV> Check_Anc;
BV Check_Open;
std::vector<uint32_t> Check_Rstart;

void check_start() {
    Check_Anc.clear();
    Check_Rstart.clear();
    if (Sched.n > Check_Limit) return;
    int32_t n = int32_t(Sched.n);
    Check_Anc.resize(size_t(n));
    for (int32_t i = 0; i < n; i++) BV_Init_With(&Check_Anc[size_t(i)], n, 0, pass_alloc);
    BV_Init_With(&Check_Open, n, 0, pass_alloc);
    Check_Rstart.assign(size_t(n), SCHED_NO_RSTART);
    for (int32_t i = 0; i < n; i++) {
        BV_Set_Bit(&Check_Anc[size_t(i)], i);
        for (DEPLST *e = Sched.cgins[i]->CGINS_succs; e; e = e->DEPLST_next_succ) {
            if (Reg_Edges_Only && e->DEPLST_kind > DEP_REG_ANT) continue;
            uint32_t t = e->DEPLST_to->CGINS_num;
            if (t < Sched.n) BV_Or_With(&Check_Anc[t], &Check_Anc[size_t(i)]);
        }
    }
}

void check_open(uint32_t un) {
    if (Check_Anc.empty()) return;
    BV *anc = &Check_Anc[un];
    BV_Or_With(&Check_Open, anc);
    for (uint32_t i = 0; i < Sched.n; i++) {
        if (BV_Bit(anc, int32_t(i)) && BV_Bit(&Sched.not_done, int32_t(i)) && un < Check_Rstart[i])
            Check_Rstart[i] = un;
        if (Check_Rstart[i] != Sched.rstart[i] || BV_Bit(&Check_Open, int32_t(i)) != BV_Bit(&Sched.open_anc, int32_t(i)))
            VX_INTERNAL_ERROR("scheduler: opening CGINS%d left instruction %d open %d start %u, the ancestor sets "
                              "give open %d start %u",
                              int(un), int(i), int(BV_Bit(&Sched.open_anc, int32_t(i))), unsigned(Sched.rstart[i]),
                              int(BV_Bit(&Check_Open, int32_t(i))), unsigned(Check_Rstart[i]));
    }
}
#else
void check_start() {}
void check_open(uint32_t) {}
#endif

// u reads a range that is open now: u and every instruction that reaches it join the open set,
// and those not yet placed start a range no later than u. The walk back over the predecessors
// stops at an instruction where nothing changes: one in the open set has its ancestors there
// too, and one that is placed, or starts a range at u or earlier, has every unplaced ancestor
// starting one no later (ancestors are placed first, and were lowered together with it).
void open_user(const CGINS *u) {
    uint32_t un = u->CGINS_num;
    Walk.clear();
    Lowered.clear();
    Walk.push_back(un);
    while (!Walk.empty()) {
        uint32_t k = Walk.back();
        Walk.pop_back();
        bool changed = false;
        if (!BV_Bit(&Sched.open_anc, int32_t(k))) {
            BV_Set_Bit(&Sched.open_anc, int32_t(k));
            changed = true;
        }
        if (un < Sched.rstart[k] && BV_Bit(&Sched.not_done, int32_t(k))) {
            Lowered.emplace_back(k, Sched.rstart[k]);
            Sched.rstart[k] = un;
            changed = true;
        }
        if (!changed) continue;
        for (DEPLST *e = Sched.cgins[k]->CGINS_preds; e; e = e->DEPLST_next_pred) {
            if (Reg_Edges_Only && e->DEPLST_kind > DEP_REG_ANT) continue;
            uint32_t f = e->DEPLST_from->CGINS_num;
            if (f < Sched.n) Walk.push_back(f);
        }
    }
    if (pick_trace()) {
        std::sort(Lowered.begin(), Lowered.end());
        for (const auto &l : Lowered)
            fprintf(Trace_File, "    : rstart(%d): %d->%d\n", int(l.first), int(l.second), int(un));
    }
    check_open(un);
}

void leave_ready_set(CGINS *c) {
    BV_Clear_Bit(&Sched.zp_set, int32_t(c->CGINS_num));
    Sched.zp_size--;
    c->CGINS_next = c->CGINS_prev = nullptr;
}

// What placing c changes in pass 1: the ready set, the placed set, the pressure counters, the
// remaining uses of its ranges and the open set of its result's users.
void pass1_placed(CGINS *c) {
    leave_ready_set(c);
    BV_Clear_Bit(&Sched.not_done, int32_t(c->CGINS_num));
    Sched_Pressure_Delta(c, 1);
    SCHED_LR *r = Sched_Res_LR(c);
    if (r) r->remaining = r->nuses;
    for (int32_t k = 0; k < c->CGINS_ins->INS_nopnds; k++) {
        SCHED_LR *o = Sched_Opnd_LR(c, k);
        if (o && o->remaining) o->remaining--;
    }
    if (r)
        for (uint32_t u = 0; u < r->nuses; u++) open_user(SLR_Users(r)[u]);
    if (Sched.bits & STR_PICK_DETAIL) Print_Sched_Live_Info("  ", "\n");
}

void trace_picked(const char *head, CGINS *c) {
    if (!pick_trace()) return;
    fprintf(Trace_File, "%s%d ", head, int(c->CGINS_num));
    Print_Sched_CGINS(c, 0);
}

}  // namespace sched_pick

void zp_new_by_zp_vec(CGINS *c) {
    if (sched_pick::pick_trace()) fprintf(Trace_File, "zp_new_by_zp_vec: add %d\n", int(c->CGINS_num));
    BV_Set_Bit(&Sched.zp_set, int32_t(c->CGINS_num));
    Sched.zp_size++;
}

void Sched_Start_Pass1() {
    int32_t n = int32_t(Sched.n);
    sched_pick::make_ready_set();
    BV_Init_With(&Sched.not_done, n, 0xFFFFFFFFu, pass_alloc);
    BV_Init_With(&Sched.open_anc, n, 0, pass_alloc);
    BV_Init_With(&Sched.scratch, n, 0, pass_alloc);
    Sched.rstart = static_cast<uint32_t *>(pass_alloc(sizeof(uint32_t) * size_t(n ? n : 1)));
    for (int32_t i = 0; i < n; i++) Sched.rstart[i] = SCHED_NO_RSTART;
    sched_pick::Reg_Edges_Only = Trace_On(TK_SWITCH, 80) != 0;
    sched_pick::check_start();
    for (SCHED_LR *lr = Sched.lrs; lr; lr = lr->next)
        if (lr->flags & SLR_LIVE_IN)
            for (uint32_t u = 0; u < lr->nuses; u++) sched_pick::open_user(SLR_Users(lr)[u]);
}

void Sched_Start_Pass2() { sched_pick::make_ready_set(); }

CGINS *zp_pick_reg_min() {
    FILE *f = Trace_File;
    int64_t m = INT64_MAX, r = INT64_MAX;
    int32_t eligible = 0;
    CGINS *only = nullptr, *first_ready = nullptr, *first_line = nullptr;
    if (sched_pick::pick_trace()) BV_Clear_All(&Sched.scratch);
    BV_Start(&Sched.zp_set);
    for (int32_t i; (i = BV_Next(&Sched.zp_set)) >= 0;) {
        CGINS *c = Sched.cgins[i];
        if (!first_ready) first_ready = c;
        if (!Sched_Eligible(c)) {
            if (sched_pick::pick_trace()) BV_Set_Bit(&Sched.scratch, i);
            continue;
        }
        eligible++;
        only = c;
        if (!first_line && sched_pick::is_line_or_scope(c)) first_line = c;
        if (c->CGINS_lstart < m) m = c->CGINS_lstart;
        if (BV_Bit(&Sched.open_anc, i) && Sched.rstart[i] < r) r = Sched.rstart[i];
    }
    if (sched_pick::pick_trace()) {
        Sched_Print_BV("  zp_vec=", &Sched.zp_set, "\n");
        Sched_Print_BV("  rp_vec=", &Sched.open_anc, "\n");
        Sched_Print_BV("  ignord=", &Sched.scratch, "\n");
    }
    CGINS *choice = nullptr;
    if (eligible == 1) {
        choice = only;
        if (sched_pick::pick_trace())
            fprintf(f, "  consider CGINS%03d, [no priority, only eligible ins])\n", int(choice->CGINS_num));
    } else if (first_ready && sched_pick::is_line_or_scope(first_ready)) {
        choice = first_ready;
        if (sched_pick::pick_trace())
            fprintf(f, "  consider CGINS%03d, [no priority, lineno/scope ins])\n", int(choice->CGINS_num));
    } else {
        int64_t best = INT64_MAX;
        BV_Start(&Sched.zp_set);
        for (int32_t i; (i = BV_Next(&Sched.zp_set)) >= 0;) {
            CGINS *c = Sched.cgins[i];
            if (!Sched_Eligible(c) || sched_pick::is_line_or_scope(c)) continue;
            bool open = BV_Bit(&Sched.open_anc, i) != 0;
            int64_t crit = int64_t(TM2) * (c->CGINS_lstart - m);
            int64_t rterm = open ? int64_t(TM5) * (int64_t(Sched.rstart[i]) - r) : 0;
            int64_t penalty = open ? 0 : TM4;
            int64_t issue = 0, pressure = 0;
            int64_t p = crit + rterm + penalty;
            if (p < best) {
                issue = int64_t(TM1) * md_trial_issue(c);
                p += issue;
                if (p < best) {
                    pressure = Sched_Pressure_Delta(c, 0);
                    p += pressure;
                }
            }
            if (sched_pick::pick_trace())
                fprintf(f, "  consider CGINS%03d, priority=%2d(%d+%d+%d+%d+%d+%d)\n", int(i), int(p), int(issue),
                        int(crit), int(pressure), int(penalty), int(rterm), 0);
            if (p < best) {
                best = p;
                choice = c;
            }
        }
        // Only line and scope markers besides blocked instructions: placing them cannot
        // change a region, and leaving them would stop the block.
        if (!choice) choice = first_line;
    }
    if (!choice) return nullptr;
    sched_pick::trace_picked("  picked ", choice);
    md_issue(choice);
    sched_pick::pass1_placed(choice);
    return choice;
}

CGINS *zp_pick_seq_reg() {
    int32_t i = BV_Find_Next(&Sched.zp_set, 0);
    if (i < 0) return nullptr;
    CGINS *c = Sched.cgins[i];
    sched_pick::trace_picked("zp_pick_seq_reg: picked ", c);
    sched_pick::pass1_placed(c);
    return c;
}

CGINS *zp_pick_for_resched() {
    FILE *f = Trace_File;
    if (sched_pick::pick_trace()) fputs("zp_pick_for_resched:\n", f);
    int64_t m = INT64_MAX;
    BV_Start(&Sched.zp_set);
    for (int32_t i; (i = BV_Next(&Sched.zp_set)) >= 0;) {
        CGINS *c = Sched.cgins[i];
        if (Sched_Eligible(c) && c->CGINS_lstart < m) m = c->CGINS_lstart;
    }
    CGINS *choice = nullptr;
    int64_t best = INT64_MAX;
    BV_Start(&Sched.zp_set);
    for (int32_t i; (i = BV_Next(&Sched.zp_set)) >= 0;) {
        CGINS *c = Sched.cgins[i];
        if (!Sched_Eligible(c)) continue;
        int64_t issue = int64_t(TM11) * md_trial_issue(c);
        int64_t crit = int64_t(TM12) * (c->CGINS_lstart - m);
        int64_t p = issue + crit;
        if (sched_pick::pick_trace())
            fprintf(f, "  consider CGINS%03d, priority=%2d(%d+%d)\n", int(i), int(p), int(issue), int(crit));
        if (p < best) {
            best = p;
            choice = c;
        }
    }
    if (!choice) return nullptr;
    if (sched_pick::pick_trace()) {
        const TN *res = choice->CGINS_ins->INS_TN;
        fprintf(f, "  picked %d (%s --> TN%d) \n", int(choice->CGINS_num), Op_Name(choice->CGINS_ins->INS_opcode),
                res ? int(res->TN_number) : 0);
    }
    md_issue(choice);
    sched_pick::leave_ready_set(choice);
    return choice;
}
