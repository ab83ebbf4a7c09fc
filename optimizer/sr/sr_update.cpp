// The updates of derived temporaries right after the steps of their induction variable: the
// increment of each derived expression (the step's amount carried through the multipliers of
// the expression's chain, folded when constant), where a non-literal increment is computed, the
// update instruction itself, and the records induction-variable replacement and load hoisting
// read.
#include <cstring>
#include <utility>
#include <vector>

#include "core/md/opcode_codes.h"
#include "core/md/targ_imm.h"
#include "core/ir/type_codes.h"
#include "core/irb/irb_expr.h"
#include "core/unit/bb.h"
#include "core/unit/const_nodes.h"
#include "core/unit/expr_tree.h"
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

// Keeps the IR builder's current block and insertion point while a scratch block is built.
struct Build_Point {
    BB *bb = Current_BB;
    INSCH *cell = Current_INSCH;
    ~Build_Point() {
        Current_BB = bb;
        Current_INSCH = cell;
    }
};

// An increment as it is being carried along a chain: a constant (lit) or a TN.
struct AMOUNT {
    bool lit;
    uint64_t value;
    TN *tn;
    int32_t size;
};

// The value of a literal TN of `size` bytes taken from a 4-byte literal: sign-extended, or
// zero-extended for an unsigned step.
uint64_t widen(int32_t v, bool unsigned_step) {
    return unsigned_step ? uint64_t(uint32_t(v)) : uint64_t(int64_t(v));
}

// The constant made a TN: folded through the expression tree, a literal TN when it fits an
// immediate, otherwise built in the scratch block.
TN *constant_tn(uint64_t v, int32_t size, BB *scratch) {
    ND *node = size > 4 ? Make_Int64_Const_Node(uint32_t(v), uint32_t(v >> 32), BETYPE_I8)
                        : Make_Int_Const_Node(int32_t(uint32_t(v)), BETYPE_I4);
    Build_Point keep;
    Current_BB = scratch;
    Current_INSCH = scratch->BB_lastINSCH;
    return Irb_Expr_Imm(node);
}

// The increment of candidate d in region r for a step of iv by c (a TN, literal or not); the
// product's operands are brought to the multiplier's size first. Instructions it needs go to
// `scratch`. Null when d's chain cannot be followed back to iv.
bool amount_of(int32_t d, int32_t iv, int32_t r, const AMOUNT &c, bool unsigned_step, BB *scratch, AMOUNT *out,
               int32_t depth) {
    if (d == iv) {
        *out = c;
        return true;
    }
    TN *t = Sr_TN(d);
    if (!t || depth > 64) return false;
    // A copy-derived variable advances with the candidate it is copied from.
    if (TN *src = Sr_Copy_Source(d, r)) {
        if (!amount_of(Sr_Num(src), iv, r, c, unsigned_step, scratch, out, depth + 1)) return false;
        out->size = t->TN_size;
        return true;
    }
    if (!t->TN_def) return false;
    INS *def = t->TN_def;
    TN *base = Sr_Base_Of(def, d, r);
    AMOUNT b{};
    if (!base || !amount_of(Sr_Num(base), iv, r, c, unsigned_step, scratch, &b, depth + 1)) return false;
    if (!Sr_Is_Mul(def->INS_opcode)) {
        if (!Sr_Is_Add(def->INS_opcode) && !Sr_Is_Sub(def->INS_opcode) && !Sr_Is_Copy(def->INS_opcode)) return false;
        *out = b;
        out->size = t->TN_size;
        return true;
    }
    TN *k = Sr_Inv_Of(def, d, r);
    if (!k) return false;
    int32_t size = t->TN_size;
    if (b.lit && TN_Is_Literal(k) && (k->TN_flags & TN_HAS_VALUE)) {
        uint64_t kv = widen(k->TN_litvalue, def->INS_opcode == OP_UMPY);
        uint64_t v = b.value * kv;
        if (size <= 4) v = uint64_t(uint32_t(v));
        *out = {true, v, nullptr, size};
        return true;
    }
    // A step of 1 advances the product by the multiplier itself.
    if (b.lit && b.value == 1 && (TN_Is_Literal(k) || k->TN_size == size)) {
        *out = TN_Is_Literal(k) ? AMOUNT{true, widen(k->TN_litvalue, false), nullptr, size} : AMOUNT{false, 0, k, size};
        return true;
    }
    // A TN operand: the product is computed once, in the scratch block.
    TN *bt = b.lit ? constant_tn(b.value, size, scratch) : b.tn;
    if (!bt) return false;
    auto fit = [&](TN *x) -> TN * {
        if (TN_Is_Literal(x) || x->TN_size == size) return x;
        int32_t op = size > x->TN_size ? (unsigned_step ? OP_ZEXT48 : OP_SEXT48) : 0;
        if (!op) return x;
        TN *w = Apply_New_TN(size, 0);
        INS *ext = Make_INS(nullptr, op, w, size, 1, 0, 1, x);
        Insert_INS(scratch, ext, scratch->BB_lastINSCH, 0);
        return w;
    };
    TN *p = Apply_New_TN(size, 0);
    // The literal goes second, where the multiply takes it as an immediate instead of a loaded
    // register.
    TN *x = fit(bt), *y = fit(k);
    if (TN_Is_Literal(x)) std::swap(x, y);
    INS *mul = Make_INS(nullptr, def->INS_opcode, p, size, 1, 0, 2, x, y);
    Insert_INS(scratch, mul, scratch->BB_lastINSCH, 0);
    *out = {false, 0, p, size};
    return true;
}

