// Instruction motion inside a scheduled block to avoid spill code: a definition moved down to
// just before its next use (its register is then free over the stretch it left), a copy of a
// definition placed before a later use (a reload by recomputation), and the last use of a
// competing value moved up before the current definition. The tests here decide whether such a
// motion keeps the block's meaning: every value the moved instruction reads must still be in its
// register where it lands, no memory it reads may be written on the way, and no branch, lock or
// register pair may be crossed or split.
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/sched/mem_access.h"
#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "optimizer/alias/alias_queries.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/cgins_search.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/ira.h"
#include "regalloc/shared/lra_dump.h"
#include "regalloc/shared/reg_usage.h"
#include "regalloc/shared/regset.h"
#include "regalloc/simple/simple_internal.h"

namespace lra_motion_impl {

FILE *out() { return Trace_File ? Trace_File : stdout; }

bool motion_off() { return LRA_Trace(0x4000); }
bool tracing() { return LRA_Trace(0x8 | 0x80); }
int32_t bb_num() { return LRA_Block.bb ? int32_t(LRA_Block.bb->BB_num) : 0; }
int32_t tn_num(const TN *t) { return t ? int32_t(t->TN_number) : 0; }
void print_ins(CGINS *c) {
    if (c) Print_CGINS_With_Regs(c, LRA_Trace(0x100));
    else fputs("\t(none)\n", out());
}

bool valid_reg(int32_t reg) { return reg > 0 && reg < CRDT_ROW_COUNT; }

const OPDT *row_of(const CGINS *c) { return c && c->CGINS_ins ? Opdt_Row(c->CGINS_ins->INS_opcode) : nullptr; }
uint32_t props(const CGINS *c) {
    const OPDT *r = row_of(c);
    return r ? r->OPDT_props : 0;
}
uint32_t opflags(const CGINS *c) {
    const OPDT *r = row_of(c);
    return r ? r->OPDT_flags : 0;
}
bool is_load(const CGINS *c) { return (props(c) & OPP_LOAD) != 0; }
bool is_store(const CGINS *c) { return (props(c) & OPP_STORE) != 0; }
bool is_update(const CGINS *c) { return (opflags(c) & OPF_UPDATE) != 0; }
bool is_call(const CGINS *c) { return (c->CGINS_flags & CGF_CALL) || (props(c) & OPP_CALL); }
// A branch: the branch property of the opcode row (calls carry it too), or the label and trap
// instructions that end straight-line code as a branch does.
bool is_branch(const CGINS *c) {
    int32_t op = c->CGINS_ins ? c->CGINS_ins->INS_opcode : 0;
    return (props(c) & OPP_BRANCH) || op == MOP_label || op == MOP_gdiv_trap_call || op == MOP_trap_call;
}
bool is_lock(const CGINS *c) { return (c->CGINS_flags & CGF_COND_HOLDER) != 0; }
// The condition-register and carry readers: the instruction depends on a setter before it.
bool has_reservation(const CGINS *c) { return (opflags(c) & (OPF_READS_CR | OPF_READS_CARRY)) != 0; }

// The dedicated TNs that stand for one register throughout the unit (the list binding uses).
bool unit_wide(const TN *t) {
    return t && (t == Sp_TN || t == FP_tn || t == Zero_TN || t == Zero_I8_TN || t == Zero_R4_TN || t == Zero_R8_TN ||
                 t == Near_Data_TN || t == Near_Data2_TN);
}

// The base operand an update form writes back (operand 0 of a load, 1 of a store); null none.
const TN *update_base(const CGINS *c) {
    if (!is_update(c)) return nullptr;
    int32_t k = is_load(c) ? 0 : 1;
    const INS *ins = c->CGINS_ins;
    return k < ins->INS_nopnds ? ins->INS_opnd[k] : nullptr;
}

// Whether x writes the TN: as its result, or as the base an update form moves.
bool writes_tn(const CGINS *x, const TN *t) {
    const TN *r = x->CGINS_ins ? x->CGINS_ins->INS_TN : nullptr;
    return (r == t && LRA_Real_Result(r)) || update_base(x) == t;
}

// The instructions from `from` up to, not including, `to`; false when `to` is not reached.
template <typename F>
bool each_between(CGINS *from, CGINS *to, F f) {
    for (CGINS *x = from; x; x = x->CGINS_next) {
        if (x == to) return true;
        f(x);
    }
    return to == nullptr;
}

// The first instruction from `from` up to, not including, `to` for which f holds, or null. The
// tests that one touch decides stop there instead of walking the rest of a long stretch.
template <typename F>
CGINS *first_between(CGINS *from, CGINS *to, F f) {
    for (CGINS *x = from; x && x != to; x = x->CGINS_next)
        if (f(x)) return x;
    return nullptr;
}

bool precedes_by_walk(const CGINS *a, const CGINS *b) {
    for (const CGINS *x = a->CGINS_next; x; x = x->CGINS_next)
        if (x == b) return true;
    return false;
}

// Whether x is in the block's list: Remove_CGINS clears both links of what it takes out.
bool listed(const CGINS *x) {
    const BB *bb = LRA_Block.bb;
    return bb && (x == bb->BB_firstCG || (x->CGINS_prev && x->CGINS_prev->CGINS_next == x));
}

// Whether a comes before b in the block. While the numbering is current the cycle words say it
// at once; a walk made every motion test of a long block cost the rest of the block.
bool precedes(const CGINS *a, const CGINS *b) {
    if (!a || !b || a == b) return false;
    if (!LRA_Numbering_Current() || !listed(a) || !listed(b)) return precedes_by_walk(a, b);
    bool before = a->CGINS_seq < b->CGINS_seq;
#ifndef NDEBUG
    if (before != precedes_by_walk(a, b))
        VX_INTERNAL_ERROR("BB:%d: cycles %d and %d disagree with the block's order", bb_num(), int(a->CGINS_seq),
                          int(b->CGINS_seq));
#endif
    return before;
}

// Whether register reg survives the call: kept across calls, or outside what the callee is
// recorded to change.
bool call_keeps(const CGINS *call, int32_t reg) {
    if (!IRA_On) return BV_Bit(&Call_Preserved_Regs, reg) != 0;
    const REGSET *used = IRA_Regs_Used_By_Call(call->CGINS_ins ? call->CGINS_ins->INS_AST : nullptr);
    if (!used) return BV_Bit(&Call_Preserved_Regs, reg) != 0;
    for (int32_t r = 1; r < CRDT_ROW_COUNT && r < REGSET_BITS; r++)
        if (BV_Bit(used, r) && Regs_Overlap(r, reg)) return false;
    return true;
}

// The memory a load or store names: its alias TN, null when nothing describes it.
const TN *memory_tn(const CGINS *c) { return Mem_Access_TN(c); }

// Whether the call may write (or, with uses, also read) the memory that alias TN m names. A call
// nothing describes may touch anything.
bool call_touches(const CGINS *call, const TN *m, bool uses) {
    TN *ct = CGINS_Call_TN(call, nullptr);
    if (!ct) ct = call->CGINS_ins ? call->CGINS_ins->INS_TN : nullptr;
    if (!m || !ct || !(ct->TN_flags & TN_HAS_XTN) || !ct->TN_xtn) return true;
    return (uses ? Call_Uses_TN(ct, m) : Call_Mods_TN(ct, m)) != 0;
}

// Whether memory access x may touch the location that alias TN m names.
bool access_touches(const CGINS *x, const TN *m) {
    const TN *xt = memory_tn(x);
    if (!m || !xt) return true;
    return may_alias_load(xt, m) != 0;
}

void add_opnd_lr(LRA_LR *lr) {
    auto &v = LRA_Block.opnd_lrs;
    if (std::find(v.begin(), v.end(), lr) == v.end()) v.push_back(lr);
}

// Every reference of the block's ranges to instruction `old` goes to `now`.
void redirect_ranges(CGINS *old, CGINS *now) {
    for (LRA_LR *lr = LRA_Block.lrs; lr; lr = lr->next) {
        if (lr->def == old) lr->def = now;
        if (lr->last_use == old) lr->last_use = now;
        if (lr->start == &old->CGINS_seq) lr->start = &now->CGINS_seq;
        if (lr->end == &old->CGINS_seq) lr->end = &now->CGINS_seq;
    }
}

// Whether placing an instruction right before x would come between the two halves of a pair.
bool splits_pair(const CGINS *x) {
    const CGINS *p = x ? x->CGINS_prev : nullptr;
    return p && LRA_Is_Pair(p) && LRA_Is_Pair(x) && p->CGINS_ins->INS_TN == x->CGINS_ins->INS_TN;
}

bool holds_reg(const LRA_LR *lr) {
    return lr && (lr->flags & LLR_HAS_REG) && !(lr->flags & LLR_REG_FREED) && valid_reg(lr->reg);
}

void free_lr_reg(LRA_LR *lr) {
    if (holds_reg(lr)) {
        LRA_Free_Register(lr->reg, lr->tn->TN_number);
        lr->flags |= LLR_REG_FREED;
    }
    lr->flags &= uint16_t(~LLR_HAS_REG);
    if (!(lr->flags & LLR_REG_FIXED)) lr->reg = -1;
}

// A range that ended before the motion's target now ends at the moved instruction; it takes its
// register back when nothing took it in between.
void extend_to(LRA_LR *o, CGINS *now) {
    o->last_use = now;
    if (!(o->flags & LLR_LIVE_OUT)) o->end = &now->CGINS_seq;
    o->flags &= uint16_t(~LLR_MOMENTARY);
    if (valid_reg(o->reg) && (o->flags & (LLR_HAS_REG | LLR_REG_FREED)) && !BV_Bit(&LRA_Sets.busy, o->reg))
        LRA_Reserve_Register(o, o->reg, nullptr, o->tn->TN_number);
}

// The latest instruction before `before` (back to `limit`, exclusive) naming the TN; null none.
CGINS *latest_use_before(CGINS *before, const CGINS *limit, const TN *t) {
    for (CGINS *c = before ? before->CGINS_prev : nullptr; c && c != limit; c = c->CGINS_prev)
        if (Count_TN_Operands(c, t) > 0) return c;
    return nullptr;
}

// The latest instruction in [from, to) naming the TN; null none.
CGINS *last_read_from(CGINS *from, CGINS *to, const TN *t) {
    CGINS *last = nullptr;
    for (CGINS *c = from; c && c != to; c = c->CGINS_next)
        if (Count_TN_Operands(c, t) > 0) last = c;
    return last;
}

// A forced range starting inside [from, to) that needs a register overlapping reg.
bool forced_claims(int32_t reg, int32_t from, int32_t to, const LRA_LR *self) {
    for (const LRA_LR *f : LRA_Block.forced) {
        if (f == self || !valid_reg(f->reg)) continue;
        int32_t s = LR_Start(f);
        if (s >= from && s < to && Regs_Overlap(f->reg, reg)) return true;
    }
    return false;
}

}  // namespace lra_motion_impl

