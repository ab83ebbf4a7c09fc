// The initialisation of shadows where the decisions insert a derived candidate: the region the
// shadow is made for, the shadow's instruction (a copy of the candidate's, or its operation on
// the base's shadow), the candidates built on it, and the plain insertions that read a shadowed
// candidate (its value is copied out of the shadow first).
#include <algorithm>

#include "core/diag/diag.h"
#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/apply/apply_data.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"
#include "optimizer/region/opt_graph.h"
#include "optimizer/sr/sr_data.h"
#include "optimizer/sr/sr_state.h"

namespace {

// The region whose PH block first follows bb within region `region`, or -1.
int32_t next_ph_region(BB *bb, int32_t region) {
    RGN *g = Rgn_Table && region >= 0 && region < Rgn_Count ? Rgn_Table[region] : nullptr;
    if (!g || !bb) return -1;
    bool after = false;
    for (int32_t i = 0, n = Fsa_Rgn_Size(g); i < n; i++) {
        int32_t b = Fsa_Rgn_BB(g, i);
        if (b == bb->BB_id) {
            after = true;
            continue;
        }
        BB *x = Sr_BB(b);
        if (after && x && (x->BB_flag & BBF_PH) && PH_Region && b < Cur_BBcnt) return PH_Region[b];
    }
    return -1;
}

bool cand_or_base(int32_t t, int32_t r) {
    return Sr_In_Rgn(&Rgn_Cands, r, t) || Sr_In_Rgn(&Rgn_Cands_Mul, r, t) || Sr_In_Rgn(&Rgn_Cands_Add, r, t);
}

// The region a candidate inserted in bb gets its shadow for, -1 for a plain insertion.
int32_t shadow_region(int32_t t, BB *bb, int32_t region) {
    int32_t q = next_ph_region(bb, region);
    int32_t r = q > 0 ? sr_find_candidate_region(t, q, -1) : -1;
    if (r < 0 && cand_or_base(t, region)) r = region;
    return r;
}

void push_active_tn(int32_t t, const char *text) {
    int32_t limit = Sr_Active_TN_Limit();
    if (int32_t(Sr.active_tns.size()) >= limit) VX_INTERNAL_ERROR(text, limit);
    Sr.active_tns.push_back(t);
}

bool waiting_in_block(TN *o, BB *bb) {
    int32_t n = Sr_Num(o);
    if (n < 2 || Sr_Placed(n)) return false;
    return Sr_Decided(Qinsert, bb->BB_id, Fsa_Expr(n));
}

void queue(INS *ins, int32_t tn, int32_t e, int32_t state, int32_t region, int32_t active) {
    int32_t limit = Sr_Pending_Limit();
    if (int32_t(Sr.pending.size()) >= limit) VX_INTERNAL_ERROR("apply_opt/qins: Last_Pending_Ix reached %d", limit);
    Sr.pending.push_back({ins, tn, e, state, region, active});
}

INS *plain_computation(TN *d, BB *bb, int32_t depth = 0);

bool written_in(const TN *o, BB *bb) {
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
        INS *i = c->INSCH_ins;
        if (i && (i->INS_TN == o || (i->INS_opcode == OP_REGCOPY && i->INS_nopnds >= 2 && i->INS_opnd[1] == o)))
            return true;
    }
    return false;
}

// Whether operand o holds its value at the end of bb before the insertion: literal, a
// variable, available on entry, computed in bb, or an expression inserted in bb already.
bool holds_value(TN *o, BB *bb, int32_t before_e) {
    if (!o || TN_Is_Literal(o) || !o->TN_def || (o->TN_flags & TN_DUMMY)) return true;
    if (Sr_In(Unit_Inv, o->TN_number)) return true;
    // A variable counts as holding its candidate's value only where this block assigns it.
    if (o->TN_flags & TN_RADICAL) return written_in(o, bb) || Sr_Is_Copy(o->TN_def->INS_opcode);
    int32_t e = Fsa_Expr(o->TN_number);
    if (e <= 0) return true;
    if (Sr_In(Fsa_At(Av_In, bb->BB_id), e)) return true;
    if (e < before_e && Sr_Decided(Qinsert, bb->BB_id, e)) return true;
    return Apply_Computed_In(bb, o) != 0;
}

