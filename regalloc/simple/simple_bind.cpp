// The simple binder's block walk: the block set-up (free set, live-out bindings, entry table,
// cycle numbers, the call marker), then one backward walk that binds each instruction's result
// and operands. A register is freed at the definition that starts its value, so walking upward
// every register in use belongs to a value that is live at that point.
#include <vector>

#include "codegen/cgins.h"
#include "codegen/expand/spill_cgins.h"
#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/unit/ins.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/md/parm_regs.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/ira.h"
#include "regalloc/shared/grb.h"
#include "regalloc/simple/simple_alloc.h"
#include "regalloc/simple/simple_internal.h"
#include "regalloc/shared/tn_query.h"
#include "regalloc/shared/tn_reload.h"

namespace {

bool is_dedicated(const TN *tn) {
    return tn == Sp_TN || tn == FP_tn || tn == Near_Data_TN || tn == Near_Data2_TN || Simple_Is_Zero_TN(tn);
}

bool is_free(int32_t reg) { return reg > 0 && reg < REGSET_BITS && BV_Bit(&Simple_Free_Regs, reg); }

void clear_owners() {
    for (TN *&owner : Simple_Reg_Owner) {
        if (owner) Simple_Set_TN_Reg(owner, 0);
        owner = nullptr;
    }
}

void bind_result_registers(BB *bb) {
    if (bb->BB_ending_type != BB_RETURN) return;
    TN *values[2] = {BB_return_tn(bb), BB_return_tn2(bb)};
    for (int32_t slot = 0; slot < 2; slot++) {
        TN *v = values[slot];
        if (!v) continue;
        // The second value of a two-value return sits in the kind's second result register,
        // where the expansion copies it; a returned literal is copied there like any value.
        TN *rr = Return_Value_Reg_TN(v, slot);
        if (rr && rr->TN_reg > 0 && !GRB_Live_On_Exit(rr, bb)) Build_GRB(rr, rr->TN_reg, bb, 0, 1);
    }
}

void strict_register_sets(BB *bb) {
    BV_Set_All(&Simple_Block.non_parm_regs);
    auto drop = [](const TN *tn) {
        if (!tn || TN_Is_Literal(tn) || !(tn->TN_flags & TN_PARM) || tn->TN_reg <= 0 || tn->TN_reg >= CRDT_ROW_COUNT) return;
        BV_And_With(&Simple_Block.non_parm_regs, CRDT_Rows[tn->TN_reg].CRDT_non_overlap);
        BV_Clear_Bit(&Simple_Block.non_parm_regs, tn->TN_reg);
    };
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
        drop(c->CGINS_ins->INS_TN);
        for (int32_t k = 0; k < c->CGINS_ins->INS_nopnds; k++) drop(c->CGINS_ins->INS_opnd[k]);
    }
}

bool defined_before(const CGINS *at, const TN *tn) {
    for (const CGINS *c = at->CGINS_prev; c; c = c->CGINS_prev)
        if (c->CGINS_ins->INS_TN == tn) return true;
    return false;
}

// Strict mode: the operands of a word combination that arrive in fixed registers or from
// outside the block go through fresh copies, so that the pair can be chosen freely.
void copy_gprcombine_operands(BB *bb) {
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
        if (c->CGINS_ins->INS_opcode != MOP_gprcombine || !c->CGINS_prev) continue;
        for (int32_t k = 0; k < c->CGINS_ins->INS_nopnds; k++) {
            TN *t = c->CGINS_ins->INS_opnd[k];
            if (!t || TN_Is_Literal(t)) continue;
            bool fixed = (t->TN_flags & TN_PARM) && t->TN_reg > 0;
            if (!fixed && defined_before(c, t)) continue;
            CGINS *first = Gen_Copy_CGINS_After(t, nullptr, c->CGINS_prev);
            CGINS *last = first;
            while (last->CGINS_next && last->CGINS_next != c) last = last->CGINS_next;
            c->CGINS_ins->INS_opnd[k] = last->CGINS_ins->INS_TN;
        }
    }
}

