// Duplicate globals and moved definitions. The walks over the block graph keep explicit stacks,
// so that a long chain of blocks does not exhaust the machine stack; the range walk visits in the
// order a recursive walk would, as the blocks it has seen when it fails are remembered.
#include "regalloc/detect/dup_globals.h"

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "core/diag/trace.h"
#include "core/ir/ir_file.h"
#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "optimizer/flow/bb_lists.h"
#include "regalloc/detect/chain_scan.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/shared/def_use.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/shared/tn_rename.h"

namespace {

// Shrinks the set of global TNs in two ways. Find_Duplicate_Global looks for a copy t2 := t after
// the last definition of t in a block, gathers the blocks of the range in Walk_Set, tests them
// with Duplicate_Range_Safe and lets Replace_Duplicate_Global rewrite the exposed uses of t2.
// Sink_Global_Defs moves a single definition down to its use: Single_Reaching_Def searches
// backward, No_Use_Downstream forward, and Operands_Stable_On_Path then checks the blocks both
// have gathered in Path_Set. The steps hand their results on through the variables below, so they
// must run in that order and cannot be nested.
BV Walk_Set, Visited;
// Sinking state.
BV Path_Set, Visit_Set;
BB *Use_BB;
// Nonzero when the use block also writes t; a loop back into it would then bring a second
// definition to the use.
int32_t Use_BB_Defines;
// Found_Def and Found_BB hold good only after Single_Reaching_Def returned 1, and until its next
// call.
INSCH *Found_Def;
BB *Found_BB;
// Set when the defining block reads t above its last definition. That matters only if a path leads
// back into the block, which the forward walk finds out.
int32_t Def_BB_Uses;
// Shared stop flag of the two path searches: clearing it ends both the inner and the outer loop.
int32_t Success;

// Block numbers start at 1, so 0 gives null just as a number past the table does.
BB *block(int32_t n) { return n >= 1 && n < Glb.bbs_len ? Glb.bbs[n] : nullptr; }

// Anything out of range reads as false, so callers may pass the negative number of a TN that is
// not global. With lower 1 and count 4, rows 1 to 4 are valid and row 5 is refused.
bool bit_of(BV_ARRAY &a, int32_t n, int32_t g) {
    if (!a.base || g < 0 || n < int32_t(a.lower) || uint32_t(n) >= a.lower + a.count) return false;
    const BV *v = BV_Array_At(&a, uint32_t(n));
    return g < v->nbits && BV_Bit(v, g);
}

void set_bit_of(BV_ARRAY &a, int32_t n, int32_t g, bool on) {
    if (!a.base || g < 0 || n < int32_t(a.lower) || uint32_t(n) >= a.lower + a.count) return;
    BV *v = BV_Array_At(&a, uint32_t(n));
    if (g >= v->nbits) return;
    if (on) BV_Set_Bit(v, g);
    else BV_Clear_Bit(v, g);
}

// Allocates on first use, grows when the block count has risen, and always hands back an empty
// set. It does not shrink, so the set may have more bits than there are blocks.
void make_block_set(BV *set) {
    if (!set->words) BV_Init(set, BB_Count > 0 ? BB_Count : 1, 0);
    else if (set->nbits < BB_Count) BV_Resize(set, BB_Count, 0);
    BV_Clear_All(set);
}

// The unsigned comparison turns a negative number into a huge one, so one test covers both ends.
const LIST *preds(int32_t n) { return uint32_t(n) < BB_Pred_Lists.count ? &BB_Pred_Lists.lists[n] : nullptr; }
const LIST *succs(int32_t n) { return uint32_t(n) < BB_Succ_Lists.count ? &BB_Succ_Lists.lists[n] : nullptr; }

bool in_set(const BV *set, int32_t n) { return n >= 0 && n < set->nbits && BV_Bit(set, n); }

// Replaces the operand old by new in the instruction of the cell, copying it first: instructions
// are shared by value numbering.
void replace_operand(INSCH *cell, const TN *old_tn, TN *new_tn) {
    INS *ins = cell->INSCH_ins;
    // Tested before copying, so that an instruction without the operand stays shared.
    if (!ins || !INS_Uses_TN(old_tn, ins)) return;
    INS *copy = Copy_INS(ins);
    for (int32_t k = 0; k < copy->INS_nopnds; k++)
        if (copy->INS_opnd[k] == old_tn) copy->INS_opnd[k] = new_tn;
    // Only this cell gets the copy; other cells that point to the old instruction go on reading
    // old_tn.
    cell->INSCH_ins = copy;
}

bool is_call_op(int32_t op) { return op == OP_CALL || op == OP_CALL2 || op == OP_VCALL; }

constexpr int32_t SCLASS_SAVED = 3;

bool stands_for_saved(const TN *tn) {
    const ND *tree = TN_Def_Tree(tn);
    if (!tree || tree->ND_op != TK_ID || ND_Kid_Count(tree) != 0 || !tree->ND_val) return false;
    return ST_Sclass(static_cast<const ST *>(tree->ND_val)) == SCLASS_SAVED;
}

// One frame of the range walk: the block, whether its successors are being walked, and the next
// list cell to look at.
struct WALK_FRAME {
    int32_t bb;
    // 0 while predecessors are walked, 1 when they are done and the successor list is still to be
    // fetched, 2 while successors are walked.
    int32_t stage;
    // Null and List_End both mean that the list of the current stage is used up.
    LIST_CELL *next;
};

// A predecessor must have g live out, a successor must have it live in. Blocks already in Walk_Set
// are refused, so each is pushed once at most and loops in the graph end.
bool walk_candidate(int32_t n, int32_t g, bool pred) {
    return n >= 1 && !in_set(&Walk_Set, n) && bit_of(pred ? LIVEOUT : LIVEIN, n, g);
}

}  // namespace

