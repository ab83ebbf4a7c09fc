// Finding the loops the rewriting can handle, one block at a time in chain order. A preheader is
// a block one nesting level above the block it leads into; it is remembered until the next one.
// A block that branches to itself right after the preheader is a one-block loop; otherwise a
// latch whose back edge reaches the preheader's successor closes a multi-block loop when the
// blocks between them follow each other in the chain, are entered only from inside, and branch
// only forward.
#include <cstdint>

#include "codegen/loops/loop_internal.h"
#include "core/unit/bb.h"
#include "core/support/lists.h"
#include "optimizer/flow/bb_lists.h"

namespace loop_find {

constexpr uint32_t BB_KEPT = 0x400;  // flag bit 10

LIST *row(ARY &a, const BB *bb) {
    if (!a.lists || bb->BB_id < 0 || uint32_t(bb->BB_id) >= a.count) return nullptr;
    return &a.lists[bb->BB_id];
}

// The block one level deeper that x leads into, when x is a preheader.
BB *deeper_successor(BB *x) {
    switch (x->BB_ending_type) {
    case BB_GOTO:
    case BB_DOHEAD: {
        BB *t = BB_goto(x);
        return t && t->BB_nest == x->BB_nest + 1 ? t : nullptr;
    }
    case BB_LOGIF: {
        BB *t = BB_branch(x, 0), *f = BB_branch(x, 1);
        if (!t || !f) return nullptr;
        if (t->BB_nest == x->BB_nest + 1 && f->BB_nest == x->BB_nest) return t;
        if (f->BB_nest == x->BB_nest + 1 && t->BB_nest == x->BB_nest) return f;
        return nullptr;
    }
    default:
        return nullptr;
    }
}

bool has_target(BB *x, BB *t) {
    switch (x->BB_ending_type) {
    case BB_GOTO:
    case BB_DOHEAD:
        return BB_goto(x) == t;
    case BB_LOGIF:
        return BB_branch(x, 0) == t || BB_branch(x, 1) == t;
    default:
        return false;
    }
}

// The LOGIF target of x that is not t (null when both are t or x is no LOGIF).
BB *other_target(BB *x, BB *t) {
    if (x->BB_ending_type != BB_LOGIF) return nullptr;
    if (BB_branch(x, 0) == t) return BB_branch(x, 1) != t ? BB_branch(x, 1) : nullptr;
    if (BB_branch(x, 1) == t) return BB_branch(x, 0);
    return nullptr;
}

// The one-block loop x after P; none when another block also branches to x.
BB *one_block_loop(BB *P, BB *x) {
    LIST *preds = row(BB_Pred_Lists, x);
    if (!preds) return nullptr;
    for (LIST_CELL *c = preds->first; c != &List_End; c = c->next)
        if (c->value != x->BB_id && c->value != P->BB_id) return nullptr;
    Loop_Pass.latch = Loop_Pass.entry = x;
    return P;
}

BB *multi_block_loop(BB *P, BB *x) {
    BB *L = Loop_Pass.entry;
    if (!L || x->BB_ending_type != BB_LOGIF || P->BB_next != L || (P->BB_flag & BB_KEPT)) return nullptr;
    BB *out = other_target(x, L);
    if (!out || out->BB_nest >= x->BB_nest) return nullptr;
    LIST *lpreds = row(BB_Pred_Lists, L);
    if (!lpreds || lpreds->count != 2 || !List_Member(lpreds, P->BB_id) || !List_Member(lpreds, x->BB_id))
        return nullptr;
    int32_t count = 0, side_exit = 0;
    BB *bb = L;
    for (; bb; bb = bb->BB_next) {
        count++;
        if (bb->BB_flag & BB_KEPT) return nullptr;
        if (bb != L) {
            if (bb->BB_flag & BBF_ENTRY) return nullptr;
            LIST *preds = row(BB_Pred_Lists, bb);
            if (!preds) return nullptr;
            for (LIST_CELL *c = preds->first; c != &List_End; c = c->next)
                if (c->value < L->BB_id || c->value >= bb->BB_id) return nullptr;
        }
        if (bb == x) break;
        if (bb->BB_ending_type == BB_RETURN) side_exit = 1;
        LIST *succs = row(BB_Succ_Lists, bb);
        if (!succs) return nullptr;
        for (LIST_CELL *c = succs->first; c != &List_End; c = c->next) {
            if (c->value <= bb->BB_id) return nullptr;
            if (c->value > x->BB_id) side_exit = 1;
        }
    }
    if (bb != x || count != x->BB_id - L->BB_id + 1) return nullptr;
    Loop_Pass.latch = x;
    Loop_Pass.blocks = count;
    Loop_Pass.side_exit = side_exit;
    return P;
}

}  // namespace loop_find

BB *Find_Loop(BB *x) {
    Loop_Pass.blocks = 1;
    Loop_Pass.side_exit = 0;
    if (BB *deeper = loop_find::deeper_successor(x)) {
        Loop_Pass.pre = x;
        Loop_Pass.entry = deeper;
    }
    BB *P = Loop_Pass.pre;
    if (!P || P == x) return nullptr;
    // A latch without a block after it, or with a target missing, has nowhere to leave to.
    if (x->BB_ending_type == BB_LOGIF && (!BB_branch(x, 0) || !BB_branch(x, 1) || !x->BB_next)) return nullptr;
    if (P->BB_next == x && x->BB_ending_type == BB_LOGIF && loop_find::other_target(x, x) == x->BB_next) {
        if ((x->BB_flag | P->BB_flag) & loop_find::BB_KEPT) return nullptr;
        int32_t p_end = P->BB_ending_type;
        // A GOTO or DOHEAD preheader that leads elsewhere does not enter x at all.
        if (p_end == BB_GOTO || p_end == BB_DOHEAD) return BB_goto(P) == x ? loop_find::one_block_loop(P, x) : nullptr;
        if (p_end == BB_LOGIF && loop_find::has_target(P, x) && P->BB_nest < x->BB_nest)
            return loop_find::one_block_loop(P, x);
    }
    return loop_find::multi_block_loop(P, x);
}