void number_cycles(BB *bb) {
    int64_t n = 0;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next, n++) {
        if (n >= Simple_Cycle_Limit) VX_FATAL_ERROR("Too many instructions in one block -- cycle count overflow");
        c->CGINS_seq = uint32_t(n);
    }
}

// Entry last uses and the call marker, in one forward scan.
void scan_forward(BB *bb) {
    SIMPLE_BLOCK &S = Simple_Block;
    std::vector<char> defined(S.entries.size(), 0);
    int32_t end = 0;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
        end = Simple_Cycle(c) + 1;
        for (size_t i = 0; i < S.entries.size(); i++)
            if (!defined[i] && Simple_Uses(c, S.entries[i].tn)) S.entries[i].last_use = Simple_Cycle(c);
        for (size_t i = 0; i < S.entries.size(); i++)
            if (c->CGINS_ins->INS_TN == S.entries[i].tn) defined[i] = 1;
        if (c->CGINS_flags & CGF_CALL) S.call_marker = c;
    }
    // A value that comes in and goes out in its register without a definition is needed throughout.
    for (size_t i = 0; i < S.entries.size(); i++)
        if (!defined[i] && GRB_Live_On_Exit(S.entries[i].tn, bb)) S.entries[i].last_use = end;
}

// Where the block's closing branches start: the first branch below the last local label. A
// branch around a stretch of the block's own (the low-word compare of a 64-bit compare) does not
// close the block; a value evicted inside that stretch by the upward walk is reloaded below it,
// where every path passes and the walk has already been.
CGINS *find_reload_point(BB *bb) {
    CGINS *start = bb->BB_firstCG;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next)
        if (c->CGINS_ins->INS_opcode == MOP_label) start = c->CGINS_next;
    for (CGINS *c = start; c; c = c->CGINS_next) {
        const OPDT *row = Opdt_Row(c->CGINS_ins->INS_opcode);
        if (row && (row->OPDT_props & OPP_BRANCH) && !(c->CGINS_flags & CGF_CALL)) return c;
    }
    return bb->BB_lastCG;
}

void setup_block(BB *bb) {
    SIMPLE_BLOCK &S = Simple_Block;
    if (!Simple_Free_Regs.words) REGSET_Init(&Simple_Free_Regs);
    if (!S.non_parm_regs.words) REGSET_Init(&S.non_parm_regs);
    if (!Simple_Volatile_Regs.words) REGSET_Init(&Simple_Volatile_Regs);
    if (!Simple_Parm_Overlap.words) REGSET_Init(&Simple_Parm_Overlap);
    S.bb = bb;
    S.entries.clear();
    S.homes.clear();
    S.call_marker = S.current = nullptr;
    Simple_Refs_Reset();
    S.released_reg = 0;
    clear_owners();
    BV_Assign(&Simple_Free_Regs, &Allocatable_Regs);
    BV_Not(&Simple_Volatile_Regs, &Call_Preserved_Regs);
    if (!S.ira_kept.words) REGSET_Init(&S.ira_kept);
    BV_Assign(&S.ira_kept, IRA_Regs_Kept_In_Block(bb));
    if (Strict_Binding_Mode) strict_register_sets(bb);
    bind_result_registers(bb);
    for (GRB *g = bb->BB_grb; g; g = g->GRB_next) {
        if (!g->GRB_tn || g->GRB_reg <= 0) continue;
        if (g->GRB_flags & GRB_LIVE_OUT) Simple_Take_Reg(g->GRB_reg, g->GRB_tn);
        if ((g->GRB_flags & GRB_LIVE_IN) && !is_dedicated(g->GRB_tn)) S.entries.push_back({g->GRB_tn, g->GRB_reg, -1, 0});
    }
    if (Strict_Binding_Mode) copy_gprcombine_operands(bb);
    number_cycles(bb);
    scan_forward(bb);
    S.careful = Strict_Binding_Mode || !S.entries.empty() || S.call_marker;
    S.reload_point = find_reload_point(bb);
}

