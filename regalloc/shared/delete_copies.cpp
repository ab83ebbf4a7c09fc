// Copy removal after the local allocator has bound a block. Three steps: while the block's
// live ranges still exist, a copy of a value into a live-out range is folded into the value's
// definition; then, on registers only, copies are folded into their source's definition or
// their readers are renamed to the source (repeated until nothing changes); last, a value
// numbering of the registers deletes copies that put back what the destination already holds.
//
// Deletions are final: the instruction is unlinked without bridging its dependences (the
// second scheduling pass builds the graph again).
#include "regalloc/shared/delete_copies.h"

#include <cstdio>

#include "codegen/cgins.h"
#include "codegen/expand/spill_cgins.h"
#include "core/diag/trace.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/reg_walk.h"

namespace delete_copies_impl {

// The instruction the current pass looks at next; a deletion of it moves the pass on.
CGINS *Walk_Next;
// The block copy removal works on (Rename_Dst is handed only the move).
BB *Copy_BB;
constexpr int32_t MOVE_DOWN_LIMIT = 10;

bool trace() { return LRA_Trace(0x8000); }
void show(CGINS *cg) { Print_CGINS_With_Regs(cg, LRA_Trace(0x100)); }
int32_t nest(const BB *bb) { return bb->BB_nest; }

void delete_ins(BB *bb, CGINS *cg) {
    if (Walk_Next == cg) Walk_Next = cg->CGINS_next;
    if (LRA_Block.next_to_bind == cg) LRA_Block.next_to_bind = cg->CGINS_next;
    Remove_CGINS(bb, cg, 0);
}

const OPDT *row_of(const CGINS *cg) { return cg && cg->CGINS_ins ? Opdt_Row(cg->CGINS_ins->INS_opcode) : nullptr; }

// Still in the block's list (a deleted instruction is unlinked, and a range may still name it).
bool in_block(const BB *bb, const CGINS *cg) {
    return cg && (cg->CGINS_prev || cg->CGINS_next || bb->BB_firstCG == cg);
}

bool is_pair(const CGINS *cg) { return (cg->CGINS_flags & (CGF_PAIR_FIRST | CGF_PAIR_SECOND)) != 0; }

bool is_unaligned_load(const CGINS *cg) {
    const OPDT *row = row_of(cg);
    if (!row || !(row->OPDT_props & OPP_LOAD)) return false;
    const TN *r = cg->CGINS_ins->INS_TN;
    return (cg->CGINS_flags & CGF_UNALIGNED) || (r && (r->TN_flags & TN_UNALIGNED));
}

// The two-component row made of hi and lo in that order, -1 none.
int32_t pair_made_of(int32_t hi, int32_t lo) {
    for (int32_t p = 1; p < CRDT_ROW_COUNT; p++)
        if (CRDT_Rows[p].CRDT_ncomp == 2 && CRDT_Rows[p].CRDT_comp[0] == hi && CRDT_Rows[p].CRDT_comp[1] == lo) return p;
    return -1;
}

// Every register operand slot in [from, to] reading old_reg reads new_reg; a slot naming
// old_tn names new_tn (when given).
void rename_reads(CGINS *from, CGINS *to, int32_t old_reg, int32_t new_reg, TN *old_tn, TN *new_tn) {
    for (CGINS *c = from; c; c = c->CGINS_next) {
        INS *ins = c->CGINS_ins;
        for (int32_t k = 0; ins && k < ins->INS_nopnds && k < 4; k++)
            if (c->CGINS_opnd_reg[k] == old_reg) {
                c->CGINS_opnd_reg[k] = int16_t(new_reg);
                if (old_tn && new_tn && ins->INS_opnd[k] == old_tn) ins->INS_opnd[k] = new_tn;
            }
        if (c == to) break;
    }
}

// ---- The live-range step ----

void live_range_rename(BB *bb, CGINS *m) {
    INS *ins = m->CGINS_ins;
    TN *src = ins->INS_nopnds > 0 ? ins->INS_opnd[0] : nullptr, *dst = ins->INS_TN;
    int32_t s = m->CGINS_opnd_reg[0], d = m->CGINS_res_reg;
    if (!src || !dst || TN_Is_Literal(src) || s <= 0 || d <= 0) return;
    if (s == Sp_Reg() || Reg_Is_Volatile(s) || (src->TN_flags & TN_UNALIGNED)) return;
    // The ranges exist only while the local allocator holds this block.
    if (LRA_Block.bb != bb) return;
    LRA_LR *dl = LRA_LR_Defined_By(m);
    if (!dl || !(dl->flags & LLR_LIVE_OUT) || !dl->tn || dl->tn->TN_size > 4) return;
    LRA_LR *sl = Find_LRA_LR_At(m, src);
    if (!sl || (sl->flags & (LLR_LIVE_IN | LLR_FORCED)) || Reg_Components(s) != 1) return;
    CGINS *def = sl->def;
    if (!in_block(bb, def) || Real_Result_Reg(def) != s || is_pair(def)) return;
    if (sl->last_use && !in_block(bb, sl->last_use)) return;
    if (Reg_Components(def->CGINS_res_reg) != Reg_Components(d)) return;
    const OPDT *row = row_of(def);
    if (row && (row->OPDT_props & OPP_INSERT)) return;
    // An updated base equal to d would be written twice by the definition.
    if (Update_Base_Reg(def) && Regs_Overlap(Update_Base_Reg(def), d)) return;
    if (Def_Reg_Pinned(def) || !Reg_Free_Between(d, def, m)) return;
    CGINS *end = sl->last_use ? sl->last_use : m;
    for (CGINS *c = def; c; c = c->CGINS_next) {
        INS *ci = c->CGINS_ins;
        for (int32_t k = 0; ci && k < ci->INS_nopnds; k++)
            if (ci->INS_opnd[k] == src) {
                ci->INS_opnd[k] = dst;
                if (k < 4) c->CGINS_opnd_reg[k] = int16_t(d);
            }
        if (c == end) break;
    }
    def->CGINS_ins->INS_TN = dst;
    def->CGINS_res_reg = int16_t(d);
    dl->def = def;
    dl->start = &def->CGINS_seq;
    dl->uses = uint16_t(dl->uses + sl->uses);
    if (sl->last_use && (!dl->last_use || LRA_Cycle(sl->last_use) > LRA_Cycle(dl->last_use))) dl->last_use = sl->last_use;
    if (LRA_TN_Bound(src) == sl) LRA_TN_Bound(src) = nullptr;
    Free_LRA_LR(sl);
    if (trace()) {
        fprintf(Trace_File, "BB:%d (nest %d) Delete/rename COPY ins:\n", int(bb->BB_num), int(nest(bb)));
        show(def);
        show(m);
    }
    delete_ins(bb, m);
}

void live_range_step(BB *bb) {
    for (CGINS *m = bb->BB_firstCG; m; m = Walk_Next) {
        Walk_Next = m->CGINS_next;
        if (!Is_Move_CGINS(m)) continue;
        if (m->CGINS_opnd_reg[0] > 0 && m->CGINS_opnd_reg[0] == m->CGINS_res_reg) {
            if (trace()) {
                fprintf(Trace_File, "BB:%d (nest %d) Delete COPY instruction:\n", int(bb->BB_num), int(nest(bb)));
                show(m);
            }
            delete_ins(bb, m);
            continue;
        }
        live_range_rename(bb, m);
    }
}

// ---- The register-level step ----

// Moves the instructions between def and m (exclusive) in front of def, so that def comes
// right before m. At most MOVE_DOWN_LIMIT instructions, no call, each exchangeable with def;
// an update form on either side writes its base and is never exchanged.
bool move_def_down(BB *bb, CGINS *def, CGINS *m) {
    int32_t n = 0;
    for (CGINS *c = def->CGINS_next; c && c != m; c = c->CGINS_next) {
        if (++n > MOVE_DOWN_LIMIT || (c->CGINS_flags & CGF_CALL) || Is_Clobbering_Call(c)) return false;
        if (Update_Base_Reg(c) || Update_Base_Reg(def) || !Ops_Can_Swap(def, c)) return false;
    }
    for (CGINS *c = def->CGINS_next; c && c != m;) {
        CGINS *next = c->CGINS_next;
        if (trace()) {
            fputs("moving instruction backward:\n", Trace_File);
            show(c);
        }
        Remove_CGINS(bb, c, 0);
        Insert_CGINS(bb, c, def, 1);
        c = next;
    }
    uint32_t seq = 0;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) c->CGINS_seq = seq++;
    return true;
}

