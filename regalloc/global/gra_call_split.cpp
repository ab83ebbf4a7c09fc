// Values whose register does not survive the calls of a block. A dedicated TN in a register that
// calls change is copied to a fresh global at the entry when some block that counts calls needs
// it; otherwise, and for a coloured global in a block whose calls are rare, the value is moved
// to a fresh TN of the block around the calls (copied, or saved and reloaded when the calls are
// rare, so that no register has to be kept across them).
#include <cstdio>

#include "core/diag/trace.h"
#include "core/md/opcode_codes.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/detect/chain_scan.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_live_sets.h"
#include "regalloc/global/gra_prebound.h"
#include "regalloc/global/gra_spill.h"
#include "regalloc/shared/counting_call.h"
#include "regalloc/shared/def_use.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/shared/tn_insert.h"
#include "regalloc/shared/tn_query.h"
#include "regalloc/shared/tn_rename.h"

namespace {

TN *fresh_for(TN *tn, TN **fresh) {
    if (!*fresh) *fresh = Gen_TN(tn->TN_size, TN_Is_Float(tn));
    return *fresh;
}

INS *make_copy(TN *dst, TN *src) {
    ND *tree = src->TN_def ? src->TN_def->INS_AST : dst->TN_def ? dst->TN_def->INS_AST : nullptr;
    INS *copy = Make_INS(tree, OP_COPY, dst, src->TN_size, 1, 0, 1, src);
    if (!dst->TN_def) dst->TN_def = copy;
    return copy;
}

int32_t ins_uses(const INS *ins, const TN *tn) {
    for (int32_t i = 0; ins && i < ins->INS_nopnds; i++)
        if (ins->INS_opnd[i] == tn) return 1;
    return 0;
}

int32_t in_call_sequence(const INS *ins) {
    switch (ins ? ins->INS_opcode : 0) {
    case OP_CALL:
    case OP_CALL2:
    case OP_VCALL:
    case OP_INITCALL:
    case OP_PUSHARG: return 1;
    default: return 0;
    }
}

// How a value crosses the calls of a block: in a fresh TN that the local allocator keeps, or,
// when the calls are rare, saved to its home (a constant or a recomputable value needs no save)
// and brought back after them.
enum SAVE_KIND { KEEP_IN_TN, SAVE_TO_HOME, RELOAD_CONST, RECOMPUTE };

struct SAVING {
    SAVE_KIND kind = KEEP_IN_TN;
    ND *home = nullptr;
};

SAVING saving_for(TN *tn, BB *bb) {
    SAVING s;
    if (!gra_rare_call_bb(bb->BB_id)) return s;
    if (tn_is_const_quantity(tn)) {
        s.kind = RELOAD_CONST;
        s.home = gra_spill_home(tn);
    } else if (def_is_recomputable(tn)) {
        s.kind = RECOMPUTE;
    } else {
        s.kind = SAVE_TO_HOME;
        s.home = gra_spill_home(tn);
    }
    return s;
}

// The value of tn into target before the cell (none: at the block's end).
void bring_back(const SAVING &s, TN *tn, TN *target, BB *bb, INSCH *before) {
    if (s.kind == RECOMPUTE) {
        INS *again = Copy_INS(tn->TN_def);
        again->INS_TN = target;
        if (before)
            Insert_INS(bb, again, before, 1);
        else
            Insert_INS(bb, again, nullptr, 0);
        return;
    }
    Insert_Expr_Into_TN(s.home, target, bb, before);
}

// Where a reload for the use in the cell goes: before the use, or, inside a call sequence,
// before the sequence's OP_INITCALL. The walk back stops after a counting call, so that a
// sequence that nests another call never gets its reload ahead of that call.
INSCH *reload_point(INSCH *use) {
    if (!in_call_sequence(use->INSCH_ins)) return use;
    for (INSCH *c = use; c; c = c->INSCH_prev) {
        if (c != use && Is_Counting_Call(c->INSCH_ins)) return c->INSCH_next;
        if (c->INSCH_ins && c->INSCH_ins->INS_opcode == OP_INITCALL) return c;
    }
    return use;
}

// After each counting call from `from` through `to` (none: the block's last cell), n is brought
// back once, before its next use; the walk ends at a definition of n or tn. With ending, the
// block's ending counts as a use after the last cell. Returns 1 when a call came after the last
// use (the value is still away at the end).
int32_t place_reloads(const SAVING &s, TN *tn, TN *n, BB *bb, INSCH *from, INSCH *to, int32_t ending) {
    int32_t pending = 0;
    for (INSCH *c = from; c; c = c->INSCH_next) {
        INS *ins = c->INSCH_ins;
        if (pending && ins_uses(ins, n)) {
            bring_back(s, tn, n, bb, reload_point(c));
            pending = 0;
        }
        if (ins && (ins->INS_TN == n || ins->INS_TN == tn)) return 0;
        if (ins && Is_Counting_Call(ins)) pending = 1;
        if (c == to) break;
    }
    if (ending && pending && BB_Ending_Uses_TN(n, bb)) {
        bring_back(s, tn, n, bb, nullptr);
        pending = 0;
    }
    return pending;
}

// n := tn at the cell (before it, or after it with after set; none: the block's start), with the
// save of tn ahead of it when the calls are rare. Returns the copy's cell.
INSCH *insert_entry_copy(const SAVING &s, TN *tn, TN *n, BB *bb, INSCH *at, int32_t after) {
    INSCH *cell = at ? Insert_INS(bb, make_copy(n, tn), at, after ? 0 : 1) : Insert_INS(bb, make_copy(n, tn), nullptr, 1);
    if (s.kind == SAVE_TO_HOME) Insert_TN_Store(s.home, tn, bb, cell);
    return cell;
}

// The value goes back to tn at the block's end: a copy, or a reload when a call came last.
void restore_at_end(const SAVING &s, TN *tn, TN *n, BB *bb, int32_t pending) {
    if (s.kind != KEEP_IN_TN && pending)
        bring_back(s, tn, tn, bb, nullptr);
    else
        Insert_INS(bb, make_copy(tn, n), nullptr, 0);
}

}  // namespace

