// Splitting a local live range in two where spill code went in, removing a second half that
// turned out needless, deleting a definition together with its pair mate, and splitting a range
// that crosses calls with no register surviving them at each such call.
#include <algorithm>
#include <cstdio>

#include "codegen/cgins.h"
#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/md/opcodes.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "core/unit/expr_tree.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/def_use.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/ira.h"
#include "regalloc/shared/lra_dump.h"
#include "regalloc/shared/regset.h"

namespace lra_split_impl {

void print_ins(CGINS *c) {
    if (c) Print_CGINS_With_Regs(c, LRA_Trace(0x100));
    else fputs("\t(end of block)\n", Trace_File);
}

const OPDT *row_of(const CGINS *c) { return c && c->CGINS_ins ? Opdt_Row(c->CGINS_ins->INS_opcode) : nullptr; }
bool has_prop(const CGINS *c, uint32_t p) {
    const OPDT *r = row_of(c);
    return r && (r->OPDT_props & p);
}

bool in_block_by_walk(const CGINS *x) {
    for (const CGINS *c = LRA_Block.bb ? LRA_Block.bb->BB_firstCG : nullptr; c; c = c->CGINS_next)
        if (c == x) return true;
    return false;
}

// Whether the instruction is still in the block's list. Remove_CGINS clears both links of what
// it takes out, and the allocator moves nothing into another block, so the links answer without
// a walk of the block (which made every split of a long block cost the whole block).
bool in_block(const CGINS *x) {
    const BB *bb = LRA_Block.bb;
    bool linked = bb && (x == bb->BB_firstCG || (x->CGINS_prev && x->CGINS_prev->CGINS_next == x));
#ifndef NDEBUG
    if (linked != in_block_by_walk(x))
        VX_INTERNAL_ERROR("BB:%d: the links of the last spill store disagree with the block's list", int(bb->BB_num));
#endif
    return linked;
}

// Operand occurrences of the TN from the instruction after `from` (the block's first when from
// is null) through `to`.
int32_t count_uses(const TN *tn, const CGINS *from, const CGINS *to) {
    int32_t n = 0;
    CGINS *c = from ? from->CGINS_next : LRA_Block.bb->BB_firstCG;
    if (!c) return 0;
    LRA_Walk(c, [&](CGINS *x) {
        n += Count_TN_Operands(x, tn);
        return x == to;
    });
    return n;
}

void add_forced(LRA_LR *lr) {
    auto &f = LRA_Block.forced;
    if (std::find(f.begin(), f.end(), lr) == f.end()) f.push_back(lr);
}

void remove_ins(CGINS *x) {
    if (LRA_Trace(0x80)) {
        fputs("\nDeleting:\t", Trace_File);
        print_ins(x);
    }
    LRA_Drop_Uses(x, true);
    if (LRA_Block.next_to_bind == x) LRA_Block.next_to_bind = x->CGINS_next;
    if (LRA_Block.last_store == x) LRA_Block.last_store = nullptr;
    Remove_CGINS(LRA_Block.bb, x, 1);
}

// The range of the TN other than `not_this` that ends at the instruction.
LRA_LR *range_ending_at(const TN *tn, const CGINS *c, const LRA_LR *not_this) {
    for (LRA_LR *o = LRA_TN_Chain(tn); o; o = o->tn_next)
        if (o != not_this && o->last_use == c) return o;
    return nullptr;
}

// The range of the TN that starts first after the cycle.
LRA_LR *next_range_after(const TN *tn, int32_t cycle) {
    LRA_LR *best = nullptr;
    for (LRA_LR *o = LRA_TN_Chain(tn); o; o = o->tn_next)
        if (LR_Start(o) > cycle && (!best || LR_Start(o) < LR_Start(best))) best = o;
    return best;
}

}  // namespace lra_split_impl

using namespace lra_split_impl;

