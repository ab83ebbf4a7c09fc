// The local motion sets of the blocks of a domain: one pass over every block's instructions, in
// order, filling Ant_Loc, Av_Loc, Transp, Use_Loc, Sr_Transp, Sr_Kill and the not-changed family
// from which availability, placement and the decisions are solved. The kill rules live in
// fsa_local_kill.cpp, the step-value bookkeeping in fsa_step_values.cpp.
//
// The scan by block kind:
//   1. block 0 (the dummy entry): nothing;
//   2. a PH block (standing for nested region Q): the improper-region note follows Q, and the
//      PH's first predecessor p loses what Q's strength reduction will change on entry;
//   3. a PE block: nothing;
//   4. an ordinary block: each instruction in order (a first computation, the recording in
//      Av_Loc / Ant_Loc, calls and stores, operands, register copies, volatile results, the
//      assignment of induction variables);
//   5. at its end: the foreign candidates followed, the ending's reads, Use_Loc replaced by the
//      upward-exposed uses.
#include "core/diag/trace.h"
#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "optimizer/alias/alias_queries.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/ffa/ffa_iv_walk.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/fsa/fsa_local.h"
#include "optimizer/opt_controls.h"

Local_Scan Fsa_Scan;

// --- Helpers shared by the scan's parts -------------------------------------------------------

int32_t fsa_expr_of(const TN *t) { return t && !Ffa_Literal(t) ? Fsa_Expr(t->TN_number) : 0; }
void fsa_put(BV *bv, int32_t e) {
    if (e > 0) Ffa_Set(bv, e);
}
void fsa_drop(BV *bv, int32_t e) {
    if (e > 0) Ffa_Clear(bv, e);
}
bool fsa_has(const BV *bv, int32_t e) { return e > 0 && Ffa_In(bv, e); }

bool fsa_cand_of(int32_t tn, int32_t rgn) { return tn > 1 && Ffa_List_Has(&Cand_Rgns, tn, rgn); }
bool fsa_biv_of(int32_t tn, int32_t rgn) { return tn > 1 && TN_List_Has(rgn, tn); }
bool fsa_step_of(const TN *t, int32_t rgn) {
    int32_t n = Ffa_Num(t);
    return n > 1 && Ffa_In(Iv_Step_TNs, n) && Ffa_List_Has(&Iv_Step_Rgns, n, rgn);
}
bool fsa_has_step_in(int32_t var, int32_t rgn) {
    LIST *l = Ffa_List(&Biv_Steps, var);
    for (LIST_CELL *c = l ? l->first : &List_End; c != &List_End; c = c->next)
        if (Ffa_List_Has(&Iv_Step_Rgns, c->value, rgn)) return true;
    return false;
}
bool fsa_foreign(int32_t tn) {
    const Local_Scan &s = Fsa_Scan;
    if (!s.foreign || tn < 0 || tn >= s.tn_bits || !Ffa_In(Arith_TNs, tn)) return false;
    for (BV_ARRAY *a : {&Rgn_Cands, &Rgn_Cands_Mul, &Rgn_Cands_Add})
        if (Ffa_In_Rgn(a, s.rgn, tn)) return false;
    return true;
}

TN *fsa_cand_base(const TN *cand, int32_t rgn) {
    const INS *d = cand ? cand->TN_def : nullptr;
    if (!d || d->INS_nopnds < 1) return nullptr;
    int32_t k = Ffa_In_Rgn(&Rgn_Cand_Inv_First, rgn, cand->TN_number) ? 1 : 0;
    return k < d->INS_nopnds ? d->INS_opnd[k] : nullptr;
}

