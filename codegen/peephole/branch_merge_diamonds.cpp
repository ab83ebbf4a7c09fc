// Merging two consecutive if-else shapes on one test. Block A tests a condition and its arms
// meet at B, which tests it again (or its inverse) and whose arms meet at J. Since B's answer
// follows from A's, each of B's arms can run right after A's arm on the same side, and B's own
// code at the start of J: A's arms then jump to J, and B and its arms are left for the clean-up.
// The checks make sure that nothing else enters the blocks whose code changes and that moving
// B's code behind its arms' code changes no value and no memory access order that matters.
#include <cstdint>
#include <vector>

#include "codegen/peephole/branch_merge_internal.h"
#include "core/unit/bb.h"
#include "core/support/lists.h"
#include "core/diag/trace.h"
#include "optimizer/flow/bb_lists.h"
#include "optimizer/flow/cflow.h"

namespace branch_merge_diamonds {

constexpr uint32_t BBF_PLACEHOLDER = 0x400;  // a GOTO without a target

// Where a GOTO block leads; null for any other block.
BB *goto_target(BB *x) {
    if (!x || x->BB_ending_type != BB_GOTO || (x->BB_flag & BBF_PLACEHOLDER)) return nullptr;
    return BB_goto(x);
}

bool goto_to(BB *x, const BB *target) { return target && goto_target(x) == target; }

// A block entered from outside the graph's edges: its listed predecessors are not all of them.
bool from_outside(const BB *b) { return b && ((b->BB_flag & BBF_ENTRY) || BB_Label_Root(b)); }

// The block words that tie code to where it was built: the try-block word, the guarded-region
// and merge-class marks. Code moves only between blocks that agree in them, as blocks are merged
// by the clean-up only when they agree.
constexpr uint32_t BBM_PLACE_BITS = 0x20 | 0x200;
bool same_region(const BB *from, const BB *to) {
    return from->BB_tb == to->BB_tb && ((from->BB_moreflag ^ to->BB_moreflag) & BBM_PLACE_BITS) == 0;
}

bool defines_either(BB *b, TN *x, TN *y) { return b && (Block_Defines_TN(b, x) || Block_Defines_TN(b, y)); }

LIST *row(ARY &a, const BB *b) {
    if (!a.lists || b->BB_id <= 0 || uint32_t(b->BB_id) >= a.count) return nullptr;
    return &a.lists[b->BB_id];
}

// The lists follow an edge from `from` that now leads to `to` in place of `old`.
void relink(BB *from, BB *old, BB *to) {
    if (LIST *s = row(BB_Succ_Lists, from)) {
        List_Delete(s, old->BB_id);
        List_Add_Unique(s, to->BB_id);
    }
    if (LIST *p = row(BB_Pred_Lists, old)) List_Delete(p, from->BB_id);
    if (LIST *p = row(BB_Pred_Lists, to)) List_Add_Unique(p, from->BB_id);
}

// b can no longer be reached: its edges leave the lists, so the blocks it led to are asked about
// their live predecessors only.
void drop_out_edges(BB *b) {
    LIST *s = row(BB_Succ_Lists, b);
    if (!s) return;
    std::vector<int32_t> targets;
    for (LIST_CELL *c = s->first; c != &List_End; c = c->next) targets.push_back(c->value);
    List_Free(s);
    for (int32_t t : targets)
        if (BB *tb = BM_Block(t))
            if (LIST *p = row(BB_Pred_Lists, tb)) List_Delete(p, b->BB_id);
}

}  // namespace branch_merge_diamonds

