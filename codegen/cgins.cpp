// Machine instruction records and dependence cells: the two pools, the constructors, the block
// list operations and the edge operations. The pools cut records from 16,376-byte blocks that
// the per-unit arena frees with the unit; its reset routine forgets both current blocks. A
// block's dependence graph lives only while code generation works on that block, so the cell
// pool keeps its blocks and cuts the next block's cells from them again: the cells of a unit
// take the room of its largest graph, not of all its graphs. Machine records made while one
// block is being generated come from a scratch pool rewound the same way: the steps of a block
// make and drop many records, so when the block is done its listed records move to a pool of
// the unit's generated records, packed and cut down to the fields that outlive the block, and
// the dropped ones leave no trace until emission.
#include "codegen/cgins.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_set>
#include <vector>

#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "codegen/cgins_text.h"

void *(*CG_Pool_Block_Alloc)(size_t size) = malloc;
int32_t Dep_Add_Trace = 0;

namespace {

struct POOL {
    char *cursor;
    size_t left;
};
POOL CGINS_Pool, DEPLST_Pool, Scratch_Pool, Kept_Pool;
// The cell pool's blocks in the order it filled them, and the next one to reuse after a rewind.
std::vector<char *> Dep_Blocks;
size_t Dep_Next_Block = 0;
// The same for the scratch pool of the block being generated; a request larger than a block
// goes to the unit's pool instead, so every scratch block has the same size.
std::vector<char *> Scratch_Blocks;
size_t Scratch_Next_Block = 0;
bool Scratch_On = false;
// Edge bridging put off (Defer_Edge_Bridges): the instructions removed with bridging since it
// was turned on, in the order they went, their bridges not yet made.
bool Bridges_Deferred = false;
std::vector<CGINS *> Pending_Bridges;
// The blocks of the generated blocks' records (CGINS_Kept_Bytes each), by address.
std::vector<char *> Kept_Blocks;
// Inside a Unit_Records_Scope: the given-back records may lie in the scratch blocks, so none is
// taken again there.
int32_t Unit_Scope_Depth = 0;
// Records given back by Recycle_CGINS, by operand count (counts above the last row are not
// kept).
constexpr int32_t CGINS_FREE_ROWS = 8;
std::vector<CGINS *> Free_CGINS[CGINS_FREE_ROWS];

void *pool_take(POOL *pool, size_t bytes, const char *fail_text) {
    bytes = (bytes + alignof(void *) - 1) & ~(alignof(void *) - 1);
    if (bytes > pool->left) {
        // Every cell has the same size, far below a block's: a kept block always holds one. A
        // scratch record is never larger than a block either.
        if (pool == &DEPLST_Pool && Dep_Next_Block < Dep_Blocks.size()) {
            pool->cursor = Dep_Blocks[Dep_Next_Block++];
            pool->left = MEM_CHUNK_SIZE;
        } else if (pool == &Scratch_Pool && Scratch_Next_Block < Scratch_Blocks.size()) {
            pool->cursor = Scratch_Blocks[Scratch_Next_Block++];
            pool->left = MEM_CHUNK_SIZE;
        } else {
            size_t block_size = bytes > MEM_CHUNK_SIZE ? bytes : MEM_CHUNK_SIZE;
            void *block = CG_Pool_Block_Alloc(block_size);
            if (!block) VX_FATAL_ERROR("%s", fail_text);
            pu_mark(block, Reset_CGINS_Pools);
            pool->cursor = static_cast<char *>(block);
            pool->left = block_size;
            if (pool == &DEPLST_Pool) {
                Dep_Blocks.push_back(pool->cursor);
                Dep_Next_Block = Dep_Blocks.size();
            } else if (pool == &Scratch_Pool) {
                Scratch_Blocks.push_back(pool->cursor);
                Scratch_Next_Block = Scratch_Blocks.size();
            } else if (pool == &Kept_Pool) {
                Kept_Blocks.insert(std::upper_bound(Kept_Blocks.begin(), Kept_Blocks.end(), pool->cursor,
                                                    std::less<char *>()),
                                   pool->cursor);
            }
        }
    }
    void *p = pool->cursor;
    pool->cursor += bytes;
    pool->left -= bytes;
    memset(p, 0, bytes);
    return p;
}

CGINS *wrap_ins(INS *ins) {
    CGINS *cg = CGINS_Alloc(ins->INS_nopnds);
    cg->CGINS_ins = ins;
    cg->CGINS_nres = 1;
    return cg;
}

void replace_in_ins(INS *ins, TN *old_tn, TN *new_tn) {
    for (int32_t i = 0; i < ins->INS_nopnds; i++)
        if (ins->INS_opnd[i] == old_tn) ins->INS_opnd[i] = new_tn;
}

bool is_call_row(int32_t opcode) {
    const OPDT *row = Opdt_Row(opcode);
    return row && (row->OPDT_props & OPP_CALL);
}

// Unlinks a cell from its source's successor list.
void unlink_succ(DEPLST *cell) {
    for (DEPLST **p = &cell->DEPLST_from->CGINS_succs; *p; p = &(*p)->DEPLST_next_succ)
        if (*p == cell) {
            *p = cell->DEPLST_next_succ;
            return;
        }
}

// Unlinks a cell from its target's predecessor list.
void unlink_pred(DEPLST *cell) {
    for (DEPLST **p = &cell->DEPLST_to->CGINS_preds; *p; p = &(*p)->DEPLST_next_pred)
        if (*p == cell) {
            *p = cell->DEPLST_next_pred;
            return;
        }
}

// An edge by its ends and kind, for the set of edges a bridge asks about.
struct EDGE_ID {
    const CGINS *from;
    const CGINS *to;
    int32_t kind;
    bool operator==(const EDGE_ID &o) const { return from == o.from && to == o.to && kind == o.kind; }
};
struct EDGE_ID_HASH {
    size_t operator()(const EDGE_ID &e) const {
        uint64_t h = reinterpret_cast<uintptr_t>(e.from) * 0x9E3779B97F4A7C15ull;
        h ^= reinterpret_cast<uintptr_t>(e.to) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        return size_t(h ^ uint64_t(e.kind));
    }
};

// A removed instruction with few edges is bridged and unlinked edge by edge.
constexpr size_t BRIDGE_WALK_LIMIT = 256;
constexpr size_t UNLINK_WALK_LIMIT = 32;

size_t count_preds(const CGINS *cg) {
    size_t n = 0;
    for (const DEPLST *p = cg->CGINS_preds; p; p = p->DEPLST_next_pred) n++;
    return n;
}

size_t count_succs(const CGINS *cg) {
    size_t n = 0;
    for (const DEPLST *s = cg->CGINS_succs; s; s = s->DEPLST_next_succ) n++;
    return n;
}

// Every (predecessor, successor) pair of cg gets the predecessor's edge, then the successor's,
// from the predecessor's source to the successor's target, unless an equal edge is there, as
// Add_DEPLST decides. For an instruction with many edges (a load or store among many accesses
// of one place in a long block) asking Add_DEPLST, a walk of the source's list, for each pair
// cost the product of three list lengths: the edges from each source to the successors'
// targets are found in one walk of its list and held in a set instead. A source that Add_DEPLST
// asks through its target's list (the block's start, a call) is still asked so.
void bridge_edges(CGINS *cg) {
    // Every pair, the predecessors' edges first, each edge handed to put.
    auto bridge = [cg](auto &&put) {
        for (DEPLST *s = cg->CGINS_succs; s; s = s->DEPLST_next_succ)
            for (DEPLST *p = cg->CGINS_preds; p; p = p->DEPLST_next_pred)
                put(p->DEPLST_kind, p->DEPLST_delay, p->DEPLST_from, s->DEPLST_to);
        for (DEPLST *p = cg->CGINS_preds; p; p = p->DEPLST_next_pred)
            for (DEPLST *s = cg->CGINS_succs; s; s = s->DEPLST_next_succ)
                put(s->DEPLST_kind, s->DEPLST_delay, p->DEPLST_from, s->DEPLST_to);
    };
    if (Dep_Add_Trace || count_preds(cg) * count_succs(cg) <= BRIDGE_WALK_LIMIT) {
        bridge([](int32_t kind, int32_t delay, CGINS *from, CGINS *to) { Add_DEPLST(kind, delay, from, to); });
        return;
    }
    auto by_target = [](const CGINS *from) {
        int32_t op = from->CGINS_ins ? from->CGINS_ins->INS_opcode : 0;
        return op == OP_NOOP_START || is_call_row(op);
    };
    std::unordered_set<const CGINS *> targets, sources;
    for (DEPLST *s = cg->CGINS_succs; s; s = s->DEPLST_next_succ) targets.insert(s->DEPLST_to);
    std::unordered_set<EDGE_ID, EDGE_ID_HASH> have;
    for (DEPLST *p = cg->CGINS_preds; p; p = p->DEPLST_next_pred) {
        const CGINS *f = p->DEPLST_from;
        if (by_target(f) || !sources.insert(f).second) continue;
        for (DEPLST *e = f->CGINS_succs; e; e = e->DEPLST_next_succ)
            if (targets.count(e->DEPLST_to)) have.insert(EDGE_ID{f, e->DEPLST_to, e->DEPLST_kind});
    }
    auto add = [&](int32_t kind, int32_t delay, CGINS *from, CGINS *to) {
        if (by_target(from)) {
            Add_DEPLST(kind, delay, from, to);
            return;
        }
        bool there = !have.insert(EDGE_ID{from, to, kind}).second;
#ifndef NDEBUG
        bool listed = false;
        for (DEPLST *c = from->CGINS_succs; c && !listed; c = c->DEPLST_next_succ)
            listed = c->DEPLST_to == to && c->DEPLST_kind == kind;
        if (listed != there)
            VX_INTERNAL_ERROR("bridging CGINS %d: the edge set and the lists disagree on an edge %d -> %d of kind %d",
                              int(cg->CGINS_num), int(from->CGINS_num), int(to->CGINS_num), int(kind));
#endif
        if (!there) Push_DEPLST(kind, delay, from, to);
    };
    bridge(add);
}

// The cells of one of cg's lists (first, linked by next) leave the lists of the instructions at
// their other ends (head of each, linked by other_next), each of those lists walked once.
void drop_cells(DEPLST *first, DEPLST *DEPLST::*next, CGINS *DEPLST::*other_end, DEPLST *CGINS::*head,
                DEPLST *DEPLST::*other_next) {
    std::unordered_set<const DEPLST *> cells;
    std::vector<CGINS *> lists;
    for (DEPLST *c = first; c; c = c->*next) {
        cells.insert(c);
        lists.push_back(c->*other_end);
    }
    std::sort(lists.begin(), lists.end(), std::less<CGINS *>());
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
    for (CGINS *x : lists)
        for (DEPLST **at = &(x->*head); *at;)
            if (cells.count(*at)) *at = (*at)->*other_next;
            else at = &((*at)->*other_next);
}

// cg's predecessor cells leave their sources' successor lists, then its successor cells their
// targets' predecessor lists. With many cells, each list is walked once, dropping every cell of
// cg it holds, where a walk per cell made the cost the product of the lengths.
void unlink_edges(CGINS *cg) {
    if (count_preds(cg) + count_succs(cg) <= UNLINK_WALK_LIMIT) {
        for (DEPLST *p = cg->CGINS_preds; p; p = p->DEPLST_next_pred) unlink_succ(p);
        for (DEPLST *s = cg->CGINS_succs; s; s = s->DEPLST_next_succ) unlink_pred(s);
        return;
    }
    drop_cells(cg->CGINS_preds, &DEPLST::DEPLST_next_pred, &DEPLST::DEPLST_from, &CGINS::CGINS_succs,
               &DEPLST::DEPLST_next_succ);
    drop_cells(cg->CGINS_succs, &DEPLST::DEPLST_next_succ, &DEPLST::DEPLST_to, &CGINS::CGINS_preds,
               &DEPLST::DEPLST_next_pred);
}

// Whether a record lies in one of the blocks, sorted by address.
bool in_blocks(const CGINS *cg, const std::vector<char *> &used) {
    const char *p = reinterpret_cast<const char *>(cg);
    auto it = std::upper_bound(used.begin(), used.end(), p, std::less<const char *>());
    if (it == used.begin()) return false;
    --it;
    return std::less<const char *>()(p, *it + MEM_CHUNK_SIZE);
}

// Whether a record is the copy of a generated block's record, without the fields after
// CGINS_Kept_Bytes.
bool kept_copy(const CGINS *cg) { return in_blocks(cg, Kept_Blocks); }

// The record's copy in the unit's pool. The scheduler's live-range words are dead once the
// block is scheduled (the scheduler clears them before it uses them): only the fixed part moves.
// A record of a generated block is never scheduled again, and its dependence lists are empty:
// it takes the fields before them only. One that moves to a block still to be generated keeps
// room for all.
CGINS *unit_copy(const CGINS *c, bool generated) {
    if (generated) {
        CGINS *kept = static_cast<CGINS *>(pool_take(&Kept_Pool, CGINS_Kept_Bytes, "Out of space in CGINS_Alloc"));
        memcpy(kept, c, CGINS_Kept_Bytes);
        return kept;
    }
    int32_t n = c->CGINS_ins ? c->CGINS_ins->INS_nopnds : 0;
    CGINS *kept = static_cast<CGINS *>(pool_take(&CGINS_Pool, CGINS_Bytes(n), "Out of space in CGINS_Alloc"));
    memcpy(kept, c, offsetof(CGINS, CGINS_lr));
    return kept;
}

}  // namespace

