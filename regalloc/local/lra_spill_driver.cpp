// Spilling one victim: first the cheap ways out (a pair brought together, the definition moved
// down to its use, the last use - a store - moved up to the spill point, the value recomputed
// by a copy of its definition), then a spare register for the stretch, then memory. Also where
// spill and restore code go: the spill point after the victim's last use before the new range,
// the restore point at its next use, and for values live out of the block the restore points
// before the block's final branches, moved before the condition setter when a branch reads one.
#include "regalloc/local/lra_local.h"

#include <cstdio>
#include <vector>

#include "core/diag/trace.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/reg_usage.h"
#include "regalloc/shared/regset.h"

namespace lra_spill_driver_impl {

FILE *out() { return Trace_File ? Trace_File : stdout; }

bool valid_reg(int32_t reg) { return reg > 0 && reg < CRDT_ROW_COUNT; }
bool is_busy(int32_t reg) { return valid_reg(reg) && BV_Bit(&LRA_Sets.busy, reg); }
int32_t tn_num(const TN *tn) { return tn ? int32_t(tn->TN_number) : 0; }

const OPDT *row_of(const CGINS *c) { return c && c->CGINS_ins ? Opdt_Row(c->CGINS_ins->INS_opcode) : nullptr; }
uint32_t props(const CGINS *c) {
    const OPDT *r = row_of(c);
    return r ? r->OPDT_props : 0;
}
uint32_t op_flags(const CGINS *c) {
    const OPDT *r = row_of(c);
    return r ? r->OPDT_flags : 0;
}
int32_t opcode(const CGINS *c) { return c && c->CGINS_ins ? c->CGINS_ins->INS_opcode : -1; }
bool is_load(const CGINS *c) { return (props(c) & OPP_LOAD) != 0; }
bool is_store(const CGINS *c) { return (props(c) & OPP_STORE) != 0; }
bool is_call(const CGINS *c) { return (props(c) & OPP_CALL) || (c->CGINS_flags & CGF_CALL); }
bool is_branch(const CGINS *c) { return (props(c) & OPP_BRANCH) != 0; }
bool is_update(const CGINS *c) { return (op_flags(c) & OPF_UPDATE) != 0; }
// Reads the condition register or the carry that an earlier setter left.
bool reads_lock(const CGINS *c) { return (op_flags(c) & (OPF_READS_CR | OPF_READS_CARRY)) != 0; }
// Sets the condition register or the carry (the start of a lock window).
bool sets_lock(const CGINS *c) { return (op_flags(c) & (OPF_SETS_CR | OPF_SETS_CARRY)) != 0; }
bool is_label(const CGINS *c) { return opcode(c) == MOP_label; }

// The number of a local label that a conditional branch goes to, or -1 for a block's branch.
int32_t local_target(const CGINS *c) {
    if (opcode(c) != MOP_bc || c->CGINS_ins->INS_nopnds < 4) return -1;
    const TN *t = c->CGINS_ins->INS_opnd[3];
    return t && TN_Is_Literal(t) && (t->TN_flags & TN_HAS_VALUE) ? int32_t(t->TN_litvalue) : -1;
}

// Code put right after `after` that would lie between a local branch and its label (the low-word
// compare of a 64-bit compare, a check's trap call) runs on one path only: the branch is
// returned, and its label through `label`. The expander makes these stretches one instruction
// long, so a short look either way finds them.
CGINS *local_branch_around(CGINS *after, CGINS **label) {
    constexpr int32_t Reach = 4;
    CGINS *bc = nullptr;
    int32_t k = 0;
    for (CGINS *c = after; c && k < Reach && !bc; c = c->CGINS_prev, k++) {
        if (is_label(c)) return nullptr;
        if (local_target(c) >= 0) bc = c;
    }
    if (!bc) return nullptr;
    k = 0;
    for (CGINS *c = after->CGINS_next; c && k < Reach; c = c->CGINS_next, k++) {
        const TN *t = is_label(c) && c->CGINS_ins->INS_nopnds > 0 ? c->CGINS_ins->INS_opnd[0] : nullptr;
        if (t && TN_Is_Literal(t) && (t->TN_flags & TN_HAS_VALUE) && t->TN_litvalue == local_target(bc)) {
            *label = c;
            return bc;
        }
    }
    return nullptr;
}

// The first operand is a fixed hardware register (a dedicated TN or a bound operand).
bool opnd0_hw_reg(const CGINS *c) {
    const INS *ins = c->CGINS_ins;
    if (!ins || ins->INS_nopnds < 1) return false;
    if (c->CGINS_opnd_reg[0] > 0) return true;
    const TN *t = ins->INS_opnd[0];
    return t && !TN_Is_Literal(t) && (t->TN_flags & TN_PARM) && t->TN_reg > 0;
}

void print_ins(CGINS *c) {
    if (c) Print_CGINS_With_Regs(c, LRA_Trace(0x100));
    else fprintf(out(), "\t(block end)\n");
}

bool in_block(const CGINS *c) {
    for (CGINS *x = LRA_Block.bb ? LRA_Block.bb->BB_firstCG : nullptr; x; x = x->CGINS_next)
        if (x == c) return true;
    return false;
}

// The live-out restore point of s: the lock-aware one for a value recomputed where it may set
// a lock of its own or that is live in, the plain one otherwise.
CGINS *liveout_point_of(const LRA_LR *s) {
    // Building may have deleted an instruction after the points were found.
    if ((LRA_Block.liveout_restore && !in_block(LRA_Block.liveout_restore)) ||
        (LRA_Block.liveout_restore_lock && !in_block(LRA_Block.liveout_restore_lock)))
        Liveout_Restore_Point();
    bool lock = (s->flags & LLR_RECOMPUTE) && ((s->flags & LLR_LIVE_IN) || (s->def && LRA_Lock_Flags(s->def)));
    return lock ? LRA_Block.liveout_restore_lock : LRA_Block.liveout_restore;
}

// The victim gives its register back (the first half keeps it only up to the spill point). The
// TN's bound entry stays with a newer range when one holds it already.
void free_victim(LRA_LR *s) {
    if (!valid_reg(s->reg) || !(s->flags & LLR_HAS_REG) || (s->flags & LLR_REG_FREED)) return;
    LRA_LR *holder = LRA_TN_Bound(s->tn);
    LRA_Free_Register(s->reg, tn_num(s->tn));
    if (holder && holder != s) LRA_TN_Bound(s->tn) = holder;
    s->flags |= LLR_REG_FREED;
}

// The operand ranges of an instruction about to move to target that end before it: they will
// end at the moved instruction instead.
std::vector<LRA_LR *> ending_before(CGINS *target) {
    std::vector<LRA_LR *> out;
    for (LRA_LR *o : LRA_Block.opnd_lrs)
        if (o && !(o->flags & LLR_LIVE_OUT) && (!target || LR_End(o) < LRA_Cycle(target))) out.push_back(o);
    return out;
}

// Those ranges end at the moved instruction and take their registers back when they were given
// up meanwhile.
void extend_to(const std::vector<LRA_LR *> &ranges, CGINS *moved) {
    for (LRA_LR *o : ranges) {
        o->last_use = moved;
        o->end = &moved->CGINS_seq;
        if (valid_reg(o->reg) && !is_busy(o->reg)) {
            o->flags &= uint16_t(~LLR_REG_FREED);
            LRA_Reserve_Register(o, o->reg, moved, tn_num(o->tn));
        }
    }
}

bool precedes_next_to_bind(const CGINS *c) {
    const CGINS *n = LRA_Block.next_to_bind;
    return !n || LRA_Cycle(c) < LRA_Cycle(n);
}

// 3a: the definition goes down to just before its next use. 1 when done.
int32_t move_def_down(LRA_LR *cur, LRA_LR *s) {
    if ((s->flags & LLR_LIVE_IN) || !s->def) return 0;
    CGINS *def = s->def;
    CGINS *n = s->last_use ? Find_Next_TN_Use(s->tn, 0, def->CGINS_next, s->last_use, nullptr) : nullptr;
    if (!n && (s->flags & LLR_LIVE_OUT))
        n = (LRA_Block.lock_search || !LRA_Lock_Flags(def)) ? liveout_point_of(s) : LRA_Block.liveout_restore_lock;
    if (is_update(def) || !n || !cur->def || LRA_Cycle(cur->def) >= LRA_Cycle(n)) return 0;
    LRA_Block.opnd_lrs.clear();
    if (!Can_Delay_Def(def, n)) {
        LRA_Block.motion_failed = 1;
        return 0;
    }
    std::vector<LRA_LR *> opnds = LRA_Block.opnd_lrs;
    std::vector<LRA_LR *> ending = ending_before(n);
    CGINS *moved = LRA_Move_CGINS(def, n, 1);
    if (!moved) return 0;
    free_victim(s);
    s->def = moved;
    s->start = &moved->CGINS_seq;
    s->flags &= uint16_t(~(LLR_HAS_REG | LLR_REG_FREED));
    if (!(s->flags & LLR_REG_FIXED)) s->reg = -1;
    moved->CGINS_flags &= ~uint32_t(LRA_CG_PROCESSED);
    LRA_Renumber_Cycles();
    if (precedes_next_to_bind(moved)) LRA_Block.next_to_bind = moved;
    extend_to(ending, moved);
    Last_Read_At_Moved(opnds, moved);
    return 1;
}

// 3b: the last use, a store of the value to a fixed place, goes up to just after the spill
// point. 1 when done.
int32_t move_store_up(LRA_LR *s, CGINS *spill_point) {
    CGINS *l = s->last_use;
    if ((s->flags & LLR_LIVE_OUT) || !l || !spill_point || !l->CGINS_ins) return 0;
    if (!is_store(l) || is_load(l) || is_update(l)) return 0;
    TN *res = LRA_Result_TN(l);
    if (res && (res->TN_flags & TN_VOLATILE)) return 0;
    const INS *ins = l->CGINS_ins;
    int32_t stored = 0;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        TN *t = ins->INS_opnd[k];
        if (t == s->tn) stored++;
        else if (t && !TN_Is_Literal(t) && t != Frame_Base_TN) return 0;
    }
    if (stored != 1 || LRA_Cycle(l) <= LRA_Cycle(spill_point)) return 0;
    if (spill_point->CGINS_next != l &&
        Find_Next_TN_Use(s->tn, 0, spill_point->CGINS_next, l->CGINS_prev, nullptr))
        return 0;
    if (!Can_Move_Store_Up(spill_point->CGINS_next, l)) return 0;
    CGINS *moved = spill_point->CGINS_next == l ? l : LRA_Move_CGINS(l, spill_point->CGINS_next, 1);
    if (!moved) return 0;
    s->last_use = moved;
    s->end = &moved->CGINS_seq;
    moved->CGINS_flags |= LRA_CG_PROCESSED;
    free_victim(s);
    LRA_Renumber_Cycles();
    return 1;
}

