// The store motion of one region: which stores leave it (before it or at its exits) and which
// variables the promotion keeps in their TN through it. The local information and the two
// data-flow problems are in sm_blocks.cpp and sm_flow.cpp; the promotion and the placing of the
// chosen stores are in sm_promote.cpp and sm_sink.cpp.
#include <vector>

#include "optimizer/ffa/ffa_use_lists.h"
#include "optimizer/motion/sm_shared.h"

namespace sm_region_impl {

template <class F> void each_member(BV *v, F f) {
    if (!v || !v->words) return;
    for (int32_t i = BV_Find_Next(v, 0); i >= 0 && i < v->nbits; i = BV_Find_Next(v, i + 1)) f(i);
}

bool is_exit_of(int32_t r, int32_t b) { return Ffa_List_Has(&Rgn_Exits, r, b); }

// 1 when every operand of ins from index `from` on is a literal or invariant in R.
bool operands_invariant(const INS *ins, int32_t R, int32_t from) {
    for (int32_t i = from; i < ins->INS_nopnds; i++) {
        const TN *t = ins->INS_opnd[i];
        if (!Ffa_Literal(t) && !Ffa_In_Rgn(&Rgn_Inv, R, t->TN_number)) return false;
    }
    return true;
}

// The number of stores into m that R holds or its nested regions keep.
int32_t stores_into(int32_t m, int32_t R) {
    int32_t n = 0;
    LIST *l = Ffa_List(&Var_Stores, m);
    for (LIST_CELL *c = l ? l->first : &List_End; c && c != &List_End; c = c->next)
        if (Ffa_In(Sm_Stores, c->value) || Ffa_In_Rgn(&Sm_Inner_Stores, R, c->value)) n++;
    return n;
}

// 1 when a nested region keeps a store into m (its memory then changes behind R's back).
bool nested_stores_into(int32_t m, int32_t R) {
    LIST *l = Ffa_List(&Var_Stores, m);
    for (LIST_CELL *c = l ? l->first : &List_End; c && c != &List_End; c = c->next)
        if (Ffa_In_Rgn(&Sm_Inner_Stores, R, c->value) && !Ffa_In(Sm_Stores, c->value)) return true;
    return false;
}

bool loaded_in(int32_t t, int32_t R) { return Ffa_In(Sm_Loads, t) || Ffa_In_Rgn(&Sm_Inner_Loads, R, t); }

void cut_to_stores(BV *s) { BV_And_With(s, Sm_Stores); }

// The stores available where R's exits leave it: for each PE the intersection of its sources'
// out sets inside the slice; `must` the intersection over the PEs, `may` their union.
void exit_sets(const RGN *g, BV *must, BV *may) {
    int32_t R = g->rgnnum;
    bool first = true;
    BV_Clear_All(must);
    if (may) BV_Clear_All(may);
    BV *pe_set = BV_Create(must->nbits, 0);
    LIST *pes = Ffa_List(&Rgn_Exits, R);
    for (LIST_CELL *c = pes ? pes->first : &List_End; c && c != &List_End; c = c->next) {
        bool any = false;
        LIST *preds = Ffa_List(&Pred_BBs, c->value);
        for (LIST_CELL *p = preds ? preds->first : &List_End; p && p != &List_End; p = p->next) {
            BV *out = Sm_In_Slice(g, p->value) ? Ffa_Rgn_Set(&Sm_Av_Out, p->value) : nullptr;
            if (!out) continue;
            if (!any) BV_Assign(pe_set, out);
            else BV_And_With(pe_set, out);
            any = true;
        }
        if (!any) BV_Clear_All(pe_set);
        if (first) BV_Assign(must, pe_set);
        else BV_And_With(must, pe_set);
        if (may) BV_Or_With(may, pe_set);
        first = false;
    }
    BV_Destroy(pe_set);
    cut_to_stores(must);
    if (may) cut_to_stores(may);
}

void sweep_available(const RGN *g, int32_t mode) {
    int32_t first = Sm_First_BB(g), last = Sm_Last_BB(g);
    for (int32_t b = first; b <= last; b++) Sm_Available_Stores(mode, b, first, 1);
    for (int32_t guard = 0; guard < 10000; guard++) {
        int32_t changed = 0;
        for (int32_t b = first; b <= last; b++) changed |= Sm_Available_Stores(mode, b, first, 0);
        if (!changed) break;
    }
}

// Step 8: the stores to sink, into Sm_Sink (before the per-store tests of step 9).
void choose_sink_set(const RGN *g) {
    int32_t R = g->rgnnum;
    bool one_block = Sm_First_BB(g) == Sm_Last_BB(g);
    LIST *pes = Ffa_List(&Rgn_Exits, R);
    int32_t npe = pes ? int32_t(pes->count) : 0;
    BV_Clear_All(Sm_Partial);
    if (!Sm_Promoting) {
        BV_Assign(Sm_Sink, Sm_Must_Exit);
        return;
    }
    if (one_block && npe == 1) {
        BV_Assign(Sm_Sink, Sm_May_Exit);
    } else {
        BV *may = BV_Create(Sm_Sink->nbits, 0);
        sweep_available(g, 1);
        exit_sets(g, Sm_Scratch, may);
        if (!BV_Equal(may, Sm_May_Exit)) {
            // Stores a load may read through a pointer: keeping their variable in a register
            // would hide the value from that load on the paths that stored it.
            for (BV *s : {may, Sm_May_Exit})
                each_member(s, [&](int32_t t) {
                    if (Ffa_In(Sm_Load_Alias, Sm_Var(t))) BV_Clear_Bit(s, t);
                });
        }
        if (!BV_Equal(may, Sm_May_Exit)) BV_Assign(Sm_Sink, may);
        else if (!BV_Equal(Sm_May_Exit, Sm_Must_Exit)) BV_Assign(Sm_Sink, Sm_May_Exit);
        else {
            // Every exit path stores the same stores: none is partial. The promotion still has
            // to run when the region loads a variable of them (a plain sink would leave those
            // loads reading memory that the moved store no longer writes on the next pass);
            // otherwise the plain sinking does it.
            BV_Assign(Sm_Sink, Sm_Must_Exit);
            bool loaded = false;
            each_member(Sm_Sink, [&](int32_t t) { loaded = loaded || Ffa_In(Sm_Loads, Sm_Var(t)); });
            if (!loaded) Sm_Promoting = 0;
        }
        BV_Destroy(may);
    }
    if (Sm_Promoting) BV_Diff(Sm_Partial, Sm_Sink, Sm_Must_Exit);
}

// The bytes an access moves (0: not a load or store this test knows).
int32_t access_width(int32_t op) {
    switch (op) {
    case OP_LOADBYTE: case OP_LOADUBYTE: case OP_STOREBYTE: case OP_STOREUBYTE: return 1;
    case OP_LOADHALF: case OP_LOADUHALF: case OP_STOREHALF: case OP_STOREUHALF: return 2;
    case OP_LOAD: case OP_LOAD_SCALED: case OP_STORE: case OP_STORE_SCALED: return 4;
    case OP_LOADDOUBLE: case OP_LOADDOUBLE_SCALED: case OP_STOREDOUBLE: case OP_STOREDOUBLE_SCALED: return 8;
    default: return 0;
    }
}

bool scaled(int32_t op) {
    return op == OP_LOAD_SCALED || op == OP_LOADDOUBLE_SCALED || op == OP_STORE_SCALED || op == OP_STOREDOUBLE_SCALED;
}

// 1 when the store writes the location that its variable's TN is loaded from, or that TN is no
// load at all. The front end gives a store the XTN of the value it stores, so the variable of
// s.l = a[i] is the load of a[i]: keeping that TN in a register for s.l would hoist the load of
// a[0] and store it into s.l after the loop.
bool writes_loaded_location(const INS *store, int32_t m) {
    INSCH *cell = m >= 0 && m < Sm_Words && Sm_Load_Ins ? Sm_Load_Ins[m] : nullptr;
    const INS *load = cell && cell->INSCH_ins ? cell->INSCH_ins : nullptr;
    const TN *mt = Ffa_TN(m);
    if (!load || load->INS_TN != mt) load = mt ? mt->TN_def : nullptr;
    if (!load || load->INS_TN != mt) return true;
    // A computation or a call that defines the TN stands for no location.
    int32_t lw = access_width(load->INS_opcode);
    if (lw == 0) return true;
    if (lw != access_width(store->INS_opcode) || scaled(load->INS_opcode) != scaled(store->INS_opcode)) return false;
    if (store->INS_nopnds - 1 != load->INS_nopnds) return false;
    for (int32_t k = 1; k < store->INS_nopnds; k++) {
        const TN *a = store->INS_opnd[k], *b = load->INS_opnd[k - 1];
        if (a == b) continue;
        if (a && b && TN_Is_Literal(a) && TN_Is_Literal(b) && (a->TN_flags & TN_HAS_VALUE) &&
            (b->TN_flags & TN_HAS_VALUE) && a->TN_litvalue == b->TN_litvalue)
            continue;
        return false;
    }
    return true;
}

// Step 9: the stores of the chosen set that may really leave.
void filter_sink_set(const RGN *g) {
    int32_t R = g->rgnnum;
    BV *inner_loads = Ffa_Rgn_Set(&Sm_Inner_Loads, R);
    bool side_entry = (g->flags & RGNF_IMPROPER) && Qxv_Side_Entered(R);
    // A variable whose TN is loaded from another location than one of R's stores of it writes
    // cannot be promoted: the promotion rewrites every store of the variable in R.
    std::vector<int32_t> elsewhere;
    if (Sm_Promoting)
        each_member(Sm_Stores, [&](int32_t s) {
            const TN *st = Ffa_TN(s);
            int32_t m = Sm_Var(s);
            if (m && st && st->TN_def && !writes_loaded_location(st->TN_def, m)) elsewhere.push_back(m);
        });
    each_member(Sm_Sink, [&](int32_t s) {
        const TN *st = Ffa_TN(s);
        const INS *ins = st ? st->TN_def : nullptr;
        int32_t m = Sm_Var(s);
        bool ok = ins && !Sm_Volatile(s);
        if (ok && m) {
            ok = !Ffa_In(inner_loads, m) && !nested_stores_into(m, R);
            if (Sm_Promoting)
                ok = ok && !Ffa_In_Rgn(&Sm_Promo_Killed, R, m) &&
                     (!Ffa_In(Sm_Load_Alias, m) || (Sm_Bold && !Ffa_In(Sm_Loads, m)));
            else
                // Without the promotion the region's own loads of m still read memory, which
                // a sunk store would leave behind on the next pass.
                ok = ok && !Ffa_In(Sm_Load_Alias, m) && !Ffa_In_Rgn(&Sm_Killed, R, m) && !Ffa_In(Sm_Loads, m);
        }
        // A promoted variable's TN must hold its value wherever the region reads it or an exit
        // path did not store it; the load placed in the pre-holder gives it that only when every
        // way in passes the pre-holder, which an improper region entered beside its header lacks.
        if (ok && m && Sm_Promoting && side_entry && (Ffa_In(Sm_Loads, m) || Ffa_In(Sm_Partial, s))) ok = false;
        for (int32_t e : elsewhere) ok = ok && e != m;
        if (ok) each_member(TN_Alias_Vector(st), [&](int32_t t) { ok = ok && !Ffa_In(inner_loads, t); });
        if (ok) ok = operands_invariant(ins, R, 1);
        if (!ok) BV_Clear_Bit(Sm_Sink, s);
    });
    BV_And_With(Sm_Partial, Sm_Sink);
    if (BV_Is_Empty(Sm_Sink)) return;
    if (!Sm_Exits_Take_Stores(R)) {
        BV_Or_With(inner_loads, Sm_Loads);
        BV_Clear_All(Sm_Sink);
        BV_Clear_All(Sm_Partial);
        return;
    }
    each_member(Sm_Sink, [&](int32_t s) { Ffa_Set(Sm_Promoted_Vars, Sm_Var(s)); });
}

// Step 12: what the region handled leaves the current sets; what it keeps is passed on.
void finish(int32_t R) {
    BV_Diff_With(Sm_Stores, Sm_Sink);
    BV_Diff_With(Sm_Loads, Sm_Replaced_Loads);
    if (BV *inner = Ffa_Rgn_Set(&Sm_Inner_Loads, R)) BV_Or_With(inner, Sm_Loads);
    Sm_Promoting = Sm_Promoting_Unit;
}

}  // namespace sm_region_impl