void print_abort(bool no_def, bool smash, bool vol, bool special) {
    FILE *f = Trace_File;
    fputs("aborting src rename because: ", f);
    if (no_def) fputs(" NULL-def-ip", f);
    if (smash) fputs(" load-reg-smash", f);
    if (vol) fputs(" volatile", f);
    if (special) fputs(" special", f);
    fputs("\nAttempting dst_reg rename\n", f);
}

// One move of a pass; true when something was deleted.
bool remove_copy(BB *bb, CGINS *m, bool pairs_off, bool motion_off) {
    int32_t s = m->CGINS_opnd_reg[0], d = m->CGINS_res_reg;
    if (s <= 0 || d <= 0 || Reg_Components(s) != 1 || Reg_Components(d) != 1) return false;
    FILE *f = Trace_File;
    if (trace()) {
        fprintf(f, "\n* * * BB:%d (nest %d) Attempt copy-removal:\n", int(bb->BB_num), int(nest(bb)));
        show(m);
    }
    if (s == d) {
        if (trace()) {
            fprintf(f, "BB:%d (nest %d) (same reg) Delete copy instruction:\n", int(bb->BB_num), int(nest(bb)));
            show(m);
        }
        delete_ins(bb, m);
        return true;
    }
    int32_t r0 = R0_Reg();
    if (s == r0 || d == r0) return false;
    CGINS *m2 = nullptr;
    int32_t s2 = 0, d2 = 0;
    if (is_pair(m)) {
        // A pair move is taken at its first half, with its mate.
        if (pairs_off || !(m->CGINS_flags & CGF_PAIR_FIRST)) return false;
        m2 = Find_Paired_Mate(m);
        if (!m2 || !Is_Move_CGINS(m2)) return false;
        s2 = m2->CGINS_opnd_reg[0];
        d2 = m2->CGINS_res_reg;
        if (s2 <= 0 || d2 <= 0 || Reg_Components(s2) != 1 || Reg_Components(d2) != 1) return false;
        if (Regs_Overlap(d, s2) || Regs_Overlap(d2, s)) return false;
        for (int32_t r : {s, s2, d, d2})
            if (Reg_Clobbered_Between(m, m2, r)) return false;
        if (trace()) {
            fputs("try copy-removal of paired-copy:\n\tsrc_reg: ", f);
            fPrint_Reg(f, s);
            fputs("\n\tdst_reg: ", f);
            fPrint_Reg(f, d);
            fputc('\n', f);
            show(m);
            show(m2);
        }
    }
    int32_t count = 0;
    CGINS *def = Find_Reg_Def_Before(m, s, &count);
    // The definition must produce s itself (or, for a pair, the pair of s and s2 in order).
    int32_t want = m2 ? pair_made_of(s, s2) : s;
    if (def && (want <= 0 || Real_Result_Reg(def) != want)) def = nullptr;
    if (def && !m2 && is_pair(def)) def = nullptr;
    bool smash = def && is_unaligned_load(def) && Reg_Read_By(def, d);
    bool vol = Reg_Is_Volatile(s) || (count != 1 && Reg_Is_Volatile(d));
    bool special = Reg_Is_Special(s) || s == Sp_Reg();
    if (!def || smash || vol || special) {
        if (trace()) print_abort(!def, smash, vol, special);
        return !m2 && Rename_Dst(m, s);
    }
    if (trace()) {
        if (m2) fputs("(Paired) ", f);
        fputs("Init tests passed: attempt copy-removal:\nDEF ", f);
        show(def);
        fputs("CP  ", f);
        show(m);
        if (m2) {
            fputs("CP2 ", f);
            show(m2);
        }
    }
    int32_t new_res = m2 ? pair_made_of(d, d2) : d;
    if (new_res <= 0) return false;
    if (Multi_Comp_Reg_Live_Out(def, s) || (m2 && Multi_Comp_Reg_Live_Out(def, s2))) return false;
    const OPDT *row = row_of(def);
    if (row && (row->OPDT_props & (OPP_BRANCH | OPP_CALL | OPP_INSERT))) return false;
    if (row && (row->OPDT_props & OPP_LOAD) && (row->OPDT_props & OPP_STORE)) return false;
    if ((def->CGINS_flags & CGF_CALL) || Is_Clobbering_Call(def)) return false;
    if (Update_Base_Reg(def) && Regs_Overlap(Update_Base_Reg(def), new_res)) return false;
    // d takes the value from def on: nothing between may touch it.
    bool free = Reg_Free_Between(new_res, def, m);
    if (!free && (motion_off || m2 || !move_def_down(bb, def, m))) return false;
    int32_t after = 0;
    CGINS *last = Find_Reg_Use_After(m2 ? m2 : m, s, &after);
    if (Reg_Walk_Partial) return false;
    if (m2) {
        Find_Reg_Use_After(m2, s2, nullptr);
        if (Reg_Walk_Partial) return false;
    }
    if (count == 1 && !last) {
        if (m2 && (Find_Reg_Use_After(m2, s2, nullptr) || Reg_Walk_Partial)) return false;
        if (trace()) {
            fprintf(f, "BB:%d (nest %d) (1 USE) Delete copy instruction:\n", int(bb->BB_num), int(nest(bb)));
            show(def);
            show(m);
        }
        def->CGINS_res_reg = int16_t(new_res);
        delete_ins(bb, m);
        if (m2) {
            if (trace()) {
                fprintf(f, "BB:%d (nest %d) (1 USE) Delete 2nd copy instruction:\n", int(bb->BB_num), int(nest(bb)));
                show(m2);
            }
            delete_ins(bb, m2);
        }
        return true;
    }
    // Several readers of s: they read d instead, when d is free all the way.
    if (m2 || Reg_Is_Volatile(d) || !last) return false;
    if (!Reg_Free_Between(d, m, last) || Reg_Read_By(last, d) || Update_Base_Reg(last) == s) return false;
    // A call reads its arguments where no operand names them: a read of s there cannot move to d.
    if ((last->CGINS_flags & CGF_CALL) || Is_Clobbering_Call(last)) return false;
    for (CGINS *c = def->CGINS_next; c && c != last; c = c->CGINS_next)
        if (c != m && Reg_Written_By(c, s)) return false;
    TN *src_tn = m->CGINS_ins->INS_nopnds > 0 ? m->CGINS_ins->INS_opnd[0] : nullptr;
    if (trace()) {
        fprintf(f, "BB:%d -- TN%d has multiple USEs -- still removing copy\n", int(bb->BB_num),
                src_tn ? int(src_tn->TN_number) : 0);
        fputs("Def:\n", f);
        show(def);
        fputs("Copy:\n", f);
        show(m);
        fputs("Last Use:\n", f);
        show(last);
    }
    bool d_used = Find_Reg_Use_After(m, d, nullptr) || Reg_Walk_Partial || Multi_Comp_Reg_Live_Out(m, d);
    if (d_used) {
        def->CGINS_res_reg = int16_t(d);
        rename_reads(def->CGINS_next, last, s, d, nullptr, nullptr);
    }
    delete_ins(bb, m);
    return true;
}

}  // namespace delete_copies_impl

