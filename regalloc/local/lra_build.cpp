// Building the live ranges of one scheduled block: ranges for the values bound live on entry,
// then one walk over the instructions in list order that counts uses on the open range of each
// operand and opens a range at every definition, then live-out marking and closing, and last
// the motion of call-crossing definitions. The walk never allocates a register; it only shapes
// the ranges that register selection works on.
#include <algorithm>
#include <cstdio>

#include "codegen/cgins.h"
#include "core/diag/trace.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/md/parm_regs.h"
#include "core/md/md_unit_setup.h"
#include "core/md/registers.h"
#include "core/run/configure.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/lra_dump.h"
#include "regalloc/shared/regset.h"
#include "regalloc/shared/tn_query.h"

namespace lra_build_impl {

// The trace banner line: 67 '=' and its newline.
const char *const Banner = "===================================================================\n";

bool real(const TN *t) { return t && !TN_Is_Literal(t) && LRA_Real_Result(t); }

bool with_tree() { return LRA_Trace(0x100); }

// Instructions exchanged or moved since building started (the block is dumped again).
int32_t Moved;

// The base operand of an update-form access (operand 0 of a load, 1 of a store), -1 none.
int32_t update_base_index(const CGINS *c) {
    const OPDT *row = Opdt_Row(c->CGINS_ins->INS_opcode);
    if (!row || !(row->OPDT_flags & OPF_UPDATE)) return -1;
    return (row->OPDT_props & OPP_LOAD) ? 0 : 1;
}

// Counts the uses of one instruction's operands on their open ranges; x is the instruction
// that names them (c itself, or the mate of a pair whose uses are taken at its first half).
// Answers the number of operands marked as a half and the last such TN.
int32_t count_uses(CGINS *x, TN **partial_tn) {
    INS *ins = x->CGINS_ins;
    int32_t partial = 0;
    int32_t base = update_base_index(x);
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        TN *t = ins->INS_opnd[k];
        if (!t || TN_Is_Literal(t)) continue;
        if (k < 4 && (x->CGINS_flags & (CGF_High(k) | CGF_Low(k)))) {
            partial++;
            *partial_tn = t;
        }
        LRA_LR *lr = Find_Open_LRA_LR(t);
        if (!lr) {
            if (Trace_On(TK_WORD4, 4)) {
                fprintf(Trace_File, "Exposed USE of TN%d in:\n", int(t->TN_number));
                Print_CGINS_With_Regs(x, with_tree());
                Print_LRA_BB(LRA_Block.bb, "THE BB AT THE EXPOSED USE");
            }
            continue;
        }
        if (k == base) lr->flags |= LLR_ADDR_UPDATE;
        if (lr->uses < UINT16_MAX) lr->uses++;
        if (!lr->last_use || LR_End(lr) < LRA_Cycle(x)) {
            lr->last_use = x;
            lr->end = &x->CGINS_seq;
        }
        if (LRA_Trace(0x2))
            fprintf(Trace_File, "\tLRA: LR for tn%d gets use count of %d\n", int(t->TN_number), int(lr->uses));
    }
    return partial;
}

// Whether no instruction after from defines the TN.
bool last_def_in_block(const CGINS *from, const TN *t) {
    for (const CGINS *x = from->CGINS_next; x; x = x->CGINS_next)
        if (LRA_Result_TN(x) == t) return false;
    return true;
}

// A register pair written word by word: the first half writes one word while the value live on
// entry, in the same pair, is read from then on only by the mate, and only in the other word,
// which the mate reads before writing it. The value then never needs to leave its register.
// Moving it out would only take a second pair, and in a block whose pairs are all bound there is
// none: its copy and the value bound to the pair would then keep spilling each other.
bool untouched_by_first_half(CGINS *c, CGINS *mate, const TN *t, int32_t in_reg, int32_t out_reg) {
    if (!mate || in_reg != out_reg || CRDT_Rows[in_reg].CRDT_ncomp != 2) return false;
    bool high = (c->CGINS_flags & CGF_RES_HIGH) != 0, low = (c->CGINS_flags & CGF_RES_LOW) != 0;
    if (high == low || LRA_Result_TN(mate) == t) return false;
    for (CGINS *x = c->CGINS_next; x != mate; x = x->CGINS_next)
        if (!x || (x->CGINS_flags & CGF_CALL) || Count_TN_Operands(x, t)) return false;
    if (mate->CGINS_next && Find_Next_TN_Use(t, 0, mate->CGINS_next, nullptr, nullptr)) return false;
    const INS *ins = mate->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        if (ins->INS_opnd[k] != t) continue;
        if (k >= 4 || !(mate->CGINS_flags & (high ? CGF_Low(k) : CGF_High(k)))) return false;
    }
    return true;
}