void Reset_CGINS_Pools(void *) {
    CGINS_Pool = POOL{nullptr, 0};
    DEPLST_Pool = POOL{nullptr, 0};
    Scratch_Pool = POOL{nullptr, 0};
    Kept_Pool = POOL{nullptr, 0};
    Kept_Blocks.clear();
    Dep_Blocks.clear();
    Dep_Next_Block = 0;
    Scratch_Blocks.clear();
    Scratch_Next_Block = 0;
    Scratch_On = false;
    Unit_Scope_Depth = 0;
    for (std::vector<CGINS *> &row : Free_CGINS) row.clear();
    Pending_Bridges.clear();
    Bridges_Deferred = false;
}

void Drop_Dep_Graph(BB *bb) {
    Pending_Bridges.clear();
    Bridges_Deferred = false;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) c->CGINS_preds = c->CGINS_succs = nullptr;
    DEPLST_Pool = POOL{nullptr, 0};
    Dep_Next_Block = 0;
}

void Begin_Block_Records() {
    Scratch_Pool = POOL{nullptr, 0};
    Scratch_Next_Block = 0;
    Scratch_On = true;
}

Unit_Records_Scope::Unit_Records_Scope() : saved(Scratch_On) {
    Scratch_On = false;
    Unit_Scope_Depth++;
}
Unit_Records_Scope::~Unit_Records_Scope() {
    Scratch_On = saved;
    Unit_Scope_Depth--;
}

