// The optimizer's flow graph: its block table and lists, the dummy blocks, the edges that the
// block endings give, reachability and the depth-first orders. Every walk keeps its own explicit
// stack: a unit of tens of thousands of blocks in a chain would overflow the machine stack.
#include "optimizer/region/opt_graph.h"

#include <cstring>

#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"
#include "core/unit/bb.h"
#include "core/unit/const_nodes.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/flow/bb_lists.h"
#include "optimizer/opt_malloc.h"
#include "optimizer/region/opt_graph_internal.h"

// Builds the flow graph over a unit's block chain and releases it again. Build_Opt_Flowgraph fills
// the block table, hangs the dummy exit behind the last real block and turns each block ending
// into edges through Opt_Ending_Succs and Opt_Add_Edge; the walks further down then read only the
// lists. Stage 1 must have taken the table and both lists before the build. Later passes draw
// numbers above the dummy exit from Opt_Next_Number, which enlarges the shared tables. Free_Graph
// undoes it all, including the link that ties the chain to the dummy exit.
BB **Opt_BB_Table = nullptr;
int32_t Opt_BB_Table_Size = 0;
ARY Pred_BBs = {};
ARY Succ_BBs = {};
int32_t Cur_PHEnum = 0;
int32_t Cur_BBcnt = 0;
int32_t Opt_No_Exit = 0;
int32_t Opt_Real_BBs = 0;
BB *Opt_Last_Real_BB = nullptr;

int32_t FFA_Recording = 0;
INS **FFA_Recorded = nullptr;
int32_t FFA_Recorded_Count = 0;

namespace opt_graph {

int64_t Held_Bytes = 0;

void *Take(int64_t bytes) {
    if (bytes > INT32_MAX) bytes = -1;  // refused by Opt_Malloc with its fatal message
    void *p = Opt_Malloc(int32_t(bytes));
    if (bytes > 0) memset(p, 0, size_t(bytes));
    return p;
}

// A count of zero or less still takes one slot, so the caller has a block to release in the usual
// way.
int32_t *Take_Ints(int32_t n, int32_t fill) {
    int32_t *a = static_cast<int32_t *>(Take(int64_t(n > 0 ? n : 1) * 4));
    for (int32_t i = 0; i < n; i++) a[i] = fill;
    return a;
}

// A table that is not held stays null, so a growth hook may name tables whose stage is already
// released. The first old_n entries are kept and the rest start as fill; new_n must not be below
// old_n.
void Grow_Ints(int32_t **a, int32_t old_n, int32_t new_n, int32_t fill) {
    if (!*a) return;
    int32_t *b = Take_Ints(new_n, fill);
    memcpy(b, *a, size_t(old_n) * 4);
    Opt_Free(*a);
    *a = b;
}

void Free_Ints(int32_t **a) {
    if (*a) Opt_Free(*a);
    *a = nullptr;
}

// Every pseudo block made, so that releasing the graph frees them without reading the table's
// real blocks (which a reset may meet after the unit's memory is gone).
BB **Pseudo_Blocks = nullptr;
int32_t Pseudo_Count = 0, Pseudo_Cap = 0;

// Enters the block in the release list, which doubles from 64 slots (64, 128, 256), but not in
// Opt_BB_Table: the caller stores it under its number. Free_Graph frees it, so no one else may.
BB *Make_Pseudo_BB(int32_t number, uint32_t flags) {
    BB *b = static_cast<BB *>(Take(sizeof(BB)));
    if (Pseudo_Count == Pseudo_Cap) {
        int32_t cap = Pseudo_Cap ? Pseudo_Cap * 2 : 64;
        BB **g = static_cast<BB **>(Take(int64_t(cap) * int64_t(sizeof(BB *))));
        if (Pseudo_Blocks) {
            memcpy(g, Pseudo_Blocks, sizeof(BB *) * size_t(Pseudo_Count));
            Opt_Free(Pseudo_Blocks);
        }
        Pseudo_Blocks = g;
        Pseudo_Cap = cap;
    }
    Pseudo_Blocks[Pseudo_Count++] = b;
    b->BB_id = b->BB_num = number;
    b->BB_flag = flags;
    b->BB_ending_type = BB_GOTO;
    return b;
}

bool Is_Pseudo(const BB *b) { return b && (b->BB_flag & (BBF_PH | BBF_PE | BBF_DUMMY_ENTRY | BBF_DUMMY_EXIT)); }

// Growth hooks of the region analysis's own tables.
void (*Grow_Hook)(int32_t old_size, int32_t new_size) = nullptr;

void Free_Graph() {
    cfa::Free_Discovery();
    cfa::Free_Final();
    for (int32_t i = 0; i < Pseudo_Count; i++) Opt_Free(Pseudo_Blocks[i]);
    if (Pseudo_Blocks) Opt_Free(Pseudo_Blocks);
    Pseudo_Blocks = nullptr;
    Pseudo_Count = Pseudo_Cap = 0;
    if (Opt_BB_Table) {
        Opt_Free(Opt_BB_Table);
        Opt_BB_Table = nullptr;
    }
    if (Pred_BBs.lists) ARY_Free_Lists(&Pred_BBs);
    if (Succ_BBs.lists) ARY_Free_Lists(&Succ_BBs);
    Pred_BBs = ARY{};
    Succ_BBs = ARY{};
    // The last real block still points at the dummy exit, freed above, so the chain is cut here.
    // This writes to a real block; a reset after the unit's memory is gone must clear
    // Opt_Last_Real_BB first.
    if (Opt_Last_Real_BB) Opt_Last_Real_BB->BB_next = nullptr;
    Opt_Last_Real_BB = nullptr;
}

}  // namespace opt_graph

