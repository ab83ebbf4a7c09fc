// The register sets of local selection: the busy set (what may not be handed out now), the
// temporary reservations of one instruction, the class set of a range and the registers that
// survive the calls a range crosses. Reserving marks a register together with everything that
// shares storage with it; freeing clears the register and its components and then every
// composite left without a busy component, so the busy set never claims a pair whose halves are
// both free, nor frees a pair one of whose halves is still held.
#include "regalloc/local/lra_local.h"

#include "core/diag/trace.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/ira.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/simple/simple_internal.h"

LRA_SETS LRA_Sets;

namespace lra_regs_impl {

bool valid_reg(int32_t reg) { return reg > 0 && reg < CRDT_ROW_COUNT; }

void make_set(REGSET *set) {
    if (!set->words) REGSET_Init(set);
}

FILE *trace_out() { return Trace_File ? Trace_File : stdout; }

// Adds the register and every register sharing storage with it.
void mark_busy(REGSET *set, int32_t reg) {
    BV_Set_Bit(set, reg);
    const BV *apart = CRDT_Rows[reg].CRDT_non_overlap;
    if (!apart) return;
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
        if (!BV_Bit(apart, r)) BV_Set_Bit(set, r);
}

TN *tn_numbered(int32_t tn_num) {
    if (tn_num < 2 || tn_num >= Current_TN || !TN_Table || tn_num > TN_Table_Capacity) return nullptr;
    return TN_Table[tn_num];
}

}  // namespace lra_regs_impl

void LRA_Sets_Init() {
    using namespace lra_regs_impl;
    // Every set is made once per run; the IRA work sets too, so that a later unit that turns
    // IRA on finds them.
    LRA_SETS &S = LRA_Sets;
    for (REGSET *set : {&S.busy, &S.temp_reserved, &S.candidates, &S.saved_candidates, &S.parm_excl,
                        &S.liveout_excl, &S.call_split_work, &S.ira_work1, &S.ira_work2})
        make_set(set);
    for (int32_t &f : S.freed) f = -1;
    for (int32_t &t : S.temp_slots) t = -1;
    S.pair_reuse = -1;
    S.instr_deleted = 0;
    S.parm_excl_on = S.liveout_excl_on = 0;
    S.current = nullptr;
}

const REGSET *LRA_LR_Class_Regs(const LRA_LR *lr) {
    static REGSET none;
    if (!none.words) REGSET_Init(&none);
    if (!lr || !lr->tn) return &none;
    // The class expansion recorded for the TN is the one its instructions accept (a count or
    // condition register is not a general register of the same size); the TN's rclass, kept
    // in the cache by TN number, serves a TN that expansion did not class.
    int32_t rclass = Simple_TN_Class(lr->tn);
    if (rclass <= 0 || rclass >= RCLASS_COUNT || !RClass_Rows[rclass].RC_set) return &none;
    return RClass_Rows[rclass].RC_set;
}

void LRA_Regs_Kept_Over_LR(const LRA_LR *lr, REGSET *out) {
    if (!out->words) REGSET_Init(out);
    if (!IRA_On || !lr) {
        BV_Assign(out, &Call_Preserved_Regs);
        return;
    }
    // The callees' recorded sets: what none of the calls the range crosses may change.
    BV_Clear_All(out);
    BB *bb = LRA_Block.bb;
    CGINS *from = lr->def ? lr->def : bb ? bb->BB_firstCG : nullptr;
    // A live-out range runs to the block end; one without a use lives only at its definition.
    CGINS *to = (lr->flags & LLR_LIVE_OUT) ? nullptr : lr->last_use ? lr->last_use : from;
    for (CGINS *c = from; c; c = c->CGINS_next) {
        if (Is_Clobbering_Call(c)) BV_Or_With(out, IRA_Regs_Used_By_Call(c->CGINS_ins ? c->CGINS_ins->INS_AST : nullptr));
        if (c == to) break;
    }
    BV_Not(out, out);
}

void LRA_Reserve_Register(LRA_LR *lr, int32_t reg, CGINS *cg, int32_t tn_num) {
    using namespace lra_regs_impl;
    if (!valid_reg(reg)) return;
    mark_busy(&LRA_Sets.busy, reg);
    bool partial = false;
    if (lr) {
        LRA_LR *&bound = LRA_TN_Bound(lr->tn);
        partial = cg && LRA_Is_Pair(cg) && !bound;
        if (partial)
            lr->flags |= LLR_PART_BOUND;
        else
            lr->flags &= uint16_t(~LLR_PART_BOUND);
        lr->flags = uint16_t((lr->flags | LLR_HAS_REG) & ~LLR_REG_FREED);
        lr->reg = int16_t(reg);
        LRA_Note_Held(lr);
        bound = lr;
    }
    if (LRA_Trace(0x4)) {
        FILE *f = trace_out();
        fprintf(f, "\tReserve register ");
        fPrint_Reg(f, reg);
        fprintf(f, " (CRDT[%d], TN%d)", int(reg), int(tn_num));
        if (partial) fprintf(f, " (reg partially bound to TN)");
        fprintf(f, "\n");
    }
}

