// The values a loop starts from and the new bound of a rewritten test: the start values of the
// induction variable and of its derived temporary read off the code in front of the loop, the
// bound folded from them, and, when it is no compare immediate or no constant at all, the
// instructions that compute it once in the block in front of the loop.
#include <cstdint>

#include "core/ir/type_codes.h"
#include "core/irb/irb_expr.h"
#include "core/md/opcode_codes.h"
#include "core/md/targ_imm.h"
#include "core/tcon/tcon.h"
#include "core/unit/bb.h"
#include "core/unit/const_nodes.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/alias/alias_queries.h"
#include "optimizer/apply/apply_data.h"
#include "optimizer/apply/apply_walk.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/ivr/ivr_work.h"
#include "optimizer/mgo/mgo_data.h"

namespace {

constexpr int32_t MAX_DEPTH = 32;

bool is_call(int32_t op) { return op == OP_CALL || op == OP_CALL2 || op == OP_VCALL; }

int64_t s32(uint64_t v) { return int64_t(int32_t(uint32_t(v))); }

// Whether instruction ins writes t: as its result, as a register copy's variable, or through the
// modification vector of a call or the alias vector of a store (then its value is unknown).
enum Write { NONE, PLAIN, UNKNOWN };
Write writes(const INS *ins, const TN *t) {
    if (ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds >= 2) return ins->INS_opnd[1] == t ? PLAIN : NONE;
    TN *r = ins->INS_TN;
    if (r == t) return PLAIN;
    if (r && ((r->TN_flags & TN_STORE) || is_call(ins->INS_opcode))) {
        BV *a = TN_Alias_Vector(r);
        if (is_call(ins->INS_opcode) && !(a && a->words)) return UNKNOWN;
        if (a && a->words && t->TN_number < a->nbits && BV_Bit(a, t->TN_number)) return UNKNOWN;
        if ((r->TN_flags & TN_HAS_XTN) && r->TN_xtn && r->TN_xtn->XTN_match == t) return UNKNOWN;
    }
    return NONE;
}

bool value_before(int32_t bb, INSCH *from, TN *t, int64_t *v, int32_t depth);

bool value_of_ins(int32_t bb, INSCH *cell, int64_t *v, int32_t depth) {
    INS *ins = cell->INSCH_ins;
    int32_t op = ins->INS_opcode;
    if (ins->INS_TN && ins->INS_TN->TN_size != 4 && op != OP_REGCOPY) return false;
    int64_t a = 0, b = 0;
    if (op == OP_REGCOPY) return ins->INS_nopnds >= 2 && value_before(bb, cell, ins->INS_opnd[0], v, depth + 1);
    if (op == OP_ILDLIT) return ins->INS_nopnds >= 1 && value_before(bb, cell, ins->INS_opnd[0], v, depth + 1);
    if (ins->INS_nopnds != 2) return false;
    if (!value_before(bb, cell, ins->INS_opnd[0], &a, depth + 1) ||
        !value_before(bb, cell, ins->INS_opnd[1], &b, depth + 1))
        return false;
    uint64_t ua = uint64_t(a), ub = uint64_t(b);
    switch (op) {
    case OP_IADD: case OP_UADD: *v = s32(ua + ub); return true;
    case OP_ISUB: case OP_USUB: *v = s32(ua - ub); return true;
    case OP_IMPY: case OP_UMPY: *v = s32(ua * ub); return true;
    default: return false;
    }
}

// The value of t just before cell `from` of block bb (null: at the end of the block).
bool value_before(int32_t bb, INSCH *from, TN *t, int64_t *v, int32_t depth) {
    if (!t || depth > MAX_DEPTH) return false;
    if (TN_Is_Literal(t)) {
        if (!(t->TN_flags & TN_HAS_VALUE)) return false;
        *v = t->TN_litvalue;
        return true;
    }
    if (t->TN_size != 4 || (t->TN_flags & (TN_VOLATILE | TN_FLOAT))) return false;
    BB *b = Apply_BB(bb);
    if (!Apply_Ordinary(b)) return false;
    for (INSCH *c = from ? from->INSCH_prev : b->BB_lastINSCH; c; c = c->INSCH_prev) {
        INS *ins = c->INSCH_ins;
        if (!ins) continue;
        Write w = writes(ins, t);
        if (w == UNKNOWN) return false;
        if (w == PLAIN) return value_of_ins(bb, c, v, depth);
    }
    // Through the one predecessor of the block only: a join may bring other values.
    if (!Pred_BBs.lists || bb < 0 || uint32_t(bb) >= Pred_BBs.count || Pred_BBs.lists[bb].count != 1) return false;
    int32_t p = Pred_BBs.lists[bb].first->value;
    if (p == bb) return false;
    return value_before(p, nullptr, t, v, depth + 1);
}

int32_t compare_type(int32_t cond) { return cond >= 7 ? BETYPE_U4 : BETYPE_I4; }

bool fits_compare(int32_t v, int32_t cond) {
    // An equality may be compared signed or unsigned, by the other side's type: both must take it.
    if (cond <= 2) return Targ_Cmp_Imm_Fits(v, BETYPE_U4) && Targ_Cmp_Imm_Fits(v, BETYPE_I4);
    return Targ_Cmp_Imm_Fits(v, compare_type(cond)) != 0;
}

ND *int_node(int64_t v) { return Make_Int_Const_Node(int32_t(uint32_t(uint64_t(v))), BETYPE_I4); }

// Moves the instructions of the scratch block into the entry block of r; they must all compute
// new TNs, so that nothing in the loop writes what the test reads and none of them is found
// available there already.
TN *place(const RGN *r, BB *scratch, TN *result, int32_t before) {
    bool fresh = result && !TN_Is_Literal(result) && result->TN_number >= before;
    for (INSCH *c = scratch->BB_firstINSCH; c && fresh; c = c->INSCH_next) {
        TN *t = c->INSCH_ins ? c->INSCH_ins->INS_TN : nullptr;
        fresh = t && t->TN_number >= before;
    }
    if (Current_TN != before) mgo_grow_for_new_tn(scratch, before);
    if (!fresh || !scratch->BB_firstINSCH) return nullptr;
    mgo_move_to_preheader(scratch, r->rgnnum);
    return result;
}

}  // namespace