using namespace sm_region_impl;

std::vector<int32_t> Sm_Exit_Blocks(int32_t r) {
    std::vector<int32_t> out;
    LIST *pes = Ffa_List(&Rgn_Exits, r);
    for (LIST_CELL *c = pes ? pes->first : &List_End; c && c != &List_End; c = c->next) {
        int32_t b = c->value;
        for (int32_t hops = 0; Sm_Is_PE(b) && hops <= Cur_BBcnt; hops++) {
            LIST *s = Ffa_List(&Succ_BBs, b);
            b = s && s->first != &List_End ? s->first->value : -1;
        }
        if (b < 0 || b >= Cur_BBcnt) continue;
        bool seen = false;
        for (int32_t x : out) seen = seen || x == b;
        if (!seen) out.push_back(b);
    }
    return out;
}

int32_t Sm_Exits_Take_Stores(int32_t r) {
    if (r <= 0 || r >= Rgn_Count) return 0;
    int32_t ph = Rgn_Table[r]->phbbnum, last_pe = -1;
    LIST *pes = Ffa_List(&Rgn_Exits, r);
    for (LIST_CELL *c = pes ? pes->first : &List_End; c && c != &List_End; c = c->next)
        if (c->value > last_pe) last_pe = c->value;
    std::vector<int32_t> exits = Sm_Exit_Blocks(r);
    if (exits.empty()) return 0;
    for (int32_t x : exits) {
        if (Sm_Flags(x) & (BBF_PH | BBF_PE | BBF_DUMMY_EXIT)) return 0;
        LIST *preds = Ffa_List(&Pred_BBs, x);
        for (LIST_CELL *p = preds ? preds->first : &List_End; p && p != &List_End; p = p->next) {
            int32_t b = p->value;
            if (b <= ph || b > last_pe) return 0;
            if (Sm_Is_PE(b) && !is_exit_of(r, b)) return 0;
        }
    }
    return 1;
}

