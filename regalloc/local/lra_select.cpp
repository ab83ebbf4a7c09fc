// Register choice for the range an instruction defines: a register fixed by a binding, a
// calling convention or a call result is kept; every other range chooses from its class minus
// the busy set, limited to the registers its calls leave alone when it crosses one and kept off
// the registers that forced ranges starting inside it will need. Of what remains the first in
// table order is taken, unless the value comes from a move whose source dies there or goes into
// a forced register at its last use: then that register, so the copy costs nothing.
#include "regalloc/local/lra_local.h"

#include "core/diag/trace.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/lra_dump.h"
#include "regalloc/shared/tn_reload.h"

namespace lra_select_impl {

FILE *out() { return Trace_File ? Trace_File : stdout; }

bool valid_reg(int32_t reg) { return reg > 0 && reg < CRDT_ROW_COUNT; }
bool is_busy(int32_t reg) { return valid_reg(reg) && BV_Bit(&LRA_Sets.busy, reg); }

void drop_overlapping(REGSET *set, int32_t reg) {
    if (!valid_reg(reg)) return;
    if (CRDT_Rows[reg].CRDT_non_overlap) BV_And_With(set, CRDT_Rows[reg].CRDT_non_overlap);
    BV_Clear_Bit(set, reg);
}

int32_t tn_num(const TN *tn) { return tn ? int32_t(tn->TN_number) : 0; }

void print_reg_name(int32_t reg) {
    if (valid_reg(reg)) fPrint_Reg(out(), reg);
}

// A register that no range of the block can hold: nothing but this definition will ever
// claim it, so nothing has to be spilled to take it.
bool held_by_no_range(int32_t reg) {
    if (BV_Bit(&Allocatable_Regs, reg)) return false;
    for (LRA_LR *o = LRA_Block.lrs; o; o = o->next)
        if ((o->flags & LLR_HAS_REG) && valid_reg(o->reg) && LRA_TN_Bound(o->tn) == o && Regs_Overlap(o->reg, reg))
            return false;
    return true;
}

// The candidates of a range before the busy set is taken away.
void class_candidates(LRA_LR *lr, REGSET *cands) {
    BV_Assign(cands, LRA_LR_Class_Regs(lr));
    if (!(lr->flags & LLR_THRU_CALL)) return;
    LRA_Regs_Kept_Over_LR(lr, &LRA_Sets.ira_work1);
    BV_And_With(cands, &LRA_Sets.ira_work1);
    if (IRA_On) Use_Conflict_Complex_Spill(lr, cands);
    BV_And_With(cands, &Allocatable_Regs);
}

// The last copy instruction of a (possibly two-instruction) copy that starts at first.
CGINS *copy_end(CGINS *first) {
    CGINS *last = first;
    if (LRA_Is_Pair(first))
        while (last->CGINS_next && LRA_Is_Pair(last->CGINS_next) && last->CGINS_next->CGINS_ins->INS_TN == first->CGINS_ins->INS_TN)
            last = last->CGINS_next;
    return last;
}

// The definition gives up its busy fixed register: it now defines T2, and a copy T := T2 right
// after it (after its pair's second instruction) starts the range that keeps the register.
void rename_off_forced(LRA_LR *lr) {
    TN *t = lr->tn;
    CGINS *def = lr->def;
    TN *t2 = Gen_TN(t->TN_size, (t->TN_flags & TN_FLOAT) ? 1 : 0);
    int32_t number = t2->TN_number;
    *t2 = *t;
    t2->TN_number = number;
    if (t2->TN_flags & TN_PARM) {
        t2->TN_flags &= ~uint32_t(TN_PARM);
        t2->TN_reg = 0;
    }
    lra_grow_tn_tables();

    CGINS *anchor = def;
    if (def->CGINS_flags & LRA_CG_FIRST_OF_PAIR) {
        CGINS *mate = Find_Pair_Mate(def);
        if (mate && def->CGINS_next != mate) move_2nd_of_pair_backward(def, mate, def);
        if (mate) anchor = mate;
    }
    CGINS *copy = Gen_Copy_CGINS_After(t2, t, anchor);
    CGINS *last = copy_end(copy);
    if (last != copy) copy->CGINS_flags |= LRA_CG_FIRST_OF_PAIR;
    for (CGINS *c = def;; c = c->CGINS_next) {
        if (c->CGINS_ins && c->CGINS_ins->INS_TN == t) c->CGINS_ins->INS_TN = t2;
        if (c == anchor) break;
    }
    LRA_Renumber_Cycles();

    // The new range of T takes over everything the old one had from the copy on.
    LRA_LR *n = New_LRA_LR(t);
    n->def = copy;
    n->start = &copy->CGINS_seq;
    n->last_use = lr->last_use;
    n->end = lr->end;
    n->uses = lr->uses;
    n->flags = lr->flags & uint16_t(~(LLR_HAS_REG | LLR_PART_BOUND | LLR_OPEN));
    n->reg = lr->reg;
    n->spill_class = lr->spill_class;

    // The old range moves to T2's chain and ends at the copy.
    for (LRA_LR **p = &LRA_TN_Chain(t); *p; p = &(*p)->tn_next)
        if (*p == lr) {
            *p = lr->tn_next;
            break;
        }
    lr->tn = t2;
    lr->tn_next = LRA_TN_Chain(t2);
    LRA_TN_Chain(t2) = lr;
    lr->last_use = last;
    lr->end = &last->CGINS_seq;
    int32_t uses = 0;
    for (CGINS *c = copy;; c = c->CGINS_next) {
        uses += Count_TN_Operands(c, t2);
        if (c == last) break;
    }
    lr->uses = uint16_t(uses);
    lr->flags &= uint16_t(~(LLR_LIVE_OUT | LLR_THRU_CALL | LLR_FORCED | LLR_PARM_DEF | LLR_REG_FIXED | LLR_MOMENTARY));
    lr->reg = -1;
    for (LRA_LR *&f : LRA_Block.forced)
        if (f == lr) f = n;
    LRA_Block.next_to_bind = copy;
}

}  // namespace lra_select_impl

