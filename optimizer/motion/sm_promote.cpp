// The promotion of a region's variables: the loads that go to the pre-holder or away, and the
// stores that become register copies of the variable's TN.
#include <utility>
#include <vector>

#include "core/md/opcode_codes.h"
#include "core/tcon/tcon.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_use_lists.h"
#include "optimizer/ffa/ffa_iv_walk.h"
#include "optimizer/ffa/ffa_tables.h"
#include "optimizer/motion/motion_data.h"
#include "optimizer/opt_controls.h"
#include "optimizer/region/opt_graph.h"

namespace sm_promote_impl {

// The instructions of the sunk stores and of the replaced loads as they were before the
// promotion took their cells away: the placement copies them.
std::vector<std::pair<int32_t, INS *>> Saved_Ins;

void save_ins(int32_t tn, INSCH **cells) {
    INSCH *c = tn >= 0 && tn < Sm_Words && cells ? cells[tn] : nullptr;
    if (c && c->INSCH_ins) Saved_Ins.emplace_back(tn, c->INSCH_ins);
}

TN *store_var(const TN *st) {
    if (!st || !(st->TN_flags & TN_STORE)) return nullptr;
    int32_t n = st->TN_number;
    if (Store_Var && n >= 0 && n < Ffa_Max_Words() && Store_Var[n]) return Ffa_TN(Store_Var[n]);
    return (st->TN_flags & TN_HAS_XTN) && st->TN_xtn ? st->TN_xtn->XTN_match : nullptr;
}

bool is_load_op(int32_t op) {
    return op == OP_LOAD || op == OP_LOADBYTE || op == OP_LOADUBYTE || op == OP_LOADHALF || op == OP_LOADUHALF ||
           op == OP_LOADDOUBLE || op == OP_LOAD_SCALED || op == OP_LOADDOUBLE_SCALED;
}

// 1 when ins is a load of the variable whose TN is m: the instruction that gives m the memory
// value.
bool reads_var(const INS *ins, const TN *m) { return ins && is_load_op(ins->INS_opcode) && ins->INS_TN == m; }

// The extension a register copy of variable m needs so that m holds what a load of it would
// give: the load's own extension, or the store's width when the region has no load of m.
int32_t extension_of(TN *m, const INS *store) {
    // The load as it was before the walk deleted it (its cell may hold another instruction by
    // now).
    const INS *load = Sm_Ins_Of(Ffa_Num(m));
    if (load && (!is_load_op(load->INS_opcode) || load->INS_TN != m)) load = nullptr;
    int32_t op = load ? load->INS_opcode : 0;
    switch (op) {
    case OP_LOADBYTE: return OP_SEXT14;
    case OP_LOADUBYTE: return OP_ZEXT14;
    case OP_LOADHALF: return OP_SEXT24;
    case OP_LOADUHALF: return OP_ZEXT24;
    default: break;
    }
    if (load) return 0;
    switch (store ? store->INS_opcode : 0) {
    case OP_STOREBYTE: return OP_SEXT14;
    case OP_STOREUBYTE: return OP_ZEXT14;
    case OP_STOREHALF: return OP_SEXT24;
    case OP_STOREUHALF: return OP_ZEXT24;
    default: return 0;
    }
}

// A literal value through the extension at compile time: the same literal when the extension
// leaves it as it is (a store of 100 into a signed char), a new one otherwise (200 becomes -56).
TN *fold_extension(TN *lit, int32_t ext) {
    if (!(lit->TN_flags & TN_HAS_VALUE)) return nullptr;
    TCON a, r;
    Host_To_Targ(&a, BETYPE_I4, lit->TN_litvalue);
    int32_t folded = 0;
    Targ_Op(&r, ext, a, Tcon_I4_Zero, &folded);
    if (!folded) return nullptr;
    int32_t v = Targ_To_Host(r);
    if (v == lit->TN_litvalue) return lit;
    return Gen_Literal_TN(v, lit->TN_size > 4 ? lit->TN_size : 4, 0);
}

// Moves every induction-step fact of the store TN old_n to the copy's TN new_n: the copy now
// does what the store did to the variable.
void move_step_facts(int32_t old_n, int32_t new_n) {
    for (int32_t r = 0; r < Rgn_Count; r++) {
        BV *s = Ffa_Rgn_Set(&Rgn_Iv_Steps, r);
        if (!Ffa_In(s, old_n)) continue;
        Ffa_Clear(s, old_n);
        Ffa_Set(s, new_n);
    }
    for (BV *s : {Iv_Step_TNs, Iv_Valid_Steps, Iv_Sub_Steps}) {
        if (!Ffa_In(s, old_n)) continue;
        Ffa_Clear(s, old_n);
        Ffa_Set(s, new_n);
    }
    int32_t words = Ffa_Max_Words();
    if (Iv_Incr && old_n < words && new_n < words) {
        Iv_Incr[new_n] = Iv_Incr[old_n];
        Iv_Incr[old_n] = 0;
    }
    LIST *from = Ffa_List(&Iv_Step_Rgns, old_n), *to = Ffa_List(&Iv_Step_Rgns, new_n);
    if (from && to) {
        for (LIST_CELL *c = from->first; c != &List_End; c = c->next) List_Insert_Sorted(to, c->value);
        List_Free(from);
    }
}

// The instruction goes where the cell is: Append_INS links after Current_INSCH, so the
// insertion point is the cell before it (none: the block's start).
INSCH *append_before(BB *bb, INSCH *cell, INS *ins) {
    Current_BB = bb;
    Current_INSCH = cell->INSCH_prev;
    Current_Zone = cell->INSCH_zone;
    return Append_INS(ins, cell->INSCH_line);
}

// A TN made for the walk's instruction ins in `region`: the tables hold it, the region and its
// ancestors reference it, and it is computed from ins's operands.
void enter_made_tn(TN *t, INS *ins, int32_t region) {
    qxv_note_new_tn(t);
    int32_t n = t->TN_number;
    Sm_Ref_New_TN(n, region);
    Ffa_Set(Opt_Ref_TNs, n);
    qxv_mark_operand_defs(ins, n);
}

// Turns the store in `cell` into a copy of its value into m (after the extension m's loads
// make), in the store's place.
void rewrite_store(BB *bb, INSCH *cell, TN *m, int32_t region) {
    INS *store = cell->INSCH_ins;
    TN *st = store->INS_TN;
    TN *value = store->INS_opnd[0];
    ND *tree = store->INS_AST;
    BB *save_bb = Current_BB;
    INSCH *save_cell = Current_INSCH;
    int32_t save_zone = Current_Zone;
    if (int32_t ext = extension_of(m, store)) {
        if (TN_Is_Literal(value)) {
            if (TN *folded = fold_extension(value, ext)) value = folded;
            else ext = 0;
        }
        if (ext && !TN_Is_Literal(value)) {
            TN *x = Gen_TN(4, 0);
            INS *xi = Make_INS(tree, ext, x, 4, 1, 0, 1, value);
            x->TN_def = xi;
            append_before(bb, cell, xi);
            enter_made_tn(x, xi, region);
            value = x;
        }
    }
    TN *res = Gen_TN(m->TN_size, (m->TN_flags & TN_FLOAT) ? 1 : 0);
    res->TN_flags |= TN_DUMMY;
    INS *copy = Make_INS(tree, OP_REGCOPY, res, m->TN_size, 1, 0, 2, value, m);
    res->TN_def = copy;
    copy->INS_mark = 0;
    append_before(bb, cell, copy);
    enter_made_tn(res, copy, region);
    Ffa_Set(Promo_Copy_TNs, res->TN_number);
    move_step_facts(Ffa_Num(st), res->TN_number);
    Forget_INS(store);
    Delete_INSCH(bb, cell);
    Current_BB = save_bb;
    Current_INSCH = save_cell;
    Current_Zone = save_zone;
}

// A store that the copy would not change anything by: it stores the variable's own value.
bool stores_own_value(const INS *store, const TN *m) { return store->INS_nopnds >= 1 && store->INS_opnd[0] == m; }

void mark_defs(INS *ins, int32_t value, INS *start, std::vector<INS *> &seen) {
    for (int32_t i = 0; i < ins->INS_nopnds; i++) {
        TN *t = ins->INS_opnd[i];
        if (!t || TN_Is_Literal(t) || t->TN_number == value) continue;
        Ffa_Add_User(t->TN_number, value);
        INS *d = t->TN_def;
        if (!d || d == start || d == ins) continue;
        // A copy back into the TN it copies ends the chain.
        if (d->INS_opcode == OP_REGCOPY && d->INS_nopnds >= 1 && d->INS_opnd[0] == t) continue;
        bool done = false;
        for (INS *s : seen) done = done || s == d;
        if (done) continue;
        seen.push_back(d);
        mark_defs(d, value, start, seen);
    }
}

// 1 when R's pre-holder is the one way into R and leads nowhere else: the hoisted loads then
// run on every entry into R and only there. (The pre-holder's edges go to the PH that stands
// for R and to R's header.)
bool preholder_is_only_entry(const RGN *rgn) {
    LIST *preds = Ffa_List(&Pred_BBs, rgn->phbbnum);
    if (!preds || preds->count != 1) return false;
    int32_t pre = preds->first->value;
    if (pre <= 0 || pre >= Cur_BBcnt || !Opt_BB_Table[pre] || (Opt_BB_Table[pre]->BB_flag & BBF_PE)) return false;
    LIST *succs = Ffa_List(&Succ_BBs, pre);
    if (!succs) return false;
    for (LIST_CELL *c = succs->first; c != &List_End; c = c->next)
        if (c->value != rgn->phbbnum && c->value != rgn->hdrbbnum) return false;
    return true;
}

}  // namespace sm_promote_impl

