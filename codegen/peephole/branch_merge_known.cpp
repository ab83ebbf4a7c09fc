// Known values at the end of a block: whether a TN is known zero or known nonzero once a block's
// last instruction has run, from the block's own literal load or else from every edge into it.
// An edge from a test of the TN against zero tells the value on that edge; any other edge
// carries the value at the end of its block, asked in turn. The walk over predecessors keeps its
// own stack, so a chain of many thousands of blocks does not run the process stack out; a block
// met again while its question is open (a cycle) answers undecided.
#include <cstdint>
#include <vector>

#include "codegen/peephole/branch_merge_internal.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/support/lists.h"
#include "core/md/opcode_codes.h"
#include "core/unit/tn.h"
#include "optimizer/flow/bb_lists.h"
#include "optimizer/flow/cflow.h"

namespace branch_merge_known {

enum : int32_t { UNDECIDED = -1, KNOWN_ZERO = 0, KNOWN_NONZERO = 1, PENDING = 2 };
enum : uint8_t { M_READY = 1, M_KNOWN = 2, M_OPEN = 4, M_NONZERO = 8 };

// The memo by block number: a state byte, valid while its stamp is the current generation.
std::vector<uint8_t> Memo_State;
std::vector<uint32_t> Memo_Stamp;
uint32_t Memo_Generation = 1;

struct KV_FRAME {
    BB *b;
    LIST_CELL *next;  // the next predecessor to ask
    int32_t dir;      // the value every predecessor so far agreed on, or UNDECIDED before the first
};
std::vector<KV_FRAME> Stack;

// The memo byte of b, null for a block without a number in this repetition's table.
uint8_t *memo(const BB *b) {
    if (b->BB_id <= 0 || size_t(b->BB_id) >= BM_By_Number.size()) return nullptr;
    size_t i = size_t(b->BB_id);
    if (Memo_State.size() < BM_By_Number.size()) {
        Memo_State.resize(BM_By_Number.size(), 0);
        Memo_Stamp.resize(BM_By_Number.size(), 0);
    }
    if (Memo_Stamp[i] != Memo_Generation) {
        Memo_Stamp[i] = Memo_Generation;
        Memo_State[i] = 0;
    }
    return &Memo_State[i];
}

int32_t stored(uint8_t m) {
    if (!(m & M_KNOWN)) return UNDECIDED;
    return (m & M_NONZERO) ? KNOWN_NONZERO : KNOWN_ZERO;
}

void store(BB *b, int32_t answer) {
    uint8_t *m = memo(b);
    if (!m) return;
    *m = uint8_t(M_READY | (answer >= 0 ? M_KNOWN : 0) | (answer == KNOWN_NONZERO ? M_NONZERO : 0));
}

// Starts the question for b: the answer when it needs no predecessor, else PENDING with a
// frame pushed for b.
int32_t begin(TN *t, BB *b) {
    uint8_t *m = memo(b);
    if (!m) return UNDECIDED;
    if (*m & M_READY) return stored(*m);
    if (*m & M_OPEN) {
        *m = M_READY;  // a cycle: undecided
        return UNDECIDED;
    }
    if (INS *d = Block_Defines_TN(b, t)) {
        int32_t answer = UNDECIDED;
        TN *lit = d->INS_nopnds >= 1 ? d->INS_opnd[0] : nullptr;
        if (d->INS_opcode == OP_ILDLIT && lit && TN_Is_Literal(lit) && (lit->TN_flags & TN_HAS_VALUE))
            answer = lit->TN_litvalue != 0 ? KNOWN_NONZERO : KNOWN_ZERO;
        store(b, answer);
        return answer;
    }
    // An entry, or a block whose label is reached from outside the graph's edges, may be entered
    // with any value: its listed predecessors do not tell all.
    bool from_outside = (b->BB_flag & BBF_ENTRY) || BB_Label_Root(b);
    LIST *row = (BB_Pred_Lists.lists && uint32_t(b->BB_id) < BB_Pred_Lists.count) ? &BB_Pred_Lists.lists[b->BB_id]
                                                                                    : nullptr;
    if (from_outside || !row || row->first == &List_End) {
        store(b, UNDECIDED);
        return UNDECIDED;
    }
    *m = M_OPEN;
    Stack.push_back(KV_FRAME{b, row->first, UNDECIDED});
    return PENDING;
}

// Folds one predecessor's value into the top frame; false when the frame is now undecided.
bool agree(KV_FRAME &f, int32_t value) {
    if (value == UNDECIDED) return false;
    if (f.dir == UNDECIDED) f.dir = value;
    return f.dir == value;
}

}  // namespace branch_merge_known