// The instructions of the scratch block go where the increment is needed: the pre-header side
// of the region, or at the start of the step's block in the outermost acyclic region.
void place_scratch(BB *scratch, int32_t region, BB *bb) {
    if (!scratch->BB_firstINSCH) return;
    RGN *g = Rgn_Table && region > 0 && region < Rgn_Count ? Rgn_Table[region] : nullptr;
    if (g && g->phbbnum > 0) {
        mgo_move_to_preheader(scratch, region);
        return;
    }
    // Unreached from any IR: every cyclic region has a PH, and the outermost acyclic region has
    // no derivation candidates (their search starts after it), so none of its steps is updated.
    INSCH *at = nullptr;
    for (INSCH *c = scratch->BB_firstINSCH; c; c = c->INSCH_next) {
        INS *ins = c->INSCH_ins;
        int32_t e = ins && ins->INS_TN ? Fsa_Expr(ins->INS_TN->TN_number) : 0;
        if (e > 0 && Sr_In(Fsa_At(Av_In, bb->BB_id), e)) continue;
        at = at ? Insert_INS(bb, ins, at, 0) : Insert_INS_In_BB(bb, ins, 1);
        bb->BB_flag |= 0x8;
    }
    scratch->BB_firstINSCH = scratch->BB_lastINSCH = nullptr;
}