using namespace opt_graph;

// The new number's table entry is null until the caller fills it. Growth moves the table, so a
// pointer into it must not be held across this call. With 256 entries, number 255 still fits and
// number 256 enlarges the table to 512.
int32_t Opt_Next_Number() {
    int32_t p = ++Cur_PHEnum;
    if (p >= Opt_BB_Table_Size) {
        int32_t old = Opt_BB_Table_Size, size = old + 256;
        BB **t = static_cast<BB **>(Take(int64_t(size) * int64_t(sizeof(BB *))));
        memcpy(t, Opt_BB_Table, sizeof(BB *) * size_t(old));
        Opt_Free(Opt_BB_Table);
        Opt_BB_Table = t;
        ARY_Change_Size(&Pred_BBs, uint32_t(size));
        ARY_Change_Size(&Succ_BBs, uint32_t(size));
        Opt_BB_Table_Size = size;
        // Called last, when the new size is already in force, so that tables indexed by block
        // number keep pace with the block table.
        if (Grow_Hook) Grow_Hook(old, size);
    }
    return p;
}

// Both directions are entered together; the region analysis deletes them in pairs too, and the
// backward walks rely on the two lists mirroring each other.
void Opt_Add_Edge(int32_t a, int32_t b) {
    List_Add_Unique(&Succ_BBs.lists[a], b);
    List_Add_Unique(&Pred_BBs.lists[b], a);
}

void Opt_Ending_Succs(BB *bb, int32_t exit, void (*add)(void *ctx, BB *target), void *ctx) {
    switch (bb->BB_ending_type) {
    case BB_GOTO: case BB_DOHEAD: case BB_DOTAIL:
        if (!(bb->BB_flag & 0x400) && BB_goto(bb)) add(ctx, BB_goto(bb));
        break;
    case BB_LOGIF:
        if (BB_branch(bb, 0)) add(ctx, BB_branch(bb, 0));
        if (BB_branch(bb, 1)) add(ctx, BB_branch(bb, 1));
        break;
    case BB_VARGOTO:
        // With no branch table of its own, the block may go to each block in the chain whose label
        // passes the test below.
        if (BB_vargoto_cnt(bb) > 0) {
            for (intptr_t i = 0; i < BB_vargoto_cnt(bb); i++)
                if (BB_vargoto_branches(bb)[i]) add(ctx, BB_vargoto_branches(bb)[i]);
        } else {
            for (BB *t = First_BB; t; t = t->BB_next) {
                // The chain runs on into the dummy exit while the graph is linked, so a made block
                // can turn up here.
                if (Is_Pseudo(t)) continue;
                if (t->BB_label && (STL_flags(t->BB_label) & 0x80) && STL_val(t->BB_label) < 100000) add(ctx, t);
            }
        }
        break;
    // A negative exit passes null to the callback, so a callback must accept a null target.
    case BB_RETURN: add(ctx, exit < 0 ? nullptr : Opt_BB_Table[exit]); break;
    default: break;
    }
}