void split_tn_around_calls(TN *tn, int32_t live_in, int32_t live_out, BB *bb, TN **fresh, int32_t color) {
    // The colour is the register that holds the value outside the calls; the moves below keep the
    // value in it at the block's boundaries whatever it is.
    (void)color;
    if (!tn || !bb || !fresh || (!live_in && !live_out)) return;
    INSCH *first_def = Find_First_Def_In_BB(tn, bb);
    INSCH *last_def = Find_Last_Def_In_BB(tn, bb);
    int32_t head = 0, tail = 0, whole = 0, to_ending = 0;
    INSCH *head_use = nullptr, *exposed = nullptr;
    int32_t defined = 0;
    if (live_out && !live_in) {
        if (!last_def) exposed = find_use_from(nullptr, bb, tn);
        INSCH *from = last_def ? last_def : exposed;
        tail = from && next_call_insch(from) ? 1 : 0;
    } else if (live_in && !live_out) {
        if (!first_def && BB_Ending_Uses_TN(tn, bb)) {
            to_ending = prev_call_insch(nullptr, bb) ? 1 : 0;
        } else {
            head_use = Find_Use_Before_Def(bb, tn, &defined);
            head = head_use && prev_call_insch(head_use, bb) ? 1 : 0;
        }
    } else if (!first_def) {
        // Live through without a definition: one stretch over the whole block.
        whole = call_at_or_after_insch(bb->BB_firstINSCH) ? 1 : 0;
    } else {
        head_use = Find_Use_Before_Def(bb, tn, &defined);
        head = head_use && prev_call_insch(head_use, bb) ? 1 : 0;
        tail = next_call_insch(last_def) ? 1 : 0;
    }
    if (!head && !tail && !whole && !to_ending) return;

    SAVING s = saving_for(tn, bb);
    TN *n = fresh_for(tn, fresh);
    if (head || whole || to_ending) {
        INSCH *copy = insert_entry_copy(s, tn, n, bb, nullptr, 0);
        INSCH *end = head ? head_use : nullptr;
        if (copy->INSCH_next) rename_tn_uses_in_range(tn, n, copy->INSCH_next, end);
        if (to_ending) Rename_TN_In_Ending(tn, n, bb);
        int32_t pending = 0;
        if (s.kind != KEEP_IN_TN) pending = place_reloads(s, tn, n, bb, copy->INSCH_next, end, to_ending);
        if (whole) restore_at_end(s, tn, n, bb, pending);
    }
    if (tail) {
        INSCH *copy = insert_entry_copy(s, tn, n, bb, last_def ? last_def : exposed, last_def ? 1 : 0);
        if (copy->INSCH_next) rename_tn_uses_in_range(tn, n, copy->INSCH_next, nullptr);
        int32_t pending = 0;
        if (s.kind != KEEP_IN_TN) pending = place_reloads(s, tn, n, bb, copy->INSCH_next, nullptr, 0);
        restore_at_end(s, tn, n, bb, pending);
    }
}

