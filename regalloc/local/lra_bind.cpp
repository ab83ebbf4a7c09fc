// Writing the chosen registers into a block's instructions once the allocation walk is done, and
// the two moves that bring the halves of a register pair together during the walk.
#include <cstdio>

#include "codegen/cgins.h"
#include "core/diag/trace.h"
#include "core/md/md_unit_setup.h"
#include "core/md/registers.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/lra_dump.h"

namespace lra_bind_impl {

const char *reg_name(int32_t r) {
    return r > 0 && r < CRDT_ROW_COUNT && CRDT_Rows[r].CRDT_name ? CRDT_Rows[r].CRDT_name : "";
}

void print_ins(CGINS *cg) { Print_CGINS_With_Regs(cg, LRA_Trace(0x100)); }

// The dedicated TNs that stand for one register throughout the unit: every slot naming them gets
// the register, whichever range of theirs the walk saw.
bool unit_wide(const TN *tn) {
    return tn && (tn == Sp_TN || tn == FP_tn || tn == Zero_TN || tn == Zero_I8_TN || tn == Zero_R4_TN ||
                  tn == Zero_R8_TN || tn == Near_Data_TN || tn == Near_Data2_TN);
}

bool is_zero_tn(const TN *tn) {
    return tn && (tn == Zero_TN || tn == Zero_I8_TN || tn == Zero_R4_TN || tn == Zero_R8_TN);
}

CGINS *block_first() { return LRA_Block.bb ? LRA_Block.bb->BB_firstCG : nullptr; }

// The instruction after the definition from which the range's operands are looked for. The
// other instruction of a pair definition reads the value the range replaces, so its operand
// slots are skipped by the callers.
CGINS *walk_start(const LRA_LR *lr) { return lr->def ? lr->def->CGINS_next : block_first(); }

// The other instruction of a pair definition: the next one with the same result TN.
CGINS *pair_other(const CGINS *def) {
    const TN *r = def->CGINS_ins->INS_TN;
    for (CGINS *c = def->CGINS_next; c; c = c->CGINS_next)
        if (c->CGINS_ins->INS_TN == r) return c;
    return nullptr;
}

int32_t result_component(const CGINS *cg, int32_t pair) {
    return LRA_Pair_Component(pair, (cg->CGINS_flags & CGF_RES_HIGH) != 0);
}

void bind_composite(LRA_LR *lr, int32_t pair) {
    if (LRA_Trace(0x20))
        fprintf(Trace_File, "\t<lra> reg %d is a composite register (%d components)\n", pair,
                int(CRDT_Rows[pair].CRDT_ncomp));
    CGINS *def = lr->def, *other = nullptr;
    if (def && def->CGINS_ins->INS_TN == lr->tn) {
        if (LRA_Is_Pair(def)) {
            def->CGINS_res_reg = int16_t(result_component(def, pair));
            other = pair_other(def);
            if (other) other->CGINS_res_reg = int16_t(result_component(other, pair));
        } else {
            def->CGINS_res_reg = int16_t(pair);
        }
    }
    if ((lr->flags & LLR_MOMENTARY) || !lr->last_use) return;
    for (CGINS *c = walk_start(lr); c; c = c->CGINS_next) {
        if (c != other) {
            const INS *ins = c->CGINS_ins;
            for (int32_t k = 0; k < ins->INS_nopnds && k < 4; k++) {
                if (ins->INS_opnd[k] != lr->tn) continue;
                int32_t r = pair;
                if (c->CGINS_flags & CGF_High(k)) r = LRA_Pair_Component(pair, true);
                else if (c->CGINS_flags & CGF_Low(k)) r = LRA_Pair_Component(pair, false);
                c->CGINS_opnd_reg[k] = int16_t(r);
            }
        }
        if (c == lr->last_use) break;
    }
}

void bind_everywhere(const TN *tn, int32_t reg) {
    for (CGINS *c = block_first(); c; c = c->CGINS_next) {
        const INS *ins = c->CGINS_ins;
        if (ins->INS_TN == tn) c->CGINS_res_reg = int16_t(reg);
        for (int32_t k = 0; k < ins->INS_nopnds && k < 4; k++)
            if (ins->INS_opnd[k] == tn) c->CGINS_opnd_reg[k] = int16_t(reg);
    }
}

// The latest instruction before `from`, back to `limit` (inclusive), that names the TN as an
// operand; null when none.
CGINS *latest_use_before(CGINS *from, CGINS *limit, const TN *tn) {
    for (CGINS *c = from ? from->CGINS_prev : nullptr; c; c = c->CGINS_prev) {
        if (Count_TN_Operands(c, tn) > 0) return c;
        if (c == limit) break;
    }
    return nullptr;
}

void set_last_use(LRA_LR *lr, CGINS *use) {
    lr->last_use = use;
    if (!(lr->flags & LLR_LIVE_OUT)) lr->end = &use->CGINS_seq;
}

bool is_first_of_pair_use(CGINS *cg) { return LRA_Is_Pair(cg) && (cg->CGINS_flags & LRA_CG_FIRST_OF_PAIR); }

}  // namespace lra_bind_impl

