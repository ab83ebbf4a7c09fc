// The two forms of local spill code. Spilling to memory stores the victim after the spill point
// (unless memory already holds its value or it is easy to recompute) and reloads or recomputes
// it before the restore point. Spilling to a register copies the victim into another free
// register for the stretch and back before the restore point, unless a lock window would be cut.
// Both split the victim's range where the spill code went in.
#include <cstdio>

#include "codegen/cgins.h"
#include "codegen/expand/expand_map.h"
#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/run/phase.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/lra_dump.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/shared/regset.h"
#include "regalloc/shared/tn_reload.h"

namespace lra_spill_code_impl {

void print_ins(CGINS *c) {
    if (c) Print_CGINS_With_Regs(c, LRA_Trace(0x100));
    else fputs("\t(end of block)\n", Trace_File);
}

[[noreturn]] void lra_stop(const char *text) {
    Err_Src_File = "lra";
    Err_Src_Line = 0;
    Internal_Error("%s", text);
}

// Links a chain (CGINS_next) after the anchor (null: the block's start), each with the cycle and
// marks; returns the last member.
CGINS *insert_after(CGINS *chain, CGINS *anchor, uint32_t cycle, uint32_t marks) {
    BB *bb = LRA_Block.bb;
    CGINS *at = anchor;
    for (CGINS *c = chain; c;) {
        CGINS *next = c->CGINS_next;
        c->CGINS_next = c->CGINS_prev = nullptr;
        c->CGINS_flags |= marks;
        c->CGINS_seq = cycle;
        if (at) Insert_CGINS(bb, c, at, 0);
        else Insert_CGINS(bb, c, bb->BB_firstCG, 1);
        at = c;
        c = next;
    }
    return at;
}

// Links a chain before the restore point (null: after the block's last instruction); returns
// its first member. The restore takes the restore point's place as the next to bind.
CGINS *insert_restore(CGINS *chain, CGINS *restore, uint32_t marks) {
    BB *bb = LRA_Block.bb;
    uint32_t cycle = restore ? restore->CGINS_seq : (bb->BB_lastCG ? bb->BB_lastCG->CGINS_seq + 1 : 0);
    CGINS *first = chain;
    for (CGINS *c = chain; c;) {
        CGINS *next = c->CGINS_next;
        c->CGINS_next = c->CGINS_prev = nullptr;
        c->CGINS_flags |= marks;
        c->CGINS_seq = cycle;
        if (restore) Insert_CGINS(bb, c, restore, 1);
        else Insert_CGINS(bb, c, nullptr, 0);
        c = next;
    }
    if (restore && LRA_Block.next_to_bind == restore) LRA_Block.next_to_bind = first;
    return first;
}

void dump_bad_restore(LRA_LR *s, LRA_LR *cur, CGINS *restore) {
    FILE *f = Trace_File;
    fputs("bad restore point:\n", f);
    print_ins(restore);
    fputs("def of cur LR:\n", f);
    print_ins(cur->def);
    fputs("\nSpill_LR:", f);
    Print_LRA_LR(s);
    fputs("\nCur_LR:", f);
    Print_LRA_LR(cur);
    Print_LRA_BB(LRA_Block.bb, "at error condition during LRA");
}

void clear_temp_last_uses() {
    for (auto &list : LRA_Unit.spill_temps)
        for (LRA_SPILL_TEMP &t : list) t.last_use = nullptr;
}

bool overlaps(int32_t a, int32_t b) { return a > 0 && b > 0 && Regs_Overlap(a, b); }

void remove_overlapping(REGSET *set, int32_t reg) {
    if (reg <= 0 || reg >= CRDT_ROW_COUNT) return;
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
        if (BV_Bit(set, r) && Regs_Overlap(r, reg)) BV_Clear_Bit(set, r);
}

int32_t first_of(const REGSET *set) {
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
        if (BV_Bit(set, r)) return r;
    return -1;
}

// The pair's other copy instruction after the first of a two-instruction copy.
CGINS *copy_second(CGINS *first) {
    if (!first || !(first->CGINS_flags & CGF_COPY_PAIR_FIRST)) return nullptr;
    return first->CGINS_next;
}

void delete_copy(CGINS *first) {
    CGINS *second = copy_second(first);
    if (second) Remove_CGINS(LRA_Block.bb, second, 1);
    Remove_CGINS(LRA_Block.bb, first, 1);
    LRA_Renumber_Cycles();
}

bool in_lock(const CGINS *c) { return c && In_Locked_Window(LRA_Cycle(c)); }

}  // namespace lra_spill_code_impl