LRA_LR *Split_LRA_LR(LRA_LR *s, LRA_LR *cur, CGINS *end, CGINS *begin) {
    FILE *f = Trace_File;
    TN *tn = s->tn;
    LRA_Block.split_removed = 0;
    LRA_LR *n = New_LRA_LR(tn);
    n->flags |= s->flags & LLR_ADDR_UPDATE;
    if (LRA_Trace(0x10)) {
        fprintf(f, "SPLIT LRA LR for tn%d\n", int(tn->TN_number));
        fputs("\nThe Original (input) LR:", f);
        Print_LRA_LR(s);
        fputs("\nThe interfering LR:", f);
        if (cur) Print_LRA_LR(cur);
        fputs("Instruction ending first LR:\n", f);
        print_ins(end);
        fputs("Instruction beginning second LR:\n", f);
        print_ins(begin);
        Print_LRA_BB(LRA_Block.bb, "at start of Split_LRA_LR");
    }
    if (Trace_On(TK_WORD4, 4) && s->last_use && LRA_Cycle(s->last_use) <= LR_Start(s)) {
        fprintf(f, "Original last use (cycle %d):\n", int(LRA_Cycle(s->last_use)));
        print_ins(s->last_use);
        fprintf(f, "Def of original LR (cycle %d):\n", int(LR_Start(s)));
        print_ins(s->def);
        fputs("\nThe original LR:\n", f);
        Print_LRA_LR(s);
    }
    // The interfering definition reads this value: the first half lives until it.
    if (cur && cur->def && begin && LRA_Cycle(cur->def) < LRA_Cycle(begin) && CGINS_Uses_TN(tn, cur->def)) {
        end = cur->def;
        if (LRA_Is_Pair(cur->def) && (cur->def->CGINS_flags & LRA_CG_FIRST_OF_PAIR))
            if (CGINS *mate = Find_Pair_Mate(cur->def)) end = mate;
        if (LRA_Trace(0x10 | 0x80)) fputs("Split_LRA_LR: first 1/2-life extended to def of interf LR\n", f);
    }
    CGINS *old_last = s->last_use;
    bool live_out = (s->flags & LLR_LIVE_OUT) != 0;

    n->def = begin;
    n->start = begin ? &begin->CGINS_seq : &LRA_Live_In_Word;
    n->end = n->start;

    int32_t count = end ? count_uses(tn, s->def, end) : 0;
    s->uses = uint16_t(count);
    s->flags &= uint16_t(~LLR_LIVE_OUT);
    LRA_End_Range_At(s, (end && end != s->def && count) ? end : nullptr);

    if (old_last && begin && LRA_Cycle(old_last) > LRA_Cycle(begin)) {
        n->uses = uint16_t(count_uses(tn, begin, old_last) + LRA_Implicit_Call_Use(old_last, tn));
        LRA_End_Range_At(n, old_last);
    } else {
        LRA_End_Range_At(n, nullptr);
    }
    if (live_out) {
        n->flags |= LLR_LIVE_OUT | LLR_FORCED | LLR_REG_FIXED;
        n->flags &= uint16_t(~LLR_MOMENTARY);
        n->end = &LRA_Block.exit_cycle;
        n->reg = s->reg;
        add_forced(n);
    }
    if (s->flags & LLR_PARM_DEF) {
        n->flags |= LLR_FORCED | LLR_PARM_DEF | LLR_REG_FIXED;
        n->reg = s->reg;
        add_forced(n);
    }
    if (s->flags & LLR_RECOMPUTE) {
        n->flags |= LLR_RECOMPUTE;
    } else if (begin && TN_Equals_Home(tn, begin, n)) {
        // The variable is the home only when spilling chose it (it holds what the register held).
        ND *home = LRA_TN_Home(tn);
        if (home && home == TN_Def_Tree(tn)) n->flags |= LLR_MEM_IMAGE;
    }
    for (LRA_LR *x : {s, n}) {
        if (Lives_Through_Call(x)) x->flags |= LLR_THRU_CALL;
        else x->flags &= uint16_t(~LLR_THRU_CALL);
    }
    if (LRA_Trace(0x10)) {
        fprintf(f, "\nRESULT OF SPLIT LRA LR for tn%d:", int(tn->TN_number));
        fputs("\nFirst half:", f);
        Print_LRA_LR(s);
        fputs("\nSecond half:", f);
        Print_LRA_LR(n);
    }
    if (Remove_Needless_LR(n)) {
        LRA_Block.split_removed = 1;
        return nullptr;
    }
    return n;
}