using namespace sm_promote_impl;

int32_t Sm_Test_Room = -1;
int32_t Sm_Test_Room_Set = 0;

void Sm_Ref_New_TN(int32_t tn, int32_t region) {
    for (int32_t p = region; p >= 0 && p < Rgn_Count; p = Rgn_Table[p]->parntrgnnum) {
        Ffa_Set(Ffa_Rgn_Set(&Rgn_Ref, p), tn);
        Rgn_Table[p]->tncnt++;
        if (p == 0) break;
    }
}

INS *Sm_Ins_Of(int32_t tn) {
    for (auto &p : Saved_Ins)
        if (p.first == tn) return p.second;
    for (INSCH **cells : {Sm_Store_Ins, Sm_Load_Ins}) {
        INSCH *c = cells && tn >= 0 && tn < Sm_Words ? cells[tn] : nullptr;
        if (c && c->INSCH_ins && c->INSCH_ins->INS_TN && c->INSCH_ins->INS_TN->TN_number == tn) return c->INSCH_ins;
    }
    TN *t = Ffa_TN(tn);
    return t ? t->TN_def : nullptr;
}

TN *Sm_Store_Var_TN(const TN *st) { return store_var(st); }

void qxv_mark_operand_defs(INS *ins, int32_t value) {
    if (!ins) return;
    std::vector<INS *> seen;
    mark_defs(ins, value, ins, seen);
}

