// The store motion's local information: the bookkeeping of each access, copy and call that the
// invariant motion's walk hands on, and the per-block sets and versions of a region's blocks,
// with the moving of the stores that nothing in the region reads.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "optimizer/motion/sm_shared.h"
#include "optimizer/opt_controls.h"

namespace sm_blocks_impl {

// The TNs whose change count the current block raised, so that the next block starts afresh
// without clearing the whole words array.
std::vector<int32_t> Touched;

template <class F> void each_member(BV *v, F f) {
    if (!v || !v->words) return;
    for (int32_t i = BV_Find_Next(v, 0); i >= 0 && i < v->nbits; i = BV_Find_Next(v, i + 1)) f(i);
}

void bump(int32_t t) {
    if (t < 2 || t >= Sm_Words || !Sm_Changes) return;
    if (Sm_Changes[t] == 0) Touched.push_back(t);
    Sm_Changes[t]++;
}
int32_t count_of(int32_t t) { return t >= 2 && t < Sm_Words && Sm_Changes ? Sm_Changes[t] : 0; }

// A variable is named by its load TN, and a call's vectors list load TNs: a variable the unit
// stores but never loads is in no call's vectors, although the call may read or change it as
// well as any other (an extern or an address-taken one). These are the unit's such variables.
std::vector<int32_t> Stored_Only_Vars;

void reset_counts() {
    for (int32_t t : Touched)
        if (t < Sm_Words) Sm_Changes[t] = 0;
    Touched.clear();
}

void add_vector(BV *to, BV *vec, int32_t except) {
    each_member(vec, [&](int32_t t) {
        if (t != except) Ffa_Set(to, t);
    });
}

// The killed sets take what a copy, a call or a call-like instruction may change; the promoting
// form's set leaves them out at fcm 3, which trusts that nothing outside the loop's own stores
// touches a variable it keeps in a register.
void kill_tn(int32_t R, int32_t t) {
    Ffa_Set(Ffa_Rgn_Set(&Sm_Killed, R), t);
    if (!Sm_Bold) Ffa_Set(Ffa_Rgn_Set(&Sm_Promo_Killed, R), t);
}
void kill_vector(int32_t R, BV *vec) {
    each_member(vec, [&](int32_t t) { kill_tn(R, t); });
}

bool stored_value_pinned(const INS *ins, int32_t R) {
    const TN *v = ins->INS_nopnds > 0 ? ins->INS_opnd[0] : nullptr;
    return v && !Ffa_Literal(v) && Ffa_In_Rgn(&Rgn_Pinned, R, v->TN_number);
}

// The stores of the unit a nested region (its summary through a PE block) may overwrite or whose
// operands it may change: its changed TNs, and in the plain form the loads it reads as well.
void nested_kills(int32_t N, BV *kill) {
    BV *mod = Ffa_Rgn_Set(&Rgn_Mod, N), *killed = Ffa_Rgn_Set(&Sm_Killed, N);
    BV *loads = Sm_Promoting ? nullptr : Ffa_Rgn_Set(&Sm_Inner_Loads, N);
    auto hit = [&](int32_t t) { return Ffa_In(mod, t) || Ffa_In(killed, t) || Ffa_In(loads, t); };
    each_member(Store_TNs, [&](int32_t s) {
        const TN *st = Ffa_TN(s);
        const INS *d = st ? st->TN_def : nullptr;
        int32_t m = Sm_Var(s);
        bool k = m ? hit(m) : false;
        if (!m) each_member(TN_Alias_Vector(st), [&](int32_t t) { k = k || hit(t); });
        for (int32_t i = 0; d && !k && i < d->INS_nopnds; i++)
            if (!Ffa_Literal(d->INS_opnd[i]) && hit(d->INS_opnd[i]->TN_number)) k = true;
        if (k) Ffa_Set(kill, s);
    });
}

// A variable is the TN whose value its stores leave in memory, and the front end gives one TN
// stored to two places (a = x; b = x;) as the variable of both stores. Moving or promoting such a
// variable would take the two locations for one: a store of the variable's own value into the
// other location would be dropped, and only one location stored at the exits. The region's first
// store of each variable is kept here; a store of it elsewhere (another address, or another
// width) puts the variable out of the motion's reach in the region.
std::unordered_map<int32_t, const INS *> Var_Sites;

bool same_location(const INS *a, const INS *b) {
    if (a == b) return true;
    if (!a || !b || a->INS_opcode != b->INS_opcode || a->INS_nopnds != b->INS_nopnds) return false;
    for (int32_t i = 1; i < a->INS_nopnds; i++)
        if (a->INS_opnd[i] != b->INS_opnd[i]) return false;
    return true;
}

void note_site(int32_t R, int32_t m, const INS *store) {
    if (!m) return;
    auto at = Var_Sites.emplace(m, store);
    if (at.second || same_location(at.first->second, store)) return;
    Ffa_Set(Ffa_Rgn_Set(&Sm_Killed, R), m);
    Ffa_Set(Ffa_Rgn_Set(&Sm_Promo_Killed, R), m);
}

}  // namespace sm_blocks_impl