namespace {

Local_Scan &S = Fsa_Scan;

bool is_call(int32_t op) { return op == OP_CALL || op == OP_CALL2 || op == OP_VCALL; }
bool pinned_always(int32_t op) { return op == OP_CALL || op == OP_CALL2 || Ffa_Is_Marker(op); }

// A computation that may trap stays where it is unless its block runs on every pass through
// its region; the unsafe-motion switch lets every one move.
bool pinned_trap(int32_t op, const BB *bb) {
    if (!Ffa_Is_Trapping(op)) return false;
    if (Opt_Move_Unsafe || Trace_On(10, 4)) return false;
    return !(bb->BB_flag & BBF_SAFE);
}

bool invariant_in(const TN *o, int32_t rgn) {
    return Ffa_Literal(o) || Ffa_Has_TN(Unit_Inv, o) || Ffa_In_Rgn(&Rgn_Inv, rgn, Ffa_Num(o));
}
// The operand that varies in the region: operand 1 when operand 0 is invariant, operand 0 when
// only operand 1 is, none when both vary.
TN *varying_operand(const INS *ins, int32_t rgn) {
    if (ins->INS_nopnds < 1) return nullptr;
    TN *o0 = ins->INS_opnd[0], *o1 = ins->INS_nopnds >= 2 ? ins->INS_opnd[1] : nullptr;
    if (invariant_in(o0, rgn)) return o1 && !Ffa_Literal(o1) ? o1 : nullptr;
    if (!o1 || invariant_in(o1, rgn)) return o0;
    return nullptr;
}

// A stepped value that is not the step of its variable in R but is the step of a deeper region
// that follows R: moving it would separate it from that region's step.
bool pinned_step_value(const INS *ins, int32_t rgn) {
    TN *t = ins->INS_TN;
    if (!Ffa_Has_TN(Biv_Step_Values, t) || rgn < 0 || rgn >= Rgn_Count) return false;
    TN *x = varying_operand(ins, rgn);
    if (!x || ffa_list_pair_match(rgn, t->TN_number, x->TN_number)) return false;
    const RGN *g = Rgn_Table[rgn];
    for (const RGN *q = g->nextrgn; q && q->rgnlev > g->rgnlev; q = q->nextrgn) {
        TN *xq = varying_operand(ins, q->rgnnum);
        if (xq && ffa_list_pair_match(q->rgnnum, t->TN_number, xq->TN_number)) return true;
    }
    return false;
}

bool is_dummy(const TN *t) { return t && (t->TN_flags & TN_DUMMY); }
bool is_volatile(const TN *t) { return Ffa_Has_TN(Volatile_TNs, t); }

// An operand's expression in a scan set (literals are never operands of the rules).
bool operand_in(const INS *ins, const BV *set) {
    for (int32_t k = 0; k < ins->INS_nopnds; k++)
        if (fsa_has(set, fsa_expr_of(ins->INS_opnd[k]))) return true;
    return false;
}

// The second rule of operands: a read before the block computes the TN is upward exposed.
void read_operand(const TN *o, const TN *result) {
    if (Ffa_Literal(o)) return;
    int32_t e = fsa_expr_of(o);
    if (!fsa_has(S.not_seen, e)) return;
    int32_t r = Ffa_Num(result);
    if (Ffa_In(Promo_Copy_TNs, r) || Ffa_In_Rgn(&Rgn_Moved_TNs, S.rgn, r)) return;
    fsa_drop(S.not_seen, e);
    if (!Ffa_Has_TN(S.kr, o)) fsa_put(S.upexp, e);
    if (!(o->TN_flags & TN_RADICAL)) fsa_drop(S.first_time, e);
}

// The ending's reads: the two compared TNs of a LOGIF (the second only when it is no literal),
// the selector of a VARGOTO.
void read_ending(BB *bb) {
    TN *reads[2] = {nullptr, nullptr};
    if (bb->BB_ending_type == BB_LOGIF) {
        reads[0] = BB_condval1(bb);
        reads[1] = BB_condval2(bb);
    } else if (bb->BB_ending_type == BB_VARGOTO) {
        reads[0] = BB_vargoto(bb);
    }
    for (TN *t : reads) {
        if (Ffa_Literal(t)) continue;
        fsa_steps_read(t);
        int32_t e = fsa_expr_of(t);
        if (fsa_has(S.not_seen, e) && !Ffa_Has_TN(S.kr, t)) fsa_put(S.upexp, e);
    }
}

BV *rgn_set(BV_ARRAY *a) { return Ffa_Rgn_Set(a, S.rgn); }

// Set operations between sets of different sizes (the flow-free sets are sized before TNs were
// made that the scan's own sets hold): bit by bit, what the smaller one cannot hold is left out.
void or_into(BV *dst, BV *src) {
    if (!src || !src->words) return;
    for (int32_t i = BV_Find_Next(src, 0); i >= 0; i = BV_Find_Next(src, i + 1)) Ffa_Set(dst, i);
}

void region_start(int32_t rgn, int32_t slot) {
    S.rgn = rgn;
    S.rgn_last_slot = slot;
    while (S.rgn_last_slot + 1 < Fsa_Slot_Count && Fsa_BB_Region(Fsa_Slot_BB[S.rgn_last_slot + 1]) == rgn)
        S.rgn_last_slot++;
    BV_Clear_All(S.kr);
    for (BV_ARRAY *a : {&Rgn_Cands, &Rgn_Cands_Mul, &Rgn_Cands_Add}) {
        or_into(S.kr, rgn_set(a));
    }
    // The foreign candidates are the unit's arithmetic TNs less R's own: asked one TN at a time
    // (fsa_foreign), not copied for every region.
    S.foreign = !No_Copy_Cands;
    if (!No_Copy_Cands) or_into(S.kr, rgn_set(&Rgn_Copy_Cands));
    fsa_steps_region_start();
}

void block_start(int32_t bb) {
    S.bb = bb;
    S.ant = Fsa_Own(Ant_Loc, bb);
    S.av = Fsa_Own(Av_Loc, bb);
    S.use = Fsa_Own(Use_Loc, bb);
    S.transp = Fsa_Own(Transp, bb);
    S.sr_transp = Fsa_Own(Sr_Transp, bb);
    S.sr_kill = Fsa_Own(Sr_Kill, bb);
    S.not_changed = Fsa_Own(Not_Changed, bb);
    BV_Set_All(S.first_time);
    BV_Clear_All(S.killed_in_blk);
    BV_Set_All(S.not_seen);
    BV_Clear_All(S.upexp);
    BV_Clear_All(S.stepped);
    BV_Clear_All(S.refused);
}

// The candidates of R on v's derived list join Sr_Transp: they can follow v's step.
void follow_step(const TN *v) {
    LIST *l = Ffa_List(&Iv_Derived, Ffa_Num(v));
    for (LIST_CELL *c = l ? l->first : &List_End; c != &List_End; c = c->next)
        if (fsa_cand_of(c->value, S.rgn)) fsa_put(S.sr_transp, Fsa_Expr(c->value));
}

// The TNs a store assigns: its alias vector, or its variable when it has none.
template <class F> void for_store_targets(const TN *t, TN *m, F f) {
    BV *a = TN_Alias_Vector(t);
    if (a && a->words) {
        for (int32_t u = BV_Find_Next(a, 0); u >= 0; u = BV_Find_Next(a, u + 1)) {
            TN *ut = Ffa_TN(u);
            if (ut) f(ut);
        }
    } else if (m && !Ffa_Literal(m)) {
        f(m);
    }
}

// Step 2 for the PH block standing for region Q, whose first predecessor is p: changes p's
// Use_Loc and Transp.
void scan_ph_pred(int32_t q, int32_t p) {
    BV *use_p = Fsa_Own(Use_Loc, p), *transp_p = Fsa_Own(Transp, p);
    // Stepped values that strength reduction of Q recomputes: used before p's end.
    if (BV *cands = Ffa_Rgn_Set(&Rgn_Cands, q)) {
        for (int32_t c = BV_Find_Next(cands, 0); c >= 0; c = BV_Find_Next(cands, c + 1)) {
            if (!Ffa_In(Biv_Step_Values, c)) continue;
            TN *base = fsa_cand_base(Ffa_TN(c), q);
            if (!base || Ffa_Literal(base) || !ffa_list_pair_match(q, c, base->TN_number)) continue;
            int32_t e = Fsa_Expr(c);
            fsa_put(use_p, e);
            int32_t u;
            for (USE_WALK users(e > 0 ? e : -1); users.next(&u);) fsa_put(use_p, u);
        }
    }
    if (No_Copy_Cands) return;
    // Higher-level candidates built on a copy-derived base change on entry to Q.
    BV *uni = BV_Create_Sparse(S.tn_bits, 0);
    for (BV_ARRAY *a : {&Rgn_Cands_Mul, &Rgn_Cands_Add}) {
        BV *r = Ffa_Rgn_Set(a, q);
        if (!r) continue;
        for (int32_t h = BV_Find_Next(r, 0); h >= 0; h = BV_Find_Next(r, h + 1)) Ffa_Set(uni, h);
    }
    for (int32_t h = BV_Find_Next(uni, 0); h >= 0; h = BV_Find_Next(uni, h + 1)) {
        TN *base = fsa_cand_base(Ffa_TN(h), q);
        if (!base || !Ffa_In_Rgn(&Rgn_Copy_Cands, q, Ffa_Num(base))) continue;
        int32_t e = Fsa_Expr(h);
        fsa_drop(transp_p, e);
        int32_t u;
        for (USE_WALK users(e > 0 ? e : -1); users.next(&u);) {
            int32_t ut = Fsa_Expr_TN(u);
            if (!Ffa_In(uni, ut)) continue;
            fsa_drop(transp_p, u);
            Ffa_Clear(uni, ut);
        }
    }
    BV_Destroy(uni);
}

// Step 2: the PH block `ph` standing for region Q.
void scan_ph(int32_t ph) {
    int32_t q = PH_Region && ph < Cur_BBcnt ? PH_Region[ph] : -1;
    if (q <= 0 || q >= Rgn_Count) return;
    S.improper_note = (Rgn_Table[q]->flags & RGNF_PROPER) == 0;
    LIST *preds = ph < int32_t(Pred_BBs.count) ? &Pred_BBs.lists[ph] : nullptr;
    if (!preds || preds->first == &List_End) return;
    int32_t p = preds->first->value;
    scan_ph_pred(q, p);
    Fsa_Settle(Use_Loc, p);
    Fsa_Settle(Transp, p);
}

// Step 4e: a register copy v := s.
void scan_regcopy(const INS *ins, bool vol) {
    TN *t = ins->INS_TN;
    if (ins->INS_nopnds < 2) return;
    TN *s = ins->INS_opnd[0], *v = ins->INS_opnd[1];
    if (Ffa_Literal(v)) return;
    int32_t ev = fsa_expr_of(v), es = fsa_expr_of(s);
    fsa_drop(S.not_seen, ev);
    bool step = fsa_step_of(t, S.rgn);
    if (!step) {
        fsa_biv_assigned(v);
        fsa_steps_read(s);
        if (!vol && !(v->TN_flags & TN_LOAD)) {
            if (!fsa_has(S.killed_in_blk, es)) {
                fsa_put(S.av, ev);
                fsa_drop(S.killed_in_blk, ev);
            } else {
                fsa_put(S.killed_in_blk, ev);
            }
        }
    } else {
        Ffa_Set_TN(S.stepped, v);
        follow_step(v);
        if (!vol && !Ffa_Literal(s)) Ffa_Set_TN(S.S, s);
    }
    if (Ffa_Has_TN(Biv_TNs, v)) fsa_copy_linked_kill(v);
    fsa_put(S.use, ev);
    fsa_drop(S.transp, ev);
    if (vol && !step) fsa_kill_all_users(v, fsa_expr_of(t));
    else fsa_kill_users(v, t);
    read_operand(s, t);
}

// Step 4 for one instruction.
void scan_ins(INSCH *cell, const BB *bb, bool head_block) {
    const INS *ins = cell->INSCH_ins;
    if (!ins) return;
    int32_t op = ins->INS_opcode;
    TN *t = ins->INS_TN;
    int32_t e = fsa_expr_of(t);
    // a. The first computation in the block.
    bool first = fsa_has(S.first_time, e);
    if (first) {
        fsa_drop(S.first_time, e);
        fsa_drop(S.not_seen, e);
    }
    bool vol = is_volatile(t);
    if (op == OP_REGCOPY) {
        scan_regcopy(ins, vol);
        return;
    }
    if (vol) {
        // f. A volatile result records nothing; a volatile store still assigns.
        if (t && (t->TN_flags & TN_STORE) && !fsa_step_of(t, S.rgn)) {
            TN *m = Ffa_Store_Var(t);
            for_store_targets(t, m, [&](TN *u) {
                fsa_biv_assigned(u);
                fsa_kill(fsa_expr_of(u));
                fsa_kill_all_users(u, e);
            });
        }
        for (int32_t k = 0; k < ins->INS_nopnds; k++) {
            fsa_steps_read(ins->INS_opnd[k]);
            read_operand(ins->INS_opnd[k], t);
        }
        return;
    }
    // b. The recording.
    bool pinned = pinned_always(op) || pinned_trap(op, bb) || pinned_step_value(ins, S.rgn);
    bool dummy = !t || is_dummy(t);
    if (pinned) {
        fsa_put(S.use, e);
        if (t) {
            int32_t u;
            for (USE_WALK users(e > 0 ? e : -1); users.next(&u);) fsa_put(S.use, u);
        }
    } else if (!dummy) {
        if (operand_in(ins, S.killed_in_blk)) {
            fsa_put(S.killed_in_blk, e);
        } else {
            fsa_put(S.av, e);
            fsa_drop(S.killed_in_blk, e);
        }
        bool refuse = false;
        if (S.rgn == 0 && S.improper_note) {
            bool refused_operand = false;
            for (int32_t k = 0; k < ins->INS_nopnds; k++)
                if (Ffa_Has_TN(S.refused, ins->INS_opnd[k])) refused_operand = true;
            if (op == OP_ILDLIT || op == OP_FLDLIT || refused_operand) {
                refuse = true;
                Ffa_Set_TN(S.refused, t);
            }
        }
        bool changed_cand = fsa_cand_of(Ffa_Num(t), S.rgn) && !fsa_has(S.not_changed, e);
        if (first && !changed_cand && !refuse) fsa_put(S.ant, e);
        fsa_steps_computed(cell, cell->INSCH_next, head_block);
    }
    // c. Calls, stores and the candidates stepped before they are computed.
    bool sr_killed = false;
    if (op == OP_UCOPY) {
        fsa_kill_all_users(t, 0);
    } else if (is_call(op) && !(t && (t->TN_flags & TN_STORE))) {
        fsa_put(S.use, e);
        fsa_drop(S.transp, e);
        fsa_kill_all_users(t, 0);
        if (BV *mod = TN_Alias_Vector(t)) {
            for (int32_t u = BV_Find_Next(mod, 0); u >= 0; u = BV_Find_Next(mod, u + 1)) {
                TN *ut = Ffa_TN(u);
                if (!ut) continue;
                fsa_kill(fsa_expr_of(ut));
                fsa_kill_users(ut, nullptr);
                fsa_biv_assigned(ut);
            }
        }
    } else if (t && (t->TN_flags & TN_STORE)) {
        TN *m = Ffa_Store_Var(t);
        if (fsa_step_of(t, S.rgn)) {
            Ffa_Set_TN(S.stepped, m);
            follow_step(m);
        } else if (m && fsa_biv_of(m->TN_number, S.rgn)) {
            for_store_targets(t, m, [&](TN *u) { fsa_biv_assigned(u); });
        }
        std::vector<TN *> targets;
        for_store_targets(t, m, [&](TN *u) { targets.push_back(u); });
        fsa_kill_targets(targets, t);
    } else if (t && !dummy) {
        if ((t->TN_flags & TN_LOAD) && fsa_has(S.use, e)) {
            fsa_drop(S.transp, e);
            if (first) fsa_drop(S.ant, e);
        } else {
            int32_t partner = fsa_cand_of(t->TN_number, S.rgn) ? Ffa_Cand_Iv(t->TN_number, S.rgn) : 0;
            if (partner > 1 && Ffa_In(S.stepped, partner)) {
                fsa_put(S.sr_kill, e);
                fsa_put(S.use, e);
                fsa_drop(S.transp, e);
                sr_killed = true;
            }
            if (!pinned) fsa_steps_derived(cell, head_block);
        }
    }
    // d. Operands.
    if (!dummy && !pinned && !sr_killed && operand_in(ins, S.use)) {
        fsa_put(S.use, e);
        if (!(fsa_cand_of(t->TN_number, S.rgn) && fsa_has(S.not_changed, e))) {
            fsa_drop(S.transp, e);
            if (first) fsa_drop(S.ant, e);
        }
    }
    bool cand = t && fsa_cand_of(t->TN_number, S.rgn);
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        if (!cand) fsa_steps_read(ins->INS_opnd[k]);
        read_operand(ins->INS_opnd[k], t);
    }
    // g. A result that is itself a basic induction variable: assigned, unless it is the load of a
    // memory induction variable of R that R steps.
    if (t && !dummy && Ffa_Has_TN(Biv_TNs, t)) {
        bool mem_iv = (t->TN_flags & TN_LOAD) && Ffa_In_Rgn(&Rgn_Mem_Bivs, S.rgn, t->TN_number) &&
                      fsa_has_step_in(t->TN_number, S.rgn);
        if (!mem_iv) fsa_biv_assigned(t);
    }
}

