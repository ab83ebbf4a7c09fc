// Predecessor and successor lists by block number, built from the block endings, and the two
// depth-first orders over them. Building the lists also removes the blocks that nothing
// branches to any more (or empties those that must stay), so the lists and the chain agree.
//
// Rows are filled by prepending and turned round at the end, and duplicates are found with a
// stamp per block, so a row of n entries costs n steps, not n * n; the list module still counts
// every entry and stops the run at its length limit. The walks keep their own stack: a unit of
// many thousands of chained blocks must not run the process stack out.
#include "optimizer/flow/bb_lists.h"

#include <cstdlib>
#include <vector>

#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/md/opcode_codes.h"
#include "optimizer/flow/cflow.h"
#include "optimizer/flow/removed_blocks.h"
#include "optimizer/flow/renumber.h"

ARY BB_Pred_Lists = {};
ARY BB_Succ_Lists = {};
LIST DFS_Entries = {};
LIST DFS_Exits = {};

namespace {

// A VARGOTO without a table may reach a label marked so, when its number is below this.
constexpr int32_t VARGOTO_LABEL_LIMIT = 100000;
constexpr uint32_t BB_DELETED = 0x2, BB_KEEP = 0x200, BB_PLACEHOLDER = 0x400;
constexpr uint32_t BBM_ON_DEAD_CHAIN = 0x800;
constexpr uint32_t STL_ADDR_TAKEN = 0x80;

// The blocks of the chain by number, for this build: a target that is not in the chain (a
// block already removed, or none) gets no edge.
std::vector<BB *> By_Number;
// Per target: the number of the block whose row last took it, so each row holds it once.
std::vector<int32_t> Stamp;

bool in_chain(const BB *t) {
    return t && t->BB_id > 0 && size_t(t->BB_id) < By_Number.size() && By_Number[size_t(t->BB_id)] == t;
}

int32_t row_len(const ARY &a, int32_t i) {
    return a.lists && i >= 0 && uint32_t(i) < a.count ? int32_t(a.lists[i].count) : 0;
}

void add_edge(BB *b, BB *t) {
    if (!in_chain(b) || !in_chain(t)) return;
    int32_t from = b->BB_id, to = t->BB_id;
    if (Stamp[size_t(to)] == from) return;
    Stamp[size_t(to)] = from;
    List_Prepend(&BB_Succ_Lists.lists[from], to);
    List_Prepend(&BB_Pred_Lists.lists[to], from);
}

// Every edge of the chain, rows in the order the builders promise: successors by ending,
// predecessors in the chain order of the blocks that branch.
void add_all_edges() {
    std::vector<BB *> label_targets;
    bool label_targets_made = false;
    for (BB *b = First_BB; b; b = b->BB_next) {
        switch (b->BB_ending_type) {
        case BB_GOTO:
            if (!(b->BB_flag & BB_PLACEHOLDER)) add_edge(b, BB_goto(b));
            break;
        case BB_DOHEAD: case BB_DOTAIL:  // a DOHEAD's tail link is no edge
            add_edge(b, BB_goto(b));
            break;
        case BB_LOGIF:
            add_edge(b, BB_branch(b, 0));
            add_edge(b, BB_branch(b, 1));
            break;
        case BB_VARGOTO:
            if (BB_vargoto_cnt(b) > 0) {
                BB **table = BB_vargoto_branches(b);
                for (intptr_t i = 0; table && i < BB_vargoto_cnt(b); i++) add_edge(b, table[i]);
            } else {
                if (!label_targets_made) {
                    for (BB *t = First_BB; t; t = t->BB_next)
                        if (t->BB_label && (STL_flags(t->BB_label) & STL_ADDR_TAKEN) &&
                            STL_val(t->BB_label) < VARGOTO_LABEL_LIMIT)
                            label_targets.push_back(t);
                    label_targets_made = true;
                }
                for (BB *t : label_targets) add_edge(b, t);
            }
            break;
        default: break;  // RETURN and unended blocks lead nowhere
        }
    }
    for (uint32_t i = 0; i < BB_Succ_Lists.count; i++) {
        List_Reverse(&BB_Succ_Lists.lists[i]);
        List_Reverse(&BB_Pred_Lists.lists[i]);
    }
}

// Chain numbers and BB_Count agree with the table: a block numbered at or above BB_Count (one a
// caller added) raises it.
void index_chain() {
    int32_t top = 0;
    for (BB *b = First_BB; b; b = b->BB_next)
        if (b->BB_id > top) top = b->BB_id;
    if (top >= BB_Count) BB_Count = top + 1;
    By_Number.assign(size_t(BB_Count), nullptr);
    Stamp.assign(size_t(BB_Count), 0);
    for (BB *b = First_BB; b; b = b->BB_next)
        if (b->BB_id > 0) By_Number[size_t(b->BB_id)] = b;
}

void delete_cells(BB *b, bool keep_scopes) {
    for (INSCH *c = b->BB_firstINSCH, *next; c; c = next) {
        next = c->INSCH_next;
        if (keep_scopes && c->INSCH_ins && c->INSCH_ins->INS_opcode == OP_SCOPE) continue;
        Delete_INSCH(b, c);
    }
}

// A block that must stay but that nothing reaches: its code goes (scope markers stay) and it
// becomes an empty GOTO without target.
void empty_block(BB *b) {
    delete_cells(b, true);
    b->BB_flag |= BB_PLACEHOLDER;
    for (BB_EXIT &e : b->BB_exit) e.word = 0;
    b->BB_ending_type = BB_GOTO;
}

void remove_from_row(ARY *a, int32_t row, int32_t value) {
    if (a->lists && row > 0 && uint32_t(row) < a->count) List_Delete(&a->lists[row], value);
}

// The deletion itself, with b's chain predecessor known (null when b is first).
void delete_dead(BB *b, BB *chain_pred) {
    int32_t n = b->BB_id;
    // The rows agree with each other, so b's number stands only in the rows of the blocks
    // that its own rows name.
    std::vector<int32_t> succs, preds;
    if (row_len(BB_Succ_Lists, n))
        for (LIST_CELL *c = BB_Succ_Lists.lists[n].first; c != &List_End; c = c->next) succs.push_back(c->value);
    if (row_len(BB_Pred_Lists, n))
        for (LIST_CELL *c = BB_Pred_Lists.lists[n].first; c != &List_End; c = c->next) preds.push_back(c->value);
    if (BB_Succ_Lists.lists && n > 0 && uint32_t(n) < BB_Succ_Lists.count) List_Free(&BB_Succ_Lists.lists[n]);
    if (BB_Pred_Lists.lists && n > 0 && uint32_t(n) < BB_Pred_Lists.count) List_Free(&BB_Pred_Lists.lists[n]);
    for (int32_t s : succs) remove_from_row(&BB_Pred_Lists, s, n);
    for (int32_t p : preds) remove_from_row(&BB_Succ_Lists, p, n);

    b->BB_flag |= BB_DELETED;
    for (BB_EXIT &e : b->BB_exit) e.word = 0;
    b->BB_ending_type = BB_GOTO;
    BB_goto(b) = b;
    delete_cells(b, false);
    BB *next = b->BB_next;
    if (chain_pred) chain_pred->BB_next = next;
    else First_BB = next;
    b->BB_next = Dead_BBs;
    Dead_BBs = b;
    b->BB_moreflag |= BBM_ON_DEAD_CHAIN;
    BB_Count--;
}

void free_rows() {
    if (BB_Pred_Lists.lists) ARY_Free_Lists(&BB_Pred_Lists);
    if (BB_Succ_Lists.lists) ARY_Free_Lists(&BB_Succ_Lists);
}

// The rows of an earlier build may hold cells of chunks that the unit loop has released since
// (it frees all list cells after each unit's register allocation): only the row tables are
// dropped, the cells go with their chunks.
void drop_rows() {
    free(BB_Pred_Lists.lists);
    free(BB_Succ_Lists.lists);
    BB_Pred_Lists = ARY{};
    BB_Succ_Lists = ARY{};
}

// One build: the rows, then the blocks without predecessors dealt with. 1 when something
// changed (the rows are then stale).
int32_t build_once() {
    index_chain();
    ARY_Init_List(&BB_Pred_Lists, uint32_t(BB_Count));
    ARY_Init_List(&BB_Succ_Lists, uint32_t(BB_Count));
    add_all_edges();
    int32_t changed = 0;
    BB *prev = nullptr;
    for (BB *b = First_BB, *next; b; b = next) {
        next = b->BB_next;
        if (row_len(BB_Pred_Lists, b->BB_id) || (b->BB_flag & (BBF_ENTRY | BB_PLACEHOLDER)) ||
            BB_Label_Entered(b)) {
            // A label entered from outside the routine has a predecessor that no ending shows;
            // the clean-up keeps it as a root of reachability, so it stays like an entry.
            prev = b;
            continue;
        }
        changed = 1;
        if (b->BB_flag & BB_KEEP) {
            empty_block(b);
            prev = b;
        } else {
            delete_dead(b, prev);  // prev stays: it is now next's chain predecessor
        }
    }
    return changed;
}

// Depth-first pre-order from root over rows, successors in row order, appending the blocks it
// reaches to out; the same visits as the recursive rule, with an explicit stack.
void walk(const ARY &rows, int32_t root, std::vector<uint8_t> &seen, std::vector<int32_t> &out) {
    struct FRAME {
        LIST_CELL *next;  // the next row entry to look at
    };
    std::vector<FRAME> stack;
    auto enter = [&](int32_t n) {
        seen[size_t(n)] = 1;
        out.push_back(n);
        LIST_CELL *first = uint32_t(n) < rows.count ? rows.lists[n].first : &List_End;
        stack.push_back(FRAME{first});
    };
    enter(root);
    while (!stack.empty()) {
        LIST_CELL *&c = stack.back().next;
        while (c != &List_End && (c->value <= 0 || c->value >= int32_t(seen.size()) || seen[size_t(c->value)]))
            c = c->next;
        if (c == &List_End) {
            stack.pop_back();
            continue;
        }
        int32_t n = c->value;
        c = c->next;
        enter(n);  // may move the stack: c is not used again
    }
}

// Replaces a list's contents by values, in order. The old cells are left to their chunks, as
// for the rows.
void fill_list(LIST *l, const std::vector<int32_t> &values) {
    List_Init(l);
    for (size_t i = values.size(); i-- > 0;) List_Prepend(l, values[i]);
    l->cursor = nullptr;
}

}  // namespace