using namespace lra_bind_impl;

int32_t LRA_Pair_Component(int32_t reg, bool high) {
    if (reg <= 0 || reg >= CRDT_ROW_COUNT || CRDT_Rows[reg].CRDT_ncomp < 2) return reg;
    // Big-endian: the high word is the pair's first component.
    int32_t k = (high == (Tcon_Settings.big_endian != 0)) ? 0 : 1;
    int32_t c = CRDT_Rows[reg].CRDT_comp[k];
    return c > 0 ? c : reg;
}

void lra_bind_lr_reg(LRA_LR *lr) {
    if (!lr || lr->reg <= 0 || lr->reg >= CRDT_ROW_COUNT) return;
    FILE *f = Trace_File;
    int32_t reg = lr->reg;
    TN *tn = lr->tn;
    if (LRA_Trace(0x20)) {
        fprintf(f, "\n<lra> tn%d: BINDING REG %d <<%s>> to instructions\n", int(tn->TN_number), reg, reg_name(reg));
        print_lr_range(lr);
    }
    if (CRDT_Rows[reg].CRDT_ncomp > 1) {
        bind_composite(lr, reg);
        return;
    }
    if (unit_wide(tn)) {
        bind_everywhere(tn, reg);
        return;
    }
    // A call result's range starts at the call, whose own result slot holds no value of it.
    if (lr->def && lr->def->CGINS_ins->INS_TN == tn) lr->def->CGINS_res_reg = int16_t(reg);
    if (!lr->last_use || lr->uses == 0) {
        if (LRA_Trace(0x20))
            fprintf(f, "\n<lra> tn%d: (has no USEs) binding reg %d <<%s>> to def instruction\n", int(tn->TN_number), reg,
                    reg_name(reg));
        return;
    }
    if (lr->def && LRA_Cycle(lr->last_use) <= LRA_Cycle(lr->def)) return;
    // A dedicated-register TN's last use may be a call that reads it without naming it, so
    // its walk runs to the last use rather than to a count of slots.
    bool to_last = (tn->TN_flags & TN_PARM) != 0;
    CGINS *other = lr->def && LRA_Is_Pair(lr->def) ? pair_other(lr->def) : nullptr;
    int32_t count = 0;
    CGINS *c = walk_start(lr);
    for (; c; c = c->CGINS_next) {
        if (c != other) {
            const INS *ins = c->CGINS_ins;
            for (int32_t k = 0; k < ins->INS_nopnds; k++) {
                if (ins->INS_opnd[k] != tn) continue;
                if (k < 4) c->CGINS_opnd_reg[k] = int16_t(reg);
                count++;
            }
        }
        if (c == lr->last_use) break;
        if (!to_last && count >= lr->uses) break;
    }
    if (c && c != lr->last_use && Trace_On(TK_WORD4, 4)) {
        fprintf(f, "Current instruction (0x%x) is:\n", unsigned(LRA_Cycle(c)));
        print_ins(c);
        fprintf(f, "Last-Use instruction (0x%x) is:\n", unsigned(LRA_Cycle(lr->last_use)));
        print_ins(lr->last_use);
        fputs("The offending LR is:\n", f);
        Print_LRA_LR(lr);
        if (LRA_Block.bb) Print_LRA_BB(LRA_Block.bb, "THE BB AT THIS POINT");
    }
}