// Steps 4 and 5 for an ordinary block.
void scan_block(int32_t bb, int32_t slot) {
    BB *b = Opt_BB_Table[bb];
    int32_t rgn = Fsa_BB_Region(bb);
    if (rgn != S.rgn || (b->BB_flag & (BBF_PROPER_HDR | BBF_IMPROPER_HDR))) region_start(rgn, slot);
    block_start(bb);
    bool head_block = rgn > 0 && rgn < Rgn_Count && Rgn_Table[rgn]->hdrbbnum == bb;
    for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) scan_ins(c, b, head_block);
    fsa_follow_foreign(slot);
    read_ending(b);
    if (S.use) {
        BV_Clear_All(S.use);
        or_into(S.use, S.upexp);
    }
}

void free_state() {
    fsa_kill_sets_free();
    for (BV **v : {&S.first_time, &S.killed_in_blk, &S.not_seen, &S.upexp, &S.stepped, &S.refused, &S.kr, &S.C,
                   &S.S, &S.H, &S.D, &S.U}) {
        if (*v) BV_Destroy(*v);
        *v = nullptr;
    }
    S = Local_Scan{};
}

}  // namespace

void get_intra_blk_data(RGN *top, int32_t first, int32_t last) {
    if (!top || !Fsa_BB_Slot || !Opt_BB_Table) return;
    if (first < 0 || first >= Fsa_BB_Slot_Size || last < 0 || last >= Fsa_BB_Slot_Size) return;
    int32_t s0 = Fsa_BB_Slot[first], s1 = Fsa_BB_Slot[last];
    if (s0 < 0 || s1 < s0) return;
    free_state();
    BV *sample = Ant_Loc && Fsa_Slot_Count > 0 ? Ant_Loc[0] : nullptr;
    S.expr_bits = sample && sample->nbits > 0 ? sample->nbits : top->tncnt + 1;
    if (S.expr_bits < 1) S.expr_bits = 1;
    S.tn_bits = Current_TN + 1;
    // The scan's sets are set, filled or cleared at every block and region and hold a few
    // members between: sparse, so that a block costs its own instructions and not the width.
    for (BV **v : {&S.first_time, &S.killed_in_blk, &S.not_seen, &S.upexp}) *v = BV_Create_Sparse(S.expr_bits, 0);
    for (BV **v : {&S.stepped, &S.refused, &S.kr, &S.C, &S.S, &S.H, &S.D, &S.U}) *v = BV_Create_Sparse(S.tn_bits, 0);
    for (int32_t slot = s0; slot <= s1 && slot < Fsa_Slot_Count; slot++) {
        int32_t bb = Fsa_Slot_BB[slot];
        if (bb <= 0 || bb >= Cur_BBcnt || bb >= Opt_BB_Table_Size) continue;  // 1. the dummy entry
        BB *b = Opt_BB_Table[bb];
        if (!b) continue;
        if (b->BB_flag & BBF_PH) scan_ph(bb);  // 2.
        else if (b->BB_flag & BBF_PE) continue;  // 3.
        else {
            scan_block(bb, slot);  // 4, 5.
            for (BV **family : {Ant_Loc, Av_Loc, Use_Loc, Transp, Sr_Transp, Sr_Kill, Not_Changed})
                Fsa_Settle(family, bb);
        }
    }
    free_state();
}