using namespace delete_copies_impl;

LRA_LR *LRA_LR_Defined_By(CGINS *move) {
    if (!move || !move->CGINS_ins || !move->CGINS_ins->INS_TN || !LRA_Unit.tn_chain) return nullptr;
    return Find_LRA_LR_Of_Def(move, move->CGINS_ins->INS_TN);
}

void (*Delete_Copies_Hook)(BB *bb) = nullptr;

void Delete_Copies(BB *bb) {
    if (!bb) return;
    if (Delete_Copies_Hook) Delete_Copies_Hook(bb);
    Copy_BB = bb;
    LRA_Live_Out_Regs_Reset();
    LRA_Live_Out_Regs(bb);
    live_range_step(bb);
    if (Trace_On(16, 1, bb)) return;
    Remove_Copy_After_Alloc(bb);
    Delete_Copy_Back(bb);
}

void Remove_Copy_After_Alloc(BB *bb) {
    if (!bb || Trace_On(16, 0x2000, bb)) return;
    Copy_BB = bb;
    bool pairs_off = Trace_On(16, 0x800, bb) != 0, motion_off = Trace_On(16, 0x1000, bb) != 0;
    LRA_Live_Out_Regs(bb);
    // Every change deletes an instruction, so the passes end.
    for (bool changed = true; changed;) {
        changed = false;
        for (CGINS *m = bb->BB_firstCG; m; m = Walk_Next) {
            Walk_Next = m->CGINS_next;
            if (Is_Move_CGINS(m) && remove_copy(bb, m, pairs_off, motion_off)) changed = true;
        }
    }
}