const BV *Dup_Walk_Set() { return &Walk_Set; }

// The caller must have put b into Walk_Set; b's own definition of g is not tested. Example: block
// 1 defines g and blocks 2 and 3 read it. Starting from 1, both successors are marked and the
// result is 1. If block 3 also has its EDEF bit for g, it is marked and the walk returns 0 at
// once.
int32_t Mark_Live_Preds(int32_t b, int32_t g) {
    std::vector<WALK_FRAME> stack;
    auto push = [&](int32_t n) {
        const LIST *p = preds(n);
        bool walk_preds = bit_of(LIVEIN, n, g) && p;
        stack.push_back({n, walk_preds ? 0 : 1, walk_preds ? p->first : nullptr});
    };
    push(b);
    while (!stack.empty()) {
        WALK_FRAME &f = stack.back();
        if (f.stage == 1 && !f.next) {
            const LIST *s = succs(f.bb);
            f.next = bit_of(LIVEOUT, f.bb, g) && s ? s->first : &List_End;
            f.stage = 2;
        }
        if (!f.next || f.next == &List_End) {
            if (f.stage == 0) {
                f.stage = 1;
                f.next = nullptr;
                continue;
            }
            stack.pop_back();
            continue;
        }
        int32_t n = f.next->value;
        bool pred = f.stage == 0;
        // Step on before push: it may reallocate the vector, after which f would refer to freed
        // memory.
        f.next = f.next->next;
        if (!walk_candidate(n, g, pred)) continue;
        // Marked before the definition test, so the block that makes the walk fail is in the set
        // too.
        BV_Set_Bit(&Walk_Set, n);
        if (bit_of(EDEF, n, g)) return 0;
        push(n);
    }
    return 1;
}

// Discards the blocks of an earlier walk, so that the tests and rewrites that follow see the range
// of g2 alone.
int32_t Walk_Range_From(int32_t b, int32_t g2) {
    make_block_set(&Walk_Set);
    BV_Set_Bit(&Walk_Set, b);
    return Mark_Live_Preds(b, g2);
}

// Expects Walk_Set to hold the range that starts at b. It changes nothing, so a refusal leaves the
// code as it was.
int32_t Duplicate_Range_Safe(TN *t, TN *t2, int32_t b) {
    int32_t g = TN_Gtn(t), g2 = TN_Gtn(t2);
    // t2 live into b means that a value older than the copy is still wanted there, and t does not
    // hold that one.
    if (bit_of(LIVEIN, b, g2)) return 0;
    for (int32_t x = 1; x < Walk_Set.nbits; x++) {
        if (x == b || !BV_Bit(&Walk_Set, x)) continue;
        BB *bb = block(x);
        if (!bb) continue;
        // The uses of t2 that would read t must see no other value of t2: a block of the range
        // that writes t2 as well (t2 = 1 on one arm of a diamond, t2 + 1 in a loop) would have
        // its value replaced by t's where the two meet.
        if (Find_Last_Def_In_BB(t2, bb)) return 0;
        // From the first definition of t on, t no longer holds the copied value, so a use of t2
        // after this point could not read t.
        INSCH *d = Find_First_Def_In_BB(t, bb);
        if (!bit_of(LIVEOUT, x, g)) {
            if (d && (bit_of(LIVEOUT, x, g2) || TN_Used_Later_In_BB(d, t2, bb))) return 0;
        } else if (bit_of(EDEF, x, g)) {
            // Both values are needed beyond this block: the new one in t and the copied one in t2.
            // One TN cannot carry both.
            if (bit_of(LIVEOUT, x, g2)) return 0;
            if (d && TN_Used_Later_In_BB(d, t2, bb)) return 0;
        }
    }
    return 1;
}