using namespace sm_blocks_impl;

void Sm_Find_Stored_Only_Vars() {
    Stored_Only_Vars.clear();
    each_member(Store_TNs, [&](int32_t s) {
        int32_t m = Sm_Var(s);
        const TN *v = m ? Ffa_TN(m) : nullptr;
        if (v && !(v->TN_flags & TN_LOAD)) Stored_Only_Vars.push_back(m);
    });
    std::sort(Stored_Only_Vars.begin(), Stored_Only_Vars.end());
    Stored_Only_Vars.erase(std::unique(Stored_Only_Vars.begin(), Stored_Only_Vars.end()), Stored_Only_Vars.end());
}

// Alias vectors list load TNs, so a variable the unit stores but never loads is in no other
// access's vector: another store's vector does not put it into the killed set, nor a load's into
// the read set. Only its own store's vector tells what else may touch that memory; when the
// region loads any of that, or stores into it, the variable is killed in the region, as a store
// whose vector held it would have killed it.
void Sm_Kill_Overlapped_Stored_Only(int32_t R) {
    BV *inner_stores = Ffa_Rgn_Set(&Sm_Inner_Stores, R), *inner_loads = Ffa_Rgn_Set(&Sm_Inner_Loads, R);
    auto stored_in_region = [&](int32_t t) {
        LIST *l = Ffa_List(&Var_Stores, t);
        for (LIST_CELL *c = l ? l->first : &List_End; c && c != &List_End; c = c->next)
            if (Ffa_In(Sm_Stores, c->value) || Ffa_In(inner_stores, c->value)) return true;
        return false;
    };
    std::vector<int32_t> killed;
    each_member(Sm_Stores, [&](int32_t s) {
        int32_t m = Sm_Var(s);
        const TN *v = m ? Ffa_TN(m) : nullptr;
        if (!v || (v->TN_flags & TN_LOAD)) return;
        bool hit = false;
        each_member(TN_Alias_Vector(Ffa_TN(s)), [&](int32_t t) {
            hit = hit || (t != m && (Ffa_In(Sm_Loads, t) || Ffa_In(inner_loads, t) || stored_in_region(t)));
        });
        if (hit) killed.push_back(m);
    });
    for (int32_t m : killed) {
        Ffa_Set(Ffa_Rgn_Set(&Sm_Killed, R), m);
        Ffa_Set(Ffa_Rgn_Set(&Sm_Promo_Killed, R), m);
    }
}

int32_t Sm_Store_Version(const INS *store) {
    const TN *s = store->INS_TN;
    int32_t m = Sm_Var(Ffa_Num(s)), v = 0;
    if (m) v += count_of(m);
    else each_member(TN_Alias_Vector(s), [&](int32_t t) { v += count_of(t); });
    for (int32_t i = 0; i < store->INS_nopnds; i++)
        if (!Ffa_Literal(store->INS_opnd[i])) v += count_of(store->INS_opnd[i]->TN_number);
    return v;
}