void rename_defs_after_calls(TN *tn, BB *bb, int32_t live_out, TN *fresh) {
    if (!tn || !bb) return;
    INSCH *last = Find_Prev_Def(tn, nullptr, bb);
    if (!last) return;
    INSCH *first = last;
    for (INSCH *d = Find_Prev_Def(tn, last, bb); d; d = Find_Prev_Def(tn, d, bb)) first = d;
    // With one definition there is nothing between definitions; a value that stays in the block
    // after it is the block's own.
    if (first == last) return;
    if (!fresh) fresh = Gen_TN(tn->TN_size, TN_Is_Float(tn));
    if (live_out) {
        rename_tn_uses_in_range(tn, fresh, first->INSCH_next, last);
        rename_tn_results_in_range(first, last->INSCH_prev, tn, fresh);
    } else {
        rename_tn_uses_in_range(tn, fresh, first->INSCH_next, nullptr);
        Rename_TN_In_Ending(tn, fresh, bb);
        rename_tn_results_in_range(first, nullptr, tn, fresh);
    }
}

int32_t split_dedicated_at_calls(int32_t g, TN *tn) {
    if (!tn || GRA_Leaf_Flag) return 0;
    Rename_Copies_INS = 0;
    int32_t rare = 0;
    for (int32_t n = 1; n <= gra_bb_count(); n++) {
        BB *bb = Gra_BB(n);
        if (!bb || !(bb->BB_flag & BBF_HAS_CALL)) continue;
        if (!gra_in(&LIVEIN, n, g) && !gra_in(&LIVEOUT, n, g)) continue;
        if ((bb->BB_flag & BBF_ENTRY) || Gra_Counting_Call_BB(n)) {
            copy_dedicated_tn_at_call(g, tn);
            return 1;
        }
        rare++;
    }
    if (!rare) return 0;
    Rename_Copies_INS = 1;
    for (int32_t n = 1; n <= gra_bb_count(); n++) {
        BB *bb = Gra_BB(n);
        if (!bb || !(bb->BB_flag & BBF_HAS_CALL)) continue;
        int32_t in = gra_in(&LIVEIN, n, g), out = gra_in(&LIVEOUT, n, g);
        if (!in && !out) continue;
        TN *fresh = nullptr;
        split_tn_around_calls(tn, in, out, bb, &fresh, tn->TN_reg);
        rename_defs_after_calls(tn, bb, out, fresh);
    }
    return 0;
}

void copy_dedicated_tn_at_call(int32_t g, TN *tn) {
    if (!tn) return;
    int32_t r = tn->TN_reg;
    TN *n = Gen_TN(tn->TN_size, TN_Is_Float(tn));
    INS *copy = Make_INS(New_Spill_Temp_Node(Spill_Type_Of_TN(tn)), OP_COPY, n, tn->TN_size, 1, 0, 1, tn);
    n->TN_def = copy;
    if (Gra.sw.t4)
        fprintf(Trace_File ? Trace_File : stdout, "<gra> copying dedicated TN%d (%s) to TN%d (call interference)\n",
                int(tn->TN_number), r > 0 && r < CRDT_ROW_COUNT && CRDT_Rows[r].CRDT_name ? CRDT_Rows[r].CRDT_name : "",
                int(n->TN_number));
    Rename_Copies_INS = 1;
    for (int32_t b = 1; b <= gra_bb_count(); b++) {
        BB *bb = Gra_BB(b);
        if (!bb) continue;
        if (!(bb->BB_flag & BBF_ENTRY) || !gra_in(&LIVEIN, b, g)) {
            Rename_TN_In_BB(bb, tn, n, nullptr, nullptr);
            continue;
        }
        // The value arrives in the register at this entry: it is copied out at once, and the rest
        // of the block, its calls included, reads and writes the copy.
        int32_t out = gra_in(&LIVEOUT, b, g);
        if (out || gra_tn_used_from(bb->BB_firstINSCH, tn, bb)) {
            INSCH *cell = Insert_INS(bb, copy, nullptr, 1);
            Rename_TN_In_BB(bb, tn, n, cell, nullptr);
        }
        Build_GRB(tn, r, bb, 1, 0);
        Gra_Remove_Overlaps(gra_set_of(&GLOBAL_COLORS, b), r);
        gra_drop(&LIVEIN, b, g);
        gra_drop(&EUSE, b, g);
        if (out) gra_put(&EDEF, b, g);
    }
    // The copy carries the value everywhere the dedicated TN was live, so it is the global now.
    Set_TN_Gtn(tn->TN_number, -1);
    Set_TN_Gtn(n->TN_number, g);
    if (g >= 0 && g < Glb.gtn_tn_len) Glb.gtn_tn[g] = n->TN_number;
}