void Replace_Duplicate_Global(TN *t, TN *t2) {
    int32_t g = TN_Gtn(t), g2 = TN_Gtn(t2);
    if (Glb.sw.dumps) {
        fprintf(Trace_File, "Global #%-3d is TN%-3d (has duplicate TN%d)\n", int(g2), int(t2->TN_number),
                int(t->TN_number));
        fprintf(Trace_File, "\t(Replace Exposed USEs of TN%-3d with TN%d)\n", int(t2->TN_number), int(t->TN_number));
        BV_Print(&Walk_Set, "BBs in LR of TN%d", int(t2->TN_number));
    }
    for (int32_t x = 1; x < Walk_Set.nbits; x++) {
        if (!BV_Bit(&Walk_Set, x)) continue;
        // t now has to live wherever t2 did. The live bits of t2 are left standing; the later
        // recomputation clears up.
        if (bit_of(LIVEIN, x, g2)) set_bit_of(LIVEIN, x, g, true);
        if (bit_of(LIVEOUT, x, g2)) set_bit_of(LIVEOUT, x, g, true);
        // Without an exposed use, no read of t2 in the block sees the copied value, so only the
        // live bits change.
        if (!bit_of(EUSE, x, g2)) continue;
        set_bit_of(EUSE, x, g, true);
        set_bit_of(EUSE, x, g2, false);
        BB *bb = block(x);
        if (!bb) continue;
        bool defined = false;
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
            // Operands are read before the result is written, so the redefining instruction is
            // rewritten as well: t2 := t2 + 1 becomes t2 := t + 1, and the scan stops there.
            replace_operand(c, t2, t);
            if (c->INSCH_ins && c->INSCH_ins->INS_TN == t2) {
                defined = true;
                break;
            }
        }
        // The ending sees the copied value only if nothing in the block wrote t2 first.
        if (!defined) Rename_TN_In_Ending(t2, t, bb);
    }
}

// d must be the last definition of t in bb, otherwise t would not keep the value of s down to the
// ending. The instruction that redefines s still has its operands replaced before the scan stops.
void Forward_Copy_Source(INSCH *d, TN *s, TN *t, BB *bb) {
    for (INSCH *c = d->INSCH_next; c; c = c->INSCH_next) {
        replace_operand(c, s, t);
        if (c->INSCH_ins && c->INSCH_ins->INS_TN == s) return;
    }
    Rename_TN_In_Ending(s, t, bb);
}