namespace {

// The scratch blocks the block being generated has used, sorted by address.
std::vector<char *> used_scratch_blocks() {
    std::vector<char *> used(Scratch_Blocks.begin(), Scratch_Blocks.begin() + Scratch_Next_Block);
    std::sort(used.begin(), used.end(), std::less<char *>());
    return used;
}

}  // namespace

CGINS *Keep_Record(CGINS *cg) {
    if (!Scratch_On) return cg;
    return in_blocks(cg, used_scratch_blocks()) ? unit_copy(cg, false) : cg;
}

void Keep_Block_Records(BB *bb) {
    if (!Scratch_On) return;
    Scratch_On = false;
    std::vector<char *> used = used_scratch_blocks();
    CGINS *prev = nullptr;
    for (CGINS *c = bb->BB_firstCG; c;) {
        CGINS *next = c->CGINS_next;
        if (in_blocks(c, used)) c = unit_copy(c, true);
        c->CGINS_prev = prev;
        if (prev)
            prev->CGINS_next = c;
        else
            bb->BB_firstCG = c;
        prev = c;
        c = next;
    }
    if (prev) prev->CGINS_next = nullptr;
    else bb->BB_firstCG = nullptr;
    bb->BB_lastCG = prev;
    // Records given back during the block may lie in the scratch blocks, whose room the next
    // block takes again.
    for (std::vector<CGINS *> &row : Free_CGINS)
        row.erase(std::remove_if(row.begin(), row.end(), [&](CGINS *cg) { return in_blocks(cg, used); }), row.end());
    Scratch_Pool = POOL{nullptr, 0};
    Scratch_Next_Block = 0;
}