int32_t setup_register_selection(LRA_LR *lr) {
    using namespace lra_select_impl;
    LRA_SETS &S = LRA_Sets;
    TN *tn = lr->tn;
    if (LRA_Trace(0x4)) {
        fprintf(out(), "* * * * setup for reg selection for LR of TN%d, cycles %d..%d\n", tn_num(tn), LR_Start(lr), LR_End(lr));
        if (LRA_Trace(0x800)) Print_LRA_LR(lr);
    }
    BV_Clear_All(&S.candidates);

    if (LRA_TN_Bound(tn) == lr && valid_reg(lr->reg)) {
        if (LRA_Trace(0x4)) {
            fprintf(out(), "setup_register_selection: partially TN%d: register %d forced, ", tn_num(tn), int(lr->reg));
            print_reg_name(lr->reg);
            fprintf(out(), "\n");
        }
        return lr->reg;
    }

    if ((lr->flags & LLR_FORCED) && valid_reg(lr->reg)) {
        int32_t reg = lr->reg;
        if (!is_busy(reg) || held_by_no_range(reg)) {
            if (LRA_Trace(0x4)) {
                fprintf(out(), "setup_register_selection: TN%d: (forced) reg %d selected, ", tn_num(tn), reg);
                print_reg_name(reg);
                fprintf(out(), "\n");
            }
            return reg;
        }
        if (LRA_Trace(0x4)) {
            fprintf(out(), "TN%d: register %d (invalid) selected (will force reg ", tn_num(tn), -1);
            print_reg_name(reg);
            fprintf(out(), ")\n");
        }
        // The holder of the register has to make room (spilling).
        if (!Reg_Overlaps_Set(reg) || !lr->def) return -1;
        // The register is only kept for this instruction's operands: the definition goes to a
        // fresh TN and a copy fills the fixed register once they are done with it.
        rename_off_forced(lr);
        tn = lr->tn;
    }

    if ((lr->flags & LLR_THRU_CALL) && (lr->flags & (LLR_MEM_IMAGE | LLR_RECOMPUTE)) && lr->uses == 1 &&
        Move_Def_To_Use(lr, 1, lr)) {
        S.instr_deleted = 1;
        if (LRA_Trace(0x4)) fprintf(out(), "setup_register_selection: TN%d: instr deleted\n", tn_num(tn));
        return -1;
    }

    if (!(lr->flags & LLR_THRU_CALL)) {
        BV_Assign(&S.candidates, LRA_LR_Class_Regs(lr));
    } else {
        class_candidates(lr, &S.candidates);
        if (BV_Is_Empty(&S.candidates)) {
            S.instr_deleted = 0;
            split_lr_at_calls(lr);
            if (S.instr_deleted) {
                if (LRA_Trace(0x4)) fprintf(out(), "setup_register_selection: TN%d: instr deleted\n", tn_num(tn));
                return -1;
            }
            class_candidates(lr, &S.candidates);
        }
    }
    BV_Diff_With(&S.candidates, &S.busy);

    BV_Set_All(&S.parm_excl);
    BV_Set_All(&S.liveout_excl);
    S.parm_excl_on = S.liveout_excl_on = 0;
    Restrict_Regs_By_Live_LRs(lr, 0);
    if (S.parm_excl_on) BV_And_With(&S.candidates, &S.parm_excl);
    if (S.liveout_excl_on) BV_And_With(&S.candidates, &S.liveout_excl);
    return -1;
}

