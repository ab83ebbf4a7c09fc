// The spill code a block gets when it leaves a live range: a reload (or the defining
// instruction again) before the first use the range no longer feeds, a store after the last
// definition, the deletion of a constant's unneeded definition, the fix of the block's exposed
// sets before a cell goes, and the counters of all of it. Reloads and stores are built by the
// shared insertion helpers, so they are the same IR the builder makes everywhere else.
#include <cstdio>

#include "core/diag/trace.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/detect/chain_scan.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/global/gra_ref_bits.h"
#include "regalloc/global/gra_spill.h"
#include "regalloc/shared/def_use.h"
#include "regalloc/shared/tn_insert.h"

namespace {

bool is_call_op(int32_t op) { return op == OP_CALL || op == OP_CALL2 || op == OP_VCALL; }
bool in_call_sequence(int32_t op) { return is_call_op(op) || op == OP_INITCALL || op == OP_PUSHARG; }
int32_t op_of(const INSCH *c) { return c && c->INSCH_ins ? c->INSCH_ins->INS_opcode : 0; }

bool in_set(BV_ARRAY *sets, const BB *bb, int32_t g) {
    if (g < 0 || !sets->base || bb->BB_id < 1 || uint32_t(bb->BB_id) >= sets->lower + sets->count) return false;
    const BV *bv = BV_Array_At(sets, uint32_t(bb->BB_id));
    return g < bv->nbits && BV_Bit(bv, g);
}

void clear_in_set(BV_ARRAY *sets, const BB *bb, int32_t g) {
    if (in_set(sets, bb, g)) BV_Clear_Bit(BV_Array_At(sets, uint32_t(bb->BB_id)), g);
    gra_ref_bits_note(bb->BB_id, g);
}

bool defines(const INSCH *c, const TN *tn) { return c->INSCH_ins && c->INSCH_ins->INS_TN == tn; }
bool uses(const INSCH *c, const TN *tn) { return c->INSCH_ins && INS_Uses_TN(tn, c->INSCH_ins); }

GRA_SPILL_STAT *block_stat(const BB *bb) {
    if (!Gra.bb_stats || bb->BB_id < 1 || bb->BB_id >= BB_Count) return nullptr;
    return &Gra.bb_stats[bb->BB_id];
}

// The per-block counts are 16 bits wide: they stop at the top rather than wrap to a small count.
void bump(uint16_t &count) {
    if (count < 0xFFFF) count++;
}

int32_t weight(const BB *bb) { return 1 + bb->BB_nest; }

// The cell a reload goes before (none: the block's end), for the first exposed use of tn.
INSCH *reload_position(BB *bb, TN *tn) {
    INSCH *u = Find_Exposed_Use(bb, tn);
    if (!u) return nullptr;
    if (in_call_sequence(op_of(u))) {
        // An argument is read inside the call sequence: the value must be in place before the
        // sequence starts.
        for (INSCH *c = u; c; c = c->INSCH_prev) {
            if (op_of(c) == OP_INITCALL) return c;
            if (c != u && is_call_op(op_of(c))) break;
        }
        return u;
    }
    INSCH *p = u->INSCH_prev;
    if (!p || !Gra.sched_on) return u;
    // Two instructions ahead gives the scheduler room for the load's latency, but a reload never
    // moves above a call or into a call sequence: the value would have to survive the call.
    if (in_call_sequence(op_of(p))) return u;
    INSCH *pp = p->INSCH_prev;
    if (pp && !in_call_sequence(op_of(pp))) return pp;
    return p;
}

// The cell a store goes after (none: before the block's first cell).
INSCH *store_after(BB *bb, TN *tn) {
    if (!in_set(&EDEF, bb, TN_Gtn(tn))) return nullptr;
    INSCH *d = Find_Last_Def_In_BB(tn, bb);
    if (!d) return nullptr;
    INSCH *at = d;
    if (Gra.sched_on) {
        // Down past up to two instructions, never past a call nor into a call sequence.
        for (int32_t step = 0; step < 2; step++) {
            INSCH *next = at->INSCH_next;
            if (!next || in_call_sequence(op_of(next))) break;
            at = next;
        }
    }
    // A call's second result stays right behind the call.
    while (op_of(at) == OP_CALL && at->INSCH_next && op_of(at->INSCH_next) == OP_CALL2) at = at->INSCH_next;
    return at;
}

}  // namespace

void gra_count_load(BB *bb) {
    if (GRA_SPILL_STAT *s = block_stat(bb)) bump(s->loads);
    Gra.loads++;
    Gra.loads_w += weight(bb);
}