void CGINS_Reset() {
    Reset_CGINS_Pools(nullptr);
    CG_Pool_Block_Alloc = malloc;
    Dep_Add_Trace = 0;
}

void Recycle_CGINS(CGINS *cg) {
    INS *ins = cg->CGINS_ins;
    int32_t n = ins->INS_nopnds > 1 ? ins->INS_nopnds : 1;
    Recycle_INS(ins);
    if (n < CGINS_FREE_ROWS) Free_CGINS[n].push_back(cg);
}

CGINS *CGINS_Alloc(int32_t nopnds) {
    int32_t row = nopnds > 1 ? nopnds : 1;
    if (row < CGINS_FREE_ROWS && !Free_CGINS[row].empty() && Unit_Scope_Depth == 0) {
        CGINS *cg = Free_CGINS[row].back();
        Free_CGINS[row].pop_back();
        memset(cg, 0, CGINS_Bytes(nopnds));
        return cg;
    }
    size_t bytes = CGINS_Bytes(nopnds);
    POOL *pool = Scratch_On && bytes <= MEM_CHUNK_SIZE ? &Scratch_Pool : &CGINS_Pool;
    return static_cast<CGINS *>(pool_take(pool, bytes, "Out of space in CGINS_Alloc"));
}

CGINS *Gen_CGINS(int32_t opcode, ND *tree, TN *result, int32_t size, int32_t dummy, int32_t n, ...) {
    if (n < 0 || n > 4) return nullptr;
    TN *opnds[4] = {nullptr, nullptr, nullptr, nullptr};
    va_list ap;
    va_start(ap, n);
    for (int32_t i = 0; i < n; i++) opnds[i] = va_arg(ap, TN *);
    va_end(ap);
    const OPDT *row = Opdt_Valid_Row(opcode);
    if (!result) {
        int32_t floating;
        if (opcode == OP_COPY)
            floating = n > 0 && opnds[0] && (opnds[0]->TN_flags & TN_FLOAT);
        else
            floating = row && (row->OPDT_flags & OPF_FLOAT_RESULT);
        result = Gen_TN(size, floating);
        if (dummy) result->TN_flags |= TN_DUMMY;
        if (row && (row->OPDT_props & OPP_LOAD)) result->TN_flags |= TN_LOAD;
        if (row && (row->OPDT_props & OPP_STORE)) result->TN_flags |= TN_STORE;
    }
    INS *ins = Make_INS_Array(tree, opcode, result, size, 1, 0, n, opnds);
    if (!result->TN_def) result->TN_def = ins;
    return wrap_ins(ins);
}