using namespace lra_motion_impl;

int32_t Has_Barrier_Between(CGINS *from, CGINS *to) {
    for (CGINS *x = from; x; x = x->CGINS_next) {
        if (x->CGINS_ins && is_branch(x) && !is_call(x)) return 1;
        if (x == to) break;
    }
    return 0;
}

int32_t Has_Pair_Operand(const CGINS *cg) {
    if (!cg || !cg->CGINS_ins) return 0;
    const INS *ins = cg->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        const TN *o = ins->INS_opnd[k];
        if (o && !TN_Is_Literal(o) && o->TN_size == 8 && !(o->TN_flags & TN_FLOAT)) return 1;
    }
    return 0;
}

int32_t Operand_Available_At(TN *opnd, CGINS *def, CGINS *target) {
    if (!opnd || TN_Is_Literal(opnd)) return 1;
    if (!def || !target) return 0;
    // Whatever the stretch moves past, it must not write the operand: an update form moves its
    // base register, and a dedicated TN may be set (the stack pointer of an alloca).
    if (first_between(def->CGINS_next, target, [&](CGINS *x) { return writes_tn(x, opnd); })) return 0;
    if (unit_wide(opnd)) return 1;

    LRA_LR *o = Find_LRA_LR_At(def, opnd);
    if (!o) return 0;
    int32_t t_cyc = LRA_Cycle(target), d_cyc = LRA_Cycle(def);
    if (LR_End(o) >= t_cyc) {
        add_opnd_lr(o);
        return 1;
    }
    // The range ends before the target: it has to be stretched, so no later range of the TN may
    // exist and its register must stay untouched up to the target.
    if (o->tn_next || LRA_TN_Chain(opnd) != o) return 0;
    int32_t reg = o->reg;
    if (!valid_reg(reg) || Reg_Overlaps_Set(reg)) return 0;
    for (CGINS *x = def; x && x != target; x = x->CGINS_next) {
        if (Is_Clobbering_Call(x) && !call_keeps(x, reg)) return 0;
        if (x->CGINS_res_reg > 0 && Regs_Overlap(x->CGINS_res_reg, reg)) return 0;
    }
    // Any other range holding (or fixed to) an overlapping register over the stretch.
    for (LRA_LR *r = LRA_Block.lrs; r; r = r->next) {
        if (r == o || !valid_reg(r->reg) || !Regs_Overlap(r->reg, reg)) continue;
        bool claims = (r->flags & (LLR_HAS_REG | LLR_FORCED | LLR_REG_FIXED)) != 0;
        if (!claims) continue;
        int32_t s = LR_Start(r), e = LR_End(r);
        if ((s < t_cyc && e > d_cyc) || s == d_cyc) return 0;
    }
    add_opnd_lr(o);
    return 1;
}