// A value bound live on exit whose register is taken, at its last definition, from under a value
// live on entry that is still needed: that live-in range moves out of the register at the start.
void split_live_ins_under(CGINS *c, TN *r, CGINS *mate) {
    BB *bb = LRA_Block.bb;
    GRB *rg = Find_GRB(r, bb);
    if (!rg || !(rg->GRB_flags & GRB_LIVE_OUT) || (rg->GRB_flags & GRB_LIVE_IN) || rg->GRB_reg <= 0) return;
    int32_t last = -1;  // worked out on the first binding that needs it
    for (GRB *g = bb->BB_grb; g; g = g->GRB_next) {
        if (g == rg || !g->GRB_tn || g->GRB_reg <= 0) continue;
        if ((g->GRB_flags & (GRB_LIVE_IN | GRB_LIVE_OUT)) != GRB_LIVE_IN) continue;
        if (!Regs_Overlap(g->GRB_reg, rg->GRB_reg)) continue;
        LRA_LR *in = Find_Open_LRA_LR(g->GRB_tn);
        if (in && (in->flags & LLR_LIVE_IN) && c->CGINS_next &&
            Find_Next_TN_Use(g->GRB_tn, 0, c->CGINS_next, nullptr, nullptr)) {
            if (last < 0) last = last_def_in_block(mate ? mate : c, r) ? 1 : 0;
            if (last && !untouched_by_first_half(c, mate, g->GRB_tn, g->GRB_reg, rg->GRB_reg)) Split_Live_In_LR(in);
        }
        if (g->GRB_reg == rg->GRB_reg) break;
    }
}

// The result-register TN the unit returns its value (slot 0) or second value (slot 1) in. A
// returned literal counts like any other value: the ending's expansion copies it into the same
// register, which must stay live to the return.
TN *return_register_tn(BB *bb, int32_t slot) {
    TN *v = slot ? BB_return_tn2(bb) : BB_return_tn(bb);
    if (!v) return nullptr;
    return Return_Value_Reg_TN(v, slot);
}

// Live-out marking of one range still open at the block's end.
void mark_live_out(LRA_LR *lr) {
    BB *bb = LRA_Block.bb;
    GRB *g = Find_GRB_On_Exit(lr->tn, bb);
    if (!g && bb->BB_ending_type == BB_RETURN && (lr->tn->TN_flags & TN_PARM) &&
        (return_register_tn(bb, 0) == lr->tn || (BB_return_tn2(bb) && return_register_tn(bb, 1) == lr->tn))) {
        g = Find_GRB(lr->tn, bb);
        if (g)
            g->GRB_flags |= GRB_LIVE_OUT;
        else
            g = Build_GRB(lr->tn, lr->tn->TN_reg, bb, 0, 1);
    }
    if (!g) return;
    lr->flags |= LLR_LIVE_OUT | LLR_REG_FIXED;
    lr->reg = g->GRB_reg;
    lr->end = &LRA_Block.exit_cycle;
}

bool skipped_before_swap(const CGINS *x) {
    int32_t op = x->CGINS_ins->INS_opcode;
    return op == OP_NOOP_INITCALL || op == MOP_lineno || op == MOP_scope;
}

// Exchanges two instructions of the block (not necessarily neighbours) in the list; their
// dependence edges stay as they are.
void swap_in_list(BB *bb, CGINS *a, CGINS *b) {
    if (a->CGINS_next == b) {
        Remove_CGINS(bb, a, 0);
        Insert_CGINS(bb, a, b, 0);
        return;
    }
    CGINS *pa = a->CGINS_prev, *pb = b->CGINS_prev;
    Remove_CGINS(bb, b, 0);
    if (pa)
        Insert_CGINS(bb, b, pa, 0);
    else
        Insert_CGINS(bb, b, nullptr, 1);
    Remove_CGINS(bb, a, 0);
    Insert_CGINS(bb, a, pb, 0);
}

}  // namespace lra_build_impl