int32_t Sm_Preholder_Takes_Stores(int32_t r) {
    if (r <= 0 || r >= Rgn_Count) return 0;
    int32_t ph = Rgn_Table[r]->phbbnum;
    LIST *preds = Ffa_List(&Pred_BBs, ph);
    if (!preds || preds->first == &List_End) return 0;
    for (LIST_CELL *p = preds->first; p != &List_End; p = p->next)
        if (Sm_Is_PE(p->value) || !Sm_BB(p->value)) return 0;
    return 1;
}

int32_t Sm_Hoist_Before_Region(int32_t r, INS *ins) {
    if (!ins || !Sm_Preholder_Takes_Stores(r)) return 0;
    int32_t n = 0, tn = Ffa_Num(ins->INS_TN);
    LIST *preds = Ffa_List(&Pred_BBs, Rgn_Table[r]->phbbnum);
    for (LIST_CELL *p = preds->first; p != &List_End; p = p->next) {
        BB *b = Sm_BB(p->value);
        BV *moved = Ffa_Rgn_Set(&Moved_Into, p->value);
        if (Ffa_In(moved, tn)) continue;
        Insert_INS(b, ins, b->BB_lastINSCH, 0);
        b->BB_flag |= 0x8;
        Ffa_Set(moved, tn);
        n++;
    }
    return n;
}