// The increment TN of expression e for a step by c, made once per expression and amount.
TN *increment(int32_t d, int32_t iv, int32_t region, TN *c, int32_t step_op, BB *bb) {
    int32_t e = Fsa_Expr(d);
    // An increment is computed where the region can reach it, so it is kept per region; a
    // variable stepped by different amounts has an increment per amount.
    auto key = std::make_tuple(region, e, c->TN_number == 1 ? -int64_t(c->TN_litvalue) - 1 : int64_t(c->TN_number));
    auto it = Sr.incr.find(key);
    if (it != Sr.incr.end()) return it->second;
    bool unsigned_step = step_op == OP_UADD || step_op == OP_USUB;
    TN *dt = Sr_TN(d);
    AMOUNT a0 = TN_Is_Literal(c) ? AMOUNT{true, widen(c->TN_litvalue, unsigned_step), nullptr, dt->TN_size}
                                 : AMOUNT{false, 0, c, c->TN_size};
    BB scratch{};
    {
        Build_Point keep;
        Init_BB(&scratch);
    }
    int32_t before = Current_TN;
    AMOUNT a{};
    TN *inc = nullptr;
    if (amount_of(d, iv, region, a0, unsigned_step, &scratch, &a, 0)) {
        if (a.lit) {
            inc = constant_tn(a.value, dt->TN_size, &scratch);
            ND *tree = dt->TN_size > 4 ? Make_Int64_Const_Node(uint32_t(a.value), uint32_t(a.value >> 32), BETYPE_I8)
                                       : Make_Int_Const_Node(int32_t(uint32_t(a.value)), BETYPE_I4);
            if (e > 0 && e < Mgo_Expr_Words && Mgo_Incr_Tree && !Mgo_Incr_Tree[e]) Mgo_Incr_Tree[e] = tree;
        } else {
            inc = a.tn;
            if (e > 0 && e < Mgo_Expr_Words && Mgo_Incr_Tree && !Mgo_Incr_Tree[e]) Mgo_Incr_Tree[e] = Make_TN_Node(inc);
        }
        // Any value that is not a literal must have the temporary's size.
        if (inc && !TN_Is_Literal(inc) && inc->TN_size < dt->TN_size) {
            TN *w = Apply_New_TN(dt->TN_size, 0);
            Insert_INS(&scratch, Make_INS(nullptr, unsigned_step ? OP_ZEXT48 : OP_SEXT48, w, dt->TN_size, 1, 0, 1, inc),
                       scratch.BB_lastINSCH, 0);
            inc = w;
        }
    }
    if (Current_TN != before) mgo_grow_for_new_tn(&scratch, before);
    place_scratch(&scratch, region, bb);
    if (inc && e > 0 && e < Mgo_Expr_Words && Mgo_Incr_TN && !Mgo_Incr_TN[e]) Mgo_Incr_TN[e] = inc;
    Sr.incr[key] = inc;
    return inc;
}

// The step copy's amount and opcode: the value copied is v op c.
bool step_amount(INS *step, TN **c, int32_t *op) {
    TN *v = step->INS_opnd[1], *s = step->INS_opnd[0];
    INS *def = s ? s->TN_def : nullptr;
    if (!def || def->INS_nopnds < 2) return false;
    TN *a = def->INS_opnd[0], *b = def->INS_opnd[1];
    if (Sr_Is_Add(def->INS_opcode)) *c = a == v ? b : b == v ? a : nullptr;
    else if (Sr_Is_Sub(def->INS_opcode)) *c = a == v ? b : nullptr;
    else return false;
    *op = def->INS_opcode;
    return *c != nullptr;
}

}  // namespace

void Sr_Prepare_Region(int32_t region) {
    if (region < 0) return;
    Sr_Room(region);
    Sr.update_seen[size_t(region)].clear();
    Sr.no_hoist[size_t(region)].clear();
}