void lra_build_lrs(BB *bb) {
    using namespace lra_build_impl;
    LRA_BLOCK &b = LRA_Block;
    b.bb = bb;
    if (LRA_Trace(0x1)) fprintf(Trace_File, "\t<lra BB:%d> begin building LRs\n", int(bb->BB_num));
    b.last_cycle = bb->BB_lastCG ? bb->BB_lastCG->CGINS_seq : 0;
    b.exit_cycle = b.last_cycle + 1;
    if (b.call_cycles.words && b.call_cycles.nbits > 0) BV_Free_Words(&b.call_cycles);
    BV_Init(&b.call_cycles, int32_t(b.exit_cycle), 0);
    b.inserted = 0;
    b.first_call = 1;
    Moved = 0;

    // Values bound live on entry start in their binding's register.
    for (GRB *g = bb->BB_grb; g; g = g->GRB_next) {
        if (!(g->GRB_flags & GRB_LIVE_IN) || !g->GRB_tn) continue;
        LRA_LR *lr = New_LRA_LR(g->GRB_tn);
        lr->def = nullptr;
        lr->start = lr->end = &LRA_Live_In_Word;
        lr->flags = LLR_OPEN | LLR_COMPLETE | LLR_LIVE_IN | LLR_FORCED | LLR_REG_FIXED;
        lr->reg = g->GRB_reg;
        if (TN_Equals_Home(g->GRB_tn, nullptr, lr)) lr->flags |= LLR_MEM_IMAGE;
        if (LRA_Trace(0x2)) fprintf(Trace_File, "generated new LRA LR for (livein) tn%d\n", int(g->GRB_tn->TN_number));
    }

    // The address-update markers stand for a base register that the update form itself
    // writes; the access's range keeps the base (the hidden address-update flag) instead.
    for (CGINS *c = bb->BB_firstCG; c;) {
        CGINS *next = c->CGINS_next;
        c->CGINS_flags &= ~uint32_t(LRA_CG_MARKS);
        if (c->CGINS_ins && c->CGINS_ins->INS_opcode == OP_ADDR_UPDATE) Remove_CGINS(bb, c, 1);
        c = next;
    }

    // The walk; an instruction may move next to the current one or be inserted at the block's
    // start while it runs, so the successor is read only after each step.
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next)
        if (!(c->CGINS_flags & LRA_CG_PROCESSED)) lra_lrs_at_ins(c);

    if (LRA_Trace(0x2))
        fprintf(Trace_File, "\n%s<lra> Initial Live Ranges for BB:%d\n%s\n", Banner, int(bb->BB_num), Banner);
    for (LRA_LR *lr = b.oldest; lr;) {
        LRA_LR *newer = lr->prev;
        bool gone = false;
        if (lr->flags & LLR_OPEN) {
            mark_live_out(lr);
            // Closing may delete a pointless load/store pair and free the range.
            Close_LRA_LR(lr);
            gone = LRA_Close_Deleted != 0;
        }
        if (!gone && LRA_Trace(0x2)) Print_LRA_LR(lr);
        lr = newer;
    }

    if (b.has_call && !Trace_On(TK_SWITCH, 113)) lra_move_call_crossing_defs();

    if (b.inserted || Moved) {
        b.last_cycle += uint32_t(b.inserted);
        b.exit_cycle += uint32_t(b.inserted);
        LRA_Renumber_Cycles();
        if (LRA_Trace(0x200)) Print_LRA_BB(bb, "after LR building (before binding registers)");
    }
}