using namespace lra_spill_code_impl;

void spill_lr_to_memory(LRA_LR *s, LRA_LR *cur, CGINS *restore, CGINS *spill_point) {
    FILE *f = Trace_File;
    BB *bb = LRA_Block.bb;
    TN *tn = s->tn;
    int32_t rclass = TN_Rclass_Cached(tn);
    if (cur && restore && LRA_Cycle(restore) <= LR_Start(cur)) {
        if (Trace_On(TK_WORD4, 4)) dump_bad_restore(s, cur, restore);
        lra_stop("LRA spill: unable to find suitable restore point");
    }
    if (LRA_Trace(0x8)) {
        fprintf(f, "\n<lra> SPILL LR for tn%d:\n", int(tn->TN_number));
        Print_LRA_LR(s);
    }
    if (!LRA_Unit.spilled) clear_temp_last_uses();
    LRA_Unit.spilled++;
    // Only the store and the reload go in below: a block numbered before them is renumbered
    // from the first of them on.
    bool numbered = LRA_Numbering_Current();

    ND *home = Get_Spill_Home(tn, s, restore);
    // The reload and store are machine instructions of their own: the TN needs a class record
    // for later passes when expansion never gave it one.
    bool classed = TN_Class_Map.values && tn->TN_number < TN_Class_Capacity && get_tn_class(tn);
    if (rclass > 0 && !classed) set_tn_class(tn, D_REG(uint32_t(rclass)));

    bool recompute = (s->flags & LLR_RECOMPUTE) && s->def;
    if (recompute && LRA_Lock_Flags(s->def) && restore && in_lock(restore)) {
        recompute = false;
        s->flags &= uint16_t(~LLR_RECOMPUTE);
    }

    if (!spill_point) spill_point = bb->BB_firstCG;
    CGINS *store = nullptr;
    if (!(s->flags & LLR_MEM_IMAGE) && !recompute) {
        CGINS *chain = Gen_TN_Spill(home, tn);
        if (!chain) lra_stop("LRA spill: no store for the spilled value");
        LRA_Block.stores++;
        uint32_t cycle = spill_point ? spill_point->CGINS_seq + 1 : 0;
        store = insert_after(chain, spill_point, cycle, CGF_SPILL | LRA_CG_INSERTED | LRA_CG_PROCESSED);
        LRA_Block.last_store = store;
        if (LRA_Trace(0x8))
            fprintf(f, "<lra> insert STORE for tn%d in BB:%d (approx cycle %d) \n", int(tn->TN_number), int(bb->BB_num),
                    int(cycle));
    }

    CGINS *first = nullptr;
    if (!recompute) {
        CGINS *chain = Gen_TN_Reload(home, tn);
        if (!chain) lra_stop("LRA spill: no reload for the spilled value");
        LRA_Block.loads++;
        first = insert_restore(chain, restore, CGF_SPILL | LRA_CG_INSERTED);
        if (LRA_Trace(0x8))
            fprintf(f, "<lra> insert LOAD of tn%d in BB:%d (approx cycle %d) \n", int(tn->TN_number), int(bb->BB_num),
                    int(LRA_Cycle(first)));
    } else {
        CGINS *copy = Dup_CGINS(s->def);
        copy->CGINS_next = copy->CGINS_prev = nullptr;
        copy->CGINS_preds = copy->CGINS_succs = nullptr;
        copy->CGINS_flags = (s->def->CGINS_flags & ~uint32_t(LRA_CG_MARKS)) | CGF_SPILL | LRA_CG_INSERTED;
        copy->CGINS_res_reg = -1;
        for (int32_t k = 0; k < 4; k++) copy->CGINS_opnd_reg[k] = s->def->CGINS_opnd_reg[k];
        first = insert_restore(copy, restore, 0);
        if (LRA_Trace(0x8))
            fprintf(f, "<lra> insert re-compute for tn%d in BB:%d (approx cycle %d)\n", int(tn->TN_number),
                    int(bb->BB_num), int(LRA_Cycle(first)));
    }
    if (!numbered) LRA_Renumber_Cycles();
    else LRA_Renumber_Cycles_After(store ? spill_point : first->CGINS_prev, first);
    Split_LRA_LR(s, cur, store ? store : spill_point, first);
}