int32_t Can_Delay_Def(CGINS *def, CGINS *target) {
    LRA_Block.opnd_lrs.clear();
    if (motion_off() || !def || !target || def == target || !def->CGINS_ins || !target->CGINS_ins) return 0;
    TN *r = LRA_Result_TN(def);
    if (LRA_Is_Pair(def)) {
        if (tracing())
            fprintf(out(), "Abandoning attempt to move paired-def LR for TN%d in BB:%d\n", tn_num(r), bb_num());
        return 0;
    }
    if (Has_Pair_Operand(def)) {
        if (tracing())
            fprintf(out(), "Abandoning attempt to move paired-opnd LR for TN%d in BB:%d\n", tn_num(r), bb_num());
        return 0;
    }
    if (def->CGINS_next == target || !precedes(def, target) || splits_pair(target)) return 0;
    if (is_update(def) || is_call(def) || (props(def) & OPP_INSERT) || has_reservation(def)) return 0;
    // Nothing but a value-producing instruction moves: not a store, branch or marker.
    if (is_store(def) || is_branch(def) || (def->CGINS_flags & (CGF_BOUNDARY | CGF_CALL_SEQ))) return 0;
    if (is_lock(def)) return 0;
    if (LRA_Lock_Flags(def) && In_Locked_Window(LRA_Cycle(target))) return 0;
    if (!r || !LRA_Real_Result(r) || (r->TN_flags & (TN_VOLATILE | TN_PARM))) return 0;

    // Nothing is gained when the stretch holds only what the target reads.
    const INS *ti = target->CGINS_ins;
    if (LRA_Cycle(target) - LRA_Cycle(def) <= ti->INS_nopnds) {
        bool all_feed = true;
        each_between(def, target, [&](CGINS *x) {
            TN *xr = LRA_Result_TN(x);
            all_feed = all_feed && xr && LRA_Real_Result(xr) && Count_TN_Operands(target, xr) > 0;
        });
        if (all_feed) return 0;
    }
    // The value itself must not be read or written again before the target; nor may a branch
    // lie between. The first is asked first: a touch usually comes soon after the definition.
    if (first_between(def->CGINS_next, target, [&](CGINS *x) { return Count_TN_Operands(x, r) || writes_tn(x, r); }))
        return 0;
    if (Has_Barrier_Between(def->CGINS_next, target->CGINS_prev)) return 0;

    // Every operand still in its register at the target; at most one of them of the result's
    // class, or the motion would hold more registers of that class than it frees.
    const INS *di = def->CGINS_ins;
    int32_t rclass = Simple_TN_Class(r), same_class = 0;
    for (int32_t k = 0; k < di->INS_nopnds; k++) {
        TN *o = di->INS_opnd[k];
        if (!o || TN_Is_Literal(o) || o == Frame_Base_TN) continue;
        bool seen = false;
        for (int32_t j = 0; j < k; j++) seen = seen || di->INS_opnd[j] == o;
        if (seen) continue;
        size_t before = LRA_Block.opnd_lrs.size();
        if (!Operand_Available_At(o, def, target)) {
            LRA_Block.opnd_lrs.clear();
            return 0;
        }
        if (LRA_Block.opnd_lrs.size() > before && Simple_TN_Class(o) == rclass && ++same_class > 1) {
            LRA_Block.opnd_lrs.clear();
            return 0;
        }
    }

    // A load must find its memory as it was.
    if (is_load(def)) {
        const TN *m = memory_tn(def);
        bool written = false;
        each_between(def->CGINS_next, target, [&](CGINS *x) {
            if (written) return;
            if (is_call(x)) written = call_touches(x, m, false);
            else if (is_store(x)) written = access_touches(x, m);
        });
        if (written) {
            LRA_Block.opnd_lrs.clear();
            return 0;
        }
    }
    if (tracing()) fprintf(out(), "Can_Delay_Def: return TRUE for TN%d in BB:%d\n", tn_num(r), bb_num());
    return 1;
}