bool is_return_value(const BB *bb, const TN *tn) {
    if (bb->BB_ending_type != BB_RETURN) return false;
    BB *b = const_cast<BB *>(bb);
    return tn == BB_return_tn(b) || tn == BB_return_tn2(b);
}

// A dedicated register's TN (count and link registers, argument registers, the stack pointer)
// may be read by a branch or call that does not name it as an operand: its definition stays.
bool fixed_register(const TN *tn) { return (tn->TN_flags & TN_PARM) && tn->TN_reg > 0 && tn->TN_reg < REGSET_BITS; }

int32_t preferred_for(CGINS *c, int32_t k, TN *t) {
    const INS *ins = c->CGINS_ins;
    if (ins->INS_opcode == MOP_gprcombine && c->CGINS_res_reg > 0) {
        const CRDT &pair = CRDT_Rows[c->CGINS_res_reg];
        if (pair.CRDT_ncomp >= 2 && k < 2) return pair.CRDT_comp[k] > 0 ? pair.CRDT_comp[k] : 0;
    }
    if (t->TN_flags & TN_CALL) {
        int32_t slot = t->TN_def && t->TN_def->INS_opcode == OP_CALL2 ? 1 : 0;
        TN *rr = Result_Reg_TN(t, TN_Is_Float(t), slot);
        if (rr && rr->TN_reg > 0) return rr->TN_reg;
    }
    return Simple_Block.released_reg;
}

void bind_operand(CGINS *c, int32_t k) {
    TN *t = c->CGINS_ins->INS_opnd[k];
    if (!t || TN_Is_Literal(t)) return;
    int32_t reg = Simple_TN_Reg(t);
    if (!reg) reg = Simple_Choose_Reg(t, preferred_for(c, k, t), 0);
    if (Simple_Reg_Owner[reg] != t && !is_free(reg) && !Simple_Is_Zero_TN(t)) Simple_Evict_Overlapping(reg, t);
    if (k < 4) c->CGINS_opnd_reg[k] = int16_t(reg);
    if (Simple_Reg_Owner[reg] != t || Simple_TN_Reg(t) != reg) Simple_Take_Reg(reg, t);
}

// At a call: the result registers' values start here, and the fixed registers that the
// instructions since the previous call set up (arguments, count register) are live until it.
void bind_call(CGINS *c) {
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++) {
        TN *o = Simple_Reg_Owner[r];
        if (!o || !(o->TN_flags & TN_PARM) || !BV_Bit(&Simple_Volatile_Regs, r) || Simple_Uses(c, o)) continue;
        Simple_Release_Reg(r, o);
        if (Simple_Reg_Owner[r] == o) Simple_Reg_Owner[r] = nullptr;
        if (Simple_TN_Reg(o) == r) Simple_Set_TN_Reg(o, 0);
    }
    CGINS *p = c->CGINS_prev;
    for (; p && !(p->CGINS_flags & CGF_CALL); p = p->CGINS_prev) {
        TN *t = p->CGINS_ins->INS_TN;
        if (!t || TN_Is_Literal(t) || (t->TN_flags & TN_DUMMY) || !(t->TN_flags & TN_PARM) || t->TN_reg <= 0) continue;
        if (Simple_TN_Reg(t) == t->TN_reg) continue;
        if (Simple_Reg_Owner[t->TN_reg] != t && !is_free(t->TN_reg)) Simple_Evict_Overlapping(t->TN_reg, t);
        Simple_Take_Reg(t->TN_reg, t);
    }
    Simple_Block.call_marker = p;
}