namespace {

struct EdgeCtx {
    int32_t from;
};

void add_edge_to(void *ctx, BB *target) {
    if (target) Opt_Add_Edge(static_cast<EdgeCtx *>(ctx)->from, target->BB_id);
}

}  // namespace

// Edges start from a block's place in the chain but end at the target's BB_id, so the ids must
// already run 1 to n in chain order. For n = 3 the table holds the dummy entry at 0, real blocks
// at 1 to 3 and the dummy exit at 4, and the next made block gets 5. An early return leaves the
// graph partly built, with the chain already linked to the dummy exit.
int32_t Build_Opt_Flowgraph(int32_t n) {
    Opt_Real_BBs = n;
    BB *entry = Make_Pseudo_BB(0, BBF_DUMMY_ENTRY);
    BB *exit = Make_Pseudo_BB(n + 1, BBF_DUMMY_EXIT | BBF_PE);
    entry->BB_next = First_BB;
    Opt_BB_Table[0] = entry;
    Opt_BB_Table[n + 1] = exit;
    Cur_PHEnum = n + 1;
    BB *last = nullptr;
    int32_t i = 0;
    for (BB *b = First_BB; b && i < n; b = b->BB_next) Opt_BB_Table[++i] = last = b;
    Opt_Last_Real_BB = last;
    if (last) last->BB_next = exit;
    int32_t entries = 0;
    for (i = 1; i <= n; i++) {
        BB *b = Opt_BB_Table[i];
        if (b->BB_flag & BBF_ENTRY) {
            entries++;
            Opt_Add_Edge(0, i);
        }
        int16_t type = b->BB_ending_type;
        if (type < BB_GOTO || type > BB_DOTAIL) return i;
        // A two-way branch with equal targets becomes a plain GOTO. The target is read before the
        // exit words are cleared, since clearing them would lose it.
        if (type == BB_LOGIF && BB_branch(b, 0) == BB_branch(b, 1)) {
            BB *target = BB_branch(b, 0);
            for (BB_EXIT &e : b->BB_exit) e.word = 0;
            b->BB_ending_type = BB_GOTO;
            BB_goto(b) = target;
        }
        if (type == BB_RETURN) {
            b->BB_flag |= BBF_GRAPH_EXIT | BBF_RGN_EXIT;
            Opt_No_Exit = 0;
        }
        EdgeCtx ctx{i};
        Opt_Ending_Succs(b, n + 1, add_edge_to, &ctx);
    }
    // With no block flagged as an entry, the first one serves, so the walks from block 0 have
    // somewhere to go.
    if (!entries && n > 0) Opt_Add_Edge(0, 1);
    return -1;
}

namespace {

// Marks what the dummy entry reaches, never entering the dummy exit.
void Opt_Mark_Reach(uint8_t *seen) {
    int32_t exit = Opt_Real_BBs + 1;
    // A block is marked when pushed, so it is pushed once at most and the stack cannot outgrow the
    // table.
    int32_t *stack = Take_Ints(Opt_BB_Table_Size + 1, 0);
    int32_t top = 0;
    stack[top++] = 0;
    seen[0] = 1;
    while (top) {
        int32_t v = stack[--top];
        for (LIST_CELL *c = Succ_BBs.lists[v].first; c && c != &List_End; c = c->next)
            if (c->value != exit && !seen[c->value]) {
                seen[c->value] = 1;
                stack[top++] = c->value;
            }
    }
    Opt_Free(stack);
}

// Depth-first pre-order from start over lists, appended to out, never entering stop; the same
// order as a recursive walk that visits the list in order.
void dfs_walk(ARY *lists, int32_t start, int32_t stop, uint8_t *seen, LIST *out, int32_t *node, LIST_CELL **cursor) {
    if (seen[start]) return;
    int32_t top = 0;
    seen[start] = 1;
    List_Append(out, start);
    node[top] = start;
    cursor[top++] = lists->lists[start].first;
    while (top) {
        // The cursor is moved on before the walk descends, so a block resumes at its next
        // neighbour when it is on top again. With 1 -> 2, 3 and 2 -> 4 and 4 -> 3, the order is 1,
        // 2, 4, 3: block 3 is met through 4 first.
        LIST_CELL *&c = cursor[top - 1];
        if (!c || c == &List_End) {
            top--;
            continue;
        }
        int32_t s = c->value;
        c = c->next;
        if (s == stop || seen[s]) continue;
        seen[s] = 1;
        List_Append(out, s);
        node[top] = s;
        cursor[top++] = lists->lists[s].first;
    }
}

void Opt_DFS_Succs(int32_t start, uint8_t *seen, int32_t *node, LIST_CELL **cursor) {
    dfs_walk(&Succ_BBs, start, Opt_Real_BBs + 1, seen, &DFS_Entries, node, cursor);
}

void Opt_DFS_Preds(int32_t start, uint8_t *seen, int32_t *node, LIST_CELL **cursor) {
    dfs_walk(&Pred_BBs, start, 0, seen, &DFS_Exits, node, cursor);
}

}  // namespace

