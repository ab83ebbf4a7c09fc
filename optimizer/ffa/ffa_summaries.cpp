// The region summaries: one walk over every region's own blocks, inner regions first, a nested
// region's summary taken over through its PE blocks instead of walking its blocks again.
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/run/controls.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/alias/alias_queries.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/ffa/ffa_iv_walk.h"
#include "optimizer/ffa/ffa_tables.h"
#include "optimizer/opt_controls.h"
#include "optimizer/region/opt_graph.h"

namespace ffa_summaries_impl {

// The control table has no name for the row of "intedge".
constexpr int32_t CTRL_INTEDGE_ROW = 54;


// A variable's use list grows to the number of its readers, and every addition asks whether
// the value is on it already: once a list is long, its values are also kept in a set for that
// question, for as long as the summaries are being made (nothing else adds to the lists then).
constexpr uint32_t LONG_USE_LIST = 16;
std::unordered_map<int32_t, std::unordered_set<int32_t>> Long_Use_Lists;

void use(const TN *from, int32_t to) {
    if (Ffa_Literal(from) || to <= 1 || uint32_t(from->TN_number) >= Use_Lists.count) return;
    LIST *l = &Use_Lists.lists[from->TN_number];
    if (l->count < LONG_USE_LIST) {
        List_Add_Unique(l, to);
        return;
    }
    auto it = Long_Use_Lists.find(from->TN_number);
    if (it == Long_Use_Lists.end()) {
        it = Long_Use_Lists.emplace(from->TN_number, std::unordered_set<int32_t>()).first;
        for (LIST_CELL *c = l->first; c != &List_End; c = c->next) it->second.insert(c->value);
    }
    if (it->second.insert(to).second) List_Append(l, to);
}

// Every member of vector v below the TN sets' size, in ascending order.
template <typename F> void each(BV *v, F f) {
    if (!v) return;
    int32_t limit = Opt_Ref_TNs->nbits;
    for (int32_t i = BV_Find_Next(v, 0); i >= 0 && i < limit; i = BV_Find_Next(v, i + 1)) f(i);
}



bool is_add(int32_t op) { return op == OP_IADD || op == OP_UADD; }
bool is_sub(int32_t op) { return op == OP_ISUB || op == OP_USUB; }

bool is_arith(const INS *ins) {
    int32_t op = ins->INS_opcode;
    if (is_add(op) || is_sub(op) || op == OP_IMPY || op == OP_UMPY) return true;
    if (op != OP_UCOPY || Opt_Ctrl.mopt != 4 || !ins->INS_TN) return false;
    if (Ctrl_Int(CTRL_INTEDGE_ROW) != 0) return true;
    return ins->INS_nopnds > 0 && ins->INS_opnd[0] && ins->INS_opnd[0]->TN_size == ins->INS_TN->TN_size;
}


bool reads_memory(int32_t op) {
    return op == OP_LOAD || op == OP_LOADBYTE || op == OP_LOADUBYTE || op == OP_LOADHALF || op == OP_LOADUHALF ||
           op == OP_LOADDOUBLE || op == OP_LOADSDOUBLE || op == OP_LOAD_SCALED || op == OP_LOADDOUBLE_SCALED;
}

// TNs of a unit outside the front end's form: the result of an instruction that reads it, or a
// TN that two different instructions other than register copies and loads compute. Such
// a TN changes in every region that defines it, whatever the copies say.
BV *find_redefined() {
    BV *redefined = BV_Create(Opt_Ref_TNs->nbits, 0);
    std::vector<const INS *> first(size_t(Opt_Ref_TNs->nbits), nullptr);
    for (int32_t b = 1; b < Cur_BBcnt; b++) {
        BB *bb = Opt_BB_Table[b];
        if (!bb || (bb->BB_flag & (BBF_PH | BBF_PE))) continue;
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
            const INS *ins = c->INSCH_ins;
            TN *r = ins->INS_TN;
            if (Ffa_Literal(r) || (r->TN_flags & TN_DUMMY) || r->TN_number >= redefined->nbits) continue;
            for (int32_t k = 0; k < ins->INS_nopnds; k++)
                if (ins->INS_opnd[k] == r) Ffa_Set_TN(redefined, r);
            // Loads of one location may share their LOAD TN; anything else that computes a LOAD TN
            // (the variable a store reads, set to 0 before a loop and to a loaded byte in it) is a
            // second value of it.
            if (ins->INS_opcode == OP_REGCOPY || ((r->TN_flags & TN_LOAD) && reads_memory(ins->INS_opcode))) continue;
            const INS *&f = first[size_t(r->TN_number)];
            if (!f) f = ins;
            else if (f != ins) Ffa_Set_TN(redefined, r);
        }
    }
    return redefined;
}