// The first half of a split pair takes the registers of the second, which was bound first.
void bind_first_half(CGINS *c, CGINS *mate) {
    INS *ins = c->CGINS_ins;
    c->CGINS_res_reg = mate->CGINS_res_reg;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        TN *t = ins->INS_opnd[k];
        if (!t || TN_Is_Literal(t)) continue;
        if (k < 4 && k < mate->CGINS_ins->INS_nopnds && mate->CGINS_ins->INS_opnd[k] == t && mate->CGINS_opnd_reg[k] > 0 &&
            Simple_TN_Reg(t) == mate->CGINS_opnd_reg[k])
            c->CGINS_opnd_reg[k] = mate->CGINS_opnd_reg[k];
        else
            bind_operand(c, k);
    }
    TN *res = ins->INS_TN;
    int32_t reg = c->CGINS_res_reg;
    // A result that the pair also reads keeps its register above the pair.
    if (res && reg > 0 && Simple_Reg_Owner[reg] == res && !Simple_Uses(c, res)) Simple_Release_Reg(reg, res);
}

// The register that the first half of a doubleword load, right above c, writes, or 0. Walking
// upward the pair is free again at c, yet that half writes its register before c reads its base.
int32_t first_half_writes(const CGINS *c) {
    const CGINS *first = c->CGINS_prev;
    const TN *res = c->CGINS_ins->INS_TN;
    const OPDT *row = Opdt_Row(c->CGINS_ins->INS_opcode);
    if (!res || TN_Is_Literal(res) || (res->TN_flags & TN_DUMMY) || !row || !(row->OPDT_props & OPP_LOAD)) return 0;
    if (!(c->CGINS_flags & CGF_PAIR_SECOND) || !first || !(first->CGINS_flags & CGF_PAIR_FIRST) ||
        first->CGINS_ins->INS_TN != res || !(first->CGINS_flags & (CGF_RES_HIGH | CGF_RES_LOW)))
        return 0;
    int32_t reg = Simple_Pair_Component(c->CGINS_res_reg, (first->CGINS_flags & CGF_RES_HIGH) != 0);
    return reg != c->CGINS_res_reg && is_free(reg) ? reg : 0;
}

// Binds operand k, when it has no register yet, away from the register guard: the guard and
// the rows overlapping it are taken out of the free set while the operand chooses, and those of
// them that the choice does not overlap are free again afterwards.
void bind_operand_avoiding(CGINS *c, int32_t k, int32_t guard) {
    TN *t = c->CGINS_ins->INS_opnd[k];
    if (!t || TN_Is_Literal(t) || Simple_TN_Reg(t)) {
        bind_operand(c, k);
        return;
    }
    std::vector<int32_t> cleared;
    for (int32_t r = 1; r < CRDT_ROW_COUNT && r < REGSET_BITS; r++)
        if (is_free(r) && (r == guard || !BV_Bit(CRDT_Rows[guard].CRDT_non_overlap, r))) cleared.push_back(r);
    for (int32_t r : cleared) BV_Clear_Bit(&Simple_Free_Regs, r);
    bind_operand(c, k);
    int32_t chosen = Simple_TN_Reg(t);
    for (int32_t r : cleared)
        if (!chosen || (r != chosen && BV_Bit(CRDT_Rows[chosen].CRDT_non_overlap, r))) BV_Set_Bit(&Simple_Free_Regs, r);
}