// Only blocks 1 to n are checked; made blocks with higher numbers do not affect the answer.
int32_t Opt_Graph_Connected() {
    uint8_t *seen = static_cast<uint8_t *>(Take(Opt_BB_Table_Size + 1));
    Opt_Mark_Reach(seen);
    int32_t ok = 1;
    for (int32_t i = 1; i <= Opt_Real_BBs; i++)
        if (!seen[i]) ok = 0;
    Opt_Free(seen);
    return ok;
}

void Opt_Build_DFS_Orders(int32_t entries, int32_t exits) {
    int32_t size = Opt_BB_Table_Size + 1;
    uint8_t *seen = static_cast<uint8_t *>(Take(size));
    int32_t *node = Take_Ints(size, 0);
    LIST_CELL **cursor = static_cast<LIST_CELL **>(Take(int64_t(size) * int64_t(sizeof(LIST_CELL *))));
    if (!DFS_Entries.first) List_Init(&DFS_Entries);
    if (entries)
        for (LIST_CELL *c = Succ_BBs.lists[0].first; c && c != &List_End; c = c->next)
            Opt_DFS_Succs(c->value, seen, node, cursor);
    if (exits) {
        // The forward walk has marked what it met; without clearing, the backward walk would skip
        // those blocks.
        memset(seen, 0, size_t(size));
        if (DFS_Exits.first) List_Free(&DFS_Exits);
        List_Init(&DFS_Exits);
        // One seen array serves all starts, so a block shared by several RETURN blocks is listed
        // once, under the lowest-numbered one that reaches it. Blocks from which no RETURN can be
        // reached stay out of DFS_Exits.
        for (int32_t i = 1; i <= Opt_Real_BBs; i++)
            if (Opt_BB_Table[i] && Opt_BB_Table[i]->BB_ending_type == BB_RETURN) Opt_DFS_Preds(i, seen, node, cursor);
    }
    Opt_Free(cursor);
    Opt_Free(node);
    Opt_Free(seen);
}

// Gives null for a literal without a value and for a TN without a definition, so callers must test
// the result.
ND *TN_Value_Tree(TN *tn) {
    if (!tn) return nullptr;
    if (!TN_Is_Literal(tn)) return tn->TN_def ? tn->TN_def->INS_AST : nullptr;
    if (!(tn->TN_flags & TN_HAS_VALUE)) return nullptr;
    int32_t v = tn->TN_litvalue;
    // The 32-bit value is sign-extended by hand: -5 gives the low word 0xFFFFFFFB and the high
    // word 0xFFFFFFFF, while 5 gives a high word of 0.
    if (tn->TN_size > 4) return Make_Int64_Const_Node(uint32_t(v), v < 0 ? 0xFFFFFFFFu : 0u, BETYPE_I8);
    return Make_Int_Const_Node(v, BETYPE_I4);
}

// Slots are emptied, not closed up, so the other records keep their index and a reader must skip
// nulls. The scan runs to the end because an instruction may be recorded more than once.
void Forget_INS(INS *ins) {
    if (!FFA_Recording || !FFA_Recorded) return;
    for (int32_t i = 0; i < FFA_Recorded_Count; i++)
        if (FFA_Recorded[i] == ins) FFA_Recorded[i] = nullptr;
}