void Find_Duplicate_Global(int32_t tn_number) {
    if (tn_number <= 0 || tn_number > TN_Table_Capacity) return;
    TN *t = TN_Table[tn_number];
    if (!t || (t->TN_flags & TN_PARM)) return;
    int32_t c_class = TN_Rclass(t);
    int32_t g = TN_Gtn(t);
    if (g < 0) return;
    make_block_set(&Visited);
    if (!Walk_Set.words) make_block_set(&Walk_Set);
    for (int32_t b = 1; b < BB_Count; b++) {
        if (in_set(&Visited, b)) continue;
        BV_Set_Bit(&Visited, b);
        if (!bit_of(EDEF, b, g)) continue;
        BB *bb = block(b);
        if (!bb) continue;
        // Starting from the last definition means that t stays unchanged to the end of the block,
        // so any copy found below it holds the final value.
        INSCH *d = Find_Last_Def_In_BB(t, bb);
        if (!d) continue;
        bool copy_found = false;
        for (INSCH *c = d->INSCH_next; c; c = c->INSCH_next) {
            const INS *ins = c->INSCH_ins;
            if (!ins || ins->INS_opcode != OP_COPY || ins->INS_nopnds < 1 || ins->INS_opnd[0] != t) continue;
            TN *t2 = ins->INS_TN;
            int32_t g2 = TN_Gtn(t2);
            // t2 must be a global whose definition is exposed here, of the same register class,
            // and not written again after the copy. A copy that fails this is passed over and the
            // next one is tried.
            if (g2 < 0 || !bit_of(EDEF, b, g2) || TN_Rclass(t2) != c_class || Find_Last_Def_In_BB(t2, bb) != c)
                continue;
            copy_found = true;
            make_block_set(&Walk_Set);
            BV_Set_Bit(&Walk_Set, b);
            int32_t r = Mark_Live_Preds(b, g);
            // Blocks reached by this walk are not taken as starting points again.
            BV_Or_With(&Visited, &Walk_Set);
            // First the range of t decides. If another block defines t, the range of t2 gets a
            // second chance, unless t2 is a parameter. That second walk refills Walk_Set, so the
            // check and the replacement work on whichever range was accepted.
            if ((r == 1 || (!(t2->TN_flags & TN_PARM) && Walk_Range_From(b, g2) == 1)) &&
                Duplicate_Range_Safe(t, t2, b))
                Replace_Duplicate_Global(t, t2);
            break;
        }
        // A suitable copy settles the block even when it was refused; forwarding is tried only
        // where none was found.
        if (copy_found) continue;
        const INS *dins = d->INSCH_ins;
        // The definition itself is a copy t := s. Letting later reads of s use t may end the life
        // of s at this copy.
        if (dins && dins->INS_opcode == OP_COPY && dins->INS_nopnds >= 1) {
            TN *s = dins->INS_opnd[0];
            if (s && !TN_Is_Literal(s) && !(s->TN_flags & TN_PARM) && TN_Rclass(s) == c_class)
                Forward_Copy_Source(d, s, t, bb);
        }
    }
}

// A TN may move when it is neither dummy nor volatile nor bound to a register, and either it is
// no memory access, argument or call value, or alias analysis described it as touching nothing
// but itself. A memory access without any description stays: nothing says what a store on the
// way might change.
int32_t Sinkable_TN(const TN *tn) {
    if (!tn || (tn->TN_flags & (TN_DUMMY | TN_VOLATILE | TN_PARM))) return 0;
    if (!(tn->TN_flags & (TN_LOAD | TN_STORE | TN_ARG | TN_CALL))) return 1;
    return (tn->TN_flags & TN_HAS_XTN) && tn->TN_xtn && !tn->TN_xtn->XTN_alias;
}

int32_t Sinkable_INS(const INS *d) {
    TN *r = d ? d->INS_TN : nullptr;
    // The TN must name d as its definition; otherwise d is not the one the rest of the search
    // reasons about.
    if (!r || r->TN_def != d) return 0;
    int32_t op = d->INS_opcode;
    if (is_call_op(op) || op == OP_INITCALL || op == OP_PUSHARG) return 0;
    // A run-time check must fire on every path that passes it, not only on the path to its use.
    if (op == OP_RANGECHK || op == OP_NULLCHK || op == OP_ZEROCHK) return 0;
    if (!Sinkable_TN(r)) return 0;
    if (IR_Language == 1 && stands_for_saved(r)) return 0;
    for (int32_t k = 0; k < d->INS_nopnds; k++) {
        const TN *p = d->INS_opnd[k];
        if (!p || TN_Is_Literal(p)) continue;
        // A local operand has no global number, and moving d would make it live across blocks.
        if (TN_Gtn(p) < 0 || !Sinkable_TN(p)) return 0;
    }
    return 1;
}