// 4: a copy of the definition before the restore point instead of a store and a reload. 1 when
// done.
int32_t recompute_by_motion(LRA_LR *cur, LRA_LR *s, CGINS *restore, CGINS *spill_point) {
    if (LRA_Block.motion_failed || !s->def || !restore) return 0;
    LRA_Block.opnd_lrs.clear();
    if (!Can_Delay_Def(s->def, restore)) return 0;
    std::vector<LRA_LR *> opnds = LRA_Block.opnd_lrs;
    std::vector<LRA_LR *> ending = ending_before(restore);
    int32_t target_cycle = LRA_Cycle(restore);
    bool was_next = LRA_Block.next_to_bind == restore;
    CGINS *copy = LRA_Move_CGINS(s->def, restore, 0);
    if (!copy) return 0;
    copy->CGINS_seq = uint32_t(target_cycle > 0 ? target_cycle - 1 : 0);
    copy->CGINS_flags |= CGF_SPILL;
    copy->CGINS_flags &= ~uint32_t(LRA_CG_PROCESSED);
    if (was_next) LRA_Block.next_to_bind = copy;
    LRA_Block.loads++;
    LRA_Renumber_Cycles();
    Split_LRA_LR(s, cur, spill_point, copy);
    // The copy reads the operands once more.
    for (LRA_LR *o : opnds)
        if (o) o->uses = uint16_t(o->uses + 1);
    extend_to(ending, copy);
    Last_Read_At_Moved(opnds, copy);
    free_victim(s);
    return 1;
}

}  // namespace lra_spill_driver_impl

