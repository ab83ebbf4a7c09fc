// The block copies of loop rotation: numbered new blocks, fresh or copied from a block with its
// machine list, their branches and exits pointed at the copies, the lookup of a block by its
// "L..%d" label, and the register bindings that the new blocks of a rotation get from the head.
#include <cstdlib>
#include <cstring>

#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_ending.h"
#include "codegen/loops/twist_loops.h"
#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"
#include "core/unit/tn.h"
#include "regalloc/shared/grb.h"

namespace twist_copy {

// Gives bb the next rotation number; the unit's block count grows with it, so that every table
// indexed by block number (offsets, label TNs) has room for the new block.
void number_block(BB *bb) {
    if (Twist_Block_Number == INT32_MAX) VX_FATAL_ERROR("Program too big: ran out of basic block numbers");
    bb->BB_id = bb->BB_num = Twist_Block_Number++;
    BB_Count++;
    if (BB_Count < Twist_Block_Number) BB_Count = Twist_Block_Number;
}

// The operand that holds a branch's target: 0 of MOP_b, 3 of MOP_bc; -1 for anything else.
int32_t target_operand(const CGINS *cg) {
    const INS *ins = cg->CGINS_ins;
    if (!ins) return -1;
    if (ins->INS_opcode == MOP_b && ins->INS_nopnds >= 1) return 0;
    if (ins->INS_opcode == MOP_bc && ins->INS_nopnds >= 4) return 3;
    return -1;
}

BB *mapped(BB *bb, BB *const *old_list, BB *const *new_list, int32_t n) {
    for (int32_t j = 0; j < n; j++)
        if (old_list[j] == bb) return new_list[j];
    return bb;
}

// A copy of cg that belongs to no list and no dependence graph yet.
CGINS *loose_copy(const CGINS *cg) {
    CGINS *d = Dup_CGINS(cg);
    d->CGINS_next = d->CGINS_prev = nullptr;
    d->CGINS_preds = d->CGINS_succs = nullptr;
    return d;
}

}  // namespace twist_copy

BB *Twist_New_Block() {
    BB *bb = static_cast<BB *>(pu_alloc(sizeof(BB)));
    memset(bb, 0, sizeof(BB));
    twist_copy::number_block(bb);
    return bb;
}

int32_t Twist_Label_Text_Number(const char *text, int64_t *number) {
    // Only the whole form "L..<decimal>" names a block; "L..LB.3", "Lb..3" or "CL.t.3" do not.
    if (!text || strncmp(text, "L..", 3) != 0 || text[3] < '0' || text[3] > '9') return 0;
    char *end = nullptr;
    long long v = strtoll(text + 3, &end, 10);
    if (*end != '\0') return 0;
    *number = int64_t(v);
    return 1;
}

int32_t Twist_Label_Number(const TN *label, int64_t *number) {
    if (!label || !TN_Is_Literal(label) || (label->TN_flags & TN_HAS_VALUE)) return 0;
    return Twist_Label_Text_Number(label->TN_litstring, number);
}

BB *Label_Block(const char *text) {
    int64_t number = 0;
    if (!Twist_Label_Text_Number(text, &number)) return nullptr;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if (int64_t(bb->BB_num) + int64_t(Label_Base) == number) return bb;
    return nullptr;
}

BB *Twist_Branch_Block(const CGINS *cg) {
    int32_t k = cg ? twist_copy::target_operand(cg) : -1;
    if (k < 0) return nullptr;
    const TN *label = cg->CGINS_ins->INS_opnd[k];
    return label && TN_Is_Literal(label) && !(label->TN_flags & TN_HAS_VALUE) ? Label_Block(label->TN_litstring)
                                                                               : nullptr;
}

int32_t Copy_Blocks(BB *first, BB *last, BB **old_list, BB **new_list, int32_t room) {
    int32_t n = 0;
    for (BB *bb = first;; bb = bb->BB_next) {
        if (!bb || n == room) return 0;
        n++;
        if (bb == last) break;
    }
    BB *bb = first;
    for (int32_t i = 0; i < n; i++, bb = bb->BB_next) {
        BB *copy = static_cast<BB *>(pu_alloc(sizeof(BB)));
        *copy = *bb;
        twist_copy::number_block(copy);
        // A copy is reached only through the rotation's own branches and falls: no label of
        // the front end (it would be defined twice) and no routine entry.
        copy->BB_label = nullptr;
        copy->BB_entry = nullptr;
        copy->BB_flag &= ~uint32_t(BBF_ENTRY);
        copy->BB_next = nullptr;
        old_list[i] = bb;
        new_list[i] = copy;
    }
    for (int32_t i = 0; i < n; i++) {
        BB *copy = new_list[i];
        // The copy keeps the source's binding cells (the same list).
        copy->BB_firstCG = copy->BB_lastCG = nullptr;
        for (const CGINS *cg = old_list[i]->BB_firstCG; cg; cg = cg->CGINS_next) {
            CGINS *d = twist_copy::loose_copy(cg);
            if (BB *target = Twist_Branch_Block(d)) {
                BB *to = twist_copy::mapped(target, old_list, new_list, n);
                d->CGINS_ins->INS_opnd[twist_copy::target_operand(d)] = Block_Label_TN(to);
            }
            Insert_CGINS(copy, d, nullptr, 0);
        }
        switch (copy->BB_ending_type) {
        case BB_GOTO:
        case BB_DOHEAD:
        case BB_DOTAIL:
            BB_goto(copy) = twist_copy::mapped(BB_goto(copy), old_list, new_list, n);
            break;
        case BB_LOGIF:
            BB_branch(copy, 0) = twist_copy::mapped(BB_branch(copy, 0), old_list, new_list, n);
            BB_branch(copy, 1) = twist_copy::mapped(BB_branch(copy, 1), old_list, new_list, n);
            break;
        default:
            break;
        }
    }
    return n;
}

CGINS *Twist_Loose_Copy(const CGINS *cg) { return twist_copy::loose_copy(cg); }

void Twist_Bind_Live_Out(const BB *from, BB *to) {
    for (const GRB *g = from->BB_grb; g; g = g->GRB_next)
        if (g->GRB_flags & GRB_LIVE_OUT) Build_GRB(g->GRB_tn, g->GRB_reg, to, 1, 1);
}

void Twist_Rebind_All(const BB *from, BB *to) {
    to->BB_grb = nullptr;
    for (const GRB *g = from->BB_grb; g; g = g->GRB_next)
        Build_GRB(g->GRB_tn, g->GRB_reg, to, (g->GRB_flags & GRB_LIVE_IN) ? 1 : 0,
                  (g->GRB_flags & GRB_LIVE_OUT) ? 1 : 0);
}
