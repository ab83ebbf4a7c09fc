// Hoist_Loads_Across_Iterations: the pairing of the recorded loads and the carried temporaries.
//
// For a step i = i op c of region r (the only write of i in r), two recorded loads [i + o1] and
// [i + o2] with o2 - o1 equal to the step's advance read in one pass what the other reads in the
// next. The one behind (L) is then served by a new LOAD TN T: T is loaded before the loop with
// L's own instruction, L becomes a register copy T -> L's result, and after the later of the two
// loads T is refreshed from the one ahead (A).
//
// The rewrite keeps the program's meaning only when everything it takes for granted is checked,
// so a pair is left alone unless:
// - the loop has a single way in: its PH has one predecessor, an ordinary block that leads only
//   into the loop, and the header no other predecessor outside the loop. The load placed at the
//   end of that block then runs exactly when the loop is entered, and
//   the recorded loads, in blocks that run on every pass up to the first exit, run in the first
//   pass too, unless a call or a nested loop before them may end the program or leave the loop
//   first (such loads are left alone): the early load reads the address the program reads itself
//   (zero-trip loops never see it, so it cannot trap where the program did not);
// - i is written nowhere in r or its nested regions but by the step, and both loads run before
//   the step in the pass: both read off the same i, and the early load (on i's value at the
//   end of the entry block, where i must be available) matches L's first pass;
// - the offsets are literal or written nowhere in the loop and available on the way in;
// - L was not replaced by an earlier pair (its instruction must still be the load) and neither
//   load is volatile. The stores and calls of the loop were excluded when the loads were
//   recorded (the stored-to set), so memory does not change between A and L's next read.
// The early load is an access of its own to the alias queries: it takes L's description, and every
// vector that names L names it too.
#include <vector>

#include "core/md/opcode_codes.h"
#include "core/support/lists.h"
#include "optimizer/alias/alias_queries.h"
#include "optimizer/apply/apply_data.h"
#include "optimizer/apply/apply_walk.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/hoist/hoist_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"

namespace {

// One recorded load of the step's base: its cell, block and place in it, and its result as the
// program had it (the cell's instruction may become a copy).
struct HLOAD {
    INSCH *cell;
    int32_t bb;
    int32_t pos;
    TN *result;
    TN *offset;
    bool replaced;
};

bool is_call(int32_t op) { return op == OP_CALL || op == OP_CALL2 || op == OP_VCALL; }

// The place of `cell` in block bb's chain, or -1 when the block does not hold it.
int32_t position(int32_t bb, const INSCH *cell) {
    BB *b = Apply_BB(bb);
    int32_t k = 0;
    for (INSCH *c = b ? b->BB_firstINSCH : nullptr; c; c = c->INSCH_next, k++)
        if (c == cell) return k;
    return -1;
}

// Within the blocks that run on every pass (the header, then the cut blocks in their order up
// to the first exit), the block order is the order of execution.
bool runs_before(int32_t bb_x, int32_t pos_x, int32_t bb_y, int32_t pos_y) {
    return bb_x < bb_y || (bb_x == bb_y && pos_x < pos_y);
}

bool writes(const INS *ins, const TN *t) {
    if (ins->INS_TN == t) return true;
    if (ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds >= 2 && ins->INS_opnd[1] == t) return true;
    const TN *r = ins->INS_TN;
    if (r && ((r->TN_flags & TN_STORE) || is_call(ins->INS_opcode)))
        return Apply_In(TN_Alias_Vector(r), t->TN_number);
    return false;
}

// 1 when an instruction other than `except` in region r or a region nested in it writes t.
bool written_in(int32_t r, const TN *t, const INS *except, int32_t depth = 0) {
    if (r <= 0 || r >= Rgn_Count || !Rgn_Table || !Rgn_Table[r]) return true;
    // Nesting is shallower than the region count; a deeper walk means the tables disagree.
    if (depth > Rgn_Count) return true;
    const RGN *q = Rgn_Table[r];
    for (int32_t bb = q->hdrbbnum; bb <= q->lastbbnum; bb++) {
        BB *b = Apply_BB(bb);
        if (!b) continue;
        if (Apply_Is_PH(b)) {
            int32_t n = Apply_PH_Region(bb);
            if (n < 0 || written_in(n, t, except, depth + 1)) return true;
            continue;
        }
        for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next)
            if (c->INSCH_ins && c->INSCH_ins != except && writes(c->INSCH_ins, t)) return true;
    }
    return false;
}

bool available_at(int32_t p, const TN *t) {
    if (!t || TN_Is_Literal(t)) return true;
    return Apply_In(Fsa_At(Av_Out, p), Fsa_Expr(t->TN_number));
}