CGINS *Adjust_Move_Target(CGINS *def, CGINS *target) {
    if (!def || !target || !is_load(def)) return target;
    CGINS *next = LRA_Block.next_to_bind;
    if (!next) return target;
    bool counted = LRA_Block.since_motion > 3 || !(def->CGINS_flags & LRA_CG_MOVED);
    if (!counted || LRA_Cycle(target) < LRA_Cycle(next) + 3) return target;
    // Two instructions between the load and its use hide the load's latency.
    CGINS *p1 = target->CGINS_prev, *p2 = p1 ? p1->CGINS_prev : nullptr;
    if (!p1 || !p2 || is_call(p1) || is_call(p2) || p2 == def || p1 == def || !precedes(def, p2) || splits_pair(p2))
        return target;
    return p2;
}

CGINS *LRA_Move_CGINS(CGINS *cg, CGINS *before, int32_t move) {
    BB *bb = LRA_Block.bb;
    if (LRA_Trace(0x8)) {
        fprintf(out(), "BB:%d -- Moving:\n", bb_num());
        print_ins(cg);
        fputs("To between:\n", out());
        print_ins(before ? before->CGINS_prev : (bb ? bb->BB_lastCG : nullptr));
        print_ins(before);
        if (cg->CGINS_flags & CGF_SPILL) fputs("\t(This is a spill/restore instruction.)\n", out());
    }
    // The stretch whose numbers the move changes: from the old place down to the new one, or from
    // the new place down to the old one.
    bool span = move && listed(cg) && (!before || listed(before)) && LRA_Numbering_Current();
    CGINS *span_from = nullptr;
    const CGINS *span_to = nullptr;
    if (span && (!before || LRA_Cycle(before) > LRA_Cycle(cg))) {
        span_from = cg->CGINS_prev;
        span_to = before;
    } else if (span) {
        span_from = before->CGINS_prev;
        span_to = cg->CGINS_next;
    }
    CGINS *copy = Gen_CGINS_Copy(cg->CGINS_ins);
    copy->CGINS_flags = cg->CGINS_flags | LRA_CG_MOVED;
    copy->CGINS_insch = cg->CGINS_insch;
    copy->CGINS_mem_tn = cg->CGINS_mem_tn;
    copy->CGINS_num = cg->CGINS_num;
    copy->CGINS_nres = cg->CGINS_nres;
    for (int32_t k = 0; k < 4; k++) copy->CGINS_opnd_reg[k] = cg->CGINS_opnd_reg[k];
    copy->CGINS_res_reg = cg->CGINS_res_reg;
    if (before) {
        Insert_CGINS(bb, copy, before, 1);
        copy->CGINS_seq = before->CGINS_seq - 1;
    } else {
        Insert_CGINS(bb, copy, nullptr, 0);
        copy->CGINS_seq = LRA_Block.last_cycle + 1;
    }
    if (move) {
        if (LRA_Block.next_to_bind == cg) LRA_Block.next_to_bind = cg->CGINS_next;
        Remove_CGINS(bb, cg, 1);
        redirect_ranges(cg, copy);
    }
    LRA_Block.moved_at = span ? CGINS_List_Changes : LRA_NOT_NUMBERED;
    LRA_Block.moved_from = span_from;
    LRA_Block.moved_to = span_to;
    LRA_Block.since_motion = 0;
    return copy;
}