void sr_update_at_step(int32_t region, BB *bb, INSCH *step_cell) {
    INS *step = step_cell ? step_cell->INSCH_ins : nullptr;
    if (!step || !bb || region < 0 || step->INS_nopnds < 2) return;
    Sr_Room(region);
    TN *c = nullptr;
    int32_t op = 0;
    if (!step_amount(step, &c, &op)) return;
    int32_t iv = Sr_Num(step->INS_opnd[1]);
    INSCH *after = step_cell;
    for (int32_t d : Sr_List_Values(&Iv_Derived, iv)) {
        int32_t e = Fsa_Expr(d);
        if (!Sr_Decided(Oinsert, bb->BB_id, e) || !sr_pair_matches(d, region, iv)) continue;
        TN *dt = Sr_TN(d);
        if (!dt) continue;
        TN *shadow = Sr_Shadow(d, region);
        TN *T = shadow ? shadow : dt;
        TN *inc = increment(d, iv, region, c, op, bb);
        if (!inc) {
            // No increment could be made along d's chain: the temporary is computed again
            // after the step, so that it still holds d's value.
            INS *def = dt->TN_def;
            if (!def) continue;
            TN *base = Sr_Base_Of(def, d, region);
            TN *base_shadow = shadow && base ? Sr_Shadow(Sr_Num(base), region) : nullptr;
            std::vector<TN *> opnds(size_t(def->INS_nopnds > 0 ? def->INS_nopnds : 1), nullptr);
            for (int32_t k = 0; k < def->INS_nopnds; k++) {
                TN *o = def->INS_opnd[k];
                opnds[size_t(k)] = base_shadow && o == base ? base_shadow : o;
                // A variable the loop assigns from a candidate still holds the value from before
                // the step: its candidate's computation is made again on the stepped operands.
                INS *od = o && !TN_Is_Literal(o) && (o->TN_flags & TN_RADICAL) ? o->TN_def : nullptr;
                // A variable assigned by one copy of a candidate in the region follows that
                // candidate: its computation, on the stepped operands, gives the value the
                // variable will hold when the deleted computation reads it.
                if (od && Sr_Is_Copy(od->INS_opcode) && o != base)
                    if (TN *src = Sr_Copy_Source(Sr_Num(o), region)) od = src->TN_def;
                if (od && !Sr_Is_Copy(od->INS_opcode) && od->INS_opcode != OP_LOAD && od != def) {
                    TN *fresh = Apply_New_TN(o->TN_size, (o->TN_flags & TN_FLOAT) ? 1 : 0);
                    INS *c = Make_INS_Array(od->INS_AST, od->INS_opcode, fresh, fresh->TN_size, 1, 0, od->INS_nopnds,
                                            od->INS_opnd);
                    after = Insert_INS(bb, c, after, 0);
                    opnds[size_t(k)] = fresh;
                }
            }
            INS *again = Make_INS_Array(def->INS_AST, def->INS_opcode, T, T->TN_size, 1, 0, def->INS_nopnds, opnds.data());
            after = Insert_INS(bb, again, after, 0);
            if (Mgo_Do_Hoist && size_t(region) < Hoist_Steps.size()) Sr.no_hoist[size_t(region)].insert(e);
            continue;
        }
        int32_t uop = op;
        if (Sr_In_Rgn(&Rgn_Cand_Negated, region, d)) uop = op == OP_IADD ? OP_ISUB : op == OP_ISUB ? OP_IADD : op == OP_UADD ? OP_USUB : OP_UADD;
        INS *upd = Make_INS(nullptr, uop, T, T->TN_size, 1, 0, 2, T, inc);
        after = Insert_INS(bb, upd, after, 0);
        // Records of the update for induction-variable replacement and load hoisting.
        bool own = T == dt;
        bool improper = Rgn_Table && region < Rgn_Count && Rgn_Table[region] && (Rgn_Table[region]->flags & RGNF_IMPROPER);
        if (Mgo_Do_IVR && !improper && own && size_t(region) < Ivr_Updates.size()) {
            Ivr_Updates[size_t(region)].push_back({after, step_cell, e});
            if (BV *s = Sr_Rgn_Set(&Ivr_Cand_Sets, region))
                if (e < s->nbits) BV_Set_Bit(s, e);
        }
        if (Mgo_Do_Hoist && size_t(region) < Hoist_Steps.size()) {
            bool first = Sr.update_seen[size_t(region)].insert(e).second;
            bool ok = own && TN_Is_Literal(inc) && (bb->BB_flag & BBF_SAFE) && first &&
                      !Sr.no_hoist[size_t(region)].count(e);
            if (ok) Hoist_Steps[size_t(region)].push_back(after);
            else Sr.no_hoist[size_t(region)].insert(e);
        }
    }
}