void Sm_Start_Region(int32_t region) {
    // The cell lists belong to the stores the previous region noted.
    for (BV *s : {Sm_Stores, Sm_Unread_Stores})
        each_member(s, [&](int32_t t) {
            if (size_t(t) < Sm_Store_Cells.size()) Sm_Store_Cells[size_t(t)].clear();
        });
    for (BV *s : {Sm_Stores, Sm_Loads, Sm_Load_Alias, Sm_Unread_Stores, Sm_Path_Killed, Sm_Alias_Blocked,
                  Sm_Marked_Vars, Sm_Subword_Stores, Sm_Entry_Loads, Sm_Must_Exit, Sm_May_Exit, Sm_Partial, Sm_Sink,
                  Sm_Promoted_Vars, Sm_Replaced_Loads, Sm_Hoisted_Loads, Sm_Scratch})
        if (s && s->words) BV_Clear_All(s);
    for (BV_ARRAY *a : {&Sm_Killed, &Sm_Promo_Killed})
        if (BV *s = Ffa_Rgn_Set(a, region)) BV_Clear_All(s);
    Var_Sites.clear();
}

// Sm_Scratch holds, during the walk, every load read so far (the region's own and its nested
// regions'): a store after one of them is not unread.
void Sm_Note_Ins(int32_t R, int32_t bb, INSCH *cell) {
    if (!cell || !cell->INSCH_ins || !Sm_On) return;
    INS *ins = cell->INSCH_ins;
    TN *r = ins->INS_TN;
    int32_t op = ins->INS_opcode, rn = Ffa_Num(r);
    if (op == OP_REGCOPY) {
        TN *v = ins->INS_nopnds >= 2 ? ins->INS_opnd[1] : nullptr;
        if (!Ffa_Literal(v) && !(v->TN_flags & TN_INVARIANT)) kill_tn(R, v->TN_number);
        return;
    }
    if (Sm_Is_Call(ins)) {
        kill_tn(R, rn);
        kill_vector(R, TN_Alias_Vector(r));
        if (Sep_Mod_Ref) kill_vector(R, TN_Ref_Vector(r));
        if (!Call_Touches_No_Memory(ins))
            for (int32_t m : Stored_Only_Vars) kill_tn(R, m);
        return;
    }
    if (Sm_Is_Call_Like(op)) {
        if (rn >= 2) kill_tn(R, rn);
        return;
    }
    if (!r || rn < 2) return;
    if (Sm_Is_Store(ins)) {
        int32_t m = Sm_Var(rn);
        Ffa_Set(Sm_Stores, rn);
        if (rn < Sm_Words) Sm_Store_Ins[rn] = cell;
        // What the store may overwrite besides its variable changes for every other access.
        each_member(TN_Alias_Vector(r), [&](int32_t t) {
            if (t == m) return;
            Ffa_Set(Ffa_Rgn_Set(&Sm_Killed, R), t);
            Ffa_Set(Ffa_Rgn_Set(&Sm_Promo_Killed, R), t);
        });
        note_site(R, m, ins);
        if (Sm_Is_Subword_Store(op)) Ffa_Set(Sm_Subword_Stores, rn);
        bool safe = (Sm_Flags(bb) & BBF_SAFE) != 0;
        if (safe && m && !Sm_Volatile(rn) && !Ffa_In(Sm_Scratch, m) && !stored_value_pinned(ins, R)) {
            Ffa_Set(Sm_Unread_Stores, rn);
            if (size_t(rn) < Sm_Store_Cells.size()) Sm_Store_Cells[size_t(rn)].push_back(cell);
        }
        return;
    }
    if (Sm_Is_Load(ins)) {
        Ffa_Set(Sm_Loads, rn);
        Ffa_Set(Sm_Scratch, rn);
        if (rn < Sm_Words) Sm_Load_Ins[rn] = cell;
        add_vector(Sm_Load_Alias, TN_Alias_Vector(r), rn);
    }
}