// The scratch sets of one region.
struct SCRATCH {
    BV *always;      // copy variables and arithmetic results first met in blocks run on every pass
    BV *cond_copy;   // copy variables first met in other blocks
    BV *cond_arith;  // arithmetic results first met in other blocks
    BV *copy_vars;   // every copy variable of the region
    std::vector<std::pair<int32_t, int32_t>> sources;  // (variable, copied value)
};

struct WALK {
    int32_t R;
    int32_t b;
    BB *bb;
    bool safe;
    BV *ref, *mod, *var_def, *defs, *iv_steps, *arith, *am_defs, *am_uses;
    SCRATCH *sc;
    BV *redefined;
    int32_t copies;
};

void enter_ref(WALK &w, const TN *t) {
    Ffa_Set_TN(Opt_Ref_TNs, t);
    Ffa_Set_TN(w.ref, t);
}

void first_seen(BV *mine, BV *other, const TN *t) {
    if (!Ffa_Has_TN(other, t)) Ffa_Set_TN(mine, t);
}

void enter_step(WALK &w, TN *step) {
    Ffa_Set_TN(w.iv_steps, step);
    Ffa_Set_TN(Iv_Step_TNs, step);
    Ffa_Set_TN(Iv_Valid_Steps, step);
    if (Ffa_Step_Cell && is_sub(Ffa_Step_Cell->INSCH_ins->INS_opcode)) Ffa_Set_TN(Iv_Sub_Steps, step);
    if (uint32_t(step->TN_number) < Iv_Step_Rgns.count) List_Add_Unique(&Iv_Step_Rgns.lists[step->TN_number], w.R);
    if (Opt_Ctrl.mopt < 3 && !w.safe && Rgn_Step_List.lists && uint32_t(w.R) < Rgn_Step_List.count)
        List_Append(&Rgn_Step_List.lists[w.R], step->TN_number);
}

void walk_copy(WALK &w, INSCH *cell, TN *r) {
    INS *ins = cell->INSCH_ins;
    if (ins->INS_nopnds < 2) return;
    TN *s = ins->INS_opnd[0], *v = ins->INS_opnd[1];
    if (Ffa_Literal(v)) return;
    use(v, r->TN_number);
    if (r->TN_number >= Opt_TN_Mark && v->TN_def && v->TN_def->INS_opcode != OP_REGCOPY) {
        const INS *d = v->TN_def;
        for (int32_t k = 0; k < d->INS_nopnds; k++)
            if (d->INS_opnd[k] != v) use(d->INS_opnd[k], v->TN_number);
    }
    Rgn_Copies[size_t(w.R)].push_back(cell);
    if (!w.safe) Rgn_Cond_Copies[size_t(w.R)].push_back(cell);
    w.copies++;
    if (!Ffa_Literal(s) && uint32_t(s->TN_number) < Copy_Targets.count)
        List_Add_Unique(&Copy_Targets.lists[s->TN_number], v->TN_number);
    w.sc->sources.emplace_back(v->TN_number, Ffa_Literal(s) ? 1 : s->TN_number);
    Ffa_Set_TN(w.sc->copy_vars, v);
    if (w.safe) first_seen(w.sc->always, w.sc->cond_copy, v);
    else first_seen(w.sc->cond_copy, w.sc->always, v);
    if (!Ffa_Literal(s) && Ffa_Has_TN(w.sc->cond_arith, s)) Ffa_Set_TN(w.defs, v);
    if (v->TN_flags & TN_INVARIANT) {
        Ffa_Set_TN(w.var_def, v);
    } else {
        Ffa_Set_TN(w.mod, v);
        Ffa_Set_TN(w.mod, r);
        if (cell == w.bb->BB_firstINSCH || v == Sp_TN) {
            Ffa_Set_TN(w.var_def, v);
        } else if (ffa_find_iv_step(v, cell->INSCH_prev, s, r, 1)) {
            enter_step(w, r);
        } else {
            Ffa_Set_TN(w.var_def, v);
        }
    }
    if (Aggressive_Motion && (v->TN_flags & TN_LOAD)) Ffa_Set_TN(w.am_defs, v);
}