void LRA_Free_Register(int32_t reg, int32_t tn_num) {
    using namespace lra_regs_impl;
    if (LRA_Trace(0x4)) {
        FILE *f = trace_out();
        fprintf(f, "\tFree register ");
        fPrint_Reg(f, reg);
        fprintf(f, " (CRDT[%d], TN%d)\n", int(reg), int(tn_num));
    }
    if (TN *tn = tn_numbered(tn_num)) LRA_TN_Bound(tn) = nullptr;
    LRA_Mark_Reg_Free(reg);
}

void LRA_Mark_Reg_Free(int32_t reg) {
    using namespace lra_regs_impl;
    if (!valid_reg(reg) || !BV_Bit(&Allocatable_Regs, reg)) return;
    REGSET *busy = &LRA_Sets.busy;
    BV_Clear_Bit(busy, reg);
    const CRDT &row = CRDT_Rows[reg];
    for (int32_t k = 0; k < 4 && k < row.CRDT_ncomp; k++) {
        int32_t c = row.CRDT_comp[k];
        if (valid_reg(c) && BV_Bit(&Allocatable_Regs, c)) BV_Clear_Bit(busy, c);
    }
    // A composite is free again once none of its components is held.
    for (int32_t p = 1; p < CRDT_ROW_COUNT; p++) {
        const CRDT &pr = CRDT_Rows[p];
        if (pr.CRDT_ncomp < 2 || !BV_Bit(busy, p) || !BV_Bit(&Allocatable_Regs, p) || !Regs_Overlap(p, reg)) continue;
        bool held = false;
        for (int32_t k = 0; k < 4 && k < pr.CRDT_ncomp && !held; k++) {
            int32_t c = pr.CRDT_comp[k];
            held = valid_reg(c) && BV_Bit(busy, c);
        }
        if (!held) BV_Clear_Bit(busy, p);
    }
}

void temp_reserve_register(int32_t reg) {
    using namespace lra_regs_impl;
    if (!valid_reg(reg)) return;
    if (LRA_Trace(0x4)) {
        FILE *f = trace_out();
        fprintf(f, "\ttemporary reserve of reg %d => ", int(reg));
        fPrint_Reg(f, reg);
        fprintf(f, "\n");
    }
    BV_Set_Bit(&LRA_Sets.temp_reserved, reg);
    mark_busy(&LRA_Sets.busy, reg);
}

void temp_release_register(int32_t reg) {
    using namespace lra_regs_impl;
    if (!valid_reg(reg)) return;
    if (LRA_Trace(0x4)) {
        FILE *f = trace_out();
        fprintf(f, "\tfree of temporary reg %d => ", int(reg));
        fPrint_Reg(f, reg);
        fprintf(f, "\n");
    }
    BV_Clear_Bit(&LRA_Sets.temp_reserved, reg);
    LRA_Mark_Reg_Free(reg);
}

int32_t Reg_Overlaps_Set(int32_t reg) {
    using namespace lra_regs_impl;
    if (!valid_reg(reg) || !LRA_Sets.temp_reserved.words) return 0;
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
        if (BV_Bit(&LRA_Sets.temp_reserved, r) && Regs_Overlap(r, reg)) return 1;
    return 0;
}

void Use_Conflict_Complex_Spill(const LRA_LR *lr, REGSET *cands) {
    using namespace lra_regs_impl;
    if (!lr || !lr->tn || !lr->last_use || !LRA_Block.bb) return;
    CGINS *from = lr->def ? lr->def->CGINS_next : LRA_Block.bb->BB_firstCG;
    if (!from) return;
    CGINS *use = Find_Next_TN_Use(lr->tn, 0, from, lr->last_use, nullptr);
    if (!use || !use->CGINS_ins) return;
    // A value reloaded for this use must not land on a register another operand of the use
    // already has fixed (a forced range carries its register before it is reserved).
    const INS *ins = use->CGINS_ins;
    int32_t at = LRA_Cycle(use);
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        TN *t = ins->INS_opnd[k];
        if (!t || t == lr->tn || TN_Is_Literal(t)) continue;
        for (LRA_LR *o = LRA_TN_Chain(t); o; o = o->tn_next) {
            if (!(LR_Start(o) < at && at <= LR_End(o)) || !valid_reg(o->reg)) continue;
            if (LRA_Trace(0x80)) {
                FILE *f = trace_out();
                fprintf(f, "<lra special> use conflict for complex-spill:\n");
                fprintf(f, "The TNs are: TN%d and TN%d\n", int(lr->tn->TN_number), int(t->TN_number));
                fprintf(f, "Register is: ");
                fPrint_Reg(f, o->reg);
                fprintf(f, "\nUse instruction is:\n");
                Print_CGINS_With_Regs(use, LRA_Trace(0x100));
            }
            BV_And_With(cands, CRDT_Rows[o->reg].CRDT_non_overlap);
            BV_Clear_Bit(cands, o->reg);
            break;
        }
    }
}