CGINS *Gen_CGINS_Copy(const INS *ins) { return wrap_ins(Copy_INS(ins)); }

CGINS *Gen_CGINS_From_Insch(INSCH *cell) {
    CGINS *cg = Gen_CGINS_Copy(cell->INSCH_ins);
    cg->CGINS_insch = cell;
    return cg;
}

CGINS *Gen_CGINS_Replacing(INSCH *cell, TN *old_tn, TN *new_tn) {
    CGINS *cg = Gen_CGINS_From_Insch(cell);
    replace_in_ins(cg->CGINS_ins, old_tn, new_tn);
    return cg;
}

CGINS *Gen_CGINS_Replacing(CGINS *from, TN *old_tn, TN *new_tn) {
    CGINS *cg = Gen_CGINS_Copy(from->CGINS_ins);
    cg->CGINS_insch = from->CGINS_insch;
    replace_in_ins(cg->CGINS_ins, old_tn, new_tn);
    return cg;
}

CGINS *Dup_CGINS(const CGINS *cg) {
    int32_t n = cg->CGINS_ins ? cg->CGINS_ins->INS_nopnds : 0;
    CGINS *copy = CGINS_Alloc(n);
    // The live-range words are clear outside a scheduling pass, as in the new record; a record
    // of a generated block has neither them nor dependence lists, which were empty, nor the
    // scheduler's counts, which a scheduling pass sets before it reads them.
    memcpy(copy, cg, CGINS_Kept_Bytes);
    if (!kept_copy(cg)) {
        copy->CGINS_preds = cg->CGINS_preds;
        copy->CGINS_succs = cg->CGINS_succs;
        copy->CGINS_lstart = cg->CGINS_lstart;
        copy->CGINS_npreds = cg->CGINS_npreds;
    }
    if (cg->CGINS_ins) copy->CGINS_ins = Copy_INS(cg->CGINS_ins);
    return copy;
}

