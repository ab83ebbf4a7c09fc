// The steps of one flow-graph clean-up pass: bypassing empty jumps, removing blocks that
// nothing reaches, and joining a block with its only successor. The steps count predecessors
// and reachability in tables by block number of their own (pass arena), so they need no
// predecessor lists; every walk over the graph keeps an explicit stack, so a long chain of
// blocks costs no stack depth.
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/unit/bb.h"
#include "core/unit/ending_targets.h"
#include "core/diag/diag.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/diag/trace.h"
#include "optimizer/flow/cflow.h"
#include "optimizer/flow/range_analysis.h"
#include "optimizer/flow/removed_blocks.h"

// Both tables are indexed by BB_id and describe the chain only as cflow_index_bbs last saw it.
// Renumbering or altering the chain elsewhere leaves them stale until it runs again.
BB **BB_By_Number = nullptr;
BB **BB_Chain_Pred = nullptr;
int32_t Cflow_Changed = 0;
int32_t Merge_Only_Gotos = 0;
int32_t Compress_Removed_Blocks = 0;

namespace {

// Rows of every table below; they grow together when BB_Count grows between steps.
int32_t Table_Rows = 0;
// Working rows of single steps: each step clears the table it needs before use, so nothing in them
// carries over from one step to the next.
uint8_t *Reachable = nullptr;
int32_t *Pred_Count = nullptr;
uint8_t *Absorbed = nullptr;

// Copies the old rows and zeroes the added ones, so a new row reads as null, 0 or false. The old
// array is not released here, since it belongs to the pass arena.
template <typename T>
T *grow_table(T *old, int32_t old_rows, int32_t rows) {
    T *t = static_cast<T *>(pass_alloc(size_t(rows) * sizeof(T)));
    if (old && old_rows > 0) memcpy(t, old, size_t(old_rows) * sizeof(T));
    memset(t + old_rows, 0, size_t(rows - old_rows) * sizeof(T));
    return t;
}

// The five tables share one row count, so they must grow together. Growth is at least to 64 rows
// and otherwise at least doubles: a first request for 10 gives 64, a later one for 65 gives 128,
// one for 300 gives 300.
void ensure_rows(int32_t rows) {
    if (rows <= Table_Rows) return;
    int32_t n = rows < 64 ? 64 : rows;
    if (Table_Rows > 0 && n < Table_Rows * 2 && Table_Rows < INT32_MAX / 2) n = Table_Rows * 2;
    BB_By_Number = grow_table(BB_By_Number, Table_Rows, n);
    BB_Chain_Pred = grow_table(BB_Chain_Pred, Table_Rows, n);
    Reachable = grow_table(Reachable, Table_Rows, n);
    Pred_Count = grow_table(Pred_Count, Table_Rows, n);
    Absorbed = grow_table(Absorbed, Table_Rows, n);
    // Set last, because each grow_table call above needs the old count to know how much to copy.
    Table_Rows = n;
}

// A block of the chain as the tables index it (not one that a step has taken out).
bool in_table(const BB *bb) {
    // The pointer comparison matters: a removed block still carries its number, but its row is
    // null or holds another block. Null and numbers outside the table are rejected first, so
    // callers may pass any branch target.
    return bb && bb->BB_id > 0 && bb->BB_id < Table_Rows && BB_By_Number[bb->BB_id] == bb;
}

uint32_t label_flags(const BB *bb) { return bb->BB_label ? bb->BB_label->ST_flags : 0; }
uint32_t label_moreflags(const BB *bb) { return bb->BB_label ? bb->BB_label->ST_moreflags : 0; }

void delete_all_cells(BB *bb, bool keep_scopes) {
    for (INSCH *c = bb->BB_firstINSCH, *next; c; c = next) {
        // The successor is read first because Delete_INSCH takes the cell out of the list.
        next = c->INSCH_next;
        if (keep_scopes && c->INSCH_ins && c->INSCH_ins->INS_opcode == OP_SCOPE) continue;
        Delete_INSCH(bb, c);
    }
}

// A cell without an instruction counts as contents, so only a block holding nothing but scope
// markers, or nothing at all, passes.
bool only_scopes(const BB *bb) {
    for (const INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
        if (!c->INSCH_ins || c->INSCH_ins->INS_opcode != OP_SCOPE) return false;
    return true;
}

// Two returns are interchangeable only when both result TNs and the return address are the same
// TNs; equal values in different TNs do not count.
bool same_return(BB *a, BB *b) {
    return BB_return_tn(a) == BB_return_tn(b) && BB_return_tn2(a) == BB_return_tn2(b) &&
           BB_return_addr(a) == BB_return_addr(b);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tables and block tests

void cflow_forget_tables() {
    // Table_Rows must drop to 0 together with the pointers; otherwise ensure_rows would see enough
    // rows and leave the tables null.
    BB_By_Number = BB_Chain_Pred = nullptr;
    Reachable = Absorbed = nullptr;
    Pred_Count = nullptr;
    Table_Rows = 0;
}

// Numbers are kept when they are usable, so that callers' numbers stay valid where possible. The
// first round fills the tables and finds duplicates; if there are any, the second numbers the
// chain in order and fills them again. Numbers 1, 3, 3 thus become 1, 2, 3.
void cflow_index_bbs() {
    int32_t n = 0, highest = 0;
    bool renumber = false;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        ++n;
        if (bb->BB_id < 1) renumber = true;
        else if (bb->BB_id > highest) highest = bb->BB_id;
    }
    // A number far beyond the chain would only make the tables huge.
    if (int64_t(highest) > int64_t(BB_Count) + 4 * int64_t(n) + 4096) renumber = true;
    // Two rounds are enough, since numbers given by the loop below cannot repeat.
    for (int32_t attempt = 0; attempt < 2; attempt++) {
        if (renumber) {
            int32_t i = 0;
            for (BB *bb = First_BB; bb; bb = bb->BB_next) bb->BB_id = ++i;
            highest = n;
        }
        if (BB_Count <= highest) BB_Count = highest + 1;
        if (BB_Count < 1) BB_Count = 1;
        ensure_rows(BB_Count);
        // Rows left from an earlier call must go: an old entry would look like a number given
        // twice, or like a block still in the chain.
        memset(BB_By_Number, 0, size_t(BB_Count) * sizeof(BB *));
        memset(BB_Chain_Pred, 0, size_t(BB_Count) * sizeof(BB *));
        bool twice = false;
        BB *prev = nullptr;
        for (BB *bb = First_BB; bb; prev = bb, bb = bb->BB_next) {
            if (BB_By_Number[bb->BB_id]) twice = true;
            BB_By_Number[bb->BB_id] = bb;
            BB_Chain_Pred[bb->BB_id] = prev;
        }
        if (!twice) return;
        renumber = true;
    }
}

bool BB_Label_Pinned(const BB *bb) { return (label_moreflags(bb) & ((1u << 29) | (1u << 4) | (1u << 5))) != 0; }
bool BB_Label_Addr_Taken(const BB *bb) { return (label_flags(bb) & 0x80u) != 0; }
bool BB_Label_Must_Survive(const BB *bb) { return (label_flags(bb) & (0x80u | 0x800u)) != 0; }
bool BB_Label_Entered(const BB *bb) { return (label_moreflags(bb) & (1u << 29)) != 0; }

// Roots are live without any visible branch: control comes from outside the routine, or through a
// VARGOTO that has no table to list its targets.
bool BB_Label_Root(const BB *bb) { return BB_Label_Entered(bb) || BB_Label_Addr_Taken(bb); }

void cflow_make_goto(BB *bb, BB *target) {
    bb->BB_ending_type = BB_GOTO;
    // The target shares storage with the exit words, so clearing has to come before storing it.
    // The target arrives by value, which lets a caller pass BB_goto(bb) itself.
    for (BB_EXIT &e : bb->BB_exit) e.word = 0;
    BB_goto(bb) = target;
}

int32_t cflow_empty_bb(BB *bb) {
    // Judged before anything is altered, so that emptying a block that is already empty reports 0
    // and does not make the clean-up believe it progressed.
    bool already = (bb->BB_flag & CFB_PLACEHOLDER) && bb->BB_ending_type == BB_GOTO && !BB_goto(bb) && only_scopes(bb);
    delete_all_cells(bb, true);
    bb->BB_flag |= CFB_PLACEHOLDER;
    cflow_make_goto(bb, nullptr);
    return already ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// Bypassing empty blocks

namespace {

// An entry is refused because control arrives there without a branch. An address-taken label alone
// does not prevent bypassing: direct branches skip the block, while the block itself stays as a
// root for the indirect ones.
bool bypassable(const BB *t) {
    if (t->BB_ending_type != BB_GOTO || !BB_Is_Empty(const_cast<BB *>(t)) || (t->BB_flag & CFB_ENTRY)) return false;
    if ((t->BB_moreflag & CFM_MERGE_CLASS) && BB_Label_Addr_Taken(t)) return false;
    return !BB_Label_Pinned(t);
}

// Where each empty block already walked leads, so that a long run of empty blocks is walked
// once and not once per block in it. A walk that ends before its bound ends in the same place
// from every block on it; the bound itself is never reached on such a walk, since it passes
// each block at most once and BB_Count is above the number of blocks. Only an ending that
// becomes a GOTO can make another block bypassable, and that forgets everything.
typedef std::unordered_map<const BB *, BB *> SKIP_MEMO;

// Follows empty blocks from t to the first block that is not bypassable, or to a remembered
// result, then records that end for each block on the path.
BB *skip_remembered(BB *t, SKIP_MEMO &memo) {
    std::vector<BB *> path;
    bool bounded = false;
    for (int32_t steps = 0; t; steps++) {
        // Reached only on a ring of empty blocks. Where the walk stops then depends on where it
        // began: with BB_Count 5 and a ring A, B, C, a walk from A stops at C and one from B stops
        // at A. Such an end is therefore not remembered.
        if (steps >= BB_Count) {
            bounded = true;
            break;
        }
        auto known = memo.find(t);
        if (known != memo.end()) {
            t = known->second;
            break;
        }
        if (!bypassable(t)) break;
        path.push_back(t);
        t = BB_goto(t);
    }
    if (!bounded)
        for (BB *x : path) memo[x] = t;
    return t;
}

}  // namespace

// The same walk without a memo, for single queries. On a ring it stops after BB_Count steps at
// whichever block it stands on.
BB *skip_empty_gotos(BB *t) {
    for (int32_t steps = 0; t && steps < BB_Count; steps++) {
        if (!bypassable(t)) break;
        t = BB_goto(t);
    }
    return t;
}

// Each round shortens branches, folds those with a known outcome, and joins equal empty returns. A
// join creates new empty GOTOs that other branches can bypass, so the round is repeated until
// nothing is joined; each repeat has turned at least one RETURN into a GOTO, so the loop ends.
void delete_empty_branches() {
    SKIP_MEMO memo;
    for (;;) {
        memo.clear();
        int32_t empty_returns = 0;
        BB *last_return = nullptr;
        for (BB *b = First_BB; b; b = b->BB_next) {
            // A placeholder GOTO has no target to shorten.
            if (b->BB_flag & CFB_PLACEHOLDER) continue;
            switch (b->BB_ending_type) {
            case BB_GOTO:
            case BB_DOHEAD:
            case BB_DOTAIL: {
                BB *t0 = BB_goto(b);
                BB *t = skip_remembered(t0, memo);
                if (t != t0) {
                    BB_goto(b) = t;
                    // The jump takes over the line of the first block it skips. t0 cannot be null
                    // here, as a null target comes back unchanged.
                    b->BB_branch_line = t0->BB_branch_line;
                    Cflow_Changed = 1;
                }
                break;
            }
            case BB_LOGIF:
                if (fold_known_logif(b)) {
                    // The block is now a GOTO and may itself be bypassable, so ends remembered as
                    // stopping at it no longer hold. Its new target is then shortened at once.
                    memo.clear();
                    BB_goto(b) = skip_remembered(BB_goto(b), memo);
                } else {
                    for (int32_t i = 0; i < 2; i++) {
                        BB *t = skip_remembered(BB_branch(b, i), memo);
                        if (t != BB_branch(b, i)) {
                            BB_branch(b, i) = t;
                            Cflow_Changed = 1;
                        }
                    }
                }
                break;
            case BB_VARGOTO:
                if (fold_known_vargoto(b)) {
                    memo.clear();
                    BB_goto(b) = skip_remembered(BB_goto(b), memo);
                }
                break;
            case BB_RETURN: {
                BB *next = b->BB_next;
                // Only the following block has to be empty; b may hold code, and then simply runs
                // on into the shared return.
                if (next && next->BB_ending_type == BB_RETURN && BB_Is_Empty(next) && same_return(b, next)) {
                    cflow_make_goto(b, next);
                    Cflow_Changed = 1;
                    memo.clear();
                }
                if (BB_Is_Empty(b)) {
                    empty_returns++;
                    // A block just turned into a GOTO above is still counted, but cannot serve as
                    // the return that the others jump to.
                    if (b->BB_ending_type == BB_RETURN) last_return = b;
                }
                break;
            }
            default:
                break;
            }
        }
        if (empty_returns < 2 || !last_return) return;
        // Every other empty return with the same results jumps to the last one.
        int32_t joined = 0;
        for (BB *b = First_BB; b && b != last_return; b = b->BB_next) {
            if (b->BB_flag & CFB_PLACEHOLDER) continue;
            if (b->BB_ending_type != BB_RETURN || !BB_Is_Empty(b) || !same_return(b, last_return)) continue;
            cflow_make_goto(b, last_return);
            joined++;
        }
        if (!joined) return;
        Cflow_Changed = 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Reachability

void mark_reachable(uint8_t *reachable) {
    // Callers pass a zeroed array of BB_Count rows and must have indexed the chain, since push
    // ignores blocks the tables do not know. A block is marked when pushed, not when popped, so it
    // enters the stack at most once.
    std::vector<BB *> stack;
    auto push = [&](BB *t) {
        if (!in_table(t) || reachable[t->BB_id]) return;
        reachable[t->BB_id] = 1;
        stack.push_back(t);
    };
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if ((bb->BB_flag & CFB_ENTRY) || BB_Label_Root(bb)) push(bb);
    while (!stack.empty()) {
        BB *b = stack.back();
        stack.pop_back();
        // A VARGOTO without a table reaches the address-taken labels, which are roots anyway.
        For_Each_Ending_Target(b, push);
    }
}

// Removes what mark_reachable did not reach, turns DOHEADs without a live tail into GOTOs, and
// numbers the chain 1 .. n. The tables still follow the old numbers afterwards, so cflow_index_bbs
// must run before they are used again.
void delete_unreachable_branches() {
    cflow_index_bbs();
    memset(Reachable, 0, size_t(BB_Count));
    mark_reachable(Reachable);
    for (int32_t n = BB_Count - 1; n >= 1; n--) {
        BB *b = BB_By_Number[n];
        if (!b || Reachable[n] || (b->BB_flag & CFB_PLACEHOLDER)) continue;
        // Such a block may not leave the chain, so it only loses its code and its target.
        if (b->BB_flag & CFB_KEEP) {
            if (cflow_empty_bb(b)) Cflow_Changed = 1;
            continue;
        }
        BB *prev = BB_Chain_Pred[n], *next = b->BB_next;
        if (prev) prev->BB_next = next;
        else First_BB = next;
        // Removal goes by number, not by chain order, so the neighbour's predecessor is corrected
        // at once. If the neighbour is removed later, it is then unlinked from a block that is
        // still in the chain.
        if (in_table(next)) BB_Chain_Pred[next->BB_id] = prev;
        BB_By_Number[n] = nullptr;
        b->BB_next = nullptr;
        BB_Count--;
        Cflow_Changed = 1;
        Compress_Removed_Blocks = 1;
        // Something may still refer to this label, so its block is kept, without code, on
        // Dead_BBs. Other removed blocks are simply dropped from the chain.
        if (BB_Label_Must_Survive(b)) {
            delete_all_cells(b, false);
            b->BB_moreflag |= CFM_DEAD;
            b->BB_next = Dead_BBs;
            Dead_BBs = b;
        }
    }
    for (BB *b = First_BB; b; b = b->BB_next) {
        if (b->BB_ending_type != BB_DOHEAD) continue;
        BB *tail = BB_dotail(b);
        // This must precede the renumbering below, because Reachable is indexed by the old
        // numbers. A DOHEAD keeps its forward branch but loses the link to a tail that is gone.
        if (in_table(tail) && Reachable[tail->BB_id]) continue;
        cflow_make_goto(b, BB_goto(b));
        Cflow_Changed = 1;
    }
    int32_t i = 0;
    for (BB *b = First_BB; b; b = b->BB_next) b->BB_id = ++i;
}

// ---------------------------------------------------------------------------------------------
// Merging a block with its only successor

void merge_bb_into(BB *b, BB *t) {
    if (t->BB_firstINSCH) {
        if (b->BB_lastINSCH) {
            b->BB_lastINSCH->INSCH_next = t->BB_firstINSCH;
            t->BB_firstINSCH->INSCH_prev = b->BB_lastINSCH;
        } else {
            b->BB_firstINSCH = t->BB_firstINSCH;
        }
        b->BB_lastINSCH = t->BB_lastINSCH;
        // The cells now belong to b. Left on t as well, they would be deleted from under b when t
        // is emptied.
        t->BB_firstINSCH = t->BB_lastINSCH = nullptr;
    }
    b->BB_moreflag = t->BB_moreflag;
    // The kept bits are b's own; what the contents hold now comes from both blocks.
    uint32_t own = b->BB_flag & (CFB_ENTRY | CFB_KEEP);
    uint32_t contents = (b->BB_flag | t->BB_flag) & CFB_CONTENTS;
    // With b 0x9 (entry, received instructions) and t 0x30 (holds a call, may not absorb), b
    // becomes 0x39. Taking over t's 0x10 is what stops merge_at from going on past such a block.
    b->BB_flag = (t->BB_flag & ~(CFB_ENTRY | CFB_KEEP)) | own | contents;
    if (t->BB_nest > b->BB_nest) b->BB_nest = t->BB_nest;
    b->BB_ending_type = t->BB_ending_type;
    b->BB_last_line = t->BB_last_line;
    b->BB_branch_line = t->BB_branch_line;
    for (int32_t i = 0; i < 6; i++) b->BB_exit[i] = t->BB_exit[i];
    if (in_table(t)) Absorbed[t->BB_id] = 1;
}

namespace {

void count_branch(BB *t) {
    // Counts branches, not blocks: a LOGIF with both targets alike counts twice.
    if (in_table(t)) Pred_Count[t->BB_id]++;
}

void count_predecessors() {
    memset(Pred_Count, 0, size_t(BB_Count) * sizeof(int32_t));
    int32_t addr_taken_targets = 0;
    for (BB *b = First_BB; b; b = b->BB_next) {
        switch (b->BB_ending_type) {
        case BB_GOTO:
            if (!(b->BB_flag & CFB_PLACEHOLDER)) count_branch(BB_goto(b));
            break;
        case BB_DOHEAD:
        case BB_DOTAIL:
            count_branch(BB_goto(b));
            break;
        case BB_LOGIF:
            count_branch(BB_branch(b, 0));
            count_branch(BB_branch(b, 1));
            break;
        case BB_VARGOTO:
            if (BB_vargoto_cnt(b) > 0 && BB_vargoto_branches(b)) {
                for (intptr_t i = 0; i < BB_vargoto_cnt(b); i++) count_branch(BB_vargoto_branches(b)[i]);
            } else {
                addr_taken_targets++;
            }
            break;
        default:
            break;
        }
    }
    // Each VARGOTO without a table may reach each address-taken label, so their number is added
    // once per such block instead of walking the labels for each of them.
    if (!addr_taken_targets) return;
    for (BB *b = First_BB; b; b = b->BB_next)
        if (BB_Label_Addr_Taken(b) && in_table(b)) Pred_Count[b->BB_id] += addr_taken_targets;
}

// The caller has seen that b ends in a GOTO to t, so a count of 1 means that this branch is the
// only one. Entries and labels that can be reached in other ways are refused whatever their count.
bool can_absorb(BB *b, BB *t) {
    if (!t || t == b || !in_table(t)) return false;
    if ((t->BB_moreflag ^ b->BB_moreflag) & CFM_MERGE_CLASS) return false;
    if (BB_Label_Addr_Taken(t) || BB_Label_Pinned(t)) return false;
    if (t->BB_flag & (CFB_ENTRY | CFB_KEEP)) return false;
    if (Merge_Only_Gotos && t->BB_ending_type != BB_GOTO) return false;
    return Pred_Count[t->BB_id] == 1;
}

// Merges at b as long as its ending allows; 1 when it merged anything.
int32_t merge_at(BB *b) {
    int32_t merged = 0, steps = 0;
    // b is tested afresh each time, since a merge gives it t's ending and flags. The counts stay
    // right without an update: t's branches now leave from b, and t itself is dead. For a chain 1,
    // 2, 3 of single GOTOs, block 1 absorbs 2 and then 3.
    for (;;) {
        if (!in_table(b) || Absorbed[b->BB_id] || (b->BB_flag & (CFB_NO_ABSORB | CFB_PLACEHOLDER))) return merged;
        if (b->BB_ending_type != BB_GOTO) return merged;
        BB *t = BB_goto(b);
        if (!can_absorb(b, t)) return merged;
        if (++steps > 2 * BB_Count) return merged;
        merge_bb_into(b, t);
        merged = 1;
    }
}

}  // namespace

void delete_merge_branches() {
    for (;;) {
        cflow_index_bbs();
        memset(Absorbed, 0, size_t(BB_Count));
        count_predecessors();
        int32_t merged = 0;
        for (BB *b = First_BB; b; b = b->BB_next) merged |= merge_at(b);
        if (!merged) return;
        // Absorbed blocks still hold copies of the endings that moved, so they must go before
        // predecessors are counted again, or their targets would seem to have one branch too many.
        // Removing dead blocks can also bring other counts down to 1, hence another round.
        delete_unreachable_branches();
        Cflow_Changed = 1;
    }
}