void Restrict_Regs_By_Live_LRs(LRA_LR *lr, int32_t mode) {
    using namespace lra_select_impl;
    LRA_SETS &S = LRA_Sets;
    int32_t start = LR_Start(lr), end = LR_End(lr);
    // check_paired_interference may reorder the block, but not the forced list.
    std::vector<LRA_LR *> forced = LRA_Block.forced;
    for (LRA_LR *f : forced) {
        if (f == lr || !valid_reg(f->reg)) continue;
        int32_t fs = LR_Start(f);
        if (fs < start || fs >= end) continue;
        if (check_paired_interference(lr, f)) continue;
        if (f->flags & LLR_PARM_DEF) {
            drop_overlapping(&S.parm_excl, f->reg);
            S.parm_excl_on = 1;
        }
        if (mode == 0 && (f->flags & LLR_LIVE_OUT)) {
            drop_overlapping(&S.liveout_excl, f->reg);
            S.liveout_excl_on = 1;
        }
    }
}

int32_t check_paired_interference(LRA_LR *l, LRA_LR *f) {
    using namespace lra_select_impl;
    CGINS *lu = l->last_use;
    if (!lu || !f->def || !LRA_Is_Pair(lu) || l->uses <= 1 || (l->flags & LLR_LIVE_OUT)) return 0;
    if (Find_Pair_Mate(lu) != f->def) return 0;
    if (l->tn->TN_size != f->tn->TN_size) {
        if (LRA_Trace(0x8)) {
            fprintf(out(), "LR TN%d (%d bytes), and iLR TN%d (%d bytes):\n", tn_num(l->tn), int(l->tn->TN_size),
                    tn_num(f->tn), int(f->tn->TN_size));
            Print_LRA_LR(l);
            Print_LRA_LR(f);
        }
        return 0;
    }
    if (LR_Start(l) >= LR_Start(f)) return 0;
    bool adjacent = f->def->CGINS_next == lu;
    if (!adjacent && !l->def) return 0;
    if (!adjacent && Find_Next_TN_Use(l->tn, 0, f->def->CGINS_next, nullptr, nullptr) != lu) return 0;
    if (!adjacent) collapse_paired_instructions(l, LRA_Sets.current ? LRA_Sets.current : f->def);
    if (LRA_Trace(0x8)) {
        fprintf(out(), "LR TN%d and iLR TN%d have simple paired interference:\n", tn_num(l->tn), tn_num(f->tn));
        fprintf(out(), "\nLR:");
        Print_LRA_LR(l);
        fprintf(out(), "\niLR:");
        Print_LRA_LR(f);
    }
    return 1;
}