void gra_count_store(BB *bb) {
    if (GRA_SPILL_STAT *s = block_stat(bb)) bump(s->stores);
    Gra.stores++;
    Gra.stores_w += weight(bb);
}

void gra_count_deleted_def(BB *bb) {
    Gra.defs_deleted++;
    Gra.defs_deleted_w += weight(bb);
}

void gra_count_deleted_use(BB *bb) {
    Gra.uses_deleted++;
    Gra.uses_deleted_w += weight(bb);
}

void insert_spill_load(BB *bb, int32_t recompute, TN *tn) {
    if (Gra.sw.t4)
        fprintf(Trace_File,
                recompute ? "SPILL: Insert  \"recompute\" of (%d bytes) TN%d in BB:%d (nest %d)\n"
                          : "SPILL: Insert  load of (%d bytes) TN%d in BB:%d (nest %d)\n",
                int(tn->TN_size), int(tn->TN_number), int(bb->BB_id), int(bb->BB_nest));
    INSCH *at = reload_position(bb, tn);
    if (recompute && tn->TN_def)
        // Without a use in the block the value is only live out: it is made at the block's end,
        // as a load would be, where no call of the block lies inside its life.
        Insert_INS(bb, tn->TN_def, at, at ? 1 : 0);
    else
        Insert_Expr_Into_TN(gra_spill_home(tn), tn, bb, at);
    gra_count_load(bb);
}

void insert_spill_store(TN *tn, int32_t constant, BB *bb) {
    if (constant) {
        if (Gra.sw.t4)
            fprintf(Trace_File, "SPILL: Constant TN%d in BB:%d 'spilled'\n", int(tn->TN_number), int(bb->BB_id));
        int32_t g = TN_Gtn(tn);
        if (in_set(&EDEF, bb, g) && !in_set(&USE, bb, g)) delete_const_def(bb, tn);
        return;
    }
    if (Gra.sw.t4)
        fprintf(Trace_File, "SPILL: Insert store of (%d bytes) TN%d in BB:%d (nest %d)\n", int(tn->TN_size),
                int(tn->TN_number), int(bb->BB_id), int(bb->BB_nest));
    if (in_set(&EDEF, bb, TN_Gtn(tn)) && store_is_redundant(bb, tn)) return;
    INSCH *after = store_after(bb, tn);
    INSCH *before = after ? after->INSCH_next : bb->BB_firstINSCH;
    Insert_TN_Store(gra_spill_home(tn), tn, bb, before);
    gra_count_store(bb);
}

void delete_const_def(BB *bb, TN *tn) {
    INSCH *d = Find_Last_Def_In_BB(tn, bb);
    if (!d) return;
    fix_sets_for_deleted_insch(bb, d);
    Delete_INSCH(bb, d);
    if (Gra.sw.t4)
        fprintf(Trace_File, "       DEF of Constant tn%d in BB:%d deleted\n", int(tn->TN_number), int(bb->BB_id));
    gra_count_deleted_def(bb);
}

void fix_sets_for_deleted_insch(BB *bb, INSCH *cell) {
    const INS *ins = cell ? cell->INSCH_ins : nullptr;
    if (!ins) return;
    TN *res = ins->INS_TN;
    int32_t g = res && !TN_Is_Literal(res) ? TN_Gtn(res) : -1;
    if (in_set(&EDEF, bb, g)) {
        // EDEF says the block defines the global; it stays true while another cell, earlier or
        // later, still does.
        bool other = false;
        for (INSCH *c = bb->BB_firstINSCH; c && !other; c = c->INSCH_next)
            other = c != cell && defines(c, res);
        if (!other) clear_in_set(&EDEF, bb, g);
    }
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        TN *o = ins->INS_opnd[k];
        if (!o || TN_Is_Literal(o)) continue;
        if ((o->TN_flags & TN_PARM) && (o == Sp_TN || o == FP_tn || o == Zero_TN || o == Zero_I8_TN ||
                                        o == Zero_R4_TN || o == Zero_R8_TN || o == Near_Data_TN || o == Near_Data2_TN))
            continue;
        int32_t og = TN_Gtn(o);
        if (!in_set(&EUSE, bb, og)) continue;
        bool keep = false;
        for (INSCH *c = bb->BB_firstINSCH; c && c != cell && !keep; c = c->INSCH_next)
            keep = defines(c, o) || uses(c, o);
        if (!keep && cell->INSCH_next) keep = Find_Use_Before_Redef(o, cell->INSCH_next, nullptr) != nullptr;
        if (!keep) keep = BB_Ending_Uses_TN(o, bb) != 0;
        if (!keep) clear_in_set(&EUSE, bb, og);
    }
}