int32_t Sm_Sink_Before_Exits(int32_t r, INS *ins) {
    if (!ins || !Sm_Exits_Take_Stores(r)) return 0;
    int32_t n = 0, tn = Ffa_Num(ins->INS_TN);
    for (int32_t x : Sm_Exit_Blocks(r)) {
        BB *b = Sm_BB(x);
        bool there = false;
        for (INSCH *c = b->BB_firstINSCH; c && !there; c = c->INSCH_next) there = c->INSCH_ins == ins;
        if (there) continue;
        Insert_INS(b, ins, nullptr, 1);
        b->BB_flag |= 0x8;
        Ffa_Set(Sunk_Store_TNs, tn);
        Ffa_Set(Ffa_Rgn_Set(&Rgn_Moved_TNs, BB_Rgn ? BB_Rgn[x] : 0), tn);
        n++;
    }
    return n;
}

void Sm_Exit_Availability(const RGN *g) {
    int32_t first = Sm_First_BB(g);
    if (first == Sm_Last_BB(g)) {
        BV_Assign(Ffa_Rgn_Set(&Sm_Av_Out, first), Ffa_Rgn_Set(&Sm_Gen, first));
        BV_Clear_All(Ffa_Rgn_Set(&Sm_Av_In, first));
    } else {
        sweep_available(g, 0);
    }
    exit_sets(g, Sm_Must_Exit, Sm_Promoting ? Sm_May_Exit : nullptr);
}