void Sm_Note_PE(int32_t R, int32_t pe) {
    if (!Sm_On) return;
    int32_t N = Sm_PE_Region(pe, R);
    if (N <= 0) return;
    for (BV_ARRAY *a : {&Sm_Killed, &Sm_Promo_Killed, &Sm_Inner_Stores, &Sm_Inner_Loads}) {
        BV *to = Ffa_Rgn_Set(a, R), *from = Ffa_Rgn_Set(a, N);
        if (to && from) BV_Or_With(to, from);
    }
    // The stores the nested region keeps are the region's stores too.
    each_member(Ffa_Rgn_Set(&Sm_Inner_Stores, N), [&](int32_t st) {
        const TN *t = Ffa_TN(st);
        note_site(R, Sm_Var(st), t ? t->TN_def : nullptr);
    });
    // What the nested region keeps reading counts as read from here on, and what its loads may
    // read through a pointer is read by this region too.
    each_member(Ffa_Rgn_Set(&Sm_Inner_Loads, N), [&](int32_t l) {
        Ffa_Set(Sm_Scratch, l);
        BV *vec = TN_Alias_Vector(Ffa_TN(l));
        if (vec) add_vector(Sm_Load_Alias, vec, l);
        else Ffa_Set(Sm_Load_Alias, l);
    });
}

int32_t Sm_Same_Store_Version(int32_t bb, INSCH *load_cell) {
    (void)bb;
    if (!load_cell || !load_cell->INSCH_ins) return 0;
    const INS *ld = load_cell->INSCH_ins;
    int32_t var = Ffa_Num(ld->INS_TN);
    if (!Sm_Is_Word_Load(ld->INS_opcode) || var < 2) return 0;
    for (INSCH *c = load_cell->INSCH_prev; c; c = c->INSCH_prev) {
        const INS *ins = c->INSCH_ins;
        if (!ins) continue;
        if (Sm_Is_Call(ins) && Ffa_In(TN_Alias_Vector(ins->INS_TN), var)) return 0;
        if (!Sm_Is_Store(ins) || Sm_Var(Ffa_Num(ins->INS_TN)) != var) continue;
        // The nearest store into the variable decides: right before the load it always gives
        // the value back; further up only while nothing it depends on changed since.
        if (c == load_cell->INSCH_prev) return 1;
        int32_t s = Ffa_Num(ins->INS_TN);
        return s < Sm_Words && Sm_Versions && Sm_Versions[s] == Sm_Store_Version(ins) ? 1 : 0;
    }
    return 0;
}

namespace sm_blocks_impl {

// One block's walk: change counts, gen set with versions, stored variables, loads before stores.
void block_walk(int32_t b, BB *bb, std::vector<INSCH *> &movable) {
    reset_counts();
    BV *gen = Ffa_Rgn_Set(&Sm_Gen, b), *kill = Ffa_Rgn_Set(&Sm_Kill, b);
    BV *stored = Ffa_Rgn_Set(&Sm_Stored_Vars, b), *early = Ffa_Rgn_Set(&Sm_Early_Loads, b);
    std::vector<int32_t> here;  // the stores of this block
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
        INS *ins = c->INSCH_ins;
        if (!ins) continue;
        TN *r = ins->INS_TN;
        int32_t rn = Ffa_Num(r);
        if (ins->INS_opcode == OP_REGCOPY) {
            TN *v = ins->INS_nopnds >= 2 ? ins->INS_opnd[1] : nullptr;
            if (!Ffa_Literal(v)) {
                bump(v->TN_number);
                each_member(TN_Alias_Vector(v), bump);
            }
        } else if (Sm_Is_Call(ins)) {
            bump(rn);
            each_member(TN_Alias_Vector(r), bump);
        } else if (Sm_Is_Store(ins)) {
            int32_t m = Sm_Var(rn);
            if (m) bump(m);
            BV *vec = TN_Alias_Vector(r);
            each_member(vec, [&](int32_t t) {
                if (t != m) bump(t);
            });
            Ffa_Set(gen, rn);
            if (rn < Sm_Words) Sm_Versions[rn] = Sm_Store_Version(ins);
            here.push_back(rn);
            if (m) Ffa_Set(stored, m);
            if (Ffa_In(Sm_Unread_Stores, rn) && (bb->BB_flag & BBF_SAFE)) movable.push_back(c);
        } else if (Sm_Is_Load(ins) && Sm_Reads_Memory(ins->INS_opcode)) {
            if (!Ffa_In(stored, rn)) {
                Ffa_Set(early, rn);
            } else if (Sm_Same_Store_Version(b, c)) {
                continue;  // reads back what the block stored: neither a change nor a load
            } else {
                Ffa_Set(early, rn);
            }
            if (!Sm_Promoting) bump(rn);
        } else if (rn >= 2) {
            bump(rn);
        }
    }
    // Every store of the unit whose version the block changed is killed in it; a store of the
    // block counts from the version it recorded, any other from an untouched state.
    each_member(Store_TNs, [&](int32_t s) {
        const TN *st = Ffa_TN(s);
        if (!st || !st->TN_def) return;
        bool mine = Ffa_In(gen, s);
        int32_t want = mine && s < Sm_Words ? Sm_Versions[s] : 0;
        if (Sm_Store_Version(st->TN_def) == want) return;
        Ffa_Clear(gen, s);
        Ffa_Set(kill, s);
        Ffa_Set(Sm_Path_Killed, s);
    });
    reset_counts();
}

}  // namespace sm_blocks_impl