// Alias vectors are shared: the accesses of one storage area carry its one vector, and the
// loads through pointers (or every load, when the areas are not told apart) the unit's one
// vector of what they may reach. What a vector has already done to the sets, which only grow
// during the walk, is remembered so that the next access with it costs a lookup and not its
// members. The sizes of the sets at that time are kept too: a set grown for a TN made since may
// take members it could not before.
struct VEC_SEEN {
    int32_t ref_region = -1;  // the region whose referenced set took the members, as a load's
    int32_t ref_bits = -1;    // that set's size and Opt_Ref_TNs' then
    int32_t opt_bits = -1;
    int8_t has_volatile = 0;  // 0 not looked at, 1 no member is volatile, 2 one is
    bool in_volatile = false; // the members were put into Volatile_TNs
    int32_t vol_opt_bits = -1, vol_bits = -1;  // Opt_Ref_TNs' and Volatile_TNs' sizes then
};
std::unordered_map<const BV *, VEC_SEEN> Vec_Seen;

int32_t bits_of(const BV *v) { return v ? v->nbits : -1; }

// The members of a load's alias vector enter the referenced sets of the unit and of the region.
void load_refs(WALK &w, BV *vec) {
    if (!vec) return;
    VEC_SEEN &s = Vec_Seen[vec];
    if (s.ref_region == w.R && s.ref_bits == bits_of(w.ref) && s.opt_bits == bits_of(Opt_Ref_TNs)) return;
    each(vec, [&](int32_t t) {
        Ffa_Set(Opt_Ref_TNs, t);
        Ffa_Set(w.ref, t);
    });
    s.ref_region = w.R;
    s.ref_bits = bits_of(w.ref);
    s.opt_bits = bits_of(Opt_Ref_TNs);
}

// The alias vector of a memory access enters the referenced sets; a volatile access (or one
// that may touch a volatile TN) makes the whole vector volatile, and extra the access itself.
void volatile_vector(BV *vec, bool access_volatile, const TN *extra) {
    if (!vec) return;
    VEC_SEEN &s = Vec_Seen[vec];
    if (s.vol_opt_bits != bits_of(Opt_Ref_TNs) || s.vol_bits != bits_of(Volatile_TNs)) {
        s.has_volatile = 0;
        s.in_volatile = false;
        s.vol_opt_bits = bits_of(Opt_Ref_TNs);
        s.vol_bits = bits_of(Volatile_TNs);
    }
    bool any = access_volatile;
    if (!any) {
        if (s.has_volatile == 0) {
            bool found = false;
            each(vec, [&](int32_t t) {
                if (TN_Table[t] && (TN_Table[t]->TN_flags & TN_VOLATILE)) found = true;
            });
            s.has_volatile = found ? 2 : 1;
        }
        any = s.has_volatile == 2;
    }
    if (!any) return;
    if (!s.in_volatile) each(vec, [&](int32_t t) { Ffa_Set(Volatile_TNs, t); });
    s.in_volatile = true;
    if (extra) Ffa_Set_TN(Volatile_TNs, extra);
}