int32_t Is_Reload_Of_Spill(const CGINS *load, const CGINS *store) {
    if (!load || !store || !has_prop(load, OPP_LOAD) || !has_prop(store, OPP_STORE)) return 0;
    const INS *l = load->CGINS_ins, *s = store->CGINS_ins;
    if (!l->INS_TN || s->INS_nopnds < 1 || s->INS_opnd[0] != l->INS_TN) return 0;
    if (s->INS_nopnds != l->INS_nopnds + 1) return 0;
    for (int32_t k = 0; k < l->INS_nopnds; k++)
        if (l->INS_opnd[k] != s->INS_opnd[k + 1]) return 0;
    const ND *lt = l->INS_AST, *st = s->INS_AST;
    if (st && st->ND_op == TO_LET && ND_Kid_Count(st) >= 1) st = ND_Kid(st, 0);
    if (lt && st && !Same_Tree(lt, st)) return 0;
    return 1;
}

int32_t Remove_Needless_LR(LRA_LR *n) {
    FILE *f = Trace_File;
    TN *tn = n->tn;
    CGINS *w = LRA_Block.last_store;
    if (w && (!in_block(w) || !has_prop(w, OPP_STORE) || w->CGINS_ins->INS_nopnds < 1 || w->CGINS_ins->INS_opnd[0] != tn ||
              !n->def || LRA_Cycle(w) >= LRA_Cycle(n->def)))
        w = nullptr;
    if (!n->uses && !(n->flags & LLR_LIVE_OUT)) {
        if (n->flags & LLR_LIVE_IN) return 0;
        if (LRA_Trace(0x8)) {
            fprintf(f, "<lra special> tn%d has LR with no USE, remove DEF\n", int(tn->TN_number));
            Print_LRA_LR(n);
        }
        if (n->def) {
            Delete_Def_And_Mate(n->def);
            LRA_Block.deleted++;
        }
        Free_LRA_LR(n);
        LRA_Renumber_Cycles();
        return 1;
    }
    if (!w || !n->def || (n->flags & LLR_ADDR_UPDATE)) return 0;
    if (!((n->def->CGINS_flags & CGF_SPILL) || (n->flags & LLR_MEM_IMAGE))) return 0;
    if (!Is_Reload_Of_Spill(n->def, w)) return 0;
    // The reload directly follows the store: the spill kept nothing apart. The first half takes
    // the value on to its use again.
    LRA_LR *first = range_ending_at(tn, w, n);
    bool adjacent = w->CGINS_next == n->def;
    if (n->uses == 1 && !(n->flags & LLR_LIVE_OUT) && adjacent && first) {
        if (LRA_Trace(0x8)) fprintf(f, "<lra special> tn%d has LR w/ only spill/restore -- delete\n", int(tn->TN_number));
        CGINS *use = n->last_use;
        Delete_Def_And_Mate(n->def);
        Delete_Def_And_Mate(w);
        LRA_Block.loads--;
        LRA_Block.stores--;
        first->uses = uint16_t(count_uses(tn, first->def, use));
        LRA_End_Range_At(first, use);
        Free_LRA_LR(n);
        LRA_Renumber_Cycles();
        return 1;
    }
    // A store of what memory already holds is not needed; the reload stays. Memory holds the
    // value before the store only when the first half had it there already: the second half's
    // image is the store's own work (a spill temporary, or a variable home the store writes),
    // and without the store the reload reads whatever the slot held before.
    if ((n->def->CGINS_flags & LRA_CG_INSERTED) && (n->flags & LLR_MEM_IMAGE) && first &&
        (first->flags & LLR_MEM_IMAGE)) {
        if (LRA_Trace(0x8)) fprintf(f, "<lra special> tn%d has LR w/ needless spill -- delete\n", int(tn->TN_number));
        Delete_Def_And_Mate(w);
        LRA_Block.stores--;
        n->uses = uint16_t(count_uses(tn, n->def, nullptr));
        LRA_Renumber_Cycles();
    }
    return 0;
}