int32_t Rename_Dst(CGINS *m, int32_t s) {
    if (!m || !m->CGINS_ins) return 0;
    TN *dst = m->CGINS_ins->INS_TN;
    int32_t d = m->CGINS_res_reg;
    if (!dst || (dst->TN_flags & TN_PARM) || dst->TN_size > 4) return 0;
    // Readers are never made to read the stack pointer or r0 directly.
    if (d <= 0 || s <= 0 || d == Sp_Reg() || s == Sp_Reg() || s == R0_Reg() || Reg_Is_Volatile(d)) return 0;
    if (Reg_Components(d) != 1 || Reg_Components(s) != 1 || is_pair(m)) return 0;
    if (Multi_Comp_Reg_Live_Out(m, d)) return 0;
    BB *bb = Copy_BB ? Copy_BB : LRA_Block.bb;
    if (!bb) return 0;
    int32_t count = 0;
    CGINS *last = Find_Reg_Use_After(m, d, &count);
    if (Reg_Walk_Partial) return 0;
    auto trace_delete = [&] {
        if (!trace()) return;
        fprintf(Trace_File, "BB:%d/nst=%d rename dst:", int(bb->BB_num), int(bb->BB_nest));
        show(m);
    };
    if (!last) {
        trace_delete();
        delete_ins(bb, m);
        return 1;
    }
    if (count != 1 && Reg_Is_Volatile(d)) return 0;
    if (Call_Clobbers_Reg(last, d) || Update_Base_Reg(last) == d) return 0;
    if (Reg_Clobbered_Between(m, last, s)) return 0;
    for (CGINS *c = m->CGINS_next; c && c != last; c = c->CGINS_next)
        if (Call_Clobbers_Reg(c, s)) return 0;
    TN *src = m->CGINS_ins->INS_nopnds > 0 ? m->CGINS_ins->INS_opnd[0] : nullptr;
    rename_reads(m->CGINS_next, last, d, s, dst, src && !TN_Is_Literal(src) ? src : nullptr);
    trace_delete();
    delete_ins(bb, m);
    return 1;
}

