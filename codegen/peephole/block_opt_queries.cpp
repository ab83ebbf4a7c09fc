// Small questions that the steps of block optimisation ask about one instruction or TN of the
// block being cleaned up: what it defines and reads, which register holds it, whether it is a
// call, a pair or a two-address row, and whether its value is wanted when the block ends.
#include "codegen/peephole/block_opt_internal.h"
#include "codegen/cgins.h"
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/ir/ir_unit.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/ira.h"
#include "regalloc/shared/regset.h"

int32_t Block_Opt_Dedicated(const TN *tn) {
    return tn && (tn->TN_number < First_Regular_TN || (tn->TN_flags & TN_PARM));
}

TN *Block_Opt_Result(const CGINS *c) {
    if (c->CGINS_nres < 1) return nullptr;
    TN *r = c->CGINS_ins->INS_TN;
    return r && !TN_Is_Literal(r) ? r : nullptr;
}

int32_t Block_Opt_Live_On_Exit(const TN *tn) {
    BB *bb = Block_Opt.bb;
    if (!tn || !bb) return 0;
    // A binding live on exit counts even without a register: the value is wanted all the same.
    if (Find_GRB_On_Exit(tn, bb)) return 1;
    switch (bb->BB_ending_type) {
    case BB_LOGIF:
        return tn == BB_condval1(bb) || tn == BB_condval2(bb);
    case BB_VARGOTO:
        return tn == BB_vargoto(bb);
    case BB_RETURN:
        return tn == BB_return_tn(bb) || tn == BB_return_tn2(bb);
    default:
        return 0;
    }
}

CGINS *Block_Opt_Pair_Mate(CGINS *c) {
    if (!c) return nullptr;
    if ((c->CGINS_flags & CGF_PAIR_FIRST) && c->CGINS_next && (c->CGINS_next->CGINS_flags & CGF_PAIR_SECOND))
        return c->CGINS_next;
    if ((c->CGINS_flags & CGF_PAIR_SECOND) && c->CGINS_prev && (c->CGINS_prev->CGINS_flags & CGF_PAIR_FIRST))
        return c->CGINS_prev;
    return nullptr;
}

int32_t Block_Opt_Is_Call(const CGINS *c) {
    if (c->CGINS_flags & CGF_CALL) return 1;
    const OPDT *row = Opdt_Row(c->CGINS_ins->INS_opcode);
    return row && (row->OPDT_props & OPP_CALL) ? 1 : 0;
}

int32_t Block_Opt_Reads(const CGINS *c, const TN *tn) {
    const INS *ins = c->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds; k++)
        if (ins->INS_opnd[k] == tn) return 1;
    return 0;
}

int32_t Block_Opt_Bound_Reg(const TN *tn) {
    return tn && !TN_Is_Literal(tn) && (tn->TN_flags & TN_PARM) && tn->TN_reg > 0 ? tn->TN_reg : 0;
}

int32_t Block_Opt_Result_Reg(const CGINS *c) {
    TN *r = Block_Opt_Result(c);
    if (!r) return 0;
    int32_t reg = Block_Opt_Bound_Reg(r);
    return reg ? reg : c->CGINS_res_reg > 0 ? c->CGINS_res_reg : 0;
}

int32_t Block_Opt_Opnd_Reg(const CGINS *c, int32_t k) {
    const TN *t = c->CGINS_ins->INS_opnd[k];
    if (!t || TN_Is_Literal(t)) return 0;
    int32_t reg = Block_Opt_Bound_Reg(t);
    return reg ? reg : k < 4 && c->CGINS_opnd_reg[k] > 0 ? c->CGINS_opnd_reg[k] : 0;
}

int32_t Block_Opt_Overlaps(int32_t reg, int32_t other) { return reg > 0 && other > 0 && Regs_Overlap(reg, other); }

int32_t Block_Opt_Call_Changes(const CGINS *x, int32_t reg, int32_t dedicated) {
    if (dedicated) return 1;
    bool in_range = reg > 0 && reg < REGSET_BITS;
    if (Ctrl_Int(CTRL_reg) < 2) return !in_range || !BV_Bit(&Call_Preserved_Regs, reg);
    const REGSET *used = IRA_Regs_Used_By_Call(x->CGINS_ins->INS_AST);
    return in_range && BV_Bit(used, reg);
}

int32_t Block_Opt_Two_Address(const CGINS *c) {
    const OPDT *row = Opdt_Row(c->CGINS_ins->INS_opcode);
    return row && (row->OPDT_props & OPP_INSERT) && c->CGINS_ins->INS_nopnds > 0;
}

int32_t Block_Opt_Commutative(const CGINS *c) {
    const OPDT *row = Opdt_Row(c->CGINS_ins->INS_opcode);
    return row && (row->OPDT_props & BLOCK_OPT_COMMUTATIVE_PROP) ? 1 : 0;
}

// The insert forms overwrite the input named by their last operand.
int32_t Block_Opt_Tied_Operand(const CGINS *c) { return c->CGINS_ins->INS_nopnds - 1; }

int32_t Block_Opt_Block_Calls() { return Block_Opt.bb && (Block_Opt.bb->BB_flag & BLOCK_OPT_CALLS_FLAG) ? 1 : 0; }
