// The allocation step of one instruction: free the registers of the ranges that end here (so
// the result may take one of them), reserve the fixed results of a call, keep the result off
// the few registers it must not overwrite while the instruction still reads them, then choose
// and reserve the result's register. Ranges that end here but whose definition has not been
// processed yet (pair halves, call predecessors taken early) are processed first, so a register
// is never freed before it was given.
#include "regalloc/local/lra_local.h"

#include "core/diag/trace.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/shared/cgins_search.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/regset.h"
#include "regalloc/shared/reg_usage.h"

namespace lra_bind_proc_impl {

FILE *out() { return Trace_File ? Trace_File : stdout; }

bool valid_reg(int32_t reg) { return reg > 0 && reg < CRDT_ROW_COUNT; }
bool is_busy(int32_t reg) { return valid_reg(reg) && BV_Bit(&LRA_Sets.busy, reg); }

int32_t opcode_props(const CGINS *c) {
    const OPDT *row = c->CGINS_ins ? Opdt_Row(c->CGINS_ins->INS_opcode) : nullptr;
    return row ? int32_t(row->OPDT_props) : 0;
}
bool is_load(const CGINS *c) { return (opcode_props(c) & OPP_LOAD) != 0; }
bool is_store(const CGINS *c) { return (opcode_props(c) & OPP_STORE) != 0; }

bool is_zero_tn(const TN *t) { return t && (t == Zero_TN || t == Zero_I8_TN); }
bool is_literal_zero(const TN *t) { return t && TN_Is_Literal(t) && (t->TN_flags & TN_HAS_VALUE) && t->TN_litvalue == 0; }

// What a call to lra_bind_processing keeps in LRA_Sets for its own instruction; a recursive
// call for another instruction must not leave its values behind.
struct STEP_STATE {
    int32_t freed[4];
    int32_t temp_slots[3];
    int32_t pair_reuse;
    CGINS *current;
};
STEP_STATE save_step() {
    STEP_STATE s;
    for (int32_t k = 0; k < 4; k++) s.freed[k] = LRA_Sets.freed[k];
    for (int32_t k = 0; k < 3; k++) s.temp_slots[k] = LRA_Sets.temp_slots[k];
    s.pair_reuse = LRA_Sets.pair_reuse;
    s.current = LRA_Sets.current;
    return s;
}
void restore_step(const STEP_STATE &s) {
    for (int32_t k = 0; k < 4; k++) LRA_Sets.freed[k] = s.freed[k];
    for (int32_t k = 0; k < 3; k++) LRA_Sets.temp_slots[k] = s.temp_slots[k];
    LRA_Sets.pair_reuse = s.pair_reuse;
    LRA_Sets.current = s.current;
}

void process_first(CGINS *cg) {
    if (!cg || (cg->CGINS_flags & LRA_CG_PROCESSED)) return;
    STEP_STATE s = save_step();
    lra_bind_processing(cg);
    restore_step(s);
}

// No range of the TN starts after this one: its spill home is free for others.
bool last_range_of_tn(const LRA_LR *lr) {
    for (const LRA_LR *o = LRA_TN_Chain(lr->tn); o; o = o->tn_next)
        if (o != lr && LR_Start(o) > LR_Start(lr)) return false;
    return true;
}

// Frees one range that ends at the instruction. A range whose register was already freed (the
// first instruction of a pair frees what dies in its mate) is not freed again: its register
// may belong to the pair's result by now. When the first half of a pair has already given the
// TN's new value a register, the bound entry stays with that new value.
void free_ending(LRA_LR *e, int32_t pos, bool only_reuse) {
    if (e->def) process_first(e->def);
    if (only_reuse && e->reg != LRA_Sets.pair_reuse) return;
    if (pos >= 0 && pos < 4) LRA_Sets.freed[pos] = e->reg;
    if (!(e->flags & LLR_HAS_REG) || (e->flags & LLR_REG_FREED) || !valid_reg(e->reg)) return;
    LRA_LR *holder = LRA_TN_Bound(e->tn);
    LRA_Free_Register(e->reg, e->tn->TN_number);
    if (holder && holder != e) LRA_TN_Bound(e->tn) = holder;
    e->flags |= LLR_REG_FREED;
    if (last_range_of_tn(e)) Release_Spill_Home(e->tn, e->last_use ? e->last_use : LRA_Block.bb->BB_lastCG);
}

// The range the instruction's result starts (or, for a pair's second instruction, the one
// its first started). The bound entry is asked only without one: while the old value of the
// TN still lives into the pair's second instruction it holds the bound entry, and it is not
// the range being defined.
LRA_LR *defined_range(CGINS *c, TN *r) {
    LRA_LR *lr = Find_LRA_LR_Of_Def(c, r);
    return lr ? lr : LRA_LR_Of_TN_At(c, r);
}

void free_ranges_ending_at(CGINS *cg, bool only_reuse) {
    if (!cg->CGINS_ins) return;
    if (Is_Clobbering_Call(cg)) {
        // Every range whose last use is the call, whatever slot names it.
        std::vector<LRA_LR *> ending;
        for (LRA_LR *e = LRA_LR_Ending_At(cg, nullptr, nullptr); e; e = LRA_LR_Ending_At(cg, e, nullptr)) ending.push_back(e);
        for (LRA_LR *e : ending) free_ending(e, 0, only_reuse);
        return;
    }
    const INS *ins = cg->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        TN *t = ins->INS_opnd[k];
        if (!t || TN_Is_Literal(t)) continue;
        if (LRA_LR *e = LRA_LR_Ending_At(cg, nullptr, t)) free_ending(e, k, only_reuse);
    }
}