int32_t spill_lr_to_register(LRA_LR *s, LRA_LR *cur, int32_t reg, CGINS *restore, REGSET *cands) {
    FILE *f = Trace_File;
    BB *bb = LRA_Block.bb;
    TN *tn = s->tn;
    if ((s->flags & LLR_THRU_CALL) || s->reg <= 0 || reg <= 0 || reg >= CRDT_ROW_COUNT) return 0;
    if (CRDT_Rows[s->reg].CRDT_classes != CRDT_Rows[reg].CRDT_classes) return 0;
    CGINS *spill_point = Spill_Point(s, cur);
    if (!spill_point) return 0;

    if (LRA_Sets.special_reg > 0) remove_overlapping(cands, LRA_Sets.special_reg);
    remove_overlapping(cands, s->reg);
    if (cur && cur->def) {
        const INS *ins = cur->def->CGINS_ins;
        for (int32_t k = 0; k < ins->INS_nopnds; k++) {
            TN *t = ins->INS_opnd[k];
            if (!t || TN_Is_Literal(t)) continue;
            LRA_LR *o = LRA_LR_Of_TN_At(cur->def, t);
            if (o && o->reg > 0) remove_overlapping(cands, o->reg);
        }
    }
    int32_t lo = LRA_Cycle(spill_point), hi = restore ? LRA_Cycle(restore) : int32_t(LRA_Block.exit_cycle);
    for (LRA_LR *o : LRA_Block.forced)
        if (o->def && o->reg > 0 && LRA_Cycle(o->def) > lo && LRA_Cycle(o->def) < hi) remove_overlapping(cands, o->reg);
    // The candidates are the registers free at the current definition. The copy is made at the
    // spill point, earlier: a register that a range held anywhere from there on (one that died
    // in between included) would be overwritten while that range still needs it.
    int32_t cur_cycle = cur && cur->def ? LRA_Cycle(cur->def) : lo;
    for (LRA_LR *o = LRA_Block.lrs; o; o = o->next)
        if (o != s && (o->flags & LLR_HAS_REG) && o->reg > 0 && LR_End(o) > lo && LR_Start(o) <= cur_cycle)
            remove_overlapping(cands, o->reg);
    if (!BV_Bit(cands, reg)) reg = first_of(cands);
    if (reg <= 0) return 0;

    // A copy into a fixed register at the end wants the value there already.
    if (!(s->flags & LLR_LIVE_OUT) && s->last_use && (s->last_use->CGINS_flags & CGF_COPY)) {
        TN *dst = LRA_Result_TN(s->last_use);
        LRA_LR *d = dst ? Find_LRA_LR_Of_Def(s->last_use, dst) : nullptr;
        int32_t want = (tn->TN_size > 4) ? 2 : 1;
        if (d && (d->flags & LLR_FORCED) && d->uses <= want && d->reg > 0 && BV_Bit(cands, d->reg)) reg = d->reg;
    }

    if (LRA_Trace(0x8)) {
        fprintf(f, "%s: BB:%d,  Can \"spill\" TN%d, reg %d => ", Cur_PU_Name ? Cur_PU_Name : "", int(bb->BB_num),
                int(tn->TN_number), int(s->reg));
        fPrint_Reg(f, s->reg);
        fprintf(f, " to reg %d => ", int(reg));
        fPrint_Reg(f, reg);
        fputc('\n', f);
        Print_LRA_LR(s);
        Print_REGSET(cands, "all potential spill-registers");
        fputs("spill after:\t", f);
        print_ins(spill_point);
        fputs("def of cur_lr:\t", f);
        print_ins(cur ? cur->def : nullptr);
        fputs("restore before:\t", f);
        print_ins(restore);
        Print_LRA_BB(bb, "before spilling to register");
    }

    // The value is read by the current definition and the restore point alike, halves of the
    // same operand: restoring before the current definition serves both.
    if (cur && cur->def && restore && LRA_Cycle(cur->def) < LRA_Cycle(restore)) {
        const INS *a = restore->CGINS_ins, *b = cur->def->CGINS_ins;
        bool halves = ((restore->CGINS_flags & CGF_High(0)) && (cur->def->CGINS_flags & CGF_Low(0))) ||
                      ((restore->CGINS_flags & CGF_Low(0)) && (cur->def->CGINS_flags & CGF_High(0)));
        bool redefined = false;
        for (CGINS *c = cur->def->CGINS_next; c && c != restore && !redefined; c = c->CGINS_next)
            redefined = LRA_Result_TN(c) == tn;
        if (a->INS_opcode == b->INS_opcode && a->INS_nopnds == b->INS_nopnds && a->INS_nopnds > 0 &&
            a->INS_opnd[0] == b->INS_opnd[0] && a->INS_TN != b->INS_TN && halves && !redefined) {
            restore = cur->def;
            if (LRA_Trace(0x8)) fputs("back-up restore point to def of current LR\n", f);
        }
    }

    TN *t2 = Gen_TN(tn->TN_size, (tn->TN_flags & TN_FLOAT) ? 1 : 0);
    lra_grow_tn_tables();
    // The new TN holds the same kind of value: its copies expand as the victim's do.
    if (TN_Class_Map.values && tn->TN_number < TN_Class_Capacity)
        if (uint32_t desc = get_tn_class(tn)) set_tn_class(t2, desc);
    CGINS *copy = Gen_Copy_CGINS_After(tn, t2, spill_point);
    if (!copy) return 0;
    LRA_Renumber_Cycles();
    // Unreached from any IR: the copy into the fresh TN is an ori or an fmr, whose rows carry no
    // lock flags; the lock rules stand for a description whose copies do.
    if (LRA_Lock_Flags(copy)) {
        if (in_lock(spill_point)) {
            delete_copy(copy);
            if (LRA_Trace(0x80)) fputs("Live LOCKs: Abandon attempt of spill-to-reg\n", f);
            return 0;
        }
        if (restore && in_lock(restore)) {
            if (restore != LRA_Block.liveout_restore) {
                delete_copy(copy);
                if (LRA_Trace(0x80)) fputs("Live LOCKs Restore: Abandon spill-to-reg\n", f);
                return 0;
            }
            restore = LRA_Block.liveout_restore_lock;
            if (restore && cur && cur->def && restore == cur->def->CGINS_next) {
                delete_copy(copy);
                if (LRA_Trace(0x8)) fputs("\nLvOut LOCKs Restore adjacent to CurDef: Abandon spl-to-reg\n", f);
                return 0;
            }
            if (restore && LRA_Cycle(restore) <= LRA_Cycle(spill_point)) {
                delete_copy(copy);
                if (LRA_Trace(0x80)) fputs("Early LOCKs Restore: Abandon spill-to-reg\n", f);
                return 0;
            }
            if (LRA_Trace(0x80)) {
                fputs("LOCKs changed restore-point\nrestore before:\t", f);
                print_ins(restore);
            }
        }
    }

    CGINS *back_anchor = restore ? restore->CGINS_prev : bb->BB_lastCG;
    CGINS *back = Gen_Copy_CGINS_After(t2, tn, back_anchor);
    if (!back) {
        delete_copy(copy);
        return 0;
    }
    for (CGINS *c : {copy, copy_second(copy), back, copy_second(back)})
        if (c) c->CGINS_flags |= CGF_SPILL | LRA_CG_INSERTED;
    if (restore && LRA_Block.next_to_bind == restore) LRA_Block.next_to_bind = back;
    LRA_Renumber_Cycles();
    CGINS *copy_end = copy_second(copy) ? copy_second(copy) : copy;
    Split_LRA_LR(s, cur, copy_end, back);

    // T2's range: from the first copy to the copy back.
    LRA_LR *n = New_LRA_LR(t2);
    n->def = copy;
    n->start = &copy->CGINS_seq;
    CGINS *back_end = copy_second(back) ? copy_second(back) : back;
    n->last_use = back_end;
    n->end = &back_end->CGINS_seq;
    n->uses = uint16_t(Count_TN_Operands(back, t2) + (copy_second(back) ? Count_TN_Operands(back_end, t2) : 0));
    n->flags |= LLR_COMPLETE;
    if (Lives_Through_Call(n)) n->flags |= LLR_THRU_CALL;
    LRA_Block.forced_override = reg;
    lra_bind_processing(copy);
    if (CGINS *second = copy_second(copy)) lra_bind_processing(second);
    LRA_Block.forced_override = -1;
    if (LRA_Trace(0x8)) {
        fprintf(f, "\nGenerated TN%d for spill-to-register\n", int(t2->TN_number));
        Print_LRA_LR(n);
        Print_LRA_BB(bb, "after spilling to register");
    }
    if (cur && cur->def && LRA_Cycle(back) < LRA_Cycle(cur->def)) {
        lra_bind_processing(back);
        if (CGINS *second = copy_second(back)) lra_bind_processing(second);
    }
    return 1;
}