// Binds one instruction; 1 when its definition is dead and it is to be unlinked.
int32_t bind_one(BB *bb, CGINS *c) {
    SIMPLE_BLOCK &S = Simple_Block;
    INS *ins = c->CGINS_ins;
    Simple_Refs_Pass(c);
    S.current = c;
    S.released_reg = 0;
    if (c->CGINS_flags & CGF_PAIR_FIRST) {
        if (CGINS *mate = Simple_Pair_Mate(c)) {
            bind_first_half(c, mate);
            return 0;
        }
    }
    TN *res = ins->INS_TN;
    if (res && !TN_Is_Literal(res) && !(res->TN_flags & TN_DUMMY)) {
        int32_t reg = Simple_TN_Reg(res);
        CGINS *first = (c->CGINS_flags & CGF_PAIR_SECOND) ? Simple_Pair_Mate(c) : nullptr;
        if (reg) {
            c->CGINS_res_reg = int16_t(reg);
            // A pair written in two places keeps its register up to the first half.
            if (!first || first == c->CGINS_prev) {
                Simple_Release_Reg(reg, res);
                S.released_reg = res == Sp_TN ? 0 : reg;
            }
        } else if (!(res->TN_flags & TN_LOAD) && !is_return_value(bb, res) && !fixed_register(res) &&
                   !Simple_Special_Class(res)) {
            return 1;
        } else if (Simple_Is_Copy(c) && !(res->TN_flags & TN_PARM) && ins->INS_opnd[0] && !TN_Is_Literal(ins->INS_opnd[0]) &&
                   Simple_TN_Reg(ins->INS_opnd[0])) {
            c->CGINS_res_reg = int16_t(Simple_TN_Reg(ins->INS_opnd[0]));
        } else {
            reg = Simple_Choose_Reg(res, 0, 1);
            // A fixed register written here must not hold another value across this point.
            if (fixed_register(res) && Simple_Reg_Owner[reg] != res && !is_free(reg)) Simple_Evict_Overlapping(reg, res);
            c->CGINS_res_reg = int16_t(reg);
            if (first && first != c->CGINS_prev) Simple_Take_Reg(reg, res);
            else S.released_reg = reg;
        }
    }
    if (c->CGINS_flags & CGF_CALL) bind_call(c);
    int32_t held = 0;
    const OPDT *row = Opdt_Row(ins->INS_opcode);
    bool load = row && (row->OPDT_props & OPP_LOAD);
    if (load && res && ((c->CGINS_flags & (1u << 2)) || (res->TN_flags & TN_UNALIGNED)) && is_free(c->CGINS_res_reg)) {
        held = c->CGINS_res_reg;
        Simple_Take_Reg(held, res);
    }
    // A one-word operand (the base of a doubleword load) must not share the register of the
    // half above; the pair's own halves read as halves keep their registers.
    int32_t guard = first_half_writes(c);
    // Operands in fixed registers first: another operand chosen before them could take such a
    // register and then be evicted from it, leaving the instruction reading one register twice.
    for (int32_t pass = 0; pass < 2; pass++) {
        for (int32_t k = 0; k < ins->INS_nopnds; k++) {
            TN *t = ins->INS_opnd[k];
            bool fixed = t && !TN_Is_Literal(t) && fixed_register(t);
            if (fixed != (pass == 0)) continue;
            if (guard && k < 4 && !(c->CGINS_flags & (CGF_High(k) | CGF_Low(k))))
                bind_operand_avoiding(c, k, guard);
            else
                bind_operand(c, k);
        }
    }
    if (held && Simple_Reg_Owner[held] == res) Simple_Release_Reg(held, res);
    return 0;
}

void unlink_dead(BB *bb, CGINS *c, CGINS **prev) {
    CGINS *mate = Simple_Pair_Mate(c);
    if (mate) {
        if (*prev == mate) *prev = mate->CGINS_prev;
        Simple_Refs_Removed(mate);
        Remove_CGINS(bb, mate, 0);
    }
    Remove_CGINS(bb, c, 0);
}

}  // namespace

void Simple_Bind_BB(BB *bb) {
    setup_block(bb);
    CGINS *last = bb->BB_lastCG;
    // The block's closing marker needs no registers; anything else at the end is bound too.
    CGINS *c = last && last->CGINS_ins->INS_opcode == OP_NOOP_STOP ? last->CGINS_prev : last;
    while (c) {
        int32_t dead = bind_one(bb, c);
        CGINS *prev = c->CGINS_prev;
        if (dead) unlink_dead(bb, c, &prev);
        c = prev;
    }
    Simple_Block.current = nullptr;
    Simple_Refs_Reset();
    Simple_Finish_BB(bb);
}
