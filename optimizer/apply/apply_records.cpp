// Step 6 of the application, region by region from the top: what induction-variable replacement
// and load hoisting read once the application is done. Per block: Oinsert is narrowed to what the
// region also deletes, the candidate loads of hoisting are recorded, the definitions and uses of
// the induction range go into the storage of Ypp_In (DEF) and Ypp_Out (USE), strength reduction
// places its updates after each induction step, and the storage of Oinsert (LIVE_OUT) is cleared
// for replacement's liveness. With hoisting on, the region's steps and loads are then pruned to
// the pairs hoisting can use.
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "core/md/opcode_codes.h"
#include "core/support/lists.h"
#include "optimizer/alias/alias_queries.h"
#include "optimizer/apply/apply_data.h"
#include "optimizer/apply/apply_walk.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"
#include "optimizer/sr/sr_data.h"

namespace {

BV *rgn_set(BV_ARRAY *a, int32_t r) {
    if (!a->base || r < int32_t(a->lower) || r >= int32_t(a->lower + a->count)) return nullptr;
    return BV_Array_At(a, uint32_t(r));
}

bool is_call(int32_t op) { return op == OP_CALL || op == OP_CALL2 || op == OP_VCALL; }

bool list_has(ARY *a, int32_t i, int32_t v) {
    if (!a->lists || i < 0 || uint32_t(i) >= a->count) return false;
    return List_Member(&a->lists[i], v);
}

// DEF and USE of one block: only TNs of the induction range, by expression number; a use counts
// only before the block defines the TN.
struct Range_Sets {
    BV *def = nullptr, *use = nullptr;
    void defines(const TN *t) {
        if (!in_range(t)) return;
        Apply_Set(def, Apply_Expr_Of(t));
    }
    void uses(const TN *t) {
        if (!in_range(t)) return;
        int32_t e = Apply_Expr_Of(t);
        if (!Apply_In(def, e)) Apply_Set(use, e);
    }
    bool in_range(const TN *t) const {
        if (!def || !use || !t || TN_Is_Literal(t) || First_Biv < 0) return false;
        return t->TN_number >= First_Biv && t->TN_number <= Last_Biv;
    }
};

void record_def_use(const INS *ins, Range_Sets &rs) {
    TN *t = ins->INS_TN;
    if (ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds >= 2) {
        rs.uses(ins->INS_opnd[0]);
        rs.defines(ins->INS_opnd[1]);
        return;
    }
    for (int32_t k = 0; k < ins->INS_nopnds; k++) rs.uses(ins->INS_opnd[k]);
    if (!t) return;
    rs.defines(t);
    bool store = (t->TN_flags & TN_STORE) != 0;
    if (store || is_call(ins->INS_opcode)) {
        BV *a = TN_Alias_Vector(t);
        if (a && a->words) {
            for (int32_t u = BV_Find_Next(a, 0); u >= 0; u = BV_Find_Next(a, u + 1))
                if (u >= 2 && u < Current_TN) rs.defines(TN_Table[u]);
        } else if (store && (t->TN_flags & TN_HAS_XTN) && t->TN_xtn) {
            rs.defines(t->TN_xtn->XTN_match);
        }
    }
}

// A candidate base of region r, for the loads hoisting may carry across iterations.
bool candidate_base(const TN *t, int32_t r) {
    if (!t || TN_Is_Literal(t)) return false;
    int32_t n = t->TN_number;
    if (Apply_In(rgn_set(&Rgn_Cands, r), n) || Apply_In(rgn_set(&Rgn_Cands_Mul, r), n) ||
        Apply_In(rgn_set(&Rgn_Cands_Add, r), n))
        return true;
    return !No_Copy_Cands && Apply_In(rgn_set(&Rgn_Copy_Cands, r), n);
}

bool invariant_offset(const TN *t, int32_t r) {
    if (!t) return false;
    if (TN_Is_Literal(t)) return true;
    return Apply_In(Unit_Inv, t->TN_number) || Apply_In(rgn_set(&Rgn_Inv, r), t->TN_number);
}

void record_load(INSCH *cell, int32_t bb, const BB *b, int32_t r) {
    const INS *ins = cell->INSCH_ins;
    TN *t = ins->INS_TN;
    if (!(b->BB_flag & BBF_SAFE) || !t || !(t->TN_flags & TN_LOAD) || ins->INS_nopnds != 2) return;
    if (Apply_In(rgn_set(&Hoist_Stored, r), t->TN_number)) return;
    if (!candidate_base(ins->INS_opnd[0], r) || !invariant_offset(ins->INS_opnd[1], r)) return;
    if (size_t(r) >= Hoist_Loads.size() || size_t(r) >= Hoist_Load_BBs.size()) return;
    Hoist_Loads[size_t(r)].push_back(cell);
    Hoist_Load_BBs[size_t(r)].push_back(bb);
}

// An induction step of r: a register copy into a stepped variable of r that the flow-free
// analysis found as a step of r.
bool induction_step(const INS *ins, int32_t r) {
    if (ins->INS_opcode != OP_REGCOPY || ins->INS_nopnds < 2 || !ins->INS_TN) return false;
    int32_t s = ins->INS_TN->TN_number;
    if (!Apply_In(Iv_Step_TNs, s) || !list_has(&Iv_Step_Rgns, s, r)) return false;
    const TN *v = ins->INS_opnd[1];
    return v && !TN_Is_Literal(v) && list_has(&Rgn_Bivs, r, v->TN_number);
}

// The variable an update of hoisting's step list advances.
TN *update_temp(const INSCH *cell) {
    const INS *ins = cell ? cell->INSCH_ins : nullptr;
    if (!ins) return nullptr;
    if (ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds >= 2) return ins->INS_opnd[1];
    return ins->INS_TN;
}

// Hoisting pairs loads off one temporary that a single update advances: an update that is not the
// only one of its temporary, or whose temporary no recorded load is based on, goes, and so do the
// loads based on the temporary of an update that went.
void prune_hoisting(int32_t r) {
    if (size_t(r) >= Hoist_Steps.size() || size_t(r) >= Hoist_Loads.size()) return;
    std::vector<INSCH *> &steps = Hoist_Steps[size_t(r)];
    std::vector<INSCH *> &loads = Hoist_Loads[size_t(r)];
    std::vector<int32_t> &load_bbs = Hoist_Load_BBs[size_t(r)];
    std::map<const TN *, int32_t> updates;
    for (INSCH *c : steps) updates[update_temp(c)]++;
    std::set<const TN *> bases;
    for (INSCH *c : loads) bases.insert(c->INSCH_ins->INS_opnd[0]);
    std::set<const TN *> dropped;
    std::vector<INSCH *> kept_steps;
    for (INSCH *c : steps) {
        const TN *v = update_temp(c);
        if (!v || updates[v] != 1 || !bases.count(v)) dropped.insert(v);
        else kept_steps.push_back(c);
    }
    steps.swap(kept_steps);
    std::vector<INSCH *> kept_loads;
    std::vector<int32_t> kept_bbs;
    for (size_t i = 0; i < loads.size(); i++) {
        if (dropped.count(loads[i]->INSCH_ins->INS_opnd[0])) continue;
        kept_loads.push_back(loads[i]);
        kept_bbs.push_back(i < load_bbs.size() ? load_bbs[i] : -1);
    }
    loads.swap(kept_loads);
    load_bbs.swap(kept_bbs);
}

void region_records(const RGN *q) {
    int32_t r = q->rgnnum;
    bool ivr = Mgo_Do_IVR && !(q->flags & RGNF_IMPROPER);
    BV *pre = rgn_set(&Rgn_Pre_Exprs, r);
    if (!ivr && !Mgo_Do_Hoist && Apply_Empty(pre)) return;
    Sr_Prepare_Region(r);
    if (Mgo_Incr_TN) memset(Mgo_Incr_TN, 0, sizeof(TN *) * size_t(Mgo_Expr_Words));
    if (Mgo_Incr_Tree) memset(Mgo_Incr_Tree, 0, sizeof(ND *) * size_t(Mgo_Expr_Words));
    std::set<const INSCH *> steps_done;
    Apply_For_Blocks(q, [&](int32_t bb, BB *b) {
        Range_Sets rs;
        if (ivr) {
            rs.def = Fsa_At(Ivr_Ypp_In, bb);
            rs.use = Fsa_At(Ivr_Ypp_Out, bb);
            for (BV *v : {rs.def, rs.use, Fsa_At(Ivr_Qdelete, bb)})
                if (v && v->words) BV_Clear_All(v);
        }
        if (bb >= 1 && Apply_Ordinary(b)) {
            if (BV *oi = Fsa_At(Oinsert, bb))
                for (int32_t e = BV_Find_Next(oi, 0); e >= 0; e = BV_Find_Next(oi, e + 1))
                    if (!Apply_In(pre, e) || Apply_Is_Held(Apply_Expr_TN(e))) BV_Clear_Bit(oi, e);
            for (INSCH *cell = b->BB_firstINSCH; cell; cell = cell->INSCH_next) {
                INS *ins = cell->INSCH_ins;
                if (!ins) continue;
                if (Mgo_Do_Hoist) record_load(cell, bb, b, r);
                if (ivr) record_def_use(ins, rs);
                if (induction_step(ins, r) && steps_done.insert(cell).second) sr_update_at_step(r, b, cell);
            }
            if (ivr) {
                if (b->BB_ending_type == BB_LOGIF) {
                    rs.uses(BB_condval1(b));
                    rs.uses(BB_condval2(b));
                } else if (b->BB_ending_type == BB_VARGOTO) {
                    rs.uses(BB_vargoto(b));
                } else if (b->BB_ending_type == BB_RETURN) {
                    rs.uses(BB_return_tn(b));
                    rs.uses(BB_return_tn2(b));
                }
            }
        }
        if (ivr)
            if (BV *lo = Fsa_At(Ivr_Oinsert, bb))
                if (lo->words) BV_Clear_All(lo);
    });
    if (Mgo_Do_Hoist) prune_hoisting(r);
}

}  // namespace

void apply_region_records(RGN *top, RGN *last) {
    for (RGN *q = top; q; q = q->nextrgn) {
        region_records(q);
        if (q == last) break;
    }
    Mgo_Loads_Recorded = 0;
    for (const std::vector<INSCH *> &l : Hoist_Loads)
        if (!l.empty()) Mgo_Loads_Recorded = 1;
}
