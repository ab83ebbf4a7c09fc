// Block reordering: each walk over the chain looks for the first block whose jump target can be
// moved right behind it without breaking another fall-through, and moves it; walks repeat until
// one finds nothing (at most BB_Count + 1 of them). A LOGIF that already falls into a return
// block may instead pull its other target behind it. Only the chain is relinked; endings change
// only through the clean-up that runs before and after.
#include "optimizer/flow/reorder.h"

#include <cstdio>

#include "core/unit/bb.h"
#include "core/support/memory.h"
#include "core/diag/trace.h"
#include "optimizer/flow/cflow.h"
#include "optimizer/flow/compress.h"

namespace {

int32_t Trace_Moves = 0;

bool indexed(const BB *bb) { return bb && bb->BB_id > 0 && bb->BB_id < BB_Count && BB_By_Number[bb->BB_id] == bb; }

BB *chain_pred(const BB *bb) { return indexed(bb) ? BB_Chain_Pred[bb->BB_id] : nullptr; }

bool falls_into_next(const BB *x) {
    BB *n = x->BB_next;
    if (!n) return false;
    switch (x->BB_ending_type) {
    case BB_GOTO:
    case BB_DOHEAD:
    case BB_DOTAIL:
        return x->BB_exit[0].bb == n;
    case BB_LOGIF:
        return x->BB_exit[1].bb == n || x->BB_exit[2].bb == n;
    default:
        return false;
    }
}

bool fits_after(const BB *t, const BB *b) {
    const BB *n = b->BB_next;
    bool tb = t->BB_tb == b->BB_tb || !n || t->BB_tb == n->BB_tb;
    bool placed = !n || !(t->BB_moreflag & CFM_PLACE_BEFORE) || (n->BB_moreflag & CFM_PLACE_BEFORE);
    return tb && placed;
}

// A block whose label keeps it in place, or that carries the merge class with an address-taken label.
bool label_holds(const BB *bb) {
    return BB_Label_Pinned(bb) || ((bb->BB_moreflag & CFM_MERGE_CLASS) && BB_Label_Addr_Taken(bb));
}

bool later_in_chain(const BB *o, const BB *b) {
    for (const BB *x = b->BB_next; x; x = x->BB_next)
        if (x == o) return true;
    return false;
}

// A target that may be moved behind b: nothing else falls into it and it falls into nothing.
bool movable_target(BB *t, BB *b) {
    if (!t || t == b || !indexed(t) || (t->BB_flag & CFB_KEEP) || BB_Label_Pinned(t)) return false;
    if (falls_into_next(t)) return false;
    BB *p = chain_pred(t);
    return p && !falls_into_next(p) && fits_after(t, b);
}

// The LOGIF b falls into n; o is its other target.
bool pull_other_target(BB *b, BB *n, BB *o) {
    if (!o || o == b || o == n || !indexed(o) || BB_Label_Pinned(o)) return false;
    if (n->BB_flag & CFB_RET_BOUND) {
        BB *p = chain_pred(o);
        if (!(o->BB_flag & (CFB_KEEP | CFB_RET_BOUND)) && p && !falls_into_next(p)) {
            if (!fits_after(o, b)) return false;
            Move_BB_After(o, b);
            return true;
        }
    }
    if (o->BB_flag & CFB_KEEP) return false;
    if (n->BB_ending_type != BB_RETURN) return false;
    if ((n->BB_flag & CFB_ENTRY) || (o->BB_flag & CFB_ENTRY)) return false;
    if (label_holds(n) || label_holds(o)) return false;
    if (!BB_Is_Empty(n) && (BB_Is_Empty(o) || o->BB_ending_type == BB_RETURN)) return false;
    if (!later_in_chain(o, b) || !fits_after(o, b)) return false;
    Move_BB_After(o, b);
    return true;
}

bool try_move_at(BB *b) {
    BB *n = b->BB_next;
    if (falls_into_next(b)) {
        if (b->BB_ending_type != BB_LOGIF) return false;
        BB *o = BB_branch(b, 0) == n ? BB_branch(b, 1) : BB_branch(b, 0);
        if (BB_branch(b, 0) == n && BB_branch(b, 1) == n) o = BB_branch(b, 0);
        return pull_other_target(b, n, o);
    }
    if (b->BB_flag & CFB_PLACEHOLDER) return false;
    if (b->BB_ending_type == BB_GOTO) {
        if (!movable_target(BB_goto(b), b)) return false;
        Move_BB_After(BB_goto(b), b);
        return true;
    }
    if (b->BB_ending_type == BB_LOGIF) {
        for (int32_t i = 0; i < 2; i++) {
            if (!movable_target(BB_branch(b, i), b)) continue;
            Move_BB_After(BB_branch(b, i), b);
            return true;
        }
    }
    return false;
}

bool return_bound(const BB *bb) { return bb && (bb->BB_flag & CFB_RET_BOUND); }

bool all_targets_return_bound(BB *b) {
    switch (b->BB_ending_type) {
    case BB_GOTO:
    case BB_DOHEAD:
    case BB_DOTAIL:
        return return_bound(BB_goto(b));
    case BB_LOGIF:
        return return_bound(BB_branch(b, 0)) && return_bound(BB_branch(b, 1));
    case BB_VARGOTO: {
        BB **table = BB_vargoto_branches(b);
        if (BB_vargoto_cnt(b) <= 0 || !table) return false;
        for (intptr_t i = 0; i < BB_vargoto_cnt(b); i++)
            if (!return_bound(table[i])) return false;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

void Move_BB_After(BB *t, BB *b) {
    BB *p = chain_pred(t);
    if (!p || t == b || p == b) return;
    p->BB_next = t->BB_next;
    if (t->BB_next) BB_Chain_Pred[t->BB_next->BB_id] = p;
    BB *after = b->BB_next;
    t->BB_next = after;
    b->BB_next = t;
    BB_Chain_Pred[t->BB_id] = b;
    if (after) BB_Chain_Pred[after->BB_id] = t;
    if (Trace_Moves)
        printf("Moved BB%1d(%x) from after BB%1d(%x) to after BB%1d(%x)\n", int(t->BB_id), unsigned(t->BB_num),
               int(p->BB_id), unsigned(p->BB_num), int(b->BB_id), unsigned(b->BB_num));
}

void mark_return_bound() {
    for (BB *b = First_BB; b; b = b->BB_next) b->BB_flag &= ~CFB_RET_BOUND;
    if (!Trace_On(TK_SWITCH, 26)) return;
    for (BB *b = First_BB; b; b = b->BB_next)
        if (b->BB_ending_type == BB_RETURN) b->BB_flag |= CFB_RET_BOUND;
    bool marked = true;
    for (int32_t round = 0; round < BB_Count && marked; round++) {
        marked = false;
        for (int32_t n = BB_Count - 1; n >= 1; n--) {
            BB *b = BB_By_Number[n];
            if (!b || (b->BB_flag & CFB_RET_BOUND) || !all_targets_return_bound(b)) continue;
            b->BB_flag |= CFB_RET_BOUND;
            marked = true;
        }
    }
}

void Reorder_BBs() {
    Trace_Moves = Trace_On(25, 1);
    Compress_BBs();
    if (!First_BB) return;
    cflow_index_bbs();
    mark_return_bound();
    bool any_move = false;
    for (int32_t walks = 0; walks <= BB_Count; walks++) {
        bool moved = false;
        for (BB *b = First_BB; b && !moved; b = b->BB_next) moved = try_move_at(b);
        if (!moved) break;
        any_move = true;
    }
    int32_t n = 0;
    for (BB *b = First_BB; b; b = b->BB_next) b->BB_id = ++n;
    if (any_move && Compress_BBs()) {
        n = 0;
        for (BB *b = First_BB; b; b = b->BB_next) b->BB_id = ++n;
    }
    pass_release();
    cflow_forget_tables();
}