void Sm_Block_Info(int32_t last_bb, RGN *g) {
    if (!g || !Sm_On) return;
    int32_t R = g->rgnnum;
    std::vector<INSCH *> movable;
    std::vector<int32_t> cells_bb;
    for (int32_t b = Sm_First_BB(g); b <= last_bb && b < Cur_BBcnt; b++) {
        BB *bb = Sm_BB(b);
        if (!bb) continue;
        for (BV_ARRAY *a : {&Sm_Gen, &Sm_Kill, &Sm_Stored_Vars, &Sm_Early_Loads})
            if (BV *s = Ffa_Rgn_Set(a, b)) BV_Clear_All(s);
        if (bb->BB_flag & BBF_PE) {
            BV *kill = Ffa_Rgn_Set(&Sm_Kill, b);
            nested_kills(Sm_PE_Region(b, R), kill);
            if (kill) BV_Or_With(Sm_Path_Killed, kill);
            continue;
        }
        if ((bb->BB_flag & BBF_PH) || !bb->BB_firstINSCH) continue;
        block_walk(b, bb, movable);
        cells_bb.resize(movable.size(), b);
    }
    // A store elsewhere in the unit that may write what this region loads is killed here too.
    each_member(Store_TNs, [&](int32_t s) {
        if (Ffa_In(Sm_Stores, s)) return;
        bool hit = false;
        each_member(TN_Alias_Vector(Ffa_TN(s)), [&](int32_t t) { hit = hit || Ffa_In(Sm_Loads, t); });
        if (hit) Ffa_Set(Sm_Path_Killed, s);
    });
    // The unread invariant stores leave the region, before it or at its exits. An improper
    // region keeps them unless the promotion keeps their variables in registers anyway; a header
    // the front end marked keeps everything in its region.
    if ((g->flags & RGNF_IMPROPER) && !Sm_Promoting) return;
    if (Sm_Flags(g->hdrbbnum) & 0x1) return;
    if (movable.empty()) return;
    // A store that is not its variable's only one may still go to the exits when every path to
    // them ran it after the others.
    Sm_Exit_Availability(g);
    for (size_t i = 0; i < movable.size(); i++) {
        INSCH *c = movable[i];
        INS *ins = c->INSCH_ins;
        TN *s = ins->INS_TN;
        int32_t before = 0;
        if (Sm_Volatile(Ffa_Num(s)) || !Sm_Store_Movable(R, c, &before)) continue;
        if (before ? !Sm_Preholder_Takes_Stores(R) : !Sm_Exits_Take_Stores(R)) continue;
        int32_t sn = Ffa_Num(s);
        if (size_t(sn) < Sm_Store_Cells.size()) {
            CELL_LIST &l = Sm_Store_Cells[size_t(sn)];
            for (size_t k = 0; k < l.size(); k++)
                if (l[k] == c) {
                    l.erase(l.begin() + long(k));
                    break;
                }
        }
        qxv_unlink_moved(s, cells_bb[i], c, g->parntrgnnum, 1);
        if (before) Sm_Hoist_Before_Region(R, ins);
        else Sm_Sink_Before_Exits(R, ins);
    }
}