// The first operand of the non-adjacent mate whose dying register the result may take over.
int32_t find_pair_reuse(CGINS *c, CGINS *mate, LRA_LR *range) {
    const INS *ins = mate->CGINS_ins;
    TN *t = nullptr;
    for (int32_t k = 0; k < ins->INS_nopnds && !t; k++) {
        TN *o = ins->INS_opnd[k];
        if (o && !TN_Is_Literal(o) && o != Frame_Base_TN && !is_zero_tn(o)) t = o;
    }
    if (!t || !range) return -1;
    LRA_LR *e = LRA_LR_Ending_At(mate, nullptr, t);
    if (!e) return -1;
    int32_t reg = e->reg;
    if (!valid_reg(reg)) return -1;
    if ((range->flags & LLR_FORCED) && reg != range->reg) return -1;
    if (!BV_Bit(LRA_LR_Class_Regs(range), reg)) return -1;
    if (range->flags & LLR_THRU_CALL) {
        LRA_Regs_Kept_Over_LR(range, &LRA_Sets.ira_work2);
        if (!BV_Bit(&LRA_Sets.ira_work2, reg)) return -1;
    }
    bool both_copies = (c->CGINS_flags & CGF_COPY) && (mate->CGINS_flags & CGF_COPY);
    if (!both_copies && Find_Next_TN_Use(t, 0, c->CGINS_next, mate, nullptr) != mate) return -1;
    if (LRA_Block.forced_override > 0 && reg != LRA_Block.forced_override) return -1;
    return reg;
}

// The pair register made of the two single registers, high word and low word.
int32_t pair_of(int32_t high, int32_t low) {
    for (int32_t p = 1; p < CRDT_ROW_COUNT; p++)
        if (CRDT_Rows[p].CRDT_ncomp == 2 && LRA_Pair_Component(p, true) == high && LRA_Pair_Component(p, false) == low)
            return p;
    return -1;
}

struct TEMPS {
    int32_t regs[4];
    int32_t n = 0;
    void take(int32_t reg) {
        if (!valid_reg(reg) || is_busy(reg) || n >= 4) return;
        temp_reserve_register(reg);
        regs[n++] = reg;
        if (n <= 3) LRA_Sets.temp_slots[n - 1] = reg;
    }
    void release() {
        for (int32_t k = 0; k < n; k++) temp_release_register(regs[k]);
        for (int32_t &s : LRA_Sets.temp_slots) s = -1;
        n = 0;
    }
};