void Build_Pred_Succ_Lists() {
    drop_rows();
    while (build_once()) {
        free_rows();
        Renumber_BBs();
    }
    By_Number.clear();
    Stamp.clear();
}

void Build_DFS_Orders() {
    int32_t count = BB_Count > 1 ? BB_Count : 1;
    std::vector<uint8_t> seen(size_t(count), 0);
    std::vector<int32_t> entries, exits;
    auto has_preds = [](const BB *b) { return row_len(BB_Pred_Lists, b->BB_id) > 0; };
    auto numbered = [&](const BB *b) { return b->BB_id > 0 && b->BB_id < count; };

    for (BB *b = First_BB; b; b = b->BB_next)
        if (numbered(b) && (b->BB_flag & BBF_ENTRY) && !has_preds(b) && !seen[size_t(b->BB_id)])
            walk(BB_Succ_Lists, b->BB_id, seen, entries);
    std::vector<uint8_t> in_entries = seen;

    seen.assign(size_t(count), 0);
    for (BB *b = First_BB; b; b = b->BB_next)
        if (numbered(b) && b->BB_ending_type == BB_RETURN && !seen[size_t(b->BB_id)])
            walk(BB_Pred_Lists, b->BB_id, seen, exits);

    // Blocks no return is reached from (an endless loop) come last, highest number first.
    if (int32_t(exits.size()) != count - 1)
        for (int32_t n = count - 1; n >= 1; n--)
            if (!seen[size_t(n)]) exits.push_back(n);
    // Blocks without predecessors that are no entries start orders of their own; blocks that
    // only such blocks or cycles reach stay out.
    if (int32_t(entries.size()) != count - 1)
        for (BB *b = First_BB; b; b = b->BB_next)
            if (numbered(b) && !has_preds(b) && !(b->BB_flag & BBF_ENTRY) && !in_entries[size_t(b->BB_id)]) {
                in_entries[size_t(b->BB_id)] = 1;
                entries.push_back(b->BB_id);
            }
    fill_list(&DFS_Entries, entries);
    fill_list(&DFS_Exits, exits);
}

void Delete_Dead_BB(BB *bb) {
    if (!bb) return;
    BB *prev = nullptr, *b = First_BB;
    for (; b && b != bb; b = b->BB_next) prev = b;
    // A block that is no longer in the chain was deleted already.
    if (!b) return;
    delete_dead(bb, prev);
}

void BB_Lists_Reset() {
    drop_rows();
    List_Init(&DFS_Entries);
    List_Init(&DFS_Exits);
    By_Number.clear();
    Stamp.clear();
}
