// The stores the store motion places at a region's exit blocks, and the loads that keep a
// partially stored variable's TN true on the paths that did not store it.
#include <vector>

#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_iv_walk.h"
#include "optimizer/ffa/ffa_tables.h"
#include "optimizer/motion/motion_data.h"
#include "optimizer/opt_controls.h"
#include "optimizer/region/opt_graph.h"

namespace sm_sink_impl {

// One store chosen for the exits: the instruction placed, its TN, the variable (0 for none),
// and, for a partially available store, the variable's load.
struct SUNK {
    INS *ins;
    TN *tn;
    int32_t var;
    INS *load;
};

bool same_store(const INS *a, const INS *b, const TN *value) {
    if (a->INS_opcode != b->INS_opcode || a->INS_nopnds != b->INS_nopnds || a->INS_nopnds < 1) return false;
    if (a->INS_opnd[0] != value) return false;
    for (int32_t i = 1; i < a->INS_nopnds; i++)
        if (a->INS_opnd[i] != b->INS_opnd[i]) return false;
    return true;
}

// The store's cells in R's own blocks go: the store now runs at the exits instead.
void delete_in_region(const RGN *rgn, const TN *st) {
    Ffa_For_Own_Blocks(rgn, [&](int32_t, BB *bb) {
        INSCH *next = nullptr;
        for (INSCH *c = bb->BB_firstINSCH; c; c = next) {
            next = c->INSCH_next;
            if (!c->INSCH_ins || c->INSCH_ins->INS_TN != st) continue;
            Forget_INS(c->INSCH_ins);
            Delete_INSCH(bb, c);
        }
    });
}

// A copy of the store that stores the variable's TN m: the TN is new, a DUMMY STORE sharing
// the old one's extension, so that alias queries see the same access.
SUNK copy_storing_var(INS *ins, TN *st, TN *m) {
    INS *copy = Copy_INS(ins);
    copy->INS_opnd[0] = m;
    TN *t = Gen_TN(st->TN_size, (st->TN_flags & TN_FLOAT) ? 1 : 0);
    qxv_note_new_tn(t);
    t->TN_flags |= TN_DUMMY | TN_STORE | (st->TN_flags & TN_HAS_XTN);
    if (st->TN_flags & TN_HAS_XTN) t->TN_xtn = st->TN_xtn;
    t->TN_def = copy;
    copy->INS_TN = t;
    int32_t n = t->TN_number;
    if (Store_Var && n < Ffa_Max_Words()) Store_Var[n] = m->TN_number;
    if (Sm_Changes && n < Sm_Words) {
        int32_t count = 0;
        for (int32_t i = 0; i < copy->INS_nopnds; i++) {
            TN *o = copy->INS_opnd[i];
            if (o && !TN_Is_Literal(o) && o->TN_number < Sm_Words) count += Sm_Changes[o->TN_number];
        }
        Sm_Changes[n] = count;
    }
    return SUNK{copy, t, m->TN_number, nullptr};
}

// The block an exit of R reaches: past the PE blocks of the regions it leaves (-1 when the
// chain ends elsewhere).
int32_t exit_block(int32_t pe) {
    int32_t x = pe;
    for (int32_t guard = 0; guard < Cur_BBcnt && x > 0 && x < Cur_BBcnt; guard++) {
        BB *b = Opt_BB_Table[x];
        if (!b) return -1;
        if (!(b->BB_flag & BBF_PE)) return x;
        LIST *s = Ffa_List(&Succ_BBs, x);
        if (!s || s->first == &List_End) return -1;
        x = s->first->value;
    }
    return -1;
}

}  // namespace sm_sink_impl

using namespace sm_sink_impl;

int32_t Sm_Partial_Store_Paths(int32_t exit_bb, INS *load, int32_t var) {
    LIST *preds = Ffa_List(&Pred_BBs, exit_bb);
    if (!preds || !load) return 0;
    int32_t added = 0;
    for (LIST_CELL *p = preds->first; p != &List_End; p = p->next) {
        int32_t b = p->value;
        BB *bb = b > 0 && b < Cur_BBcnt ? Opt_BB_Table[b] : nullptr;
        if (!bb || (bb->BB_flag & (BBF_PE | BBF_PH | BBF_DUMMY_ENTRY | BBF_DUMMY_EXIT))) continue;
        BV *moved = Ffa_Rgn_Set(&Moved_Into, b);
        if (Ffa_In(moved, var)) continue;
        if (bb->BB_lastINSCH && bb->BB_lastINSCH->INSCH_ins == load) continue;
        Insert_INS(bb, load, bb->BB_lastINSCH, 0);
        bb->BB_flag |= 0x8;
        Ffa_Set(moved, var);
        added++;
    }
    return added;
}