void Last_Read_At_Moved(const std::vector<LRA_LR *> &opnds, CGINS *moved) {
    // Binding writes a range's register into the reads from its definition up to its last read
    // only. A range live out of the block keeps its end, but its last read may lie before the
    // place the instruction moved to, which would then name no register for that operand.
    for (LRA_LR *o : opnds)
        if (o && o->last_use && o->last_use != moved && precedes(o->last_use, moved)) o->last_use = moved;
}

int32_t Move_Def_To_Use(LRA_LR *lr, int32_t move, LRA_LR *cur) {
    if (motion_off() || !lr || !lr->tn) return 0;
    TN *tn = lr->tn;
    if (lr->flags & LLR_MOMENTARY) {
        if (tracing())
            fprintf(out(), "Abandoning attempt to move momentary LR for TN%d in BB:%d\n", tn_num(tn), bb_num());
        return 0;
    }
    CGINS *def = lr->def;
    if (!def || !def->CGINS_ins || is_update(def)) return 0;
    if (LRA_Is_Pair(def)) {
        if (tracing())
            fprintf(out(), "Abandoning attempt to move paired-def LR for TN%d in BB:%d\n", tn_num(tn), bb_num());
        return 0;
    }
    // Duplicating splits the range against the current one, which must be another.
    if (!move && (!cur || cur == lr || !cur->def)) return 0;

    CGINS *target = def->CGINS_next ? Find_Next_TN_Use(tn, 0, def->CGINS_next, lr->last_use, nullptr) : nullptr;
    bool restore_point = false;
    if (!target) {
        if (!(lr->flags & LLR_LIVE_OUT)) return 0;
        if (LRA_Lock_Flags(def) && !LRA_Block.lock_search) return 0;
        target = LRA_Block.liveout_restore;
        restore_point = true;
        if (!target) return 0;
    }
    if (target == def->CGINS_next || (def->CGINS_next && target == def->CGINS_next->CGINS_next)) return 0;
    if (!move && !restore_point) target = Adjust_Move_Target(def, target);
    if (!Can_Delay_Def(def, target)) return 0;

    if (tracing()) {
        if (move)
            fprintf(out(), "avoid SPILL by moving def of tn%d (BB:%d) (from %d to %d)\n", tn_num(tn), bb_num(),
                    LRA_Cycle(def), LRA_Cycle(target));
        else  // only direct calls reach this: the allocator always moves, and its spill driver duplicates on its own
            fprintf(out(), "SKIP RESTORE of tn%d in BB:%d (dupl def near cycle %d)\n", tn_num(tn), bb_num(),
                    LRA_Cycle(target));
    }
    // The operand ranges that have to be stretched, decided while the cycles are still the old.
    std::vector<LRA_LR *> collected = LRA_Block.opnd_lrs, stretched;
    for (LRA_LR *o : collected)
        if (LR_End(o) < LRA_Cycle(target)) stretched.push_back(o);

    CGINS *moved = LRA_Move_CGINS(def, target, move);
    moved->CGINS_flags &= ~uint32_t(LRA_CG_PROCESSED);
    // Numbered first, so that the order question below is answered by the numbers, not by a
    // walk that goes on to the block's end when the moved instruction comes after the next.
    LRA_Renumber_Cycles();
    CGINS *next = LRA_Block.next_to_bind;
    if (!next || precedes(moved, next)) LRA_Block.next_to_bind = moved;

    if (!move) {
        LRA_Block.loads++;
        moved->CGINS_flags |= CGF_SPILL;
        CGINS *end = latest_use_before(cur->def, def, tn);
        if (!end) end = def;
        // The copy reads its operands once more; should the split find the copy needless and
        // delete it, the deletion takes that use back.
        for (LRA_LR *o : collected)
            if (o->uses < UINT16_MAX) o->uses++;
        CGINS *after = moved->CGINS_next;
        bool kept = Split_LRA_LR(lr, cur, end, moved) != nullptr || precedes(def, moved);
        free_lr_reg(lr);
        if (!kept) {
            if (LRA_Block.next_to_bind == moved) LRA_Block.next_to_bind = after;
            LRA_Renumber_Cycles();
            lra_grow_tn_tables();
            return 1;
        }
    } else {
        // The range now starts at the moved definition and is given a register there.
        free_lr_reg(lr);
        lr->def = moved;
        lr->start = &moved->CGINS_seq;
        if (!lr->last_use && !(lr->flags & LLR_LIVE_OUT)) lr->end = lr->start;
    }
    for (LRA_LR *o : stretched) extend_to(o, moved);
    Last_Read_At_Moved(collected, moved);
    LRA_Renumber_Cycles();
    lra_grow_tn_tables();
    return 1;
}