int32_t Sm_Store_Movable(int32_t R, INSCH *cell, int32_t *before_region) {
    if (before_region) *before_region = 0;
    if (!cell || !cell->INSCH_ins || R <= 0 || R >= Rgn_Count) return 0;
    const INS *ins = cell->INSCH_ins;
    const TN *st = ins->INS_TN;
    int32_t s = Ffa_Num(st), m = Sm_Var(s);
    if (!operands_invariant(ins, R, 0)) return 0;
    if (!m) {
        // Without a variable only the alias vector says what the store writes: it leaves when
        // nothing in the region reads, changes or stores any of that.
        BV *vec = TN_Alias_Vector(st);
        if (!vec) return 0;
        bool clash = false;
        each_member(vec, [&](int32_t t) {
            clash = clash || loaded_in(t, R) || Ffa_In(Sm_Load_Alias, t) || Ffa_In_Rgn(&Sm_Killed, R, t) ||
                    stores_into(t, R) > 0;
        });
        return clash ? 0 : 1;
    }
    if (Ffa_In_Rgn(&Sm_Killed, R, m)) return 0;
    // A second cell of a store already moved still counts the store itself.
    int32_t count = stores_into(m, R) + (Ffa_In(Sm_Stores, s) ? 0 : 1);
    bool listed = false;
    if (size_t(s) < Sm_Store_Cells.size())
        for (INSCH *c : Sm_Store_Cells[size_t(s)]) listed = listed || c == cell;
    if (count == 1 && Ffa_In(Sm_Unread_Stores, s) && listed && !Ffa_In(Sm_Load_Alias, m)) {
        if (before_region) *before_region = 1;
        return 1;
    }
    // At the exits the store lands after every load of m and after every other store into it:
    // nothing in the region may read m, and beside other stores it must be the one that every
    // path to an exit ran last (available at every exit).
    if (loaded_in(m, R) || Ffa_In(Sm_Load_Alias, m)) return 0;
    if (count != 1 && !Ffa_In(Sm_Must_Exit, s)) return 0;
    return 1;
}