namespace {

// Backward from x over the predecessors: exactly one definition of t may reach the use block.
void find_single_reaching_def(TN *t, BB *x0) {
    std::vector<BB *> work{x0};
    while (!work.empty() && Success) {
        BB *x = work.back();
        work.pop_back();
        const LIST *p = preds(x->BB_id);
        if (!p) continue;
        for (LIST_CELL *c = p->first; c != &List_End && Success; c = c->next) {
            BB *pb = block(c->value);
            if (!pb) continue;
            // The use block was reached again around a loop and writes t itself, so the use can
            // see more than one value.
            if (pb == Use_BB && Use_BB_Defines) {
                Success = 0;
                break;
            }
            if (in_set(&Visit_Set, pb->BB_id)) continue;
            BV_Set_Bit(&Visit_Set, pb->BB_id);
            if (BB_Ending_Uses_TN(t, pb)) {
                Success = 0;
                break;
            }
            // A block that neither writes nor reads t is passed through and its predecessors are
            // searched in turn.
            INSCH *last = Find_Last_Def_In_BB(t, pb);
            if (!last) {
                if (find_use_from(nullptr, pb, t)) {
                    Success = 0;
                    break;
                }
                work.push_back(pb);
                continue;
            }
            // Fails on a second reaching definition, and also when the defining block reads t
            // after writing it, since that read would be left without its value.
            if (Found_Def || Find_Use_Before_Redef(t, last->INSCH_next, nullptr)) {
                Success = 0;
                break;
            }
            Found_Def = last;
            Found_BB = pb;
            for (INSCH *u = pb->BB_firstINSCH; u && u != last; u = u->INSCH_next)
                if (u->INSCH_ins && INS_Uses_TN(t, u->INSCH_ins)) Def_BB_Uses = 1;
        }
    }
}

int32_t Single_Reaching_Def(TN *t, BB *u) {
    make_block_set(&Visit_Set);
    // The use block counts as visited, so a loop through it ends there.
    BV_Set_Bit(&Visit_Set, u->BB_id);
    Use_BB = u;
    Use_BB_Defines = Find_Last_Def_In_BB(t, u) != nullptr;
    Found_Def = nullptr;
    Found_BB = nullptr;
    Def_BB_Uses = 0;
    Success = 1;
    find_single_reaching_def(t, u);
    // Success alone is not enough: if no block on the way up defines t, there is nothing to move.
    if (!Success || !Found_Def) return 0;
    // Keeps the backward blocks, since the forward walk clears Visit_Set for itself.
    BV_Assign(&Path_Set, &Visit_Set);
    return 1;
}

// Forward from the definition's block: no block on the way may read t before the use block.
void check_no_use_downstream(TN *t, BB *db) {
    std::vector<BB *> work{db};
    while (!work.empty() && Success) {
        BB *x = work.back();
        work.pop_back();
        const LIST *s = succs(x->BB_id);
        if (!s) continue;
        for (LIST_CELL *c = s->first; c != &List_End && Success; c = c->next) {
            BB *sb = block(c->value);
            if (!sb) continue;
            // A path returns to the defining block, where t is read above its definition; that
            // read needs the value from the previous round.
            if (sb == db && Def_BB_Uses) {
                Success = 0;
                break;
            }
            if (in_set(&Visit_Set, sb->BB_id)) continue;
            BV_Set_Bit(&Visit_Set, sb->BB_id);
            INSCH *redef = nullptr;
            INSCH *use = Find_Use_Before_Redef(t, sb->BB_firstINSCH, &redef);
            if (sb == Use_BB) {
                // Uses in the use block are expected, so all that counts here is whether it writes
                // t and thereby ends the walk.
                redef = Find_Last_Def_In_BB(t, sb);
            } else if (use || BB_Ending_Uses_TN(t, sb)) {
                Success = 0;
                break;
            }
            // Past a new definition, reads see another value, so the walk goes on only through
            // blocks without one.
            if (!redef) work.push_back(sb);
        }
    }
}

int32_t No_Use_Downstream(TN *t, BB *db) {
    make_block_set(&Visit_Set);
    BV_Set_Bit(&Visit_Set, db->BB_id);
    Success = 1;
    check_no_use_downstream(t, db);
    if (!Success) return 0;
    // Adds to what Single_Reaching_Def stored, which therefore has to run first.
    BV_Or_With(&Path_Set, &Visit_Set);
    return 1;
}

bool is_memory_effect(const INS *ins) {
    if (is_call_op(ins->INS_opcode)) return true;
    const OPDT *row = Opdt_Valid_Row(ins->INS_opcode);
    return row && (row->OPDT_props & OPP_STORE);
}

// No operand of d is redefined between d and the use. A load also does not move over a store or a
// call on the way, which might change what it reads.
int32_t Operands_Stable_On_Path(const INS *d, INSCH *dc, INSCH *u) {
    BB *db = Found_BB;
    bool load = d->INS_TN && (d->INS_TN->TN_flags & TN_LOAD);
    for (int32_t x = 1; x < Path_Set.nbits; x++) {
        if (!BV_Bit(&Path_Set, x)) continue;
        BB *bb = block(x);
        if (!bb) continue;
        for (int32_t k = 0; k < d->INS_nopnds; k++) {
            TN *p = d->INS_opnd[k];
            if (!p || TN_Is_Literal(p)) continue;
            if (bb == db) {
                INSCH *last = Find_Last_Def_In_BB(p, bb);
                // Refuses when the last write of p lies below d. For t := p + 1 followed by p :=
                // 0, the nearest definition of t before p := 0 is dc, so the move would read the
                // wrong p. A write of p above dc does no harm.
                if (last && Find_Prev_Def(d->INS_TN, last, bb) == dc) return 0;
            } else if (bb == Use_BB) {
                // Only writes above the use count, since d will be placed before it.
                for (INSCH *c = bb->BB_firstINSCH; c && c != u; c = c->INSCH_next)
                    if (c->INSCH_ins && c->INSCH_ins->INS_TN == p) return 0;
            } else if (Find_First_Def_In_BB(p, bb)) {
                return 0;
            }
        }
        if (!load) continue;
        // A load is checked from just below its old place to the use; blocks in between are
        // scanned whole.
        INSCH *from = bb == db ? dc->INSCH_next : bb->BB_firstINSCH;
        INSCH *to = bb == Use_BB ? u : nullptr;
        for (INSCH *c = from; c && c != to; c = c->INSCH_next)
            if (c->INSCH_ins && is_memory_effect(c->INSCH_ins)) return 0;
    }
    return 1;
}

}  // namespace