// The computation of candidate d inserted as it is, at the end of bb. An operand built on the
// loop's variable that holds no value there yet (a candidate whose computation stays in the
// loop, or a variable the loop assigns from one) is computed first from its own definition: a
// fresh TN stands for a variable, so that the variable keeps its value.
INS *plain_computation(TN *d, BB *bb, int32_t depth) {
    INS *def = d->TN_def;
    int32_t n = def->INS_nopnds;
    std::vector<TN *> opnds(size_t(n > 0 ? n : 1), nullptr);
    bool changed = false;
    int32_t e = Fsa_Expr(d->TN_number);
    for (int32_t i = 0; i < n; i++) {
        TN *o = def->INS_opnd[i];
        opnds[size_t(i)] = o;
        // A variable the loop assigns by a copy of a candidate: that candidate's value, made
        // into a fresh TN, so that the variable keeps its own.
        if (depth <= 8 && o && !TN_Is_Literal(o) && (o->TN_flags & TN_RADICAL) && !written_in(o, bb)) {
            TN *src = nullptr;
            for (int32_t q : Sr_List_Values(&Cand_Rgns, d->TN_number))
                if (!src) src = Sr_Copy_Source(o->TN_number, q);
            if (src && src->TN_size == o->TN_size && src->TN_def && Apply_Computed_In(bb, src)) {
                // The candidate itself was just placed here: its TN holds the value.
                opnds[size_t(i)] = src;
                changed = true;
                continue;
            }
            if (src && src->TN_size == o->TN_size && src->TN_def) {
                INS *sd = plain_computation(src, bb, depth + 1);
                TN *fresh = Apply_New_TN(o->TN_size, (o->TN_flags & TN_FLOAT) ? 1 : 0);
                Apply_Insert_At_End(bb, Make_INS_Array(sd->INS_AST, sd->INS_opcode, fresh, fresh->TN_size, 1, 0,
                                                       sd->INS_nopnds, sd->INS_opnd));
                opnds[size_t(i)] = fresh;
                changed = true;
                continue;
            }
        }
        if (depth > 8 || holds_value(o, bb, e) || Sr_Is_Copy(o->TN_def->INS_opcode) || o->TN_def == def) continue;
        INS *od = o->TN_def;
        if (od->INS_opcode == OP_LOAD || od->INS_opcode == OP_STORE || od->INS_opcode == OP_CALL) continue;
        bool variable = (o->TN_flags & TN_RADICAL) != 0;
        INS *first = plain_computation(o, bb, depth + 1);
        if (variable) {
            TN *fresh = Apply_New_TN(o->TN_size, (o->TN_flags & TN_FLOAT) ? 1 : 0);
            INS *c = Make_INS_Array(first->INS_AST, first->INS_opcode, fresh, fresh->TN_size, 1, 0, first->INS_nopnds,
                                    first->INS_opnd);
            Apply_Insert_At_End(bb, c);
            opnds[size_t(i)] = fresh;
            changed = true;
        } else {
            Apply_Insert_At_End(bb, first);
        }
    }
    if (!changed) return def;
    INS *made = Make_INS_Array(def->INS_AST, def->INS_opcode, d, d->TN_size, 1, 0, n, opnds.data());
    made->INS_st = def->INS_st;
    return made;
}

}  // namespace

// Places the register copy shadow -> operand in front of a reader when the operand is a
// candidate given a shadow for region r that bb has not placed yet.
void Sr_Copy_Out_Operand(TN *o, int32_t r, BB *bb) {
    int32_t n = Sr_Num(o);
    auto only = Sr.shadow_only.find(n);
    if (only != Sr.shadow_only.end()) {
        TN *T = only->second;
        Sr.shadow_only.erase(only);
        Apply_Insert_At_End(bb, Apply_Make_Regcopy(T, o));
        return;
    }
    if (n < 2 || Sr_Placed(n)) return;
    TN *T = Sr_Shadow(n, r);
    if (!T || T == o) return;
    Apply_Insert_At_End(bb, Apply_Make_Regcopy(T, o));
    Sr_Mark_Placed(n);
}

int32_t Sr_Is_Derived_TN(int32_t tn) { return Sr_List_Values(&Cand_Rgns, tn).empty() ? 0 : 1; }

void Sr_Insert_Candidate(int32_t e, BB *bb, int32_t region, int32_t last_bb) {
    TN *d = Sr_TN(Fsa_Expr_TN(e));
    if (!d || !d->TN_def || !bb) return;
    if (!Mgo_Do_SR) {
        Apply_Insert_At_End(bb, plain_computation(d, bb));
        return;
    }
    Sr_Enter_Block(bb);
    if (Sr_Placed(d->TN_number)) return;
    push_active_tn(d->TN_number, "apply_opt/qins: last_active_TNs_ix is %d");
    process_ebcand_or_ccand(d, Sr_Base_Of(d->TN_def, d->TN_number, region), d->TN_def, region, bb, last_bb, 0, -1);
    Sr.active_tns.pop_back();
}