int32_t Can_Move_Use_Up(LRA_LR *p, LRA_LR *cur) {
    LRA_Block.opnd_lrs.clear();
    if (motion_off() || !LRA_Trace(0x400) || !p || !cur || !cur->def || (p->flags & LLR_LIVE_OUT)) return 0;
    CGINS *use = p->last_use, *cdef = cur->def;
    if (!use || !use->CGINS_ins || !precedes(cdef, use) || splits_pair(cdef)) return 0;
    if (is_update(use) || is_load(use) || is_store(use) || LRA_Is_Pair(use) || (props(use) & OPP_INSERT)) return 0;
    // Nothing whose place matters to others: no call, branch, lock or condition-register user.
    if (LRA_Opcode_Not_Plain(use) || is_lock(use) || LRA_Lock_Flags(use) || has_reservation(use)) return 0;
    if (Has_Barrier_Between(cdef, use)) return 0;
    if (Find_Next_TN_Use(p->tn, 0, cdef->CGINS_next, use, nullptr) != use) return 0;

    TN *r = LRA_Result_TN(use);
    LRA_LR *res = nullptr;
    if (r && LRA_Real_Result(r)) {
        res = Find_LRA_LR_Of_Def(use, r);
        if (!res || (res->flags & (LLR_FORCED | LLR_HAS_REG)) || (r->TN_flags & (TN_VOLATILE | TN_PARM))) return 0;
        // The result's TN must not be read or written over the stretch it now covers.
        if (first_between(cdef, use, [&](CGINS *x) { return Count_TN_Operands(x, r) || writes_tn(x, r); })) return 0;
    }
    // Every operand already in its register and left alone up to the use.
    const INS *ui = use->CGINS_ins;
    int32_t with_reg = 0;
    for (int32_t k = 0; k < ui->INS_nopnds; k++) {
        TN *o = ui->INS_opnd[k];
        if (!o || TN_Is_Literal(o)) continue;
        bool written = false;
        each_between(cdef, use, [&](CGINS *x) { written = written || writes_tn(x, o); });
        if (written) return 0;
        if (unit_wide(o)) continue;
        LRA_LR *lr = Find_LRA_LR_At(use, o);
        if (!holds_reg(lr) || LRA_TN_Bound(o) != lr) return 0;
        add_opnd_lr(lr);
        with_reg++;
    }
    if (with_reg < 2) return 0;
    if (!res) return 1;

    // The result takes the register of an operand that dies at the use and is read nowhere
    // between the current definition and it; never the competing value's, which the current
    // range is to have.
    int32_t from = LRA_Cycle(cdef) - 1, to = LR_End(res);
    const REGSET *cls = LRA_LR_Class_Regs(res);
    bool calls = false;
    for (CGINS *x = cdef; x; x = x->CGINS_next) {
        if (LRA_Cycle(x) > to) break;
        calls = calls || Is_Clobbering_Call(x);
    }
    for (LRA_LR *o : LRA_Block.opnd_lrs) {
        if (o == p || o->last_use != use || (o->flags & LLR_LIVE_OUT) || !BV_Bit(cls, o->reg)) continue;
        if (Find_Next_TN_Use(o->tn, 0, cdef, use->CGINS_prev, nullptr)) continue;
        if (Reg_Overlaps_Set(o->reg) || forced_claims(o->reg, from, to, res)) continue;
        bool kept = true;
        for (CGINS *x = cdef; x && kept && LRA_Cycle(x) <= to; x = x->CGINS_next)
            if (Is_Clobbering_Call(x)) kept = call_keeps(x, o->reg);
        if (calls && !kept) continue;
        return 1;
    }
    return 0;
}

