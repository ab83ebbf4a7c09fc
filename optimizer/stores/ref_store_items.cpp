// The reference-argument items of store removal: the copy TNs of register variables that a call
// takes by reference, found on the source trees of the units' OP_INITCALL instructions, and the
// set of them that the unit keeps for the global allocator.
#include <cstdio>
#include <cstdlib>

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/ir/symtab.h"
#include "core/irb/irb_addr.h"
#include "core/md/opcode_codes.h"
#include "core/support/bitvec.h"
#include "core/support/memory.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "optimizer/opt_malloc.h"
#include "optimizer/stores/store_removal.h"
#include "optimizer/stores/store_state.h"

REF_STORE_STATE Ref_Store = {};
int32_t Store_Count = 0;

namespace {

// The kept set lives in the unit's arena; the mark's clean-up forgets it when the arena goes.
BV *Kept_TNs = nullptr;

void forget_kept(void *) { Kept_TNs = nullptr; }

bool is_regular(const TN *tn) { return tn && !TN_Is_Literal(tn) && tn->TN_number >= 2; }

// A register variable's radical copy TN, or null.
TN *copy_of(const ND *leaf) { return leaf ? Irb_Reg_Var_TN(leaf) : nullptr; }

// Gives the copy TN of a register-variable leaf the next item number when it has none.
void take(BB *bb, const ND *leaf, TN *copy) {
    if (!is_regular(copy) || copy->TN_number >= Ref_Store.tn_rows) return;
    int32_t &row = Ref_Store.item_of_tn[copy->TN_number];
    if (row >= 0) return;
    int32_t item = Ref_Store.items++;
    row = item;
    Ref_Store.item_tn[item] = copy;
    Ref_Store.item_sym[item] = Ref_Store_Leaf_Sym(leaf);
    if (Trace_On(12, 1, bb))
        fprintf(Trace_File, "  ref arg \"%s\" (copy tn%d, ordinal %d) may have redundant STORE\n",
                ST_Name_Text(Ref_Store.item_sym[item], ""), int(copy->TN_number), int(item));
}

// A structure kept in two radical parts: both parts' leaves when both are register variables
// with radical copies.
bool rad_struct_parts(const ND *rad, const ND **a, const ND **b) {
    if (!rad || rad->ND_op != TO_RAD_STRUCT || ND_Kid_Count(rad) < 2) return false;
    *a = ND_Kid(rad, 0);
    *b = ND_Kid(rad, 1);
    return copy_of(*a) && copy_of(*b);
}

// One argument kid of a call tree.
void look_at_argument(BB *bb, const ND *arg) {
    const ND *a = nullptr, *b = nullptr;
    if (arg->ND_op == TO_REF && ND_Kid_Count(arg) >= 1) {
        const ND *operand = ND_Kid(arg, 0);
        if (TN *copy = copy_of(operand)) {
            take(bb, operand, copy);
        } else if (rad_struct_parts(operand, &a, &b)) {
            take(bb, a, copy_of(a));
            take(bb, b, copy_of(b));
        }
    } else if (rad_struct_parts(arg, &a, &b)) {
        // A radical structure stands for its parts' memory, which the callee reaches as well.
        take(bb, a, copy_of(a));
        take(bb, b, copy_of(b));
    }
}

}  // namespace

ST *Ref_Store_Leaf_Sym(const ND *leaf) {
    if (!leaf || leaf->ND_op != TK_ID || !leaf->ND_val) return nullptr;
    return static_cast<ST *>(leaf->ND_val);
}

int32_t Ref_Store_Item(const TN *tn) {
    if (!Ref_Store.item_of_tn || !is_regular(tn) || tn->TN_number >= Ref_Store.tn_rows) return -1;
    return Ref_Store.item_of_tn[tn->TN_number];
}

int32_t Ref_Store_Item_Of_Store(const INS *ins) {
    if (!ins || !ins->INS_TN || !(ins->INS_TN->TN_flags & TN_STORE)) return -1;
    const ND *tree = ins->INS_AST;
    if (!tree || tree->ND_op == TK_ID || ND_Kid_Count(tree) < 1) return -1;
    const ND *target = ND_Kid(tree, 0);
    if (!Irb_Is_Reg_Var(target)) return -1;
    return Ref_Store_Item(copy_of(target));
}

int32_t Find_Redundant_Ref_Stores() {
    Ref_Store_Free_Items();
    int32_t rows = Current_TN > 2 ? Current_TN : 2;
    Ref_Store.tn_rows = rows;
    Ref_Store.item_of_tn = static_cast<int32_t *>(Opt_Malloc(int32_t(sizeof(int32_t)) * rows));
    Ref_Store.item_tn = static_cast<TN **>(Opt_Malloc(int32_t(sizeof(TN *)) * rows));
    Ref_Store.item_sym = static_cast<ST **>(Opt_Malloc(int32_t(sizeof(ST *)) * rows));
    for (int32_t i = 0; i < rows; i++) Ref_Store.item_of_tn[i] = -1;
    Ref_Store.items = 0;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
            const INS *ins = c->INSCH_ins;
            if (!ins) continue;
            if (ins->INS_TN && (ins->INS_TN->TN_flags & TN_STORE)) Store_Count++;
            if (ins->INS_opcode != OP_INITCALL) continue;
            const ND *call = ins->INS_AST;
            if (!call || call->ND_op == TK_ID || ND_Kid_Count(call) < 2) continue;
            for (int32_t k = 1; k < ND_Kid_Count(call); k++) look_at_argument(bb, ND_Kid(call, k));
        }
    return Ref_Store.items;
}

void Ref_Store_Free_Items() {
    Opt_Free(Ref_Store.item_of_tn);
    Opt_Free(Ref_Store.item_tn);
    Opt_Free(Ref_Store.item_sym);
    Ref_Store.item_of_tn = nullptr;
    Ref_Store.item_tn = nullptr;
    Ref_Store.item_sym = nullptr;
    Ref_Store.tn_rows = 0;
    Ref_Store.items = 0;
}

void Ref_Store_Keep_Items() {
    int32_t bits = Current_TN > 2 ? Current_TN : 2;
    Kept_TNs = BV_Create_With(bits, 0, pu_alloc);
    void *mark = malloc(1);
    if (!mark) VX_FATAL_ERROR("Out of memory in store removal");
    pu_mark(mark, forget_kept);
    for (int32_t i = 0; i < Ref_Store.items; i++) BV_Set_Bit(Kept_TNs, Ref_Store.item_tn[i]->TN_number);
}

void Ref_Store_Drop_Kept() { Kept_TNs = nullptr; }

int32_t Store_Removal_Keeps_TN(const TN *tn) {
    if (!Kept_TNs || !is_regular(tn) || tn->TN_number >= Kept_TNs->nbits) return 0;
    return BV_Bit(Kept_TNs, tn->TN_number);
}

int32_t Store_Removal_Kept_Count() { return Kept_TNs ? BV_Count(Kept_TNs) : 0; }
