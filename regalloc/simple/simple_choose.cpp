// Register choice of the simple binder: the first free register of the TN's class (or the
// preferred one); with the careful flag also keeping clear of registers that live-in values still
// need and of volatile registers across calls; and, with nothing free, the victim whose owner was
// last referenced farthest up.
#include <climits>

#include "codegen/cgins.h"
#include "codegen/expand/ppc_pre_alloc.h"
#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/md/opcode_codes.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/simple/simple_alloc.h"
#include "regalloc/simple/simple_internal.h"

namespace {

void drop_overlapping(REGSET *set, int32_t reg) {
    if (reg <= 0 || reg >= CRDT_ROW_COUNT) return;
    BV_And_With(set, CRDT_Rows[reg].CRDT_non_overlap);
    BV_Clear_Bit(set, reg);
}

int32_t first_of(REGSET *set) { return BV_Find_Next(set, 1); }

// The two work sets of the choice, made once per run.
struct WORK_SETS {
    REGSET cand, keep;
};
WORK_SETS &work_sets() {
    static WORK_SETS w;
    if (!w.cand.words) {
        REGSET_Init(&w.cand);
        REGSET_Init(&w.keep);
    }
    return w;
}

// Entry registers still needed somewhere between the definition (cycle def_cycle) and here.
void drop_entry_registers(REGSET *set, const TN *tn, int32_t def_cycle) {
    for (const SIMPLE_ENTRY &e : Simple_Block.entries)
        if (e.tn != tn && e.last_use > def_cycle) drop_overlapping(set, e.reg);
}

bool overlaps_current(int32_t r) {
    const CGINS *c = Simple_Block.current;
    if (!c) return false;
    if (c->CGINS_res_reg > 0 && Regs_Overlap(r, c->CGINS_res_reg)) return true;
    for (int32_t k = 0; k < 4 && k < c->CGINS_ins->INS_nopnds; k++)
        if (c->CGINS_opnd_reg[k] > 0 && Regs_Overlap(r, c->CGINS_opnd_reg[k])) return true;
    return false;
}

bool entry_reserved(int32_t r, const TN *tn, int32_t def_cycle) {
    for (const SIMPLE_ENTRY &e : Simple_Block.entries)
        if (e.tn != tn && e.last_use > def_cycle && Regs_Overlap(r, e.reg)) return true;
    return false;
}

// The cycle of each owner's nearest reference above the current point (-1 when none), by the
// owner's register row, from the references kept per TN.
void previous_references(int32_t *prev) {
    for (int32_t q = 0; q < CRDT_ROW_COUNT; q++) {
        const TN *o = Simple_Reg_Owner[q];
        prev[q] = q > 0 && o ? Simple_Prev_Ref_Cycle(o) : -1;
    }
#ifndef NDEBUG
    // The same by one walk up, which serves every owner.
    int32_t scan[CRDT_ROW_COUNT];
    int32_t missing = 0;
    for (int32_t q = 0; q < CRDT_ROW_COUNT; q++) {
        scan[q] = -1;
        missing += q > 0 && Simple_Reg_Owner[q] != nullptr;
    }
    for (const CGINS *c = Simple_Block.current ? Simple_Block.current->CGINS_prev : nullptr; c && missing;
         c = c->CGINS_prev) {
        for (int32_t q = 1; q < CRDT_ROW_COUNT; q++) {
            const TN *o = Simple_Reg_Owner[q];
            if (!o || scan[q] >= 0 || !Simple_Refers_To(c, o)) continue;
            scan[q] = Simple_Cycle(c);
            missing--;
        }
    }
    for (int32_t q = 1; q < CRDT_ROW_COUNT; q++)
        if (Simple_Reg_Owner[q] && scan[q] != prev[q])
            VX_INTERNAL_ERROR("kept previous reference of TN%d differs from the scan in BB:%d",
                              int(Simple_Reg_Owner[q]->TN_number), int(Simple_Block.bb ? Simple_Block.bb->BB_num : 0));
#endif
}

// The latest previous reference among the owners of registers overlapping r; -2 when r cannot
// be taken from them.
int32_t victim_score(int32_t r, const int32_t *prev) {
    const CGINS *cur = Simple_Block.current;
    int32_t score = -2;
    for (int32_t q = 1; q < CRDT_ROW_COUNT; q++) {
        TN *o = Simple_Reg_Owner[q];
        if (!o || !Regs_Overlap(q, r)) continue;
        if ((o->TN_flags & TN_PARM) || !BV_Bit(&Allocatable_Regs, q)) return -2;
        if (cur && Simple_Refers_To(cur, o)) return -2;
        const SIMPLE_ENTRY *e = Simple_Find_Entry(o);
        if (e && e->last_use >= Simple_Cycle(cur)) return -2;
        if (score == -2 || prev[q] > score) score = prev[q];
    }
    return score;
}

// Whether a TN of a fixed register other than tn holds a register overlapping r.
bool fixed_owner(int32_t r, const TN *tn) {
    for (int32_t q = 1; q < CRDT_ROW_COUNT; q++) {
        const TN *o = Simple_Reg_Owner[q];
        if (o && o != tn && (o->TN_flags & TN_PARM) && Regs_Overlap(q, r)) return true;
    }
    return false;
}

// The definition of the value of tn that the current instruction reads. The second half of a
// split pair that writes tn (a = a + b in two words) still reads the value from before its first
// half, which already wrote the other word: the search starts above that first half, so that a
// call between the earlier definition and here is seen and the pair kept out of the registers
// the call changes.
CGINS *operand_def(const TN *tn) {
    CGINS *from = Simple_Block.current;
    if (from && (from->CGINS_flags & CGF_PAIR_SECOND) && from->CGINS_ins->INS_TN == tn)
        if (CGINS *first = Simple_Pair_Mate(from)) from = first;
    return Simple_Prev_Def_Near(from, tn);
}

// Whether r can be had by evicting values that came into the block in registers: every holder
// of a register overlapping r is a value of no fixed register, not read by the current
// instruction, and every value live on entry that still needs r above the definition is one of
// these holders with its entry value (eviction stores it at the block's start, reloads it where
// it is read and so gives up r above).
bool entry_evictable(int32_t r, const TN *tn, int32_t def_cycle) {
    const CGINS *cur = Simple_Block.current;
    for (int32_t q = 1; q < CRDT_ROW_COUNT; q++) {
        TN *o = Simple_Reg_Owner[q];
        if (!o || !Regs_Overlap(q, r)) continue;
        if ((o->TN_flags & TN_PARM) || !BV_Bit(&Allocatable_Regs, q)) return false;
        if (cur && Simple_Refers_To(cur, o)) return false;
    }
    for (const SIMPLE_ENTRY &e : Simple_Block.entries) {
        if (e.tn == tn || e.last_use <= def_cycle || !Regs_Overlap(r, e.reg)) continue;
        bool held = false;
        for (int32_t q = 1; q < CRDT_ROW_COUNT && !held; q++)
            held = Simple_Reg_Owner[q] == e.tn && Regs_Overlap(q, r);
        if (!held || Simple_Prev_Def_Near(Simple_Block.current, e.tn)) return false;
    }
    return true;
}

}  // namespace