int32_t get_reg_for_lr(LRA_LR *lr) {
    using namespace lra_select_impl;
    REGSET *cands = &LRA_Sets.candidates;
    TN *tn = lr->tn;
    if (LRA_Trace(0x4))
        fprintf(out(), "* * * * selecting register for LR of %d-byte TN%d, cycles %d..%d\n", int(tn->TN_size), tn_num(tn),
                LR_Start(lr), LR_End(lr));
    int32_t reg = BV_Find_Next(cands, 1);
    if (reg > 0) {
        auto in_cands = [&](int32_t r) { return valid_reg(r) && r < REGSET_BITS && BV_Bit(cands, r); };
        // A move whose source dies here: the same register makes it a no-op.
        CGINS *defs[2] = {lr->def, lr->def && LRA_Is_Pair(lr->def) ? Find_Pair_Mate(lr->def) : nullptr};
        for (CGINS *d : defs) {
            if (!d || !d->CGINS_ins) continue;
            const INS *ins = d->CGINS_ins;
            if (ins->INS_opcode != MOP_or || ins->INS_nopnds != 2 || !ins->INS_opnd[0]) continue;
            if (ins->INS_opnd[1] != Zero_TN && ins->INS_opnd[1] != Zero_I8_TN) continue;
            LRA_LR *src = LRA_LR_Ending_At(d, nullptr, ins->INS_opnd[0]);
            if (src && in_cands(src->reg)) {
                reg = src->reg;
                break;
            }
        }
        // A value whose last use fills a fixed register: that register, so the copy vanishes.
        if (CGINS *lu = lr->last_use) {
            TN *res = LRA_Result_TN(lu);
            LRA_LR *dest = res && LRA_Real_Result(res) ? Find_LRA_LR_Of_Def(lu, res) : nullptr;
            if (dest && dest != lr && (dest->flags & LLR_FORCED) && in_cands(dest->reg)) reg = dest->reg;
        }
    } else {
        reg = -1;
    }
    if (LRA_Trace(0x4)) {
        fprintf(out(), "get_reg_for_lr: TN%d: register %d selected", tn_num(tn), reg);
        if (reg > 0) {
            fprintf(out(), ", ");
            print_reg_name(reg);
        }
        fprintf(out(), "\n");
    }
    return reg;
}

void alloc_call_result_reg(TN *tn, CGINS *call) {
    using namespace lra_select_impl;
    if (!tn || !call || TN_Is_Literal(tn)) return;
    LRA_LR *lr = Find_LRA_LR_Of_Def(call, tn);
    if (!lr) return;
    int32_t reg = tn->TN_reg;
    if (!valid_reg(reg)) reg = lr->reg;
    if (!valid_reg(reg)) return;
    if (IRA_On && (lr->flags & LLR_MOMENTARY) && is_busy(reg)) {
        // Nothing reads the result and the register still holds a value the callee is known to
        // leave alone: writing it would destroy that value.
        if (LRA_Trace(0x4 | 0x80)) {
            fprintf(out(), "<lra> IRA: call result for TN%d not used\n", tn_num(tn));
            print_lr_range(lr);
        }
        Free_LRA_LR(lr);
        if (LRA_Trace(0x800) && LRA_Block.bb) Print_LRA_BB(LRA_Block.bb, "after deleting momentary CALL LR");
        return;
    }
    LRA_Reserve_Register(lr, reg, call, tn_num(tn));
    if (LRA_Trace(0x4)) {
        fprintf(out(), "<lra> (call result) alloc for TN%d, reg %d => ", tn_num(tn), reg);
        print_reg_name(reg);
        fprintf(out(), ", for result of above instruction, cycles %d..%d\n", LR_Start(lr), LR_End(lr));
    }
    if (lr->flags & LLR_MOMENTARY) LRA_Free_Register(reg, tn_num(tn));
}