void Sm_Place_Sunk_Stores(int32_t region) {
    if (region <= 0 || region >= Rgn_Count || !Sm_Sink) return;
    RGN *rgn = Rgn_Table[region];
    // The members first: new TNs grow the tables while the stores are made, and Sm_Sink is
    // not grown under its own walk.
    std::vector<int32_t> members;
    BV_Start(Sm_Sink);
    for (int32_t s = BV_Next(Sm_Sink); s >= 0; s = BV_Next(Sm_Sink)) members.push_back(s);
    std::vector<SUNK> chosen;
    for (int32_t s : members) {
        TN *st = Ffa_TN(s);
        INS *ins = st ? Sm_Ins_Of(s) : nullptr;
        if (!ins || ins->INS_nopnds < 1) continue;
        TN *m = Sm_Store_Var_TN(st);
        int32_t var = Ffa_Num(m);
        bool partial = Ffa_In(Sm_Partial, s);
        // In the promoting form the promotion rewrote or removed every store of the variable,
        // and its TN holds the current value on every exit path: the exits store the TN.
        bool store_var = Sm_Promoting && m && Ffa_In(Sm_Promoted_Vars, var);
        if (!store_var) {
            // Without the promotion the store can leave R only when nothing in R reads the
            // variable back from memory.
            if (m && Ffa_In(Sm_Loads, var)) continue;
            if (partial) continue;
        }
        const TN *value = store_var ? m : ins->INS_opnd[0];
        bool dup = false;
        for (const SUNK &c : chosen)
            dup = dup || (c.var == var && same_store(c.ins, ins, value));
        if (dup) {
            if (!store_var) delete_in_region(rgn, st);
            continue;
        }
        SUNK k = store_var ? copy_storing_var(ins, st, m) : SUNK{ins, st, var, nullptr};
        if (!store_var) delete_in_region(rgn, st);
        if (partial) k.load = Sm_Ins_Of(var);
        Ffa_Set(Sunk_Store_TNs, k.tn->TN_number);
        chosen.push_back(k);
    }
    if (chosen.empty()) return;

    std::vector<int32_t> done;
    LIST *pes = Ffa_List(&Rgn_Exits, region);
    for (LIST_CELL *p = pes ? pes->first : &List_End; p != &List_End; p = p->next) {
        int32_t x = exit_block(p->value);
        if (x <= 0) continue;
        bool seen = false;
        for (int32_t d : done) seen = seen || d == x;
        if (seen) continue;
        done.push_back(x);
        BB *eb = Opt_BB_Table[x];
        if (eb->BB_flag & (BBF_PH | BBF_PE | BBF_DUMMY_ENTRY | BBF_DUMMY_EXIT)) continue;
        eb->BB_flag |= 0x8;
        int32_t xr = BB_Rgn ? BB_Rgn[x] : 0;
        LIST *preds = Ffa_List(&Pred_BBs, x);
        // In the chosen order at the block's start.
        INSCH *after = nullptr;
        for (const SUNK &k : chosen) {
            after = after ? Insert_INS(eb, k.ins, after, 0) : Insert_INS(eb, k.ins, eb->BB_firstINSCH, 1);
            int32_t n = k.tn->TN_number;
            Ffa_Set(Ffa_Rgn_Set(&Rgn_Moved_TNs, xr), n);
            if (n > Opt_Last_TN) Sm_Ref_New_TN(n, xr);
            if (n <= Opt_Last_TN && k.var && Ffa_In(Sm_Hoisted_Loads, k.var)) {
                if (LIST *l = Ffa_List(&Sunk_Store_Blocks, region)) List_Add_Unique(l, x);
                Ffa_Set(Ffa_Rgn_Set(&Sunk_Stores, region), n);
            }
            if (k.load && preds && preds->count > 1) Sm_Partial_Store_Paths(x, k.load, k.var);
        }
    }
    for (const SUNK &k : chosen) Ffa_Set(Opt_Ref_TNs, k.tn->TN_number);
}
