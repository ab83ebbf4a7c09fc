// Eviction and spill code of the simple binder. A value that must leave its register at the
// current point is stored right after its definition and reloaded into the same register right
// before its next use below; values live across calls in volatile registers are stored after
// their definition and reloaded after each call. Spill homes are made per block and never reused.
#include "codegen/cgins.h"
#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/simple/simple_alloc.h"
#include "regalloc/simple/simple_internal.h"
#include "regalloc/shared/tn_query.h"
#include "regalloc/shared/tn_reload.h"

namespace {

// Registers of the reloaded value and of the fixed base go into a reload placed below the walk.
void bind_reload(CGINS *cg, TN *tn, int32_t reg) {
    INS *ins = cg->CGINS_ins;
    if (ins->INS_TN == tn) cg->CGINS_res_reg = int16_t(reg);
    for (int32_t k = 0; k < ins->INS_nopnds && k < 4; k++) {
        TN *t = ins->INS_opnd[k];
        if (!t || TN_Is_Literal(t)) continue;
        if (t == tn)
            cg->CGINS_opnd_reg[k] = int16_t(reg);
        else if ((t->TN_flags & TN_PARM) && t->TN_reg > 0)
            cg->CGINS_opnd_reg[k] = t->TN_reg;
    }
}

// Links a chain (CGINS_next) before or after the anchor, in order; returns its first member.
CGINS *insert_chain(CGINS *chain, CGINS *anchor, int32_t before, int32_t cycle) {
    BB *bb = Simple_Block.bb;
    CGINS *first = chain, *at = anchor;
    for (CGINS *c = chain; c;) {
        CGINS *next = c->CGINS_next;
        c->CGINS_next = c->CGINS_prev = nullptr;
        c->CGINS_flags |= CGF_SPILL;
        c->CGINS_seq = uint32_t(cycle);
        if (before) {
            Insert_CGINS(bb, c, anchor, 1);
        } else {
            Insert_CGINS(bb, c, at, 0);
            at = c;
        }
        Simple_Refs_Inserted(c);
        c = next;
    }
    return first;
}

bool is_spill_of(const CGINS *c, const TN *tn) {
    return c && (c->CGINS_flags & CGF_SPILL) && c->CGINS_ins->INS_TN != tn && Simple_Uses(c, tn);
}

bool is_reload_of(const CGINS *c, const TN *tn) { return c && (c->CGINS_flags & CGF_SPILL) && c->CGINS_ins->INS_TN == tn; }

// The spill of tn that directly follows def (the block's first instruction when def is null).
bool spill_follows(const CGINS *def, const TN *tn) {
    const CGINS *after = def ? def->CGINS_next : Simple_Block.bb->BB_firstCG;
    if (!def && after) after = after->CGINS_next;
    for (; after && is_spill_of(after, tn); after = after->CGINS_next) return true;
    return false;
}

CGINS *next_use_below(CGINS *cur, const TN *tn) {
    for (CGINS *u = cur->CGINS_next; u; u = u->CGINS_next)
        if (Simple_Uses(u, tn)) return u;
    return Simple_Block.reload_point;
}

}  // namespace

ND *Simple_Block_Home(TN *tn, int32_t make) {
    for (const SIMPLE_HOME &h : Simple_Block.homes)
        if (h.tn == tn) return h.home;
    if (!make) return nullptr;
    ND *home = New_Spill_Temp_Node(Spill_Type_Of_TN(tn));
    Simple_Block.homes.push_back({tn, home});
    return home;
}

CGINS *Simple_Insert_Reload(TN *tn, ND *home, CGINS *before, int32_t reg) {
    CGINS *chain = Gen_TN_Reload(home, tn);
    if (!chain) VX_INTERNAL_ERROR("no reload of TN%d in BB:%d", int(tn->TN_number), int(Simple_Block.bb->BB_num));
    CGINS *first = insert_chain(chain, before, 1, Simple_Cycle(before));
    if (reg > 0)
        for (CGINS *c = first; c && c != before; c = c->CGINS_next) bind_reload(c, tn, reg);
    return first;
}

// Copies the allocator's reload ending at last (with the members before it that reload the
// same TN) before the given instruction, with the registers it had.
CGINS *Clone_CGINS_Before(CGINS *last, CGINS *before) {
    TN *tn = last->CGINS_ins->INS_TN;
    CGINS *first = last;
    while (is_reload_of(first->CGINS_prev, tn)) first = first->CGINS_prev;
    CGINS *head = nullptr, *tail = nullptr;
    for (CGINS *c = first;; c = c->CGINS_next) {
        CGINS *d = Dup_CGINS(c);
        d->CGINS_preds = d->CGINS_succs = nullptr;
        d->CGINS_next = nullptr;
        if (tail)
            tail->CGINS_next = d;
        else
            head = d;
        tail = d;
        if (c == last) break;
    }
    return insert_chain(head, before, 1, Simple_Cycle(before));
}