void Replace_Opnd_TN(CGINS *cg, TN *old_tn, TN *new_tn) { replace_in_ins(cg->CGINS_ins, old_tn, new_tn); }

TN *Dup_TN_For_Rename(TN *tn) {
    if ((tn->TN_flags & TN_LOAD) && !(tn->TN_flags & TN_HAS_XTN)) Gen_XTN(tn, nullptr);
    if ((tn->TN_flags & TN_LOAD) && tn->TN_xtn && !tn->TN_xtn->XTN_match) tn->TN_xtn->XTN_match = tn;
    TN *copy = Gen_TN(tn->TN_size, (tn->TN_flags & TN_FLOAT) ? 1 : 0);
    copy->TN_flags = tn->TN_flags;
    copy->TN_def = tn->TN_def;
    if (copy->TN_flags & TN_PARM) {
        copy->TN_flags &= ~uint32_t(TN_PARM);
        copy->TN_reg = 0;
    }
    copy->TN_info = tn->TN_info;
    return copy;
}

uint64_t CGINS_List_Changes = 0;

void Insert_CGINS(BB *bb, CGINS *cg, CGINS *anchor, int32_t before) {
    CGINS_List_Changes++;
    if (!anchor) {
        anchor = before ? bb->BB_firstCG : bb->BB_lastCG;
        if (!anchor) {
            cg->CGINS_next = cg->CGINS_prev = nullptr;
            bb->BB_firstCG = bb->BB_lastCG = cg;
            return;
        }
    }
    if (before) {
        cg->CGINS_next = anchor;
        cg->CGINS_prev = anchor->CGINS_prev;
        if (anchor->CGINS_prev)
            anchor->CGINS_prev->CGINS_next = cg;
        else
            bb->BB_firstCG = cg;
        anchor->CGINS_prev = cg;
    } else {
        cg->CGINS_prev = anchor;
        cg->CGINS_next = anchor->CGINS_next;
        if (anchor->CGINS_next)
            anchor->CGINS_next->CGINS_prev = cg;
        else
            bb->BB_lastCG = cg;
        anchor->CGINS_next = cg;
    }
}

void Remove_CGINS(BB *bb, CGINS *cg, int32_t bridge) {
    CGINS_List_Changes++;
    if (cg->CGINS_prev)
        cg->CGINS_prev->CGINS_next = cg->CGINS_next;
    else if (bb->BB_firstCG == cg)
        bb->BB_firstCG = cg->CGINS_next;
    if (cg->CGINS_next)
        cg->CGINS_next->CGINS_prev = cg->CGINS_prev;
    else if (bb->BB_lastCG == cg)
        bb->BB_lastCG = cg->CGINS_prev;
    cg->CGINS_next = cg->CGINS_prev = nullptr;
    if (!bridge) return;
    if (Bridges_Deferred) {
        Pending_Bridges.push_back(cg);
        return;
    }
    // The successors' targets first inherit the predecessor edges, then every pair
    // (predecessor, successor) gets the successor's edge from the predecessor's source.
    if (cg->CGINS_preds && cg->CGINS_succs) bridge_edges(cg);
    unlink_edges(cg);
}