void LRA_spill_driver(LRA_LR *cur, LRA_LR *s) {
    using namespace lra_spill_driver_impl;
    // 1.
    if (!s || !valid_reg(s->reg) || !is_busy(s->reg)) return;
    // 2.
    if (s->tn->TN_size > 4 && collapse_paired_instructions(s, cur->def ? cur->def : LRA_Sets.current) &&
        !(s->flags & LLR_LIVE_OUT) && LR_Start(cur) >= LR_End(s)) {
        if (LRA_Trace(0x8)) fprintf(out(), "Spill no longer needed after special handling of pairs\n");
        return;
    }
    // 3.
    CGINS *p = Spill_Point(s, cur);
    LRA_Block.motion_failed = 0;
    const bool motion = !LRA_Trace(0x4000);
    if (motion) {
        if (move_def_down(cur, s)) return;
        if (move_store_up(s, p)) return;
    }
    // 4.
    CGINS *r = find_liveout_restore_point(s, cur);
    if (!(motion && recompute_by_motion(cur, s, r, p))) {
        // 5.
        static REGSET spare;
        if (!spare.words) REGSET_Init(&spare);
        BV_Assign(&spare, LRA_LR_Class_Regs(s));
        BV_And_With(&spare, &Allocatable_Regs);
        BV_Diff_With(&spare, &LRA_Sets.busy);
        int32_t reg = BV_Find_Next(&spare, 1);
        if (!(reg > 0 && spill_lr_to_register(s, cur, reg, r, &spare))) spill_lr_to_memory(s, cur, r, p);
        free_victim(s);
    }
    // 6.
    if (Current_TN >= LRA_Unit.tn_len) lra_grow_tn_tables();
}