// Registers the result must not take because the instruction (or the next one) still needs
// what they hold.
void reserve_around_result(CGINS *c, TN *r, TEMPS *temps) {
    const INS *ins = c->CGINS_ins;
    const int32_t *freed = LRA_Sets.freed;
    int32_t n = ins->INS_nopnds;
    TN *o0 = n > 0 ? ins->INS_opnd[0] : nullptr;
    TN *o1 = n > 1 ? ins->INS_opnd[1] : nullptr;

    // Half extraction: a word taken out of a dying pair, combined again with another word next.
    if (r->TN_size == 4 && n == 2 && o0 && o0->TN_size == 8 && valid_reg(freed[0]) && CRDT_Rows[freed[0]].CRDT_ncomp == 2 &&
        (!o1 || is_literal_zero(o1) || is_zero_tn(o1)) && freed[1] == -1) {
        CGINS *u = c->CGINS_next ? Find_Next_TN_Use(r, 0, c->CGINS_next, nullptr, nullptr) : nullptr;
        TN *ur = u ? LRA_Result_TN(u) : nullptr;
        if (u && u->CGINS_ins->INS_nopnds == 2 && ur && ur->TN_size == 8) {
            int32_t pos = TN_Operand_Index(u, r);
            if (pos == 0) temps->take(LRA_Pair_Component(freed[0], false));
            else if (pos == 1) temps->take(LRA_Pair_Component(freed[0], true));
        }
    }
    // Word combination: never the pair made of the two dying words the wrong way round.
    if (r->TN_size >= 8 && !is_load(c) && n >= 2 && o0 && o1 && o0->TN_size <= 4 && o1->TN_size <= 4 &&
        valid_reg(freed[0]) && valid_reg(freed[1]) && CRDT_Rows[freed[0]].CRDT_ncomp <= 1 && CRDT_Rows[freed[1]].CRDT_ncomp <= 1)
        temps->take(pair_of(freed[1], freed[0]));
    // Unaligned load: the address must survive until the last part is loaded.
    if ((is_load(c) && (c->CGINS_flags & CGF_UNALIGNED)) || (r->TN_flags & TN_UNALIGNED)) {
        temps->take(freed[0]);
        temps->take(freed[1]);
    }
    // A load with update writes its base as well: a base dying here must not become the loaded
    // value's register, which would name one register twice (an invalid form).
    const OPDT *row = Opdt_Row(ins->INS_opcode);
    if (is_load(c) && row && (row->OPDT_flags & OPF_UPDATE)) temps->take(freed[0]);
}

void trace_alloc(LRA_LR *range, TN *r, int32_t reg) {
    fprintf(out(), "<lra> alloc for TN%d, reg %d => ", int(r->TN_number), int(reg));
    fPrint_Reg(out(), reg);
    fprintf(out(), ", for result of above instruction, cycles %d..%d\n", LR_Start(range), LR_End(range));
}

}  // namespace lra_bind_proc_impl