void walk_store(WALK &w, INSCH *cell, TN *r) {
    INS *ins = cell->INSCH_ins;
    Ffa_Set_TN(w.mod, r);
    if (!FFA_No_Store_Motion) Ffa_Set_TN(Store_TNs, r);
    TN *m = Ffa_Store_Var(r);
    bool in_store_var = Store_Var && r->TN_number < Ffa_Max_Words();
    if (!m || Ffa_Literal(m)) {
        if (in_store_var) Store_Var[r->TN_number] = 0;
        m = nullptr;
    } else {
        enter_ref(w, m);
        if (!FFA_No_Store_Motion) {
            if (in_store_var) Store_Var[r->TN_number] = m->TN_number;
            if (uint32_t(m->TN_number) < Var_Stores.count) List_Add_Unique(&Var_Stores.lists[m->TN_number], r->TN_number);
        }
        if (!(m->TN_flags & TN_INVARIANT)) {
            if (m->TN_flags & TN_VOLATILE) {
                Ffa_Set_TN(Volatile_TNs, m);
                Ffa_Set_TN(Volatile_TNs, r);
            }
            Ffa_Set_TN(w.mod, m);
            TN *value = ins->INS_nopnds > 0 ? ins->INS_opnd[0] : nullptr;
            if (m != Sp_TN && value && ffa_find_iv_step(m, cell->INSCH_prev, value, r, 0)) {
                enter_step(w, r);
                TN *sum = Ffa_Step_Cell->INSCH_ins->INS_TN;
                if (sum && sum->TN_number < Arith_TNs->nbits) BV_Clear_Bit(Arith_TNs, sum->TN_number);
                if (w.R != 0 && w.arith && sum && sum->TN_number < w.arith->nbits) BV_Clear_Bit(w.arith, sum->TN_number);
            } else {
                Ffa_Set_TN(w.var_def, m);
                Ffa_Set_TN(w.defs, m);
                Ffa_Record_Store_Site(cell, w.b, w.R);
            }
        }
        use(m, r->TN_number);
        for (int32_t k = 1; k < ins->INS_nopnds; k++) use(ins->INS_opnd[k], m->TN_number);
    }
    BV *vec = TN_Alias_Vector(r);
    each(vec, [&](int32_t t) {
        if (m && t == m->TN_number) return;
        for (BV *s : {Opt_Ref_TNs, w.ref, w.mod, w.var_def, w.defs}) Ffa_Set(s, t);
    });
    if (m && (m->TN_flags & TN_VOLATILE)) volatile_vector(vec, true, nullptr);
    else volatile_vector(vec, false, r);
}

void walk_ins(WALK &w, INSCH *cell) {
    INS *ins = cell->INSCH_ins;
    TN *r = ins->INS_TN;
    int32_t op = ins->INS_opcode;
    ins->INS_mark = 0;
    if (r) {
        if (!(r->TN_flags & TN_DUMMY)) Ffa_Set_TN(w.defs, r);
        enter_ref(w, r);
        if (Ffa_Has_TN(w.redefined, r)) {
            Ffa_Set_TN(w.mod, r);
            Ffa_Set_TN(w.var_def, r);
        }
    }
    if (!r) {
        // Nothing to summarise but the operands.
    } else if (op == OP_REGCOPY) {
        walk_copy(w, cell, r);
    } else if ((op == OP_CALL || op == OP_CALL2 || op == OP_VCALL) && !(r->TN_flags & (TN_STORE | TN_LOAD))) {
        Rgn_Table[w.R]->flags |= RGNF_CALLS;
        Ffa_Set_TN(w.mod, r);
        each(TN_Alias_Vector(r), [&](int32_t t) {
            for (BV *s : {Opt_Ref_TNs, w.ref, w.mod, w.var_def, w.defs}) Ffa_Set(s, t);
        });
        if (Sep_Mod_Ref)
            each(TN_Ref_Vector(r), [&](int32_t t) {
                Ffa_Set(Opt_Ref_TNs, t);
                Ffa_Set(w.ref, t);
            });
    } else if (Ffa_Is_Marker(op)) {
        Ffa_Set_TN(w.mod, r);
    } else if (!w.safe && Ffa_Is_Trapping(op)) {
        Ffa_Set_TN(w.mod, r);
    } else if (r->TN_flags & TN_LOAD) {
        BV *vec = TN_Alias_Vector(r);
        load_refs(w, vec);
        if (r->TN_flags & TN_VOLATILE) {
            Ffa_Set_TN(Volatile_TNs, r);
            volatile_vector(vec, true, nullptr);
        } else {
            volatile_vector(vec, false, nullptr);
        }
        if (Aggressive_Motion) Ffa_Set_TN(w.am_defs, r);
    } else if (r->TN_flags & TN_STORE) {
        walk_store(w, cell, r);
    }
    if (r && is_arith(ins)) {
        Ffa_Set_TN(Arith_TNs, r);
        if (w.R != 0) {
            Ffa_Set_TN(w.arith, r);
            if (w.safe) first_seen(w.sc->always, w.sc->cond_arith, r);
            else first_seen(w.sc->cond_arith, w.sc->always, r);
        }
    }
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        TN *t = ins->INS_opnd[k];
        if (!t) continue;
        if (r) use(t, r->TN_number);
        enter_ref(w, t);
        if (t->TN_flags & TN_VOLATILE) Ffa_Set_TN(Volatile_TNs, t);
        if (Aggressive_Motion && (t->TN_flags & TN_LOAD) && !Ffa_Has_TN(w.am_defs, t)) Ffa_Set_TN(w.am_uses, t);
    }
}