void lra_lrs_at_ins(CGINS *c) {
    using namespace lra_build_impl;
    LRA_BLOCK &b = LRA_Block;
    TN *r = LRA_Result_TN(c);
    bool has_result = real(r);
    bool pair = LRA_Is_Pair(c) != 0;

    if (pair && has_result) {
        LRA_LR *open = Find_Open_LRA_LR(r);
        if (!open || !open->def || !LRA_Is_Pair(open->def) || Find_Pair_Mate(open->def) != c)
            c->CGINS_flags |= LRA_CG_FIRST_OF_PAIR;
    }
    c->CGINS_flags |= LRA_CG_PROCESSED;
    bool first_of_pair = (c->CGINS_flags & LRA_CG_FIRST_OF_PAIR) != 0;
    CGINS *mate = first_of_pair ? Find_Pair_Mate(c) : nullptr;

    if (LRA_Trace(0x2)) {
        fprintf(Trace_File, "<lra> trace instruction -- cycle %d:\n", int(LRA_Cycle(c)));
        Print_CGINS_With_Regs(c, with_tree());
    }

    if (c->CGINS_flags & CGF_COND_HOLDER) {
        if (b.lock_count < LRA_LOCK_SLOTS) b.locks[b.lock_count] = c;
        b.lock_count++;
    }

    // Uses. The second half of a pair had its uses counted at the first half, so that the
    // operands of both halves are live until the pair is complete.
    if (!(pair && has_result && !first_of_pair)) {
        TN *partial_tn = nullptr;
        int32_t partial = count_uses(c, &partial_tn);
        if (mate) {
            TN *ignored = nullptr;
            count_uses(mate, &ignored);
        }
        if (partial && LRA_Trace(0x2))
            fprintf(Trace_File, "ip generating TN%d has %d partial use(s)\n", r ? int(r->TN_number) : 0, int(partial));
        if (partial == 1 && !pair && !LRA_Lock_Flags(c) && !(c->CGINS_flags & LRA_CG_COLLAPSED)) {
            if (LRA_Trace(0x2)) fputs("Will collapse partial-use instructions\n", Trace_File);
            collapse_partial_uses(partial_tn, c);
        }
    }

    if (c->CGINS_flags & CGF_CALL) {
        lra_call_lrs(c);
        if (Is_Clobbering_Call(c)) {
            int32_t cyc = LRA_Cycle(c);
            if (cyc >= 0 && cyc < b.call_cycles.nbits) BV_Set_Bit(&b.call_cycles, cyc);
        }
    }

    if (!has_result) return;
    if ((b.sched_on || pair)) split_live_ins_under(c, r, mate);

    LRA_LR *open = Find_Open_LRA_LR(r);
    // A call's result range was opened by the call step itself.
    if (open && open->def == c) return;
    if (open) {
        if (!(open->flags & LLR_COMPLETE)) {
            open->flags |= LLR_COMPLETE;
            if (LRA_Trace(0x2)) fprintf(Trace_File, "INS defined remainder of LR for tn%d\n", int(r->TN_number));
            return;
        }
        Close_LRA_LR(open);
    }
    LRA_LR *lr = New_LRA_LR(r);
    lr->def = c;
    lr->start = lr->end = &c->CGINS_seq;
    lr->flags = uint16_t(LLR_OPEN | (pair ? 0 : LLR_COMPLETE));
    if (TN_Equals_Home(r, c, lr)) lr->flags |= LLR_MEM_IMAGE;
    if (LRA_Trace(0x2)) fprintf(Trace_File, "generated new LRA LR for tn%d\n", int(r->TN_number));
}

void lra_move_call_crossing_defs() {
    using namespace lra_build_impl;
    BB *bb = LRA_Block.bb;
    for (LRA_LR *lr = LRA_Block.oldest; lr; lr = lr->prev) {
        if ((lr->flags & LLR_FORCED) || !(lr->flags & LLR_THRU_CALL) || !lr->def) continue;
        CGINS *d = lr->def;
        CGINS *x = d->CGINS_next;
        while (x && skipped_before_swap(x)) x = x->CGINS_next;
        if (!x || !Can_Swap_Def_With_Next(d, lr, x)) continue;
        swap_in_list(bb, d, x);
        std::swap(d->CGINS_seq, x->CGINS_seq);
        Moved++;
        // What X read last now lives on to the definition, which reads it too.
        INS *xi = x->CGINS_ins;
        for (int32_t k = 0; k < xi->INS_nopnds; k++) {
            TN *t = xi->INS_opnd[k];
            if (!t || TN_Is_Literal(t) || !Count_TN_Operands(d, t)) continue;
            for (LRA_LR *o = LRA_TN_Chain(t); o; o = o->tn_next) {
                if (o->last_use != x) continue;
                o->last_use = d;
                if (!(o->flags & LLR_LIVE_OUT)) o->end = &d->CGINS_seq;
            }
        }
    }
}
