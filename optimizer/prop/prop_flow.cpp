// The iterative data flow of constant and copy propagation: Rel_In is the intersection of the
// predecessors' Rel_Out (empty at an entry), Rel_Out = Gen | (Rel_In & ~Kill), swept in
// depth-first entry order until nothing changes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/unit/bb.h"
#include "optimizer/flow/bb_lists.h"
#include "optimizer/opt_malloc.h"
#include "optimizer/prop/prop.h"
#include "optimizer/region/opt_graph.h"

PROP_SETS Prop_Sets = {};

namespace {

// A block's sets hold the few items its own instructions make or kill, or all but the few that
// reach it changed: sparse, over the background of their fill.
BV *make_vectors(int32_t n, int32_t bits, uint32_t fill) {
    BV *v = static_cast<BV *>(Opt_Malloc(int32_t(sizeof(BV)) * (n > 0 ? n : 1)));
    for (int32_t i = 0; i < n; i++) BV_Init_Sparse(&v[i], bits, fill);
    return v;
}

void free_vectors(BV *&v, int32_t n) {
    if (!v) return;
    for (int32_t i = 0; i < n; i++) BV_Free_Words(&v[i]);
    Opt_Free(v);
    v = nullptr;
}

}  // namespace

void Prop_Sets_Make(int32_t blocks, int32_t bits) {
    Prop_Sets_Free();
    if (bits < 1) bits = 1;
    Prop_Sets.blocks = blocks;
    Prop_Sets.bits = bits;
    Prop_Sets.gen = make_vectors(blocks, bits, 0);
    Prop_Sets.kill = make_vectors(blocks, bits, 0);
    Prop_Sets.rel_in = make_vectors(blocks, bits, 0xFFFFFFFFu);
    Prop_Sets.rel_out = make_vectors(blocks, bits, 0xFFFFFFFFu);
    Prop_Sets.visited = static_cast<uint8_t *>(Opt_Malloc(blocks > 0 ? blocks : 1));
    memset(Prop_Sets.visited, 0, size_t(blocks > 0 ? blocks : 1));
}

void Prop_Sets_Grow(int32_t bits) {
    if (bits <= Prop_Sets.bits) return;
    uint32_t rel_fill = Prop_Sets.solved ? 0u : 0xFFFFFFFFu;
    for (int32_t i = 0; i < Prop_Sets.blocks; i++) {
        BV_Resize(&Prop_Sets.gen[i], bits, 0);
        BV_Resize(&Prop_Sets.kill[i], bits, 0);
        BV_Resize(&Prop_Sets.rel_in[i], bits, rel_fill);
        BV_Resize(&Prop_Sets.rel_out[i], bits, rel_fill);
    }
    Prop_Sets.bits = bits;
}

void Prop_Sets_Free() {
    free_vectors(Prop_Sets.gen, Prop_Sets.blocks);
    free_vectors(Prop_Sets.kill, Prop_Sets.blocks);
    free_vectors(Prop_Sets.rel_in, Prop_Sets.blocks);
    free_vectors(Prop_Sets.rel_out, Prop_Sets.blocks);
    if (Prop_Sets.visited) Opt_Free(Prop_Sets.visited);
    Prop_Sets = PROP_SETS{};
}

int32_t Prop_Block_Step(int32_t b, int32_t visited_only, int32_t changed_so_far) {
    PROP_SETS &s = Prop_Sets;
    if (b <= 0 || b >= s.blocks) return changed_so_far;
    BV in;
    BV_Init_Sparse(&in, s.bits, 0xFFFFFFFFu);
    bool any = false, entry = false;
    if (uint32_t(b) < Pred_BBs.count)
        for (LIST_CELL *c = Pred_BBs.lists[b].first; c && c != &List_End; c = c->next) {
            int32_t p = c->value;
            if (p == 0) {
                entry = true;
                break;
            }
            if (p < 0 || p >= s.blocks) continue;
            if (visited_only && !s.visited[p]) continue;
            BV_And_With(&in, &s.rel_out[p]);
            any = true;
        }
    // A block nothing reaches (no predecessor left) has nothing available on entry either: an
    // intersection over no predecessor would claim every item.
    if (entry || !any) BV_Clear_All(&in);
    BV out;
    BV_Init_Sparse(&out, s.bits, 0);
    BV_Diff(&out, &in, &s.kill[b]);
    BV_Or_With(&out, &s.gen[b]);
    int32_t changed = changed_so_far;
    if (!BV_Equal(&in, &s.rel_in[b]) || !BV_Equal(&out, &s.rel_out[b])) changed = 1;
    BV_Assign(&s.rel_in[b], &in);
    BV_Assign(&s.rel_out[b], &out);
    BV_Free_Words(&in);
    BV_Free_Words(&out);
    return changed;
}

void cons_prp_iterate(int32_t visited_only) {
    Prop_Sets.solved = 1;
    // Each sweep can only shrink the sets, so the loop ends; the bound is a guard.
    for (int64_t guard = 0; guard < int64_t(Prop_Sets.bits) * Prop_Sets.blocks + 2; guard++) {
        int32_t changed = 0;
        for (LIST_CELL *c = DFS_Entries.first; c && c != &List_End; c = c->next) {
            int32_t b = c->value;
            if (b <= 0 || b >= Prop_Sets.blocks) continue;
            if (visited_only && !Prop_Sets.visited[b]) continue;
            changed = Prop_Block_Step(b, visited_only, changed);
        }
        if (!changed) return;
    }
}

void cons_prp_mark_closure(int32_t b) {
    PROP_SETS &s = Prop_Sets;
    if (b < 0 || b >= s.blocks || s.visited[b]) return;
    // An explicit stack: a chain of thousands of blocks would overflow a recursive walk.
    std::vector<int32_t> stack;
    stack.push_back(b);
    s.visited[b] = 1;
    while (!stack.empty()) {
        int32_t v = stack.back();
        stack.pop_back();
        if (v > 0) {
            BV_Set_All(&s.rel_in[v]);
            BV_Set_All(&s.rel_out[v]);
        }
        if (uint32_t(v) >= Succ_BBs.count) continue;
        for (LIST_CELL *c = Succ_BBs.lists[v].first; c && c != &List_End; c = c->next) {
            int32_t w = c->value;
            if (w < 0 || w >= s.blocks || s.visited[w]) continue;
            s.visited[w] = 1;
            stack.push_back(w);
        }
    }
}

int32_t Prop_Have_Graph() { return Opt_BB_Table && Opt_Last_Real_BB && Pred_BBs.lists && Succ_BBs.lists ? 1 : 0; }

BB *Prop_First_Block() { return First_BB; }

BB *Prop_Next_Block(BB *bb) {
    if (!bb) return nullptr;
    if (Prop_Have_Graph() && bb == Opt_Last_Real_BB) return nullptr;
    BB *n = bb->BB_next;
    if (n && (n->BB_flag & (BBF_DUMMY_EXIT | BBF_DUMMY_ENTRY))) return nullptr;
    return n;
}

int32_t Prop_Block_Limit() {
    int32_t limit = BB_Count + 2;
    if (Prop_Have_Graph()) {
        if (Opt_BB_Table_Size + 1 > limit) limit = Opt_BB_Table_Size + 1;
        if (Cur_PHEnum + 2 > limit) limit = Cur_PHEnum + 2;
    }
    for (BB *b = Prop_First_Block(); b; b = Prop_Next_Block(b))
        if (b->BB_id + 2 > limit) limit = b->BB_id + 2;
    return limit;
}