void Move_Use_Up(LRA_LR *p, LRA_LR *cur) {
    if (!p || !cur || !cur->def || !p->last_use) return;
    CGINS *use = p->last_use, *cdef = cur->def;
    TN *r = LRA_Result_TN(use);
    LRA_LR *res = r && LRA_Real_Result(r) ? Find_LRA_LR_Of_Def(use, r) : nullptr;
    // The operands that die at the use, each with the last instruction still reading it over the
    // stretch the use leaves (null: none, it dies at the moved use).
    std::vector<std::pair<LRA_LR *, CGINS *>> dying;
    for (LRA_LR *o : LRA_Block.opnd_lrs)
        if (o->last_use == use && !(o->flags & LLR_LIVE_OUT))
            dying.push_back({o, last_read_from(cdef, use, o->tn)});
    // The operands that live on out of the block keep their registers; a read of theirs over
    // the stretch stays their last read, which binding must reach.
    std::vector<std::pair<LRA_LR *, CGINS *>> live_on;
    for (LRA_LR *o : LRA_Block.opnd_lrs)
        if (o->last_use == use && (o->flags & LLR_LIVE_OUT))
            if (CGINS *last = last_read_from(cdef, use, o->tn)) live_on.push_back({o, last});
    std::vector<LRA_LR *> opnds = LRA_Block.opnd_lrs;

    CGINS *moved = LRA_Move_CGINS(use, cdef, 1);
    moved->CGINS_flags |= LRA_CG_PROCESSED;
    for (auto &[o, last] : live_on) o->last_use = last;
    LRA_Renumber_Cycles();
    int32_t donor = -1;
    const REGSET *cls = res ? LRA_LR_Class_Regs(res) : nullptr;
    for (auto &[o, last] : dying) {
        if (last && last != cdef) {
            // Still read after the current definition: it lives on to that read.
            o->last_use = last;
            o->end = &last->CGINS_seq;
            continue;
        }
        if (last == cdef) {
            o->last_use = cdef;
            o->end = &cdef->CGINS_seq;
            if (tracing()) fputs("Free reg because new lastuse is cur_def\n", out());
        }
        int32_t reg = o->reg;
        free_lr_reg(o);
        o->reg = int16_t(reg);
        if (res && donor < 0 && o != p && !last && cls && BV_Bit(cls, reg)) donor = reg;
    }
    if (res && donor > 0) {
        LRA_Reserve_Register(res, donor, moved, r->TN_number);
    } else if (res && Trace_On(TK_WORD4, 4)) {
        fputs("\nThe current LR:\n", out());
        Print_LRA_LR(cur);
        fputs("\nThe modified spill LR:\n", out());
        Print_LRA_LR(p);
        fputs("\nThe modified lastuse LR:\n", out());
        Print_LRA_LR(res);
        fputs("\nThe modified operand LRs:\n", out());
        for (LRA_LR *o : opnds) Print_LRA_LR(o);
    }
}

int32_t Can_Move_Store_Up(CGINS *from, CGINS *store) {
    if (motion_off() || !store || !store->CGINS_ins || !is_store(store)) return 0;
    const TN *st = store->CGINS_ins->INS_TN;
    bool exc_volatile = st && (st->TN_flags & TN_EXCVOL);
    const TN *m = memory_tn(store);
    bool described = m && m != st && (m->TN_flags & TN_LOAD);
    if (!exc_volatile && !described) return 0;
    bool blocked = false;
    bool reached = each_between(from, store, [&](CGINS *x) {
        if (blocked) return;
        if (is_call(x)) {
            // A call that reads the place would read the new value early.
            blocked = exc_volatile ? Is_Clobbering_Call(x) || call_touches(x, described ? m : nullptr, true)
                                   : call_touches(x, m, true);
        } else if (is_load(x) || is_store(x)) {
            blocked = access_touches(x, described ? m : nullptr);
        }
    });
    return reached && !blocked;
}