void Simple_Insert_Spill(TN *tn, ND *home, CGINS *def) {
    CGINS *after = def ? def : Simple_Block.bb->BB_firstCG;
    CGINS *chain = Gen_TN_Spill(home, tn);
    if (!chain) VX_INTERNAL_ERROR("no spill of TN%d in BB:%d", int(tn->TN_number), int(Simple_Block.bb->BB_num));
    if (!after) return;
    // A pair's definition ends at its second half.
    if (def && (def->CGINS_flags & CGF_PAIR_FIRST))
        if (CGINS *mate = Simple_Pair_Mate(def)) after = mate;
    insert_chain(chain, after, 0, Simple_Cycle(after));
}

void Simple_Note_Entry_Use(TN *tn, int32_t cycle) {
    SIMPLE_ENTRY *e = Simple_Find_Entry(tn);
    if (!e) return;
    e->last_use = cycle;
    if (Simple_Block.current && cycle >= Simple_Cycle(Simple_Block.current)) Simple_Block.careful = 1;
}

void Simple_Evict(TN *owner, int32_t reg) {
    SIMPLE_BLOCK &S = Simple_Block;
    CGINS *cur = S.current;
    CGINS *def = Simple_Prev_Def_Near(cur, owner);
    CGINS *use = next_use_below(cur, owner);
    if (def && is_reload_of(def, owner) && use) {
        Clone_CGINS_Before(def, use);
        for (CGINS *c = use->CGINS_prev; c && is_reload_of(c, owner) && c != def; c = c->CGINS_prev) bind_reload(c, owner, reg);
    } else {
        ND *home = Simple_Block_Home(owner, 0);
        if (!home || !spill_follows(def, owner)) {
            if (!home) home = Simple_Block_Home(owner, 1);
            Simple_Insert_Spill(owner, home, def);
        }
        if (use) Simple_Insert_Reload(owner, home, use, reg);
        if (!def) {
            // A value that came in live: its uses above the current point read it back too.
            CGINS *spill = S.bb->BB_firstCG ? S.bb->BB_firstCG->CGINS_next : nullptr;
            for (CGINS *f = spill ? spill->CGINS_next : nullptr; f && f != cur; f = f->CGINS_next)
                if (Simple_Uses(f, owner) && !is_spill_of(f, owner)) {
                    Simple_Insert_Reload(owner, home, f, 0);
                    break;
                }
            if (spill) Simple_Note_Entry_Use(owner, Simple_Cycle(spill));
        }
    }
    Simple_Release_Reg(reg, owner);
    if (Simple_Reg_Owner[reg] == owner) Simple_Reg_Owner[reg] = nullptr;
    if (Simple_TN_Reg(owner) == reg) Simple_Set_TN_Reg(owner, 0);
}

void Simple_Evict_Overlapping(int32_t reg, const TN *keep) {
    for (int32_t q = 1; q < CRDT_ROW_COUNT; q++) {
        TN *o = Simple_Reg_Owner[q];
        if (!o || o == keep || !Regs_Overlap(q, reg) || !BV_Bit(&Allocatable_Regs, q)) continue;
        // Two TNs of one fixed register name the same storage: they share it.
        if (o->TN_flags & TN_PARM) continue;
        Simple_Evict(o, q);
    }
}

void Spill_Across_Calls(TN *tn, CGINS *def) {
    SIMPLE_BLOCK &S = Simple_Block;
    ND *home = Simple_Block_Home(tn, 0);
    if (!home || !spill_follows(def, tn)) {
        if (!home) home = Simple_Block_Home(tn, 1);
        Simple_Insert_Spill(tn, home, def);
    }
    CGINS *start = def ? def->CGINS_next : S.bb->BB_firstCG;
    for (CGINS *call = start; call && call != S.current; call = call->CGINS_next) {
        if (!(call->CGINS_flags & CGF_CALL) || Simple_Is_Asm_Call(call)) continue;
        for (CGINS *u = call->CGINS_next; u; u = u->CGINS_next) {
            if ((u->CGINS_flags & CGF_CALL) && !Simple_Is_Asm_Call(u) && u != S.current) break;
            if (Simple_Uses(u, tn) && !is_spill_of(u, tn)) {
                Simple_Insert_Reload(tn, home, u, 0);
                break;
            }
            if (u == S.current) break;
        }
    }
}