bool is_volatile(const TN *t) {
    return (t->TN_flags & (TN_VOLATILE | TN_VOLDEP)) || Apply_In(Volatile_TNs, t->TN_number);
}

// The block through which alone region r is entered: the only predecessor of its PH, an ordinary
// block that leads nowhere but into the loop (the graph keeps its edge to the header beside the
// one to the PH), and the header's only predecessor outside the region. -1 when there is none.
int32_t single_entry(const RGN *q) {
    int32_t ph = q->phbbnum, h = q->hdrbbnum;
    auto list = [](ARY &a, int32_t n) -> LIST * {
        return a.lists && n >= 0 && uint32_t(n) < a.count ? &a.lists[n] : nullptr;
    };
    LIST *ph_preds = list(Pred_BBs, ph);
    if (!ph_preds || ph_preds->count != 1) return -1;
    int32_t p = ph_preds->first->value;
    LIST *succs = list(Succ_BBs, p), *hdr_preds = list(Pred_BBs, h);
    if (!succs || !hdr_preds || !Apply_Ordinary(Apply_BB(p))) return -1;
    for (LIST_CELL *c = succs->first; c != &List_End; c = c->next)
        if (c->value != ph && c->value != h) return -1;
    for (LIST_CELL *c = hdr_preds->first; c != &List_End; c = c->next)
        if (c->value != p && (c->value < h || c->value > q->lastbbnum)) return -1;
    return p;
}

// The step's block and place among r's own blocks.
bool find_cell(const RGN *q, const INSCH *cell, int32_t *bb, int32_t *pos) {
    for (int32_t n = q->hdrbbnum; n <= q->lastbbnum; n++) {
        int32_t k = position(n, cell);
        if (k >= 0) {
            *bb = n;
            *pos = k;
            return true;
        }
    }
    return false;
}

// The alias and call vectors name the loads an access or call may touch by TN number. The early
// load reads what L reads, so every vector that names L names T as well: a store or call in
// the entry block then stays in front of the early load, as it stays in front of L. (A vector
// shorter than T's number already answers "may touch".)
void alias_like(const TN *t, const TN *l) {
    if (!TN_Table) return;
    for (int32_t n = 2; n < Current_TN; n++) {
        const TN *x = TN_Table[n];
        if (!x || !(x->TN_flags & TN_HAS_XTN) || !x->TN_xtn) continue;
        for (BV *v : {x->TN_xtn->XTN_alias, x->TN_xtn->XTN_ref})
            if (Apply_In(v, l->TN_number)) Apply_Set(v, t->TN_number);
    }
}

// The early load of L into the new TN T at the end of the entry block p.
TN *load_before_loop(const INS *l, int32_t p) {
    TN *r = l->INS_TN;
    TN *t = Apply_New_TN(r->TN_size, (r->TN_flags & TN_FLOAT) ? 1 : 0);
    t->TN_flags |= TN_LOAD;
    // The same access as L's: alias queries on the early load see L's description.
    if ((r->TN_flags & TN_HAS_XTN) && r->TN_xtn) {
        t->TN_flags |= TN_HAS_XTN;
        t->TN_xtn = r->TN_xtn;
    }
    alias_like(t, r);
    INS *early = Make_INS_Array(l->INS_AST, l->INS_opcode, t, t->TN_size, 1, 0, l->INS_nopnds, l->INS_opnd);
    early->INS_st = l->INS_st;
    early->INS_mark = 0;
    t->TN_def = early;
    BB *pb = Apply_BB(p);
    Insert_INS(pb, early, pb->BB_lastINSCH, 0);
    pb->BB_flag |= 0x8;
    Apply_Set(Fsa_At(Av_Out, p), Fsa_Expr(t->TN_number));
    return t;
}

// The first place in r's own blocks, in the order of a pass, after which the pass may not go on
// to the blocks below: a call (it may end the program) or a nested region (it may leave r or
// never end). A load after it may not run on the first pass although the early load does.
void first_hazard(const RGN *q, int32_t *bb, int32_t *pos) {
    *bb = q->lastbbnum + 1;
    *pos = 0;
    for (int32_t n = q->hdrbbnum; n <= q->lastbbnum; n++) {
        BB *b = Apply_BB(n);
        if (!b) continue;
        if (Apply_Is_PH(b)) {
            *bb = n;
            return;
        }
        int32_t k = 0;
        for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next, k++) {
            const INS *ins = c->INSCH_ins;
            if (ins && is_call(ins->INS_opcode) && !(ins->INS_TN && (ins->INS_TN->TN_flags & (TN_LOAD | TN_STORE)))) {
                *bb = n;
                *pos = k;
                return;
            }
        }
    }
}