void process_ebcand_or_ccand(TN *cand, TN *base, INS *ins, int32_t region, BB *bb, int32_t last_bb, int32_t flags,
                             int32_t active_ix) {
    if ((flags & SR_DERIVED) && active_ix <= -1)
        VX_INTERNAL_ERROR("process_ebcand_or_ccand: cur_active_rgcps_ix %d is not > -1", active_ix);
    if (!cand || !ins || !bb) return;
    // Step 1: without strength reduction the candidate is computed where it is inserted.
    if (!Mgo_Do_SR) {
        Apply_Insert_At_End(bb, ins == cand->TN_def ? plain_computation(cand, bb) : ins);
        return;
    }
    Sr_Enter_Block(bb);
    int32_t d = cand->TN_number;
    if (Sr_Placed(d)) return;
    // Step 2: the region the shadow is for.
    int32_t R = (flags & SR_DERIVED) ? region : shadow_region(d, bb, region);
    if (R < 0) {
        // A plain insertion, held back while an operand waits for its shadow.
        if (!Sr_Queue_Plain(ins, Fsa_Expr(d), bb, region)) Apply_Insert_At_End(bb, ins);
        return;
    }
    Sr_Room(R);
    int32_t base_n = Sr_Num(base);
    bool base_stepped = Sr_List_Has(&Rgn_Bivs, R, base_n);
    TN *base_shadow = base_n >= 2 && !base_stepped ? Sr_Shadow(base_n, R) : nullptr;
    int32_t e = Fsa_Expr(d);
    if ((base_stepped || base_shadow) && !(flags & SR_DERIVED) && Sr_In_Rgn(&Rgn_Pre_Exprs, R, e) &&
        sr_defer_to_region_entry(bb->BB_id, last_bb, e, R)) {
        Apply_Insert_At_End(bb, ins);
        Sr_Mark_Placed(d);
        return;
    }
    // A base that is itself a candidate of R to be inserted here goes first.
    if (!base_stepped && !base_shadow && base_n >= 2 && cand_or_base(base_n, R) &&
        waiting_in_block(base, bb) && Sr_TN(base_n) && Sr_TN(base_n)->TN_def &&
        std::find(Sr.active_tns.begin(), Sr.active_tns.end(), base_n) == Sr.active_tns.end()) {
        TN *b = Sr_TN(base_n);
        push_active_tn(base_n, "process_ebcand_or_ccand: last_active_TNs_ix is %d");
        process_ebcand_or_ccand(b, Sr_Base_Of(b->TN_def, base_n, R), b->TN_def, region, bb, last_bb, 0, -1);
        Sr.active_tns.pop_back();
        base_shadow = Sr_Shadow(base_n, R);
    }
    // Step 3: the shadow and its instruction.
    TN *T = Apply_New_TN(cand->TN_size, (cand->TN_flags & TN_FLOAT) ? 1 : 0);
    if (T->TN_number >= Sr_Shadow_Limit())
        VX_INTERNAL_ERROR("process_ebcand_or_ccand: TNshadow%d is out of range", T->TN_number);
    int32_t n = ins->INS_nopnds;
    std::vector<TN *> opnds(size_t(n > 0 ? n : 1), nullptr);
    for (int32_t i = 0; i < n; i++) {
        TN *o = ins->INS_opnd[i];
        if (base_shadow && o == base) o = base_shadow;
        else Sr_Copy_Out_Operand(o, R, bb);
        opnds[size_t(i)] = o;
    }
    INS *init = Make_INS_Array(ins->INS_AST, ins->INS_opcode, T, T->TN_size, 1, 0, n, opnds.data());
    init->INS_st = ins->INS_st;
    Apply_Insert_At_End(bb, init);
    // Step 4: the records of the shadow.
    Sr_Add_Shadow(d, T, R);
    Sr_Mark_Placed(d);
    Sr.shadow_only[d] = T;
    std::vector<int32_t> chain;
    if (base_shadow) {
        auto it = Sr.chains.find(base_shadow->TN_number);
        chain.push_back(base_n);
        if (it != Sr.chains.end()) chain.insert(chain.end(), it->second.begin(), it->second.end());
    } else if (base_n >= 2) {
        chain.push_back(base_n);
    }
    Sr.chains[T->TN_number] = chain;
    Sr.shadow_active[T->TN_number] = active_ix;
    // Step 5: the candidates built on d, then the queue.
    find_target_deriv_cand(cand, R, bb, last_bb, active_ix);
    if (Sr_Pending_Count()) sr_place_pending(bb, region, last_bb);
}