void Delete_Def_And_Mate(CGINS *def) {
    if (!def) return;
    CGINS *mate = LRA_Is_Pair(def) ? Find_Pair_Mate(def) : nullptr;
    if (mate && LRA_Trace(0x80)) {
        fprintf(Trace_File, "BB:%d -- Deleting other part of pair:\t", int(LRA_Block.bb->BB_num));
        print_ins(mate);
    }
    if (mate) remove_ins(mate);
    remove_ins(def);
}

int32_t split_lr_at_calls(LRA_LR *cur) {
    LRA_SETS &S = LRA_Sets;
    S.instr_deleted = 0;
    if (Move_Def_To_Use(cur, 1, cur)) {
        S.instr_deleted = 1;
        return 1;
    }
    REGSET *cands = &S.call_split_work;
    if (!cands->words) REGSET_Init(cands);
    auto fresh = [&](LRA_LR *lr) {
        BV_Assign(cands, LRA_LR_Class_Regs(lr));
        BV_And_With(cands, &Allocatable_Regs);
        Use_Conflict_Complex_Spill(lr, cands);
    };
    fresh(cur);
    LRA_LR *lr = cur;
    bool first_split = true;
    CGINS *c = lr->def ? lr->def->CGINS_next : LRA_Block.bb->BB_firstCG;
    while (c) {
        bool past_end = !(lr->flags & LLR_LIVE_OUT) && (!lr->last_use || LRA_Cycle(c) >= LR_End(lr));
        if (past_end) break;
        if (Is_Clobbering_Call(c)) {
            const INS *ins = c->CGINS_ins;
            const REGSET *used = IRA_On ? IRA_Regs_Used_By_Call(ins ? ins->INS_AST : nullptr) : nullptr;
            if (used) BV_Diff_With(cands, used);
            else BV_And_With(cands, &Call_Preserved_Regs);
            if (BV_Is_Empty(cands)) {
                int32_t call_cycle = LRA_Cycle(c);
                split_lr_at_call(lr, c);
                if (LRA_Block.split_removed) {
                    // The value went back to the half before: that half is the one to bind.
                    if (!first_split && lr->last_use) {
                        lr->last_use->CGINS_flags &= ~uint32_t(CGF_SPILL);
                        LRA_Block.next_to_bind = lr->last_use;
                    }
                    return 1;
                }
                first_split = false;
                LRA_LR *second = next_range_after(lr->tn, call_cycle);
                if (!second || !(second->flags & LLR_THRU_CALL)) return 1;
                lr = second;
                fresh(lr);
                c = lr->def ? lr->def->CGINS_next : nullptr;
                continue;
            }
        }
        c = c->CGINS_next;
    }
    return 1;
}

void split_lr_at_call(LRA_LR *cur, CGINS *call) {
    FILE *f = Trace_File;
    TN *tn = cur->tn;
    if (LRA_Trace(0x8 | 0x10)) {
        fprintf(f, "\nSPLIT LR (for TN%d) AT CALL INSTR:\n", int(tn->TN_number));
        print_ins(call);
        Print_LRA_LR(cur);
    }
    // The value is stored after its last use before the call (its definition when none) and
    // reloaded before its first use after it (the block's end for a live-out value).
    CGINS *spill_point = LRA_LR_Start_Or_Mate(cur);
    for (CGINS *c = call->CGINS_prev; c && c != cur->def; c = c->CGINS_prev)
        if (Count_TN_Operands(c, tn)) {
            spill_point = c;
            break;
        }
    if (!spill_point) spill_point = LRA_Block.bb->BB_firstCG;
    CGINS *restore = nullptr;
    CGINS *to = (cur->flags & LLR_LIVE_OUT) ? nullptr : cur->last_use;
    if (!(cur->flags & LLR_LIVE_OUT) || cur->last_use)
        restore = Find_Next_TN_Use(tn, 0, call->CGINS_next, to, nullptr);
    spill_lr_to_memory(cur, nullptr, restore, spill_point);
    lra_grow_tn_tables();
    // The store is where the first half ends: processing it frees the half's register.
    if (cur->last_use && (cur->last_use->CGINS_flags & CGF_SPILL)) cur->last_use->CGINS_flags &= ~uint32_t(LRA_CG_PROCESSED);
    if (LRA_Trace(0x8 | 0x10)) fprintf(f, "DONE splitting LR (for TN%d) at call instr ^^^^\n", int(tn->TN_number));
}