void walk_ending(WALK &w) {
    BB *bb = w.bb;
    switch (bb->BB_ending_type) {
    case BB_LOGIF: enter_ref(w, BB_condval1(bb)); enter_ref(w, BB_condval2(bb)); break;
    case BB_VARGOTO: enter_ref(w, BB_vargoto(bb)); break;
    case BB_RETURN:
        for (TN *t : {BB_return_tn(bb), BB_return_tn2(bb), BB_return_addr(bb)})
            if (t) enter_ref(w, t);
        break;
    default: break;
    }
}

// The region whose summary the PE block pe of region R stands for: the region of the block whose
// exit it is, or the region around that one which is directly nested in R.
int32_t pe_region(int32_t pe, int32_t R) {
    int32_t origin = PE_Origin ? PE_Origin[pe] : -1;
    if (origin < 0 || origin >= Cur_BBcnt) return -1;
    int32_t n = BB_Rgn[origin];
    for (int32_t q = n; q >= 0; q = Rgn_Table[q]->parntrgnnum)
        if (Rgn_Table[q]->parntrgnnum == R) return q;
    return n == R ? -1 : n;
}

void take_nested(int32_t R, int32_t N) {
    if (N < 0 || N >= Rgn_Count || N == R) return;
    BV_Or_With(Ffa_Rgn_Set(&Rgn_Ref, R), Ffa_Rgn_Set(&Rgn_Ref, N));
    BV_Or_With(Ffa_Rgn_Set(&Rgn_Mod, R), Ffa_Rgn_Set(&Rgn_Mod, N));
    BV_Or_With(Ffa_Rgn_Set(&Rgn_Var_Def, R), Ffa_Rgn_Set(&Rgn_Var_Def, N));
    BV_Or_With(Ffa_Rgn_Set(&Rgn_Defs, R), Ffa_Rgn_Set(&Rgn_Defs, N));
    BV_Or_With(Ffa_Rgn_Set(&Rgn_Defs, R), Ffa_Rgn_Set(&Rgn_Mod, N));
}

