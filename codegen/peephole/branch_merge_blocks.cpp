// The block queries of branch merging: what a block writes, reads and does to memory, whether
// two blocks' instructions may change order, what a block's predecessors are, and the move of a
// block's instructions into another block. A merge moves a block's code behind code that ran
// after it before, so these answer whether that order may change.
#include <cstdint>

#include "codegen/peephole/branch_merge_internal.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/support/lists.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "optimizer/flow/bb_lists.h"

namespace branch_merge_blocks {

// The block flags that describe what a block holds (instructions received from another block,
// a call); they travel with moved code.
constexpr uint32_t BBF_CONTENTS = 0x8 | 0x20;

enum : int32_t { MEM_NONE = 0, MEM_LOAD = 1, MEM_STRONG = 2 };

bool is_regcopy(const INS *ins) { return ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds >= 2; }

// The TNs an instruction writes: its result, and the destination of a register copy.
bool writes(const INS *ins, const TN *t) {
    if (ins->INS_TN == t) return true;
    return is_regcopy(ins) && ins->INS_opnd[1] == t;
}

bool reads(const INS *ins, const TN *t) {
    for (int32_t i = 0; i < ins->INS_nopnds; i++) {
        if (i == 1 && is_regcopy(ins)) continue;  // the copy's destination
        if (ins->INS_opnd[i] == t) return true;
    }
    return false;
}

bool ending_reads(BB *b, const TN *t) {
    switch (b->BB_ending_type) {
    case BB_LOGIF: return BB_condval1(b) == t || BB_condval2(b) == t;
    case BB_VARGOTO: return BB_vargoto(b) == t;
    case BB_RETURN: return BB_return_tn(b) == t || BB_return_tn2(b) == t || BB_return_addr(b) == t;
    default: return false;
    }
}

// What one instruction does to memory. The access flags of its result say it for the accesses
// the IR builder made; the opcode rows catch loads, stores and calls whose TNs carry no flag.
int32_t memory_kind(const INS *ins) {
    const TN *r = ins->INS_TN;
    uint32_t f = r ? r->TN_flags : 0;
    int32_t op = ins->INS_opcode;
    if ((op == OP_MACHINE || op == OP_VMACHINE) && (!r || (f & TN_DUMMY))) return MEM_STRONG;
    if (f & (TN_STORE | TN_VOLATILE | TN_CALL)) return MEM_STRONG;
    // The pieces of a call sequence set up its argument places.
    if (op == OP_INITCALL || op == OP_PUSHARG) return MEM_STRONG;
    const OPDT *row = Opdt_Row(op);
    uint32_t props = row ? row->OPDT_props : 0;
    if (props & (OPP_STORE | OPP_CALL)) return MEM_STRONG;
    if ((f & TN_LOAD) || (props & OPP_LOAD)) return MEM_LOAD;
    return MEM_NONE;
}

// The destinations of an instruction, at most two.
int32_t destinations(const INS *ins, TN *out[2]) {
    int32_t n = 0;
    if (ins->INS_TN && !TN_Is_Literal(ins->INS_TN)) out[n++] = ins->INS_TN;
    if (is_regcopy(ins) && ins->INS_opnd[1] && !TN_Is_Literal(ins->INS_opnd[1])) out[n++] = ins->INS_opnd[1];
    return n;
}

bool pred_row(const BB *b, LIST **row) {
    if (!BB_Pred_Lists.lists || b->BB_id <= 0 || uint32_t(b->BB_id) >= BB_Pred_Lists.count) return false;
    *row = &BB_Pred_Lists.lists[b->BB_id];
    return true;
}

}  // namespace branch_merge_blocks

INS *Block_Defines_TN(BB *b, TN *t) {
    if (!t || TN_Is_Literal(t)) return nullptr;
    for (INSCH *c = b->BB_lastINSCH; c; c = c->INSCH_prev)
        if (c->INSCH_ins && branch_merge_blocks::writes(c->INSCH_ins, t)) return c->INSCH_ins;
    return nullptr;
}