CGINS *Spill_Point(LRA_LR *s, LRA_LR *cur) {
    using namespace lra_spill_driver_impl;
    BB *bb = LRA_Block.bb;
    CGINS *start = s->def ? s->def : (bb ? bb->BB_firstCG : nullptr);
    if (!start) return nullptr;
    CGINS *limit = cur->def ? cur->def->CGINS_prev : nullptr;
    CGINS *last = start;
    for (CGINS *c = start; c && c != cur->def; c = c->CGINS_next) {
        if (c != start && CGINS_Uses_TN(s->tn, c)) last = c;
        if (c == limit) break;
    }
    // The spill goes after the pair's second half, where the whole value exists.
    if (LRA_Is_Pair(last) && last->CGINS_ins->INS_TN == s->tn && (last->CGINS_flags & LRA_CG_FIRST_OF_PAIR)) {
        CGINS *mate = Find_Pair_Mate(last);
        if (mate && (!cur->def || LRA_Cycle(mate) < LRA_Cycle(cur->def))) last = mate;
    }
    // Right after the definition the store would wait for the value: step over a little.
    if (last == s->def && last != limit) {
        for (int32_t k = 0; k < 2; k++) {
            CGINS *n = last->CGINS_next;
            if (!n || n == cur->def || is_branch(n) || LRA_Lock_Flags(n)) break;
            last = n;
            if (n == limit) break;
        }
    }
    // A store between a local branch and its label would be skipped on the branch's path: it goes
    // after the label when the current range starts later, else before the branch.
    CGINS *label = nullptr;
    if (CGINS *bc = local_branch_around(last, &label)) {
        if (!cur->def || LRA_Cycle(label) < LRA_Cycle(cur->def)) last = label;
        else if (bc->CGINS_prev && (!s->def || LRA_Cycle(s->def) < LRA_Cycle(bc))) last = bc->CGINS_prev;
    }
    return last;
}