int32_t Simple_Pick_Victim(TN *tn, int32_t rclass, int32_t across_call) {
    SIMPLE_BLOCK &S = Simple_Block;
    CGINS *def = operand_def(tn);
    int32_t def_cycle = def ? Simple_Cycle(def) : -1;
    REGSET *members = RClass_Rows[rclass].RC_set;
    int32_t best = 0, best_score = INT_MAX;
    int32_t prev[CRDT_ROW_COUNT];
    previous_references(prev);
    // A register of the class that the current instruction leaves alone and that strict binding
    // allows here.
    auto candidate = [&](int32_t r) {
        if (!BV_Bit(members, r) || !BV_Bit(&Allocatable_Regs, r) || overlaps_current(r)) return false;
        if (Strict_Binding_Mode && !BV_Bit(&S.non_parm_regs, r)) return false;
        return !(Strict_Binding_Mode && across_call && BV_Bit(&Simple_Parm_Overlap, r));
    };
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++) {
        if (!candidate(r) || entry_reserved(r, tn, def_cycle)) continue;
        int32_t score = victim_score(r, prev);
        if (score == -2) continue;
        if (score < best_score) {
            best = r;
            best_score = score;
        }
    }
    if (best) return best;
    // Past the strict binding's rules, but never a register an argument holds for a later call:
    // eviction leaves fixed registers to their TNs, so the two values would share it.
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
        if (BV_Bit(members, r) && BV_Bit(&Allocatable_Regs, r) && !overlaps_current(r) &&
            !entry_reserved(r, tn, def_cycle) && !fixed_owner(r, tn))
            return r;
    // Global allocation may leave a block free registers but no free pair (a 64-bit value of an
    // expansion it did not count): a value that passes through in a register makes room then.
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
        if (candidate(r) && entry_evictable(r, tn, def_cycle)) return r;
    return 0;
}

int32_t Simple_Choose_Reg(TN *tn, int32_t preferred, int32_t at_result) {
    SIMPLE_BLOCK &S = Simple_Block;
    if ((tn->TN_flags & TN_PARM) && tn->TN_reg > 0) {
        if (Is_PIC_Base_TN(tn)) Simple_Take_Reg(tn->TN_reg, tn);
        return tn->TN_reg;
    }
    int32_t rclass = Simple_TN_Class(tn);
    if (rclass <= 0 || rclass >= RCLASS_COUNT || !RClass_Rows[rclass].RC_set)
        VX_INTERNAL_ERROR("no register for TN%d in BB:%d", int(tn->TN_number), int(S.bb ? S.bb->BB_num : 0));
    WORK_SETS &w = work_sets();
    BV_And(&w.cand, RClass_Rows[rclass].RC_set, &Simple_Free_Regs);
    bool careful = S.careful || (S.current && S.current->CGINS_ins->INS_opcode == MOP_gprcombine);
    int32_t across = 0;
    if (careful) {
        CGINS *def = at_result ? S.current : operand_def(tn);
        const SIMPLE_ENTRY *entry = Simple_Find_Entry(tn);
        if (entry && !def && !at_result) return entry->reg;
        drop_entry_registers(&w.cand, tn, def ? Simple_Cycle(def) : -1);
        across = !at_result && Simple_Call_Between(def);
        if (across) {
            BV_And(&w.keep, &w.cand, &Call_Preserved_Regs);
            // A callee recorded CLOSED may write callee-saved registers and leave them to us.
            if (IRA_On) BV_And_With(&w.keep, &S.ira_kept);
            if (Strict_Binding_Mode) BV_Diff_With(&w.keep, &Simple_Parm_Overlap);
            if (!BV_Is_Empty(&w.keep))
                BV_Assign(&w.cand, &w.keep);
            else
                Spill_Across_Calls(tn, def);
        }
    }
    if (preferred > 0 && preferred < REGSET_BITS && BV_Bit(&w.cand, preferred)) return preferred;
    int32_t r = first_of(&w.cand);
    if (r > 0) return r;
    r = Simple_Pick_Victim(tn, rclass, across);
    if (r <= 0) VX_INTERNAL_ERROR("no register for TN%d in BB:%d", int(tn->TN_number), int(S.bb ? S.bb->BB_num : 0));
    Simple_Evict_Overlapping(r, tn);
    return r;
}