void summarise(int32_t R, SCRATCH &sc, BV *redefined) {
    RGN *g = Rgn_Table[R];
    // Every region starts its scratch sets empty, the whole graph as well: left over from the
    // region walked before it they would describe copies that are not the graph's own.
    for (BV *s : {sc.always, sc.cond_copy, sc.cond_arith, sc.copy_vars}) BV_Clear_All(s);
    sc.sources.clear();
    WALK w{};
    w.R = R;
    w.ref = Ffa_Rgn_Set(&Rgn_Ref, R);
    w.mod = Ffa_Rgn_Set(&Rgn_Mod, R);
    w.var_def = Ffa_Rgn_Set(&Rgn_Var_Def, R);
    w.defs = Ffa_Rgn_Set(&Rgn_Defs, R);
    w.iv_steps = Ffa_Rgn_Set(&Rgn_Iv_Steps, R);
    w.arith = R != 0 ? Ffa_Rgn_Set(&Rgn_Arith, R) : nullptr;
    w.sc = &sc;
    w.redefined = redefined;
    int32_t first = g->hdrbbnum > 0 ? g->hdrbbnum : 1;
    for (int32_t b = first; b <= g->lastbbnum && b < Cur_BBcnt; b++) {
        BB *bb = Opt_BB_Table[b];
        if (!bb) continue;
        if (bb->BB_flag & BBF_PE) {
            take_nested(R, pe_region(b, R));
            continue;
        }
        if (bb->BB_flag & BBF_PH) continue;
        w.b = b;
        w.bb = bb;
        w.safe = (bb->BB_flag & BBF_SAFE) != 0;
        w.am_defs = Aggressive_Motion ? Ffa_Rgn_Set(&AM_Load_Defs, b) : nullptr;
        w.am_uses = Aggressive_Motion ? Ffa_Rgn_Set(&AM_Load_Uses, b) : nullptr;
        int32_t n = 0;
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
            n++;
            walk_ins(w, c);
        }
        if (n > Max_BB_Ins) Max_BB_Ins = n;
        walk_ending(w);
    }
    if (w.copies > Max_Rgn_Copies) Max_Rgn_Copies = w.copies;
    for (const auto &vs : sc.sources)
        if (BV_Bit(sc.cond_copy, vs.first) && vs.second > 1 && vs.second < sc.copy_vars->nbits &&
            BV_Bit(sc.copy_vars, vs.second))
            Ffa_Set(w.defs, vs.first);
    g->tncnt = R == 0 ? Opt_Last_TN : BV_Count(w.ref);
}

}  // namespace ffa_summaries_impl

using namespace ffa_summaries_impl;

void ffa_region_summaries() {
    if (!Rgn_Table || Rgn_Count <= 0 || !Opt_Ref_TNs) return;
    int32_t bits = Opt_Ref_TNs->nbits;
    SCRATCH sc{BV_Create(bits, 0), BV_Create(bits, 0), BV_Create(bits, 0), BV_Create(bits, 0), {}};
    BV *redefined = find_redefined();
    Vec_Seen.clear();
    RGN *last = Root_RGN;
    while (last->nextrgn) last = last->nextrgn;
    Long_Use_Lists.clear();
    for (RGN *g = last; g; g = g == Root_RGN ? nullptr : g->prevrgn) summarise(g->rgnnum, sc, redefined);
    Long_Use_Lists.clear();
    for (BV *s : {sc.always, sc.cond_copy, sc.cond_arith, sc.copy_vars, redefined}) BV_Destroy(s);
    Vec_Seen.clear();
}

int32_t ffa_find_iv_step(TN *v, INSCH *start, TN *s, TN *step, int32_t walk) {
    Ffa_Step_Cell = nullptr;
    if (!v || !s || !step || Ffa_Literal(s)) return 0;
    for (INSCH *c = start; c; c = walk ? c->INSCH_prev : nullptr) {
        const INS *ins = c->INSCH_ins;
        bool result_s = ins->INS_TN == s;
        if (!walk && !result_s) return 0;
        if (!result_s || ins->INS_nopnds < 2) continue;
        TN *a = ins->INS_opnd[0], *b = ins->INS_opnd[1], *x = nullptr;
        int32_t op = ins->INS_opcode;
        if (a == b) continue;
        if (is_add(op)) x = a == v ? b : b == v ? a : nullptr;
        else if (is_sub(op)) x = a == v ? b : nullptr;
        if (!x) continue;
        if (Iv_Incr && step->TN_number >= 0 && step->TN_number < Ffa_Max_Words()) Iv_Incr[step->TN_number] = x->TN_number;
        Ffa_Step_Cell = c;
        return 1;
    }
    return 0;
}