void Defer_Edge_Bridges() { Bridges_Deferred = true; }

void Settle_Edge_Bridges() {
    // Bridging reads and changes nothing but edges, and nothing else changes them while bridges
    // wait: made in the order of the removals, they build the graph the removals would have
    // left, one step after the other.
    for (size_t i = 0; i < Pending_Bridges.size(); i++) {
        CGINS *cg = Pending_Bridges[i];
        if (cg->CGINS_preds && cg->CGINS_succs) bridge_edges(cg);
        unlink_edges(cg);
    }
    Pending_Bridges.clear();
}

DEPLST *Add_DEPLST(int32_t kind, int32_t delay, CGINS *from, CGINS *to) {
    if (Dep_Add_Trace)
        fprintf(Trace_File, "Request to add dependency: %d -> %d%c: ", int(from->CGINS_num), int(to->CGINS_num),
                char('a' + kind));
    DEPLST *found = nullptr;
    int32_t op = from->CGINS_ins ? from->CGINS_ins->INS_opcode : 0;
    if (op == OP_NOOP_START || is_call_row(op)) {
        for (DEPLST *c = to->CGINS_preds; c && !found; c = c->DEPLST_next_pred)
            if (c->DEPLST_from == from && c->DEPLST_kind == kind) found = c;
    } else {
        for (DEPLST *c = from->CGINS_succs; c && !found; c = c->DEPLST_next_succ)
            if (c->DEPLST_to == to && c->DEPLST_kind == kind) found = c;
    }
    if (found) {
        if (Dep_Add_Trace) fputs("not added.\n", Trace_File);
        return found;
    }
    DEPLST *cell = Push_DEPLST(kind, delay, from, to);
    if (Dep_Add_Trace) fputs("added.\n", Trace_File);
    return cell;
}

DEPLST *Push_DEPLST(int32_t kind, int32_t delay, CGINS *from, CGINS *to) {
    DEPLST *cell = static_cast<DEPLST *>(pool_take(&DEPLST_Pool, sizeof(DEPLST), "Out of space in Add_DEPLST"));
    cell->DEPLST_kind = uint8_t(kind);
    cell->DEPLST_delay = delay;
    cell->DEPLST_from = from;
    cell->DEPLST_to = to;
    cell->DEPLST_next_pred = to->CGINS_preds;
    to->CGINS_preds = cell;
    cell->DEPLST_next_succ = from->CGINS_succs;
    from->CGINS_succs = cell;
    return cell;
}

void Copy_Preds_To(CGINS *a, CGINS *b) {
    for (DEPLST *c = a->CGINS_preds; c; c = c->DEPLST_next_pred)
        Add_DEPLST(c->DEPLST_kind, c->DEPLST_delay, c->DEPLST_from, b);
}

void Copy_Succs_To(CGINS *a, CGINS *b) {
    for (DEPLST *c = a->CGINS_succs; c; c = c->DEPLST_next_succ)
        Add_DEPLST(c->DEPLST_kind, c->DEPLST_delay, b, c->DEPLST_to);
}

int32_t Has_Preds(const CGINS *cg) { return cg->CGINS_preds ? 1 : 0; }
int32_t Has_Succs(const CGINS *cg) { return cg->CGINS_succs ? 1 : 0; }

int32_t Has_Other_Succ(const CGINS *cg, const CGINS *other) {
    for (const DEPLST *c = cg->CGINS_succs; c; c = c->DEPLST_next_succ)
        if (c->DEPLST_to != other) return 1;
    return 0;
}