void Known_Value_Memo_Clear() {
    namespace k = branch_merge_known;
    if (++k::Memo_Generation == 0) {
        // The stamps wrapped: forget them all.
        k::Memo_Stamp.assign(k::Memo_Stamp.size(), 0);
        k::Memo_Generation = 1;
    }
}

void Known_Value_Reset() {
    namespace k = branch_merge_known;
    k::Memo_State = std::vector<uint8_t>();
    k::Memo_Stamp = std::vector<uint32_t>();
    k::Stack = std::vector<k::KV_FRAME>();
    k::Memo_Generation = 1;
}

int32_t Edge_Known_Nonzero(TN *t, BB *pred, BB *x, int32_t *nonzero) {
    if (!pred || pred->BB_ending_type != BB_LOGIF || BB_condval1(pred) != t) return 0;
    if (!BM_Integer_Test(pred) || !BM_Zero_Operand(pred)) return 0;
    BB *if_true = BB_branch(pred, 0), *if_false = BB_branch(pred, 1);
    if (if_true == if_false || (if_true != x && if_false != x)) return 0;
    bool on_true = if_true == x;
    switch (BB_condition(pred)) {
    case 1: *nonzero = on_true ? 0 : 1; return 1;  // ==
    case 2: *nonzero = on_true ? 1 : 0; return 1;  // !=
    // >, <, u>, u<: a value that passes is not 0; one that fails may be anything.
    case 3: case 4: case 7: case 8:
        if (!on_true) return 0;
        *nonzero = 1;
        return 1;
    // >=, <=, u>=, u<=: a value that fails is not 0.
    case 5: case 6: case 9: case 10:
        if (on_true) return 0;
        *nonzero = 1;
        return 1;
    default: return 0;
    }
}

int32_t Known_Value_At_End(TN *t, BB *x, int32_t *nonzero) {
    namespace k = branch_merge_known;
    k::Stack.clear();
    // PENDING while the top frame has no answer of a child to take; otherwise the answer of
    // the block whose frame was popped last.
    int32_t answer = k::begin(t, x);
    while (!k::Stack.empty()) {
        size_t top = k::Stack.size() - 1;
        bool undecided = answer != k::PENDING && !k::agree(k::Stack[top], answer);
        bool pushed = false;
        while (!undecided && !pushed && k::Stack[top].next != &List_End) {
            LIST_CELL *cell = k::Stack[top].next;
            k::Stack[top].next = cell->next;
            BB *p = BM_Block(cell->value);
            int32_t value, nz = 0;
            if (!p) value = k::UNDECIDED;
            else if (Edge_Known_Nonzero(t, p, k::Stack[top].b, &nz)) value = nz ? k::KNOWN_NONZERO : k::KNOWN_ZERO;
            else value = k::begin(t, p);  // may push p's frame
            if (value == k::PENDING) pushed = true;
            else if (!k::agree(k::Stack[top], value)) undecided = true;
        }
        if (pushed) {
            answer = k::PENDING;
            continue;
        }
        answer = undecided ? k::UNDECIDED : k::Stack[top].dir;
        k::store(k::Stack[top].b, answer);
        k::Stack.pop_back();
    }
    if (answer < 0) return 0;
    *nonzero = answer;
    return 1;
}