void Delete_Copy_Back(BB *bb) {
    if (!bb) return;
    int32_t num[REGSET_BITS];
    bool known[REGSET_BITS];
    for (int32_t r = 0; r < REGSET_BITS; r++) {
        num[r] = -1;
        known[r] = false;
    }
    int32_t next = 1;
    auto fresh = [&](int32_t r) {
        if (r <= 0 || r >= REGSET_BITS) return;
        num[r] = next++;
        known[r] = true;
    };
    // A register written: every other register sharing storage with it is unknown now.
    auto written = [&](int32_t r) {
        for (int32_t o = 1; o < REGSET_BITS; o++)
            if (o != r && Regs_Overlap(o, r)) known[o] = false, num[o] = -1;
    };
    for (const GRB *g = bb->BB_grb; g; g = g->GRB_next)
        if ((g->GRB_flags & GRB_LIVE_IN) && g->GRB_reg > 0 && g->GRB_reg < REGSET_BITS) fresh(g->GRB_reg);
    for (CGINS *c = bb->BB_firstCG; c; c = Walk_Next) {
        Walk_Next = c->CGINS_next;
        if (Is_Clobbering_Call(c)) {
            for (int32_t r = 1; r < REGSET_BITS; r++)
                if (Call_Clobbers_Reg(c, r)) known[r] = false, num[r] = -1;
            continue;
        }
        int32_t base = Update_Base_Reg(c);
        if (Is_Move_CGINS(c) && c->CGINS_opnd_reg[0] > 0 && Real_Result_Reg(c)) {
            int32_t s = c->CGINS_opnd_reg[0], d = c->CGINS_res_reg;
            if (known[d] && known[s] && num[d] == num[s] && !Reg_Is_Volatile(d) && !Reg_Is_Volatile(s)) {
                if (trace()) {
                    fprintf(Trace_File, "BB:%d (nest %d) Delete copy-back instruction:\n", int(bb->BB_num), int(nest(bb)));
                    show(c);
                }
                delete_ins(bb, c);
                continue;
            }
            if (!known[s]) fresh(s);
            written(d);
            num[d] = num[s];
            known[d] = true;
            continue;
        }
        int32_t r = Real_Result_Reg(c);
        if (r) {
            written(r);
            fresh(r);
            // A value of several components leaves its parts without a number of their own.
            if (Reg_Components(r) > 1) {
                const CRDT &row = CRDT_Rows[r];
                for (int32_t i = 0; i < row.CRDT_ncomp && i < 4; i++)
                    if (row.CRDT_comp[i] > 0) known[row.CRDT_comp[i]] = false, num[row.CRDT_comp[i]] = -1;
            }
        }
        // The base of an update form holds a new value.
        if (base) {
            written(base);
            fresh(base);
        }
    }
}