void Sm_Promote(int32_t first_bb, int32_t last_bb, RGN *rgn) {
    int32_t region = rgn->rgnnum;
    // The hoisted loads first: each one's instruction, once, at the end of the pre-holder.
    std::vector<int32_t> hoisted;
    BV_Start(Sm_Hoisted_Loads);
    for (int32_t t = BV_Next(Sm_Hoisted_Loads); t >= 0; t = BV_Next(Sm_Hoisted_Loads)) hoisted.push_back(t);
    for (int32_t t : hoisted) {
        INSCH *c = t < Sm_Words ? Sm_Load_Ins[t] : nullptr;
        if (c && c->INSCH_ins) qxv_insert_in_preholder(rgn->phbbnum, t, c->INSCH_ins, 1);
    }
    // Then R's own blocks: the replaced loads go, the stores of the promoted variables become
    // register copies (or go when a copy would change nothing).
    for (int32_t b = first_bb; b <= last_bb && b < Cur_BBcnt; b++) {
        BB *bb = Opt_BB_Table[b];
        if (!bb || (bb->BB_flag & (BBF_PH | BBF_PE | BBF_DUMMY_ENTRY | BBF_DUMMY_EXIT))) continue;
        INSCH *next = nullptr;
        for (INSCH *c = bb->BB_firstINSCH; c; c = next) {
            next = c->INSCH_next;
            INS *ins = c->INSCH_ins;
            TN *t = ins ? ins->INS_TN : nullptr;
            if (!t) continue;
            int32_t n = t->TN_number;
            if ((t->TN_flags & TN_LOAD) && Ffa_In(Sm_Replaced_Loads, n) && is_load_op(ins->INS_opcode)) {
                Delete_INSCH(bb, c);
                continue;
            }
            if (!(t->TN_flags & TN_STORE)) continue;
            TN *m = store_var(t);
            if (!m || !Ffa_In(Sm_Promoted_Vars, m->TN_number)) continue;
            if (t->TN_flags & TN_VOLATILE) continue;
            if (stores_own_value(ins, m)) {
                Forget_INS(ins);
                Delete_INSCH(bb, c);
                continue;
            }
            rewrite_store(bb, c, m, region);
        }
    }
}