int32_t Block_Uses_TN(BB *b, TN *t) {
    if (!t) return 0;
    for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next)
        if (c->INSCH_ins && branch_merge_blocks::reads(c->INSCH_ins, t)) return 1;
    return branch_merge_blocks::ending_reads(b, t) ? 1 : 0;
}

int32_t Block_Touches_Memory(BB *b, int32_t strong) {
    int32_t wanted = strong ? branch_merge_blocks::MEM_STRONG : branch_merge_blocks::MEM_LOAD;
    for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next)
        if (c->INSCH_ins && branch_merge_blocks::memory_kind(c->INSCH_ins) >= wanted) return 1;
    return 0;
}

int32_t Blocks_Conflict(BB *x, BB *y) {
    TN *d[2];
    for (INSCH *c = x->BB_firstINSCH; c; c = c->INSCH_next) {
        if (!c->INSCH_ins) continue;
        for (int32_t i = 0, n = branch_merge_blocks::destinations(c->INSCH_ins, d); i < n; i++)
            if (Block_Defines_TN(y, d[i]) || Block_Uses_TN(y, d[i])) return 1;
    }
    for (INSCH *c = y->BB_firstINSCH; c; c = c->INSCH_next) {
        if (!c->INSCH_ins) continue;
        for (int32_t i = 0, n = branch_merge_blocks::destinations(c->INSCH_ins, d); i < n; i++)
            if (Block_Uses_TN(x, d[i])) return 1;
    }
    return 0;
}

int32_t Preds_Are(BB *b, BB *x, BB *y) {
    LIST *row;
    if (!b || !x || !y || !branch_merge_blocks::pred_row(b, &row)) return 0;
    bool seen_x = false, seen_y = false;
    for (LIST_CELL *c = row->first; c != &List_End; c = c->next) {
        if (c->value == x->BB_id) seen_x = true;
        else if (c->value == y->BB_id) seen_y = true;
        else return 0;
    }
    return seen_x && (seen_y || x == y) ? 1 : 0;
}

void Move_Block_Code(BB *source, BB *destination, int32_t at_start) {
    // The cells for destination, linked in order first.
    INSCH *first = nullptr, *last = nullptr;
    for (INSCH *c = source->BB_firstINSCH, *next; c; c = next) {
        next = c->INSCH_next;
        INSCH *cell;
        if (c->INSCH_ins && c->INSCH_ins->INS_opcode == OP_SCOPE) {
            // A scope marker must not stay behind: it would open or close its scope twice.
            if (c->INSCH_prev) c->INSCH_prev->INSCH_next = c->INSCH_next;
            else source->BB_firstINSCH = c->INSCH_next;
            if (c->INSCH_next) c->INSCH_next->INSCH_prev = c->INSCH_prev;
            else source->BB_lastINSCH = c->INSCH_prev;
            cell = c;
        } else {
            cell = gen_insch(c->INSCH_ins, c->INSCH_line, c->INSCH_zone);
        }
        cell->INSCH_prev = last;
        cell->INSCH_next = nullptr;
        if (last) last->INSCH_next = cell;
        else first = cell;
        last = cell;
    }
    destination->BB_flag |= source->BB_flag & branch_merge_blocks::BBF_CONTENTS;
    if (!first) return;
    if (!destination->BB_firstINSCH) {
        destination->BB_firstINSCH = first;
        destination->BB_lastINSCH = last;
    } else if (at_start) {
        last->INSCH_next = destination->BB_firstINSCH;
        destination->BB_firstINSCH->INSCH_prev = last;
        destination->BB_firstINSCH = first;
    } else {
        first->INSCH_prev = destination->BB_lastINSCH;
        destination->BB_lastINSCH->INSCH_next = first;
        destination->BB_lastINSCH = last;
    }
}