void find_target_deriv_cand(TN *tn, int32_t region, BB *bb, int32_t last_bb, int32_t active_ix) {
    if (!tn || !bb || region < 0) return;
    int32_t t = tn->TN_number;
    // The steps of the variable the chain goes back to enter the active table.
    int32_t iv = 0;
    {
        std::vector<int32_t> rg = Sr_List_Values(&Cand_Rgns, t), ivs = Sr_List_Values(&Cand_Ivs, t);
        for (size_t i = 0; i < rg.size() && i < ivs.size(); i++)
            if (rg[i] == region) iv = ivs[i];
    }
    size_t mark = Sr.active_steps.size();
    int32_t depth = active_ix >= 0 && size_t(active_ix) < Sr.active_steps.size() ? Sr.active_steps[size_t(active_ix)].depth + 1 : 0;
    if (region < int32_t(Rgn_Copies.size()))
        for (INSCH *c : Rgn_Copies[size_t(region)]) {
            INS *s = c ? c->INSCH_ins : nullptr;
            if (!s || s->INS_nopnds < 2 || Sr_Num(s->INS_opnd[1]) != iv || !Sr_In(Iv_Step_TNs, Sr_Num(s->INS_TN))) continue;
            int32_t limit = Sr_Active_Step_Limit();
            if (int32_t(Sr.active_steps.size()) >= limit)
                VX_INTERNAL_ERROR("find_target_deriv_cand: Last_Active_Rgcps_Ix reached %d", limit);
            Sr.active_steps.push_back({c, depth});
        }
    int32_t ix = Sr.active_steps.size() > mark ? int32_t(mark) : active_ix;
    // The candidates of the region built on t and inserted in this block as well.
    for (int32_t d : Sr_List_Values(&Iv_Derived, iv)) {
        TN *c = Sr_TN(d);
        if (!c || !c->TN_def || d == t || Sr_Placed(d) || !waiting_in_block(c, bb)) continue;
        if (!sr_pair_matches(d, region, iv)) continue;
        if (Sr_Base_Of(c->TN_def, d, region) != tn) continue;
        push_active_tn(d, "process_ebcand_or_ccand: last_active_TNs_ix is %d");
        process_ebcand_or_ccand(c, tn, c->TN_def, region, bb, last_bb, ix >= 0 ? SR_DERIVED : 0, ix);
        Sr.active_tns.pop_back();
    }
    Sr.active_steps.resize(mark);
}

int32_t Sr_Queue_Plain(INS *ins, int32_t e, BB *bb, int32_t region) {
    if (!Mgo_Do_SR || !ins || !bb) return 0;
    Sr_Enter_Block(bb);
    for (int32_t i = 0; i < ins->INS_nopnds; i++)
        if (waiting_in_block(ins->INS_opnd[i], bb) && Sr_Shadow(Sr_Num(ins->INS_opnd[i]), region) == nullptr &&
            ins->INS_opnd[i] != ins->INS_TN) {
            queue(ins, Sr_Num(ins->INS_TN), e, SR_WAIT_INS, region, -1);
            return 1;
        }
    int32_t R = shadow_region(Sr_Num(ins->INS_TN), bb, region);
    for (int32_t i = 0; i < ins->INS_nopnds; i++) Sr_Copy_Out_Operand(ins->INS_opnd[i], R >= 0 ? R : region, bb);
    return 0;
}

void Sr_Note_Step_Value(int32_t t, BB *bb, int32_t region, int32_t) {
    if (!bb || region < 0 || !Sr_In(Biv_Step_Values, t)) return;
    std::vector<int32_t> l = Sr_List_Values(&Step_Value_Lists, region);
    bool neg = std::find(l.begin(), l.end(), -t) != l.end();
    bool pos = std::find(l.begin(), l.end(), t) != l.end();
    if (!neg && (pos || !sr_inserted_in_region(Fsa_Expr(t), region))) return;
    Sr_Room(region);
    Sr.step_values[size_t(region)].insert(t);
}