int32_t Merge_Diamonds(BB *a, BB *b) {
    namespace d = branch_merge_diamonds;
    if (!a || !b || a == b || !BM_Same_Or_Inverse_Test(a, b)) return 0;
    // 1. Four targets.
    BB *at = BB_branch(a, 0), *af = BB_branch(a, 1), *bt = BB_branch(b, 0), *bf = BB_branch(b, 1);
    if (!at || !af || !bt || !bf) return 0;
    // 2. A's arms meet at B.
    BB *arm_t = nullptr, *arm_f = nullptr;
    if (d::goto_to(at, b) && d::goto_to(af, b)) {
        arm_t = at;
        arm_f = af;
    } else if (d::goto_to(at, b) && af == b) {
        arm_t = at;
    } else if (at == b && d::goto_to(af, b)) {
        arm_f = af;
    } else {
        return 0;
    }
    // 3. B's arms meet at J.
    BB *barm_t = nullptr, *barm_f = nullptr, *j = nullptr;
    if (d::goto_target(bt) && d::goto_to(bf, d::goto_target(bt))) {
        barm_t = bt;
        barm_f = bf;
        j = d::goto_target(bt);
    } else if (d::goto_to(bt, bf)) {
        barm_t = bt;
        j = bf;
    } else if (d::goto_to(bf, bt)) {
        barm_f = bf;
        j = bt;
    } else {
        return 0;
    }
    // Every block of the shape is a different block (one block as both arms, or J as one of
    // the others, would run moved code twice or in the wrong place), and none but A is entered
    // from outside the graph: moved code would miss such an entry or run on it.
    BB *blocks[] = {a, arm_t, arm_f, b, barm_t, barm_f, j};
    for (size_t i = 0; i < 7; i++) {
        if (!blocks[i]) continue;
        if (i > 0 && d::from_outside(blocks[i])) return 0;
        for (size_t k = i + 1; k < 7; k++)
            if (blocks[i] == blocks[k]) return 0;
    }
    // 4. Nothing else enters the shape.
    if (arm_t && !Preds_Are(arm_t, a, a)) return 0;
    if (arm_f && !Preds_Are(arm_f, a, a)) return 0;
    if (!Preds_Are(b, arm_t ? arm_t : a, arm_f ? arm_f : a)) return 0;
    if (barm_t && !Preds_Are(barm_t, b, b)) return 0;
    if (barm_f && !Preds_Are(barm_f, b, b)) return 0;
    if (!Preds_Are(j, barm_t ? barm_t : b, barm_f ? barm_f : b)) return 0;
    // 5. B's test still answers as A's did.
    TN *x = BB_condval1(a), *y = BB_condval2(a);
    BB *between[] = {arm_t, arm_f, b, barm_t, barm_f};
    for (BB *blk : between)
        if (d::defines_either(blk, x, y)) return 0;
    // 6. B's memory accesses may move behind an arm's only when neither side writes or calls.
    bool arm_touches = (barm_t && Block_Touches_Memory(barm_t, 0)) || (barm_f && Block_Touches_Memory(barm_f, 0));
    if (Block_Touches_Memory(b, 0) && arm_touches)
        for (BB *blk : between)
            if (blk && Block_Touches_Memory(blk, 1)) return 0;
    // 7. Nor may a value move across.
    if ((barm_t && Blocks_Conflict(b, barm_t)) || (barm_f && Blocks_Conflict(b, barm_f))) return 0;
    // 8. On the inverse test B's arms change sides; each B-arm needs A's arm on its side.
    if (BB_condition(b) != BB_condition(a)) {
        BB *t = barm_t;
        barm_t = barm_f;
        barm_f = t;
    }
    if ((barm_t && !arm_t) || (barm_f && !arm_f)) return 0;
    if ((barm_t && !d::same_region(barm_t, arm_t)) || (barm_f && !d::same_region(barm_f, arm_f)) ||
        !d::same_region(b, j))
        return 0;
    // 9. The merge.
    if (barm_t) Move_Block_Code(barm_t, arm_t, 0);
    if (barm_f) Move_Block_Code(barm_f, arm_f, 0);
    Move_Block_Code(b, j, 1);
    if (arm_t) {
        BB_goto(arm_t) = j;
        d::relink(arm_t, b, j);
    }
    if (arm_f) {
        BB_goto(arm_f) = j;
        d::relink(arm_f, b, j);
    }
    for (int32_t side = 0; side < 2; side++)
        if (BB_branch(a, side) == b) {
            BB_branch(a, side) = j;
            d::relink(a, b, j);
        }
    d::drop_out_edges(b);
    if (barm_t) d::drop_out_edges(barm_t);
    if (barm_f) d::drop_out_edges(barm_f);
    Branch_Merge_Stats.merged++;
    return 1;
}

int32_t Merge_Adjacent_Branches() {
    if (Trace_On(25, 0x40)) return 0;
    int32_t changed = 0;
    BB *a = nullptr;  // the closest LOGIF before the current block
    for (BB *b = First_BB; b; b = b->BB_next) {
        if (b->BB_ending_type != BB_LOGIF) continue;
        if (a && BM_Same_Or_Inverse_Test(a, b) && Merge_Diamonds(a, b)) {
            changed = 1;
            a = nullptr;  // B is gone: it opens no shape for the next test
            continue;
        }
        a = b;
    }
    return changed;
}