bool Ivr_Value_At_End(int32_t bb, TN *t, int64_t *value) { return value_before(bb, nullptr, t, value, 0); }

int32_t Ivr_Entry_Block(const RGN *r) {
    if (!r || r->phbbnum < 0 || !Pred_BBs.lists || uint32_t(r->phbbnum) >= Pred_BBs.count) return -1;
    LIST *preds = &Pred_BBs.lists[r->phbbnum];
    // Code placed at the end of the PH's first predecessor runs before the loop only when that
    // block is the only way in.
    if (preds->count != 1 || preds->first == &List_End) return -1;
    int32_t p = preds->first->value;
    BB *pb = Apply_BB(p);
    if (!Apply_Ordinary(pb) || Fsa_BB_Region(p) == r->rgnnum) return -1;
    if (pb->BB_ending_type != BB_GOTO && pb->BB_ending_type != BB_LOGIF && pb->BB_ending_type != BB_NOT_ENDED &&
        pb->BB_ending_type != BB_DOHEAD)
        return -1;
    return p;
}

TN *Ivr_Make_Bound(const RGN *r, const IVR_BOUND &k, int64_t expected, int32_t expected_known) {
    ND *td = k.d_known ? int_node(k.d0) : Make_TN_Node(k.d);
    ND *ti = k.i_known ? int_node(k.i0) : Make_TN_Node(k.i);
    ND *b = int_node(k.b);
    // B' = T(d) + (B - T(i)) * (inc / s); the step's own sign is in the operand order of the
    // difference, and the division is exact (checked by the caller) or left out for a step of 1.
    ND *diff = (k.inc_sub != k.s_sub) ? Make_Folded_Node2(OP_ISUB, ti, b) : Make_Folded_Node2(OP_ISUB, b, ti);
    ND *factor = k.s == 1 ? int_node(k.inc) : Make_Folded_Node2(OP_IDIV, int_node(k.inc), int_node(k.s));
    ND *bound = Make_Folded_Node2(OP_IADD, td, Make_Folded_Node2(OP_IMPY, diff, factor));
    TCON c{};
    bool constant = Is_Const_Node(bound, &c) != 0;
    if (constant != (expected_known != 0)) return nullptr;
    int32_t before = Current_TN;
    BB scratch{};
    {
        BB *keep_bb = Current_BB;
        INSCH *keep_cell = Current_INSCH;
        Init_BB(&scratch);
        Current_BB = keep_bb;
        Current_INSCH = keep_cell;
    }
    if (constant) {
        int32_t v = Tcon_Int32(c);
        // The folder and the exactness check must agree on the value, or neither is trusted.
        if (uint32_t(v) != uint32_t(uint64_t(expected))) return nullptr;
        TN *lit = Gen_Literal_TN(v, 4, 0);
        if (fits_compare(v, k.cond)) return lit;
        TN *t = Apply_New_TN(4, 0);
        INS *ld = Make_INS(nullptr, OP_ILDLIT, t, 4, 1, 0, 1, lit);
        Insert_INS(&scratch, ld, scratch.BB_lastINSCH, 0);
        return place(r, &scratch, t, before);
    }
    BB *keep_bb = Current_BB;
    INSCH *keep_cell = Current_INSCH;
    Current_BB = &scratch;
    Current_INSCH = scratch.BB_lastINSCH;
    TN *t = Irb_Expr(bound);
    Current_BB = keep_bb;
    Current_INSCH = keep_cell;
    if (t && t->TN_size != 4) t = nullptr;
    return place(r, &scratch, t, before);
}