void Sm_Region(int32_t R) {
    if (!Sm_On || R <= 0 || R >= Rgn_Count) return;
    RGN *g = Rgn_Table[R];
    Sm_Kill_Overlapped_Stored_Only(R);
    // 1. Without the promotion, whatever is computed from a killed TN is killed as well.
    if (!Sm_Promoting) {
        BV *killed = Ffa_Rgn_Set(&Sm_Killed, R), *ref = Ffa_Rgn_Set(&Rgn_Ref, R);
        std::vector<int32_t> add;
        each_member(killed, [&](int32_t t) {
            int32_t u;
            for (USE_WALK w(t); w.next(&u);)
                if (Ffa_In(ref, u)) add.push_back(u);
        });
        for (int32_t t : add) Ffa_Set(killed, t);
    }
    // 2, 3. Local information, and the unread invariant stores moved out.
    Sm_Block_Info(Sm_Last_BB(g), g);
    // 4. An improper region only passes its accesses on, unless promoting; so does a region
    // whose header the front end marked to keep all code in it.
    if (((g->flags & RGNF_IMPROPER) && !Sm_Promoting) || (Sm_Flags(g->hdrbbnum) & 0x1)) {
        BV_Or_With(Ffa_Rgn_Set(&Sm_Inner_Stores, R), Sm_Stores);
        BV_Or_With(Ffa_Rgn_Set(&Sm_Inner_Loads, R), Sm_Loads);
        Sm_Promoting = Sm_Promoting_Unit;
        return;
    }
    // 5. The variables R still stores; loads the nested regions keep are theirs; a load through
    // a pointer that may read a stored variable keeps that variable's stores in place.
    each_member(Sm_Stores, [&](int32_t s) {
        if (int32_t m = Sm_Var(s)) Ffa_Set(Sm_Marked_Vars, m);
    });
    BV_Diff_With(Sm_Loads, Ffa_Rgn_Set(&Sm_Inner_Loads, R));
    BV_Or_With(Ffa_Rgn_Set(&Sm_Inner_Stores, R), Sm_Stores);
    each_member(Sm_Loads, [&](int32_t l) {
        BV *vec = TN_Alias_Vector(Ffa_TN(l));
        if (Ffa_In(Sm_Marked_Vars, l) || !vec) return;
        each_member(Sm_Stores, [&](int32_t s) {
            int32_t m = Sm_Var(s);
            if (!m || !Ffa_In(vec, m)) return;
            BV_Clear_Bit(Sm_Stores, s);
            Ffa_Clear(Sm_Marked_Vars, m);
            Ffa_Set(Sm_Alias_Blocked, s);
        });
    });
    int32_t first = Sm_First_BB(g), last = Sm_Last_BB(g);
    bool one_block = first == last;
    // 6. Loads anticipated at the entry.
    BV_Clear_All(Sm_Entry_Loads);
    if (!BV_Is_Empty(Sm_Loads)) {
        if (one_block) {
            BV_Assign(Sm_Entry_Loads, Ffa_Rgn_Set(&Sm_Early_Loads, first));
        } else {
            for (int32_t b = first; b <= last; b++)
                for (BV_ARRAY *a : {&Sm_Ant_In, &Sm_Ant_Out}) BV_Clear_All(Ffa_Rgn_Set(a, b));
            for (int32_t guard = 0; guard < 10000; guard++) {
                int32_t changed = 0;
                for (int32_t b = last; b >= first; b--) changed |= Sm_Anticipated_Loads(b, first);
                if (!changed) break;
            }
            BV_Assign(Sm_Entry_Loads, Ffa_Rgn_Set(&Sm_Ant_In, first));
        }
    }
    // 7. Stores available at the exits.
    if (BV_Is_Empty(Sm_Stores)) {
        finish(R);
        return;
    }
    Sm_Exit_Availability(g);
    // 8, 9. The stores to sink.
    choose_sink_set(g);
    filter_sink_set(g);
    // 10, 11. The promotion and the stores at the exits.
    if (!BV_Is_Empty(Sm_Sink)) Sm_Promote_And_Sink(R);
    // 12.
    finish(R);
}