namespace lra_spill_driver_impl {

CGINS *restore_point(LRA_LR *s, LRA_LR *cur) {
    if (s->flags & LLR_LIVE_OUT) {
        if (LRA_Trace(0x80)) fprintf(out(), "<lra special> looking for restore-point for liveout LR\n");
        CGINS *lu = s->last_use;
        bool early = !s->uses || !lu || LRA_Cycle(lu) <= LR_Start(cur);
        if (!early && LRA_Is_Pair(lu) && !(lu->CGINS_flags & LRA_CG_FIRST_OF_PAIR)) {
            CGINS *first = Find_Pair_Mate(lu);
            early = first && LRA_Cycle(first) == LR_Start(cur);
        }
        if (early) return liveout_point_of(s);
    }
    if (!cur->def) return liveout_point_of(s);
    CGINS *from = cur->def->CGINS_next;
    CGINS *cur_mate = (cur->def->CGINS_flags & LRA_CG_FIRST_OF_PAIR) ? Find_Pair_Mate(cur->def) : nullptr;
    CGINS *r = Find_Next_TN_Use(s->tn, 0, from, nullptr, nullptr);
    // A call reads its parameter registers without naming them: when that call is the range's
    // last use and no named use comes before it, the value is reloaded for the call.
    CGINS *lu = s->last_use;
    if (lu && LRA_Implicit_Call_Use(lu, s->tn) && LRA_Cycle(lu) > LRA_Cycle(cur->def) &&
        (!r || LRA_Cycle(r) > LRA_Cycle(lu)))
        r = lu;
    if (!(cur->flags & LLR_MOMENTARY)) {
        if (r && r == cur_mate) r = Find_Next_TN_Use(s->tn, 0, r->CGINS_next, nullptr, nullptr);
        if (!r) {
            if (LRA_Trace(0x80)) {
                fprintf(out(), "<lra_special> uneeded spill/restore code generated for:");
                Print_LRA_LR(s);
            }
            // A value live out is still needed on the way out: never after the final branch.
            if (s->flags & LLR_LIVE_OUT) return liveout_point_of(s);
        }
        return r;
    }
    return r ? r : liveout_point_of(s);
}

}  // namespace lra_spill_driver_impl

CGINS *find_liveout_restore_point(LRA_LR *s, LRA_LR *cur) {
    using namespace lra_spill_driver_impl;
    CGINS *r = restore_point(s, cur);
    // A reload between a local branch and its label would be made on one path only: it goes
    // before the branch when the current range starts before that.
    CGINS *label = nullptr;
    CGINS *bc = r && r->CGINS_prev ? local_branch_around(r->CGINS_prev, &label) : nullptr;
    if (bc && (!cur || LRA_Cycle(bc) > LR_Start(cur))) r = bc;
    return r;
}

void Liveout_Restore_Point() {
    using namespace lra_spill_driver_impl;
    LRA_BLOCK &b = LRA_Block;
    b.liveout_restore = b.liveout_restore_lock = nullptr;
    b.lock_search = 1;
    BB *bb = b.bb;
    if (!bb || !bb->BB_lastCG) return;
    // The address-update markers leave the block before binding: never a restore point.
    CGINS *last = bb->BB_lastCG;
    while (last && opcode(last) == OP_ADDR_UPDATE) last = last->CGINS_prev;
    if (!last) return;
    CGINS *point = nullptr;
    for (CGINS *c = last; c; c = c->CGINS_prev) {
        if (is_call(c) || is_label(c) || opcode(c) == MOP_trap_call) break;
        if (is_branch(c)) point = c;
    }
    if (!point) point = last;
    b.liveout_restore = b.liveout_restore_lock = point;

    // A branch reading a condition its setter left: restoring between the two would split the
    // lock window, so the lock-aware point goes back to the setter.
    CGINS *lock = point;
    while (lock && reads_lock(lock) && !opnd0_hw_reg(lock)) {
        CGINS *c = lock->CGINS_prev;
        while (c && is_label(c)) c = c->CGINS_prev;
        while (c && !sets_lock(c)) c = c->CGINS_prev;
        if (!c) {
            b.lock_search = 0;
            break;
        }
        lock = c;
        b.liveout_restore_lock = c;
    }
    if (LRA_Trace(0x8)) {
        fprintf(out(), "Liveout_Restore_Point:\n");
        print_ins(b.liveout_restore);
        fprintf(out(), "Lock_Liveout_Restore_Point:\n");
        print_ins(b.liveout_restore_lock);
    }
}