// Pairs the loads of one step; 1 when a load was replaced.
int32_t hoist_step(const RGN *q, INSCH *step, int32_t entry) {
    int32_t r = q->rgnnum;
    INS *s = step ? step->INSCH_ins : nullptr;
    if (!s || s->INS_nopnds != 2) return 0;
    int32_t op = s->INS_opcode;
    bool add = op == OP_IADD || op == OP_UADD;
    if (!add && op != OP_ISUB && op != OP_USUB) return 0;
    TN *i = s->INS_TN, *c = s->INS_opnd[1];
    if (!i || TN_Is_Literal(i) || s->INS_opnd[0] != i || !c || !TN_Is_Literal(c) || !(c->TN_flags & TN_HAS_VALUE))
        return 0;
    int64_t advance = add ? int64_t(c->TN_litvalue) : -int64_t(c->TN_litvalue);
    int32_t step_bb = -1, step_pos = -1;
    if (advance == 0 || !find_cell(q, step, &step_bb, &step_pos)) return 0;
    if (!available_at(entry, i) || written_in(r, i, s)) return 0;

    int32_t stop_bb = 0, stop_pos = 0;
    first_hazard(q, &stop_bb, &stop_pos);

    // Step 1: the loads off i, in recording order, that run before the step and before anything
    // that may keep the first pass from reaching them.
    std::vector<HLOAD> loads;
    const std::vector<INSCH *> &cells = Hoist_Loads[size_t(r)];
    const std::vector<int32_t> &bbs = Hoist_Load_BBs[size_t(r)];
    for (size_t k = 0; k < cells.size() && k < bbs.size(); k++) {
        INSCH *cell = cells[k];
        INS *l = cell ? cell->INSCH_ins : nullptr;
        if (!l || l->INS_nopnds != 2 || l->INS_opnd[0] != i || !l->INS_TN) continue;
        TN *res = l->INS_TN, *off = l->INS_opnd[1];
        if (!(res->TN_flags & TN_LOAD) || is_volatile(res) || !off) continue;
        int32_t pos = position(bbs[k], cell);
        if (pos < 0 || !runs_before(bbs[k], pos, step_bb, step_pos) || !runs_before(bbs[k], pos, stop_bb, stop_pos))
            continue;
        if (!TN_Is_Literal(off) && (!available_at(entry, off) || written_in(r, off, nullptr))) continue;
        loads.push_back(HLOAD{cell, bbs[k], pos, res, off, false});
    }

    // Step 2: every pair one step apart.
    int32_t any = 0;
    for (size_t a = 0; a < loads.size(); a++) {
        for (size_t b = a + 1; b < loads.size(); b++) {
            HLOAD &x = loads[a], &y = loads[b];
            int64_t d = 0;
            if (x.offset == y.offset || !lit_offset_diff(x.offset, y.offset, &d) || d == 0) continue;
            HLOAD *behind, *ahead;
            if (d == advance) behind = &x, ahead = &y;
            else if (d == -advance) behind = &y, ahead = &x;
            else continue;
            if (behind->replaced || behind->result == ahead->result) continue;
            INS *l = behind->cell->INSCH_ins;
            if (!l || l->INS_TN != behind->result) continue;
            TN *t = load_before_loop(l, entry);
            behind->cell->INSCH_ins = Apply_Make_Regcopy(t, behind->result);
            behind->replaced = true;
            // T is read by L's copy before it is refreshed, after the later of the two loads.
            HLOAD &later = y;
            Insert_INS(Apply_BB(later.bb), Apply_Make_Regcopy(ahead->result, t), later.cell, 0);
            any = 1;
        }
    }
    return any;
}

}  // namespace

int32_t Hoist_Loads_Across_Iterations(RGN *top, RGN *last) {
    int32_t any = 0;
    for (RGN *q = top; q; q = q->nextrgn) {
        int32_t r = q->rgnnum;
        bool usable = r > 0 && !(q->flags & RGNF_IMPROPER) && size_t(r) < Hoist_Steps.size() &&
                      size_t(r) < Hoist_Loads.size() && size_t(r) < Hoist_Load_BBs.size() &&
                      Hoist_Loads[size_t(r)].size() >= 2;
        int32_t entry = usable ? single_entry(q) : -1;
        if (entry >= 0) {
            // The step list is read by copy: a step's pairs insert cells, never steps.
            std::vector<INSCH *> steps = Hoist_Steps[size_t(r)];
            for (INSCH *s : steps) any |= hoist_step(q, s, entry);
        }
        if (q == last) break;
    }
    return any;
}
