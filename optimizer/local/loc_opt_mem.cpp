// Loads and stores in local value numbering: a load of a value that a store of the block just
// wrote becomes a copy of the stored value, and a store that a later store of the same location
// overwrites before anything reads it is deleted. A value is taken from a store only when the
// store writes exactly what the load reads: the store of the load's own kind and width, and for
// single precision only a value already rounded to it.
#include "core/md/opcode_codes.h"
#include "core/md/parm_regs.h"
#include "core/run/controls.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "optimizer/alias/alias_queries.h"
#include "optimizer/local/ins_compare.h"
#include "optimizer/local/loc_opt.h"
#include "optimizer/local/loc_opt_state.h"
#include "regalloc/shared/reg_copies.h"

namespace {

bool rounded_to_single(const INSCH *store_cell, const TN *v) {
    auto rounds = [](const INS *m) { return m && (m->INS_opcode == OP_FDTOS || m->INS_opcode == OP_LOADSDOUBLE); };
    const INSCH *p = store_cell->INSCH_prev;
    if (p && p->INSCH_ins && p->INSCH_ins->INS_TN == v && rounds(p->INSCH_ins)) return true;
    return v->TN_def && v->TN_def->INS_TN == v && rounds(v->TN_def);
}

// The store writes the value the load reads: same kind, same width, and a value of the width.
bool writes_what_load_reads(const INSCH *store_cell, const INS *store, const INS *load, const TN *v, const TN *s) {
    if (store->INS_opcode != loc_store_of_load(load->INS_opcode)) return false;
    if (v->TN_size != s->TN_size) return false;
    if ((v->TN_flags ^ s->TN_flags) & TN_FLOAT) return false;
    if (store->INS_opcode == OP_STORESDOUBLE && Ctrl_Int(CTRL_hsflt) == 0) {
        // Without the control a single in a register may carry double precision: only a value
        // just rounded to single, or loaded as one, is the single the store wrote.
        if (!rounded_to_single(store_cell, v)) return false;
    }
    return true;
}

bool volatile_store(const TN *t) { return (t->TN_flags & TN_VOLATILE) != 0; }

}  // namespace

TN *Loc_Opt_Find_Stored_Value(INSCH *cell) {
    INS *load = cell->INSCH_ins;
    TN *s = load ? load->INS_TN : nullptr;
    if (!s || !loc_is_load_op(load->INS_opcode) || !Same_INS(load, s->TN_def)) return nullptr;
    int32_t met = 0;
    for (INSCH *c = cell->INSCH_prev; c; c = c->INSCH_prev) {
        INS *ins = c->INSCH_ins;
        if (!ins) continue;
        TN *r = ins->INS_TN;
        bool call = loc_is_call(ins);
        if (!call && !loc_is_store(r)) continue;
        met++;
        if (call) {
            if (!r || Call_Mods_TN(r, s)) return nullptr;
            continue;
        }
        if (loc_match(r) != s) {
            if (may_alias_load(r, s)) return nullptr;
            continue;
        }
        if (!Same_INS(ins, r->TN_def) || ins->INS_nopnds < 1) return nullptr;
        TN *v = ins->INS_opnd[0];
        if (!v) return nullptr;
        bool first = met == 1;
        int32_t vv = TN_Is_Literal(v) ? 1 : loc_known_vn(v);
        int32_t rec_first = loc_get(&Loc.firstop, r), rec_sum = loc_get(&Loc.opsum, r);
        // Equal numbers prove an unchanged value only when there was one to compare.
        if (!(first && vv == 0) && (vv == 0 || vv != rec_first)) return nullptr;
        bool numbers_hold = true;
        int32_t sum = 0;
        for (int32_t k = 1; k < ins->INS_nopnds; k++) {
            TN *o = ins->INS_opnd[k];
            int32_t n = o && TN_Is_Literal(o) ? 1 : loc_known_vn(o);
            if (!n) numbers_hold = false;
            sum += n;
        }
        if (numbers_hold && sum != rec_sum - rec_first) numbers_hold = false;
        if (!numbers_hold) {
            bool same_address = ins->INS_nopnds - 1 == load->INS_nopnds;
            for (int32_t k = 1; same_address && k < ins->INS_nopnds; k++)
                if (ins->INS_opnd[k] != load->INS_opnd[k - 1]) same_address = false;
            if (!(first && c == cell->INSCH_prev && vv == 0 && same_address)) return nullptr;
        }
        if (volatile_store(r) || !writes_what_load_reads(c, ins, load, v, s)) return nullptr;
        if (!Loc.reg_on && Is_Parm_Reg_TN(v)) return nullptr;
        return v;
    }
    return nullptr;
}