void move_2nd_of_pair_backward(CGINS *first, CGINS *second, CGINS *current) {
    BB *bb = LRA_Block.bb;
    if (!bb || !first || !second || first == second || first->CGINS_next == second) return;
    FILE *f = Trace_File;
    bool between = current && LRA_Cycle(first) < LRA_Cycle(current) && LRA_Cycle(current) < LRA_Cycle(second);
    if (second == LRA_Block.next_to_bind) {
        LRA_Block.next_to_bind = second->CGINS_next;
        if (LRA_Trace(0x80)) fputs("<lra special> move_2nd_of_pair_backward: 2nd is Next_Cgins_To_Bind\n", f);
    }
    if (first == current && LRA_Trace(0x80)) fputs("<lra special> move_2nd_of_pair_backward: 1st is cur_ip\n", f);
    // The walk has already taken the current instruction's old successor as the next one: the
    // second half, moved in between, would be passed over and bound later, out of order, against
    // registers that are free only there (a base register the first half still reads).
    bool next_after_current = first == current && !(second->CGINS_flags & LRA_CG_PROCESSED);
    CGINS *old_prev = second->CGINS_prev;
    Remove_CGINS(bb, second, 0);
    Insert_CGINS(bb, second, first, 0);
    second->CGINS_seq = first->CGINS_seq;
    if (next_after_current) LRA_Block.next_to_bind = second;
    if (between) {
        TN *r = LRA_Result_TN(first);
        LRA_LR *pair_lr = r ? Find_LRA_LR_Of_Def(first, r) : nullptr;
        if (pair_lr) pair_lr->flags &= uint16_t(~LLR_PART_BOUND);
        second->CGINS_flags |= LRA_CG_PROCESSED;
        if (LRA_Trace(0x80)) fputs("<lra special> move_2nd_of_pair_backward: faked process of ip2\n", f);
    }
    // Ranges that ended at the second now end at their latest use in the stretch it left.
    const INS *ins = second->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        TN *t = ins->INS_opnd[k];
        if (!t || TN_Is_Literal(t) || is_zero_tn(t)) continue;
        bool seen = false;
        for (int32_t j = 0; j < k; j++) seen |= ins->INS_opnd[j] == t;
        if (seen) continue;
        for (LRA_LR *lr = LRA_TN_Chain(t); lr; lr = lr->tn_next) {
            if (lr->last_use != second) continue;
            CGINS *use = nullptr;
            for (CGINS *c = old_prev; c && c != second; c = c->CGINS_prev) {
                if (Count_TN_Operands(c, t) > 0) {
                    use = c;
                    break;
                }
                if (c == first) break;
            }
            if (use) set_last_use(lr, use);
            if (!between || (lr->flags & LLR_LIVE_OUT)) continue;
            // The second was passed over by the walk: a value that dies in it, or before the
            // instruction being processed, gives its register back now.
            if (!use || LRA_Cycle(use) <= LRA_Cycle(current)) {
                if ((lr->flags & LLR_HAS_REG) && lr->reg > 0 && LRA_TN_Bound(t) == lr) LRA_Free_Register(lr->reg, t->TN_number);
                Release_Spill_Home(t, lr->last_use ? lr->last_use : LRA_Block.bb->BB_lastCG);
            }
        }
    }
}

int32_t collapse_paired_instructions(LRA_LR *lr, CGINS *current) {
    if (!lr) return 0;
    if (LRA_Trace(0x8)) {
        fputs("cur_ip:\t", Trace_File);
        if (current) print_ins(current);
        else fputc('\n', Trace_File);
        fputs("\nCollapse paired instructions for:", Trace_File);
        Print_LRA_LR(lr);
    }
    int32_t moved = 0;
    CGINS *def = lr->def;
    if (def && LRA_Is_Pair(def)) {
        CGINS *mate = Find_Pair_Mate(def);
        if (mate && LRA_Cycle(mate) > LRA_Cycle(def) && def->CGINS_next != mate) {
            move_2nd_of_pair_backward(def, mate, current);
            moved = 1;
        }
    }
    if (lr->last_use) {
        for (CGINS *c = walk_start(lr); c; c = c->CGINS_next) {
            if (c == lr->last_use || LRA_Cycle(c) > LRA_Cycle(lr->last_use)) break;
            if (Count_TN_Operands(c, lr->tn) == 0 || !is_first_of_pair_use(c)) continue;
            CGINS *mate = Find_Pair_Mate(c);
            if (!mate || c->CGINS_next == mate || LRA_Cycle(mate) < LRA_Cycle(c)) continue;
            if (mate == lr->last_use) {
                CGINS *earlier = latest_use_before(mate, lr->def ? lr->def : block_first(), lr->tn);
                if (!earlier) break;
                set_last_use(lr, earlier);
            }
            move_2nd_of_pair_backward(c, mate, current);
            // The mate still reads the value and now follows c directly.
            if (lr->last_use == c) set_last_use(lr, mate);
            moved = 1;
        }
    }
    if (moved) LRA_Renumber_Cycles();
    return moved;
}
