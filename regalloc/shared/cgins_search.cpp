// Searches over a block's machine instructions and IR chain for the allocators: the previous
// definition of a TN, the TN a call defines, whether a block calls; the guard of values that
// arrived in parameter registers around run-time routine calls, and the symbol of such a routine.
#include "regalloc/shared/cgins_search.h"

#include <cstring>

#include "codegen/cgins.h"
#include "codegen/expand/helper_calls.h"
#include "codegen/expand/ppc_expand.h"
#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/md/parm_regs.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "core/ir/type_codes.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/tn_query.h"
#include "regalloc/shared/tn_reload.h"
#include "regalloc/shared/tn_rename.h"

namespace {

constexpr uint32_t BBF_HAS_CALL = 1u << 5;
constexpr uint32_t ST_ASM_ROUTINE = 1u << 5;  // ST_moreflags: called as an assembly routine

// The second half of a pair of one value: a split pair, or the second instruction of a copy.
bool second_half(const CGINS *cg) {
    return (cg->CGINS_flags & CGF_PAIR_SECOND) ||
           (cg->CGINS_prev && (cg->CGINS_prev->CGINS_flags & CGF_COPY_PAIR_FIRST));
}

const ST *called_symbol(const INS *ins) {
    if (ins->INS_st) return ins->INS_st;
    const ND *t = ins->INS_AST;
    if (t && t->ND_op == TO_CALL && ND_Kid_Count(t) > 0) t = ND_Kid(t, 0);
    return t && t->ND_op == TK_ID ? static_cast<const ST *>(t->ND_val) : nullptr;
}

bool is_call_op(int32_t op) { return op == OP_CALL || op == OP_CALL2 || op == OP_VCALL; }

// A call of an assembly routine in a file with assembly statements is not a call to the
// allocators unless asm routines are allocated as well.
bool asm_routine_call(const INS *ins) {
    if (!File_Has_Asm_Stmts || Asmreg_On) return false;
    const ST *s = called_symbol(ins);
    return s && (s->ST_moreflags & ST_ASM_ROUTINE);
}

}  // namespace

CGINS *Find_Prev_Def_CGINS(CGINS *cg, const TN *tn) {
    CGINS *c;
    if (cg) {
        c = cg->CGINS_prev;
        if (c && second_half(cg)) c = c->CGINS_prev;
    } else {
        c = Current_BB ? Current_BB->BB_lastCG : nullptr;
    }
    for (; c; c = c->CGINS_prev) {
        if (!c->CGINS_ins || c->CGINS_ins->INS_TN != tn) continue;
        if (second_half(c) && c->CGINS_prev) return c->CGINS_prev;
        return c;
    }
    return nullptr;
}

TN *CGINS_Call_TN(const CGINS *cg, TN **call2_result) {
    if (call2_result) *call2_result = nullptr;
    const INSCH *cell = cg ? cg->CGINS_insch : nullptr;
    if (!cell || !cell->INSCH_ins || cell->INSCH_ins->INS_opcode != OP_CALL) return nullptr;
    if (call2_result) {
        const INSCH *next = cell->INSCH_next;
        if (next && next->INSCH_ins && next->INSCH_ins->INS_opcode == OP_CALL2) *call2_result = next->INSCH_ins->INS_TN;
    }
    return cell->INSCH_ins->INS_TN;
}

int32_t BB_Has_Call(BB *bb) {
    if (bb->BB_flag & BBF_HAS_CALL) return 1;
    // A floating compare without floating hardware becomes a run-time routine call.
    if (!Hard_Float && bb->BB_ending_type == BB_LOGIF && BB_condition(bb) > 10 && BB_condition(bb) < 35) return 1;
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
        const INS *ins = c->INSCH_ins;
        if (!ins) continue;
        if (is_call_op(ins->INS_opcode)) {
            if (!asm_routine_call(ins)) return 1;
        } else if (Needs_Helper_Call(ins->INS_opcode, ins)) {
            return 1;
        }
    }
    return 0;
}

void Protect_Dedicated_Regs(BB *bb) {
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
        INS *ins = c->INSCH_ins;
        for (int32_t i = 0; ins && i < ins->INS_nopnds; i++) {
            TN *parm = ins->INS_opnd[i];
            if (!parm || TN_Is_Literal(parm) || !(parm->TN_flags & TN_PARM) || !Is_Parm_Reg_TN(parm)) continue;
            TN *fresh = Gen_TN(parm->TN_size, TN_Is_Float(parm));
            Rename_Copies_INS = 1;
            Rename_TN_In_BB(bb, parm, fresh, nullptr, nullptr);
            ND *tree = parm->TN_def ? parm->TN_def->INS_AST : nullptr;
            INS *copy = Make_INS(tree, OP_COPY, fresh, parm->TN_size, 1, 0, 1, parm);
            fresh->TN_def = copy;
            Insert_INS(bb, copy, nullptr, 1);
            // The renaming put a copied instruction into this cell; its operand is the new TN now.
            ins = c->INSCH_ins;
        }
    }
}

ND *Make_Func_Sym_Node(const char *name) {
    size_t n = strlen(name);
    char *text = static_cast<char *>(pu_alloc(n + 1));
    memcpy(text, name, n + 1);
    ST *s = static_cast<ST *>(pu_alloc(sizeof(ST)));
    memset(s, 0, sizeof(ST));
    s->ST_name = text;
    s->ST_moreflags = CLASS_FUNC;
    s->ST_flags = uint32_t(SC_EXTERN) << 4;
    s->ST_scope = 0;
    s->ST_type = Be_Type_Tbl[BETYPE_I4];
    ND leaf{};
    leaf.ND_op = TK_ID;
    leaf.ND_val = s;
    return Copy_Node(&leaf);
}