void lra_bind_processing(CGINS *c) {
    using namespace lra_bind_proc_impl;
    LRA_SETS &S = LRA_Sets;
    if (!c || !c->CGINS_ins) {
        if (c) c->CGINS_flags |= LRA_CG_PROCESSED;
        return;
    }
    TN *r = LRA_Result_TN(c);
    bool real = r && LRA_Real_Result(r);
    bool c_first = (c->CGINS_flags & LRA_CG_FIRST_OF_PAIR) != 0;
    LRA_LR *range = nullptr;

    // 1. The other instruction of a register pair.
    CGINS *mate = nullptr;
    bool adjacent = false;
    if (LRA_Is_Pair(c) && real && !is_load(c) && !is_store(c)) {
        mate = Find_Pair_Mate(c);
        adjacent = mate && c->CGINS_next == mate;
        if (mate && c_first && !adjacent) {
            range = defined_range(c, r);
            static REGSET free_set;
            if (!free_set.words) REGSET_Init(&free_set);
            REGSET *free_regs = &free_set;
            BV_Assign(free_regs, range ? LRA_LR_Class_Regs(range) : &Allocatable_Regs);
            BV_And_With(free_regs, &Allocatable_Regs);
            BV_Diff_With(free_regs, &S.busy);
            BV_And_With(free_regs, &Call_Preserved_Regs);
            if (BV_Is_Empty(free_regs) && range) {
                collapse_paired_instructions(range, c);
                adjacent = c->CGINS_next == mate;
            }
        }
    }

    // 2.
    if (LRA_Trace(0x4)) {
        fprintf(out(), "\nlra_bind_processing(cgins) entered for:\n");
        Print_CGINS_With_Regs(c, LRA_Trace(0x100));
        if (mate) {
            fprintf(out(), "part of pair -- other part:\n");
            Print_CGINS_With_Regs(mate, LRA_Trace(0x100));
        } else if (LRA_Is_Pair(c)) {
            fprintf(out(), "\t(part of pair)\n");
        }
    }

    // 3.
    for (int32_t &f : S.freed) f = -1;
    for (int32_t &t : S.temp_slots) t = -1;
    c->CGINS_flags |= LRA_CG_PROCESSED;
    S.pair_reuse = -1;
    S.current = c;

    // 4. Which of the mate's dying registers are freed here as well.
    bool with_mate = false, only_reuse = false;
    if (mate && c_first) {
        if (adjacent) {
            with_mate = true;
        } else {
            if (!range) range = defined_range(c, r);
            int32_t reuse = find_pair_reuse(c, mate, range);
            if (reuse > 0) {
                S.pair_reuse = reuse;
                with_mate = only_reuse = true;
            }
        }
    } else if (mate && !c_first) {
        TN *mr = LRA_Result_TN(mate);
        if (mr && mate->CGINS_ins->INS_nopnds > 0 && mate->CGINS_ins->INS_opnd[0] == mr) {
            if (LRA_LR *own = Find_LRA_LR_Of_Def(c, r)) {
                LRA_TN_Bound(r) = own;
                own->flags |= LLR_PART_BOUND;
                range = own;
            }
        }
    }

    // 5.
    free_ranges_ending_at(c, false);
    S.current = c;
    if (with_mate) free_ranges_ending_at(mate, only_reuse);
    S.current = c;

    // 6. A call's predecessors first, then its fixed results.
    if (c->CGINS_flags & CGF_CALL) {
        std::vector<CGINS *> preds;
        Settle_Edge_Bridges();
        for (DEPLST *d = c->CGINS_preds; d; d = d->DEPLST_next_pred)
            if (d->DEPLST_from) preds.push_back(d->DEPLST_from);
        for (CGINS *p : preds) process_first(p);
        S.current = c;
        // The register TNs the call delivers its value in, as building opened their ranges.
        TN *results[2];
        int32_t n = LRA_Call_Result_TNs(c, results);
        for (int32_t k = 0; k < n; k++) alloc_call_result_reg(results[k], c);
    }

    // 7.
    if (LRA_Trace(0x4)) Print_CGINS_With_Regs(c, LRA_Trace(0x100));
    if (!real) {
        if (LRA_Trace(0x4)) fprintf(out(), "<lra> above instruction at cycle %d has no result\n", LRA_Cycle(c));
        return;
    }

    // 8.
    TEMPS temps;
    reserve_around_result(c, r, &temps);

    // 9.
    if (!range) range = defined_range(c, r);
    if (!range) {
        temps.release();
        return;
    }

    // 10.
    int32_t reg = -1;
    if (LRA_Block.forced_override > 0) {
        reg = LRA_Block.forced_override;
    } else if (S.pair_reuse > 0) {
        reg = S.pair_reuse;
    } else {
        S.instr_deleted = 0;
        reg = setup_register_selection(range);
        if (S.instr_deleted) {
            S.instr_deleted = 0;
            reg = -1;
        } else if (reg <= 0) {
            reg = get_reg_for_lr(range);
            if (reg <= 0 && !Move_Def_To_Use(range, 1, range)) reg = get_reg_by_spilling(range, c);
        }
    }

    // 11.
    if (reg > 0) {
        LRA_Reserve_Register(range, reg, c, range->tn->TN_number);
        if ((range->flags & LLR_MOMENTARY) && !(c->CGINS_flags & LRA_CG_FIRST_OF_PAIR)) LRA_Free_Register(reg, range->tn->TN_number);
        if (LRA_Trace(0x4)) trace_alloc(range, range->tn, reg);
    }

    // 12.
    temps.release();
}