int32_t Sink_Global_Defs() {
    if (Glb.sw.no_sink) return 0;
    int32_t changed = 0;
    make_block_set(&Path_Set);
    make_block_set(&Visit_Set);
    for (int32_t g = 0; g < Glb.gtn_tn_len; g++) {
        TN *t = Gtn_TN(g);
        if (!t) continue;
        INS *d = t->TN_def;
        if (!d || !Sinkable_INS(d)) continue;
        for (BB *ub = First_BB; ub; ub = ub->BB_next) {
            INSCH *u = Find_Use_Before_Redef(t, ub->BB_firstINSCH, nullptr);
            if (!u) continue;
            if (!Single_Reaching_Def(t, ub)) continue;
            INSCH *dc = Found_Def;
            BB *db = Found_BB;
            // Never into a deeper nest level, where the instruction would run more often. The cell
            // found must also hold the very definition that passed Sinkable_INS.
            if (ub->BB_nest > db->BB_nest || dc->INSCH_ins != d) continue;
            if (!No_Use_Downstream(t, db) || !Operands_Stable_On_Path(d, dc, u)) continue;
            INSCH *at = u;
            int32_t op = u->INSCH_ins->INS_opcode;
            // Arguments are set up between OP_INITCALL and the call. The definition goes to the
            // nearest OP_INITCALL above, so that it does not land inside that sequence.
            if (is_call_op(op) || op == OP_PUSHARG)
                for (INSCH *c = u; c; c = c->INSCH_prev)
                    if (c->INSCH_ins && c->INSCH_ins->INS_opcode == OP_INITCALL) {
                        at = c;
                        break;
                    }
            // The same instruction object is placed in the use block; only its old cell is
            // deleted.
            Insert_INS(ub, d, at, 1);
            Delete_INSCH(db, dc);
            changed = 1;
            if (Glb.local_sets_made) set_bit_of(EDEF, db->BB_id, g, false);
            // The definition has its place now; another block's use would need the value to
            // cross blocks again.
            break;
        }
    }
    BV_Free_Words(&Path_Set);
    BV_Free_Words(&Visit_Set);
    return changed;
}

int32_t BB_Ending_Reads_TN(BB *bb, const TN *tn) { return BB_Ending_Uses_TN(tn, bb); }

int32_t TN_Used_Later_In_BB(INSCH *cell, const TN *tn, BB *bb) {
    if (cell)
        for (INSCH *c = cell->INSCH_next; c; c = c->INSCH_next) {
            const INS *ins = c->INSCH_ins;
            if (!ins) continue;
            // Operands before result: t := t + 1 counts as a use of t, not as a redefinition.
            for (int32_t k = 0; k < ins->INS_nopnds; k++)
                if (ins->INS_opnd[k] == tn) return 1;
            if (ins->INS_TN == tn) return 0;
        }
    // Reached when the rest of the block neither reads nor writes the TN, or when no cell was
    // given.
    return BB_Ending_Reads_TN(bb, tn);
}

void Dup_Globals_Reset() {
    for (BV *s : {&Walk_Set, &Visited, &Path_Set, &Visit_Set}) BV_Free_Words(s);
    Use_BB = Found_BB = nullptr;
    Found_Def = nullptr;
}