void Sm_Promote_And_Sink(int32_t region) {
    if (region <= 0 || region >= Rgn_Count || !Sm_Sink) return;
    RGN *rgn = Rgn_Table[region];
    if (Sm_Test_Room >= 0) {
        Max_TNcnt = Current_TN + Sm_Test_Room;
        Sm_Test_Room_Set = Max_TNcnt;
    }
    Saved_Ins.clear();
    BV_Clear_All(Sm_Promoted_Vars);
    BV_Clear_All(Sm_Replaced_Loads);
    BV_Clear_All(Sm_Hoisted_Loads);
    if (Sm_Promoting) {
        // The promoted variables are the variables of the stores to sink; their loads in R are
        // replaced by the TN, and those a path from the entry may read before a store go to the
        // pre-holder.
        BV_Start(Sm_Sink);
        for (int32_t s = BV_Next(Sm_Sink); s >= 0; s = BV_Next(Sm_Sink)) {
            TN *st = Ffa_TN(s);
            TN *m = store_var(st);
            if (m && !(st->TN_flags & TN_VOLATILE)) Ffa_Set(Sm_Promoted_Vars, m->TN_number);
        }
        // Only a load gives the TN the memory value. A TN that the front end stores as its own
        // match is defined by what computed it (a sum, a call's result): that definition stays
        // where it is, and moving it to the pre-holder as if it read the variable would run it
        // there out of its place (a call without its arguments).
        BV_Start(Sm_Loads);
        for (int32_t l = BV_Next(Sm_Loads); l >= 0; l = BV_Next(Sm_Loads))
            if (Ffa_In(Sm_Promoted_Vars, l) && l < Sm_Words && Sm_Load_Ins[l] &&
                reads_var(Sm_Load_Ins[l]->INSCH_ins, Ffa_TN(l)))
                Ffa_Set(Sm_Replaced_Loads, l);
        bool entry_ok = preholder_is_only_entry(rgn);
        bool refuse = false;
        BV_Start(Sm_Replaced_Loads);
        for (int32_t l = BV_Next(Sm_Replaced_Loads); l >= 0; l = BV_Next(Sm_Replaced_Loads)) {
            if (!Ffa_In(Sm_Entry_Loads, l)) continue;
            if (entry_ok) Ffa_Set(Sm_Hoisted_Loads, l);
            // A load that some entry path reads before any store must run before R; with no
            // single way into R there is no place for it, and deleting it would leave the TN
            // undefined on that path: R keeps its loads and stores.
            else refuse = true;
        }
        // A partially stored variable's TN is stored on every exit path, also where R did not
        // store it: the TN must hold the memory value there, so its load goes to the pre-holder
        // when nothing in R defines it on every entry path. A load through a computed address
        // cannot go where R might not have run it. A TN with no load in R (a stored sum that
        // matches itself) has nothing that could give it the memory value.
        BV_Start(Sm_Partial);
        for (int32_t s = BV_Next(Sm_Partial); s >= 0 && !refuse; s = BV_Next(Sm_Partial)) {
            TN *m = store_var(Ffa_TN(s));
            if (!m || !Ffa_In(Sm_Promoted_Vars, m->TN_number)) continue;
            int32_t mn = m->TN_number;
            if (Ffa_In(Sm_Hoisted_Loads, mn)) continue;
            bool have_load = Ffa_In(Sm_Replaced_Loads, mn);
            if (entry_ok && have_load && !Qxv_Unsafe_Load(m)) Ffa_Set(Sm_Hoisted_Loads, mn);
            else refuse = true;
        }
        if (refuse) {
            BV_Or_With(Ffa_Rgn_Set(&Sm_Inner_Loads, region), Sm_Loads);
            BV_Clear_All(Sm_Promoted_Vars);
            BV_Clear_All(Sm_Replaced_Loads);
            BV_Clear_All(Sm_Hoisted_Loads);
            BV_Clear_All(Sm_Sink);
            return;
        }
        BV_Start(Sm_Sink);
        for (int32_t s = BV_Next(Sm_Sink); s >= 0; s = BV_Next(Sm_Sink)) save_ins(s, Sm_Store_Ins);
        BV_Start(Sm_Replaced_Loads);
        for (int32_t l = BV_Next(Sm_Replaced_Loads); l >= 0; l = BV_Next(Sm_Replaced_Loads)) save_ins(l, Sm_Load_Ins);
        BV *moved = Ffa_Rgn_Set(&Rgn_Moved_TNs, region);
        BV_Start(Sm_Replaced_Loads);
        for (int32_t l = BV_Next(Sm_Replaced_Loads); l >= 0; l = BV_Next(Sm_Replaced_Loads)) Ffa_Set(moved, l);
        Sm_Promote(rgn->hdrbbnum, rgn->lastbbnum, rgn);
    }
    Sm_Place_Sunk_Stores(region);
    // The TNs made above grew every set but Sm_Sink, which the placement was walking: it
    // catches up now, so that the region's last step can combine it with the others.
    if (Sm_Sink->nbits < Qxv_Set_Size) qxv_grow_tn_tables(Qxv_Last_TN + 1, 1);
}
