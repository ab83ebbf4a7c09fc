// The simple binder's finishing pass: registers of the block's bindings and results are marked
// used, copies whose source and result registers agree are removed, and pair registers in the
// fields of instructions that read or write one word of a pair become that word's register.
#include "codegen/cgins.h"
#include "codegen/peephole/peephole.h"
#include <cstring>

#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/lra_dump.h"
#include "regalloc/shared/reg_usage.h"
#include "regalloc/simple/simple_alloc.h"
#include "regalloc/simple/simple_internal.h"
#include "regalloc/shared/tn_query.h"

namespace {

bool operand_equal(const TN *a, const TN *b) {
    if (a == b) return true;
    if (!a || !b || !TN_Is_Literal(a) || !TN_Is_Literal(b)) return false;
    if ((a->TN_flags & TN_HAS_VALUE) != (b->TN_flags & TN_HAS_VALUE)) return false;
    if (a->TN_flags & TN_HAS_VALUE) return a->TN_litvalue == b->TN_litvalue;
    return a->TN_litstring && b->TN_litstring && strcmp(a->TN_litstring, b->TN_litstring) == 0;
}

// In debug mode a user variable keeps its name: the value's previous definition in the same
// register takes the variable as its result before the copy goes.
void keep_user_variable(CGINS *copy) {
    TN *res = copy->CGINS_ins->INS_TN;
    if (!(res->TN_flags & TN_PARM) || !(res->TN_flags & TN_RADICAL) || !TN_User_Symbol(res)) return;
    for (CGINS *p = copy->CGINS_prev; p; p = p->CGINS_prev) {
        TN *r = p->CGINS_ins->INS_TN;
        if (!r || (r->TN_flags & TN_DUMMY) || p->CGINS_res_reg != copy->CGINS_res_reg) continue;
        p->CGINS_ins = Copy_INS(p->CGINS_ins);
        p->CGINS_ins->INS_TN = res;
        return;
    }
}

void select_components(CGINS *c) {
    uint32_t f = c->CGINS_flags;
    if (f & (CGF_PAIR_FIRST | CGF_PAIR_SECOND))
        c->CGINS_res_reg = int16_t(Simple_Pair_Component(c->CGINS_res_reg, (f & CGF_RES_HIGH) != 0));
    else if (f & (CGF_RES_HIGH | CGF_RES_LOW))
        c->CGINS_res_reg = int16_t(Simple_Pair_Component(c->CGINS_res_reg, (f & CGF_RES_HIGH) != 0));
    for (int32_t k = 0; k < 4; k++) {
        if (f & CGF_High(k))
            c->CGINS_opnd_reg[k] = int16_t(Simple_Pair_Component(c->CGINS_opnd_reg[k], true));
        else if (f & CGF_Low(k))
            c->CGINS_opnd_reg[k] = int16_t(Simple_Pair_Component(c->CGINS_opnd_reg[k], false));
    }
}

}  // namespace

int32_t Pair_Halves_Identical(const CGINS *a, const CGINS *b) {
    if (!a || !b) return 0;
    const INS *x = a->CGINS_ins, *y = b->CGINS_ins;
    if (x->INS_opcode != y->INS_opcode || x->INS_nopnds != y->INS_nopnds) return 0;
    for (int32_t k = 0; k < x->INS_nopnds; k++)
        if (!operand_equal(x->INS_opnd[k], y->INS_opnd[k])) return 0;
    return 1;
}

void Simple_Finish_BB(BB *bb) {
    for (GRB *g = bb->BB_grb; g; g = g->GRB_next) {
        if (g->GRB_reg > 0) Mark_Reg_Used(g->GRB_reg);
        if (!(g->GRB_flags & GRB_LIVE_IN) || g->GRB_reg <= 0 || g->GRB_reg >= CRDT_ROW_COUNT) continue;
        if (Simple_Reg_Owner[g->GRB_reg] == g->GRB_tn) Simple_Reg_Owner[g->GRB_reg] = nullptr;
        if (Simple_TN_Reg(g->GRB_tn) == g->GRB_reg) Simple_Set_TN_Reg(g->GRB_tn, 0);
    }
    for (CGINS *c = bb->BB_firstCG; c;) {
        CGINS *next = c->CGINS_next;
        TN *res = c->CGINS_ins->INS_TN;
        if (Simple_Is_Copy(c) && c->CGINS_res_reg > 0 && c->CGINS_opnd_reg[0] == c->CGINS_res_reg) {
            if (GRA_Debug_Mode) keep_user_variable(c);
            // The other half goes too when it is the same copy of the other word.
            CGINS *mate = Simple_Pair_Mate(c);
            if (mate && Pair_Halves_Identical(c, mate)) {
                if (next == mate) next = mate->CGINS_next;
                Remove_CGINS(bb, mate, 0);
            }
            Remove_CGINS(bb, c, 0);
            c = next;
            continue;
        }
        if (res && !TN_Is_Literal(res) && !(res->TN_flags & TN_DUMMY) && c->CGINS_res_reg > 0) Mark_Reg_Used(c->CGINS_res_reg);
        select_components(c);
        c = next;
    }
    // Spill code took the cycles of its neighbours; the block leaves numbered 0..n-1 again.
    uint32_t n = 0;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) c->CGINS_seq = n++;
    for (TN *&owner : Simple_Reg_Owner) {
        if (owner) Simple_Set_TN_Reg(owner, 0);
        owner = nullptr;
    }
    CG_Peephole(bb);
    if (Trace_On(TK_DUMP_BBS, 20, bb)) Print_LRA_BB(bb, "after binding registers");
}
