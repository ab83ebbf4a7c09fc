// The small edits of the loop rewriting: renaming a TN inside one instruction (on a copy, since
// value numbering shares instructions between cells), adding a constant to a TN at the end of a
// block, and the range test that asks whether the blocks of a loop before its latch leave a TN
// alone.
#include <cstdint>

#include "codegen/cgins.h"
#include "codegen/loops/loop_internal.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/loops/single_bb_loops.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/md/opcode_codes.h"
#include "core/unit/tn.h"
#include "regalloc/shared/def_use.h"

namespace loop_ins_edit {

// Renames in the instruction that *slot holds, copying it before the first change.
void replace_in_slot(INS **slot, TN *old_tn, TN *new_tn, int32_t result) {
    INS *ins = *slot;
    if (!ins || !old_tn) return;
    INS *copy = nullptr;
    for (int32_t i = 0; i < ins->INS_nopnds; i++)
        if (ins->INS_opnd[i] == old_tn) {
            if (!copy) copy = Copy_INS(ins);
            copy->INS_opnd[i] = new_tn;
        }
    if (result && ins->INS_TN == old_tn) {
        if (!copy) copy = Copy_INS(ins);
        copy->INS_TN = new_tn;
    }
    if (copy) *slot = copy;
}

// The last cell of the block that writes x, when it adds or subtracts a numeric literal.
INSCH *literal_add_defining(BB *bb, TN *x, int32_t *value) {
    INSCH *d = Find_Last_Def_In_BB(x, bb);
    if (!d) return nullptr;
    const INS *ins = d->INSCH_ins;
    int32_t op = ins->INS_opcode;
    bool add = op == OP_IADD || op == OP_UADD, sub = op == OP_ISUB || op == OP_USUB;
    if ((!add && !sub) || ins->INS_nopnds != 2 || !Loop_Is_Number(ins->INS_opnd[1])) return nullptr;
    int64_t v = ins->INS_opnd[1]->TN_litvalue;
    *value = int32_t(add ? v : -v);
    return (add || v != INT32_MIN) ? d : nullptr;
}

// Nothing after the cell (in the block or its ending) reads tn.
bool unread_after(BB *bb, INSCH *cell, TN *tn) {
    for (INSCH *c = cell->INSCH_next; c; c = c->INSCH_next)
        if (Loop_Cell_Reads(c, tn)) return false;
    return !BB_Ending_Uses_TN(tn, bb);
}

}  // namespace loop_ins_edit

void Replace_TN_In_CGINS(INSCH *cell, TN *old_tn, TN *new_tn, int32_t result) {
    if (!cell) return;
    INS *before = cell->INSCH_ins;
    loop_ins_edit::replace_in_slot(&cell->INSCH_ins, old_tn, new_tn, result);
    // A renamed result is no longer what the old instruction defined.
    if (cell->INSCH_ins != before && result && before->INS_TN == old_tn && old_tn->TN_def == before)
        old_tn->TN_def = nullptr;
}

void Replace_TN_In_CGINS(CGINS *cg, TN *old_tn, TN *new_tn, int32_t result) {
    if (cg) loop_ins_edit::replace_in_slot(&cg->CGINS_ins, old_tn, new_tn, result);
}

int32_t TN_Unchanged_In_Range(TN *tn) {
    if (!tn || TN_Is_Literal(tn) || (tn->TN_flags & TN_INVARIANT)) return 1;
    for (BB *bb = Loop_Pass.entry; bb && bb != Loop_Pass.latch; bb = bb->BB_next)
        if (Find_Last_Def_In_BB(tn, bb)) return 0;
    return 1;
}

INS *Make_Add_Const_INS(TN *x, int32_t c, TN *target) {
    ND *tree = TN_Def_Tree(x);
    if (!tree) tree = Any_Int_Tree;
    if (c == 0) return Make_INS(tree, OP_COPY, target, target->TN_size, 1, 0, 1, x);
    // The magnitude of the most negative value is no 32-bit literal: it adds itself.
    if (c > 0 || c == INT32_MIN)
        return Make_INS(tree, OP_IADD, target, target->TN_size, 1, 0, 2, x, Gen_Literal_TN(c, 4, 0));
    return Make_INS(tree, OP_ISUB, target, target->TN_size, 1, 0, 2, x, Gen_Literal_TN(-c, 4, 0));
}

void Append_Add_Const(BB *bb, int32_t c, TN *x, TN *target) {
    if (c == 0 && target == x) return;
    if (target == x) {
        // x's own add takes the constant when no later reader saw the value it had.
        int32_t k = 0;
        INSCH *d = loop_ins_edit::literal_add_defining(bb, x, &k);
        int64_t sum = int64_t(k) + c;
        if (d && sum >= -32768 && sum <= 32767 && loop_ins_edit::unread_after(bb, d, x)) {
            INS *old = d->INSCH_ins;
            INS *now = Copy_INS(old);
            // The sum keeps the signedness of the operation it is folded into.
            bool unsigned_op = old->INS_opcode == OP_UADD || old->INS_opcode == OP_USUB;
            if (sum == 0) {
                now->INS_opcode = OP_COPY;
                now->INS_nopnds = 1;
            } else {
                int32_t op = sum > 0 ? (unsigned_op ? OP_UADD : OP_IADD) : (unsigned_op ? OP_USUB : OP_ISUB);
                now->INS_opcode = int16_t(op);
                now->INS_opnd[1] = Gen_Literal_TN(int32_t(sum > 0 ? sum : -sum), 4, 0);
            }
            Loop_Set_Cell_INS(d, now);
            return;
        }
    }
    INS *ins = Make_Add_Const_INS(x, c, target);
    if (!target->TN_def) target->TN_def = ins;
    Insert_INS_In_BB(bb, ins, 0);
}

INS *Loop_Append_New(BB *bb, int32_t opcode, TN *a, TN *b) {
    ND *tree = TN_Def_Tree(a);
    if (!tree) tree = Any_Int_Tree;
    TN *r = Gen_TN(4, 0);
    INS *ins = b ? Make_INS(tree, opcode, r, 4, 1, 0, 2, a, b) : Make_INS(tree, opcode, r, 4, 1, 0, 1, a);
    r->TN_def = ins;
    Insert_INS_In_BB(bb, ins, 0);
    return ins;
}

void Loop_Set_Cell_INS(INSCH *cell, INS *ins) {
    INS *old = cell->INSCH_ins;
    cell->INSCH_ins = ins;
    if (old && old != ins && old->INS_TN && old->INS_TN->TN_def == old)
        old->INS_TN->TN_def = ins->INS_TN == old->INS_TN ? ins : nullptr;
}

int32_t Loop_Cell_Writes(const INSCH *cell, const TN *tn) {
    return cell && cell->INSCH_ins && tn && cell->INSCH_ins->INS_TN == tn;
}

int32_t Loop_Cell_Reads(const INSCH *cell, const TN *tn) {
    return cell && cell->INSCH_ins && tn && INS_Uses_TN(tn, cell->INSCH_ins);
}