void Loc_Opt_Make_Copy(INSCH *cell, TN *v) {
    INS *load = cell->INSCH_ins;
    TN *s = load->INS_TN;
    INS *copy;
    // The load's instruction may stand in other cells (instructions are shared by value
    // numbering): the cell gets a new one.
    if (Reg_Copies_Converted) {
        copy = Gen_INS(1);
        copy->INS_opcode = OP_COPY;
        copy->INS_nopnds = 1;
        copy->INS_opnd[0] = v;
        copy->INS_TN = s;
    } else {
        TN *d = Gen_TN(s->TN_size, (s->TN_flags & TN_FLOAT) ? 1 : 0);
        d->TN_flags |= TN_DUMMY;
        copy = Gen_INS(2);
        copy->INS_opcode = OP_REGCOPY;
        copy->INS_nopnds = 2;
        copy->INS_opnd[0] = v;
        copy->INS_opnd[1] = s;
        copy->INS_TN = d;
        d->TN_def = copy;
    }
    copy->INS_AST = load->INS_AST;
    copy->INS_st = nullptr;
    copy->INS_mark = 0;
    cell->INSCH_ins = copy;
}

void Loc_Opt_Delete_Prev_Store(BB *bb, INSCH *cell) {
    INS *st = cell->INSCH_ins;
    TN *t = st->INS_TN;
    TN *L = loc_match(t);
    TN *v = st->INS_nopnds > 0 ? st->INS_opnd[0] : nullptr;
    if (Loc.keep_prev || !L) return;
    if (!Loc.reg_on && v && Is_Parm_Reg_TN(v)) return;
    if (TN_Alias_Vector(L)) return;
    INSCH *pc = nullptr;
    for (INSCH *c = cell->INSCH_prev; c; c = c->INSCH_prev) {
        INS *ins = c->INSCH_ins;
        if (!ins) continue;
        TN *r = ins->INS_TN;
        if (loc_is_call(ins)) return;
        if (!r || TN_Is_Literal(r)) continue;
        if (r == L) return;
        if ((r->TN_flags & TN_LOAD) && may_alias_load(t, r)) return;
        if (loc_is_store(r) && loc_match(r) == L) {
            pc = c;
            break;
        }
    }
    if (!pc) return;
    INS *p = pc->INSCH_ins;
    TN *pt = p->INS_TN;
    // Only a store of the same kind and width covers everything the earlier one wrote.
    if (p->INS_opcode != st->INS_opcode || p->INS_nopnds != st->INS_nopnds || volatile_store(pt) || volatile_store(t)) return;
    int32_t sum = 0;
    for (int32_t k = 1; k < st->INS_nopnds; k++) {
        TN *o = p->INS_opnd[k];
        if (o != st->INS_opnd[k]) return;
        int32_t n = o && TN_Is_Literal(o) ? 1 : loc_known_vn(o);
        if (!n) return;
        sum += n;
    }
    bool same_tn = pt == t;
    int32_t p_sum = same_tn ? Loc.before_sum : loc_get(&Loc.opsum, pt);
    int32_t p_first = same_tn ? Loc.before_first : loc_get(&Loc.firstop, pt);
    if (!p_first || sum != p_sum - p_first) return;
    if (loc_trace_delete()) fprintf(loc_out(), "Loc_Opt: DELETE prev STORE $tn%d\n", int(pt->TN_number));
    if (Loc_Opt_Dup_Def(bb, pc)) Loc.deleted++;
}

int32_t Loc_Opt_Store_Of_Own_Load(const INS *store) {
    if (!store || store->INS_nopnds < 1) return 0;
    const TN *v = store->INS_opnd[0];
    if (!v || TN_Is_Literal(v) || !(v->TN_flags & TN_LOAD) || !v->TN_def) return 0;
    const INS *load = v->TN_def;
    if (load->INS_TN != v || loc_store_of_load(load->INS_opcode) != store->INS_opcode) return 0;
    if (load->INS_nopnds != store->INS_nopnds - 1) return 0;
    for (int32_t k = 1; k < store->INS_nopnds; k++)
        if (store->INS_opnd[k] != load->INS_opnd[k - 1]) return 0;
    return 1;
}
