// Counted loops on the count register. The latch's test compares a variable v, updated once per
// iteration by a power of two, with a limit the loop does not change; the preheader then computes
// how often the test will hold, ((hi - lo) + bias) >> log2(step) (plus one for an inclusive test),
// copies it into the count register, and the latch becomes a decrement-and-branch ("--bne0").
// That count is right only when the loop's test held on entry: with two literal bounds the count
// says so itself, and otherwise the preheader must be reached through a guard that tests the
// loop's own condition between the start value and the limit. The span is then known not to be
// negative, so it is shifted logically.
#include <cstdint>
#include <initializer_list>

#include "codegen/expand/expand.h"
#include "codegen/expand/expand_ending.h"
#include "codegen/loops/loop_internal.h"
#include "codegen/expand/ppc_expand.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/support/lists.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/unit/tn.h"
#include "optimizer/flow/bb_lists.h"
#include "regalloc/shared/cgins_search.h"
#include "regalloc/shared/def_use.h"

namespace loop_count {

constexpr int32_t COND_DECR_NE0 = 37;  // "--bne0"

const LOOP_COND Cond_Table[] = {
    // cond  direction  inclusive  unsigned
    {1, 0, 0, 0},    // ==
    {2, 0, 0, 0},    // !=
    {3, -1, 0, 0},   // >
    {4, 1, 0, 0},    // <
    {5, -1, 1, 0},   // >=
    {6, 1, 1, 0},    // <=
    {7, -1, 0, 1},   // u>
    {8, 1, 0, 1},    // u<
    {9, -1, 1, 1},   // u>=
    {10, 1, 1, 1},   // u<=
};

// The value of a numeric literal under the test's signedness.
int64_t value_of(const TN *lit, bool is_unsigned) {
    return is_unsigned ? int64_t(uint32_t(lit->TN_litvalue)) : int64_t(lit->TN_litvalue);
}

bool fits(int64_t v, bool is_unsigned) {
    return is_unsigned ? v >= 0 && v <= int64_t(UINT32_MAX) : v >= INT32_MIN && v <= INT32_MAX;
}

TN *literal(int64_t v) { return Gen_Literal_TN(int32_t(uint32_t(uint64_t(v))), 4, 0); }

// P's only predecessor, or null.
BB *only_pred(BB *P) {
    if (!BB_Pred_Lists.lists || P->BB_id <= 0 || uint32_t(P->BB_id) >= BB_Pred_Lists.count) return nullptr;
    const LIST &l = BB_Pred_Lists.lists[P->BB_id];
    if (l.count != 1) return nullptr;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if (bb->BB_id == l.first->value) return bb;
    return nullptr;
}

// No cell of P writes v or the limit: their values at P's end are those P was entered with. (P
// may hold what this pass put there for other TNs, the pointers of update forms.)
bool keeps(BB *P, TN *v, TN *limit) {
    for (INSCH *c = P->BB_firstINSCH; c; c = c->INSCH_next)
        if (Loop_Cell_Writes(c, v) || Loop_Cell_Writes(c, limit)) return false;
    return true;
}

// The block whose last write of v stands for its value at the loop's entry: P, or, when P is the
// front end's loop head and leaves v alone, its only predecessor.
BB *entry_value_block(BB *P, TN *v) {
    if (P->BB_ending_type == BB_DOHEAD && keeps(P, v, nullptr))
        if (BB *pred = only_pred(P)) return pred;
    return P;
}

// The operand a guard must name for the start: v itself, or what the last write of v in the
// guard's block copies into it, when that source is not written again before the guard.
bool names_start(BB *g, const TN *operand, TN *v) {
    if (operand == v) return true;
    INSCH *w = Find_Last_Def_In_BB(v, g);
    if (!w || w->INSCH_ins->INS_opcode != OP_COPY || w->INSCH_ins->INS_nopnds != 1) return false;
    TN *src = w->INSCH_ins->INS_opnd[0];
    if (!Loop_Same_Operand(src, operand)) return false;
    if (TN_Is_Literal(src)) return true;
    for (INSCH *c = w->INSCH_next; c; c = c->INSCH_next)
        if (Loop_Cell_Writes(c, src)) return false;
    return true;
}

// The loop is entered only when its test holds between its start value and the limit: P ends in
// that test, or P changes neither and its only predecessor ends in it. The test leads to the
// loop on its true edge, or its inverse on its false edge, its operands in the loop's order or
// swapped.
bool guarded(BB *P, BB *L, TN *v, TN *limit, int32_t cond, int32_t swapped) {
    BB *g = nullptr, *towards = nullptr;
    if (P->BB_ending_type == BB_LOGIF) {
        g = P;
        towards = L;
    } else if (keeps(P, v, limit)) {
        g = only_pred(P);
        towards = P;
    }
    if (!g || g->BB_ending_type != BB_LOGIF || BB_branch(g, 0) == BB_branch(g, 1)) return false;
    const LOOP_COND *want = Loop_Cond(cond);
    if (!want) return false;
    if (BB_branch(g, 0) != towards) {
        if (BB_branch(g, 1) != towards) return false;
        want = Loop_Cond(Cond_Inverse(want->cond));
    }
    const LOOP_COND *have = Loop_Cond(int32_t(BB_condition(g)));
    if (!have) return false;
    TN *g1 = BB_condval1(g), *g2 = BB_condval2(g);
    // The loop's test in its own order: (v, limit), or (limit, v) when swapped.
    auto start_first = [&](TN *a, TN *b) { return names_start(g, a, v) && Loop_Same_Operand(b, limit); };
    auto limit_first = [&](TN *a, TN *b) { return Loop_Same_Operand(a, limit) && names_start(g, b, v); };
    bool same_order = swapped ? limit_first(g1, g2) : start_first(g1, g2);
    bool other_order = swapped ? start_first(g1, g2) : limit_first(g1, g2);
    return (have->cond == want->cond && same_order) || (have->cond == Cond_Swapped(want->cond) && other_order);
}

// The step that D adds to v, 0 when D is no such update.
int64_t step_of(INSCH *D, TN *v) {
    const INS *ins = D->INSCH_ins;
    int32_t op = ins->INS_opcode;
    if (op == OP_IADD || op == OP_UADD || op == OP_ISUB || op == OP_USUB) {
        // v = w + k with some other w says nothing of how v moves from one test to the next.
        if (ins->INS_nopnds != 2 || ins->INS_opnd[0] != v) return 0;
        TN *k = ins->INS_opnd[1];
        if (!Loop_Is_Number(k) || k->TN_size > 4) return 0;
        return op == OP_ISUB || op == OP_USUB ? -int64_t(k->TN_litvalue) : int64_t(k->TN_litvalue);
    }
    if (op == OP_ADDR_UPDATE && ins->INS_nopnds == 1 && ins->INS_opnd[0] == v) {
        const INSCH *a = D->INSCH_prev;
        int32_t kind = a && a->INSCH_ins ? Loop_Update_Form_Kind(a->INSCH_ins->INS_opcode) : 0;
        if (!kind) return 0;
        bool store = kind == 2;
        const INS *ai = a->INSCH_ins;
        int32_t base = store ? 1 : 0;
        if (ai->INS_nopnds != base + 2 || ai->INS_opnd[base] != ins->INS_TN) return 0;
        TN *k = ai->INS_opnd[base + 1];
        if (!Loop_Is_Number(k) || k->TN_size > 4) return 0;
        return k->TN_litvalue;
    }
    return 0;
}

// The literal a start write puts into v: a copy of a literal, or of a TN loaded with one.
TN *literal_start(INSCH *I) {
    if (!I || I->INSCH_ins->INS_opcode != OP_COPY || I->INSCH_ins->INS_nopnds != 1) return nullptr;
    TN *src = I->INSCH_ins->INS_opnd[0];
    if (Loop_Is_Number(src)) return src;
    const INS *def = src && !TN_Is_Literal(src) ? src->TN_def : nullptr;
    if (def && def->INS_opcode == OP_ILDLIT && def->INS_nopnds == 1 && Loop_Is_Number(def->INS_opnd[0]))
        return def->INS_opnd[0];
    return nullptr;
}

bool ends_vargoto_or_calls(BB *L, BB *b) {
    for (BB *bb = L; bb; bb = bb->BB_next) {
        if (BB_Has_Call(bb) || (bb != b && bb->BB_ending_type == BB_VARGOTO)) return true;
        if (bb == b) return false;
    }
    return true;
}

// Some cell of B up to and including D reads v.
bool read_before_write(BB *B, INSCH *D, TN *v) {
    for (INSCH *c = B->BB_firstINSCH; c; c = c->INSCH_next) {
        if (Loop_Cell_Reads(c, v)) return true;
        if (c == D) break;
    }
    return false;
}

}  // namespace loop_count

const LOOP_COND *Loop_Cond(int32_t cond) {
    for (const LOOP_COND &c : loop_count::Cond_Table)
        if (c.cond == cond) return &c;
    return nullptr;
}

void Restore_Negative_Adds(BB *b, BB *P) {
    for (BB *bb : {b, P})
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
            INS *ins = c->INSCH_ins;
            if (!ins || (ins->INS_opcode != OP_IADD && ins->INS_opcode != OP_UADD) || ins->INS_nopnds != 2) continue;
            TN *k = ins->INS_opnd[1];
            // The most negative value has no magnitude of its own: it stays an add.
            if (!Loop_Is_Number(k) || k->TN_litvalue >= 0 || k->TN_litvalue == INT32_MIN) continue;
            INS *sub = Copy_INS(ins);
            sub->INS_opcode = int16_t(ins->INS_opcode == OP_IADD ? OP_ISUB : OP_USUB);
            sub->INS_opnd[1] = Gen_Literal_TN(-k->TN_litvalue, 4, 0);
            Loop_Set_Cell_INS(c, sub);
        }
}

void Convert_To_Count_Loop(BB *b, BB *P) {
    BB *L = Loop_Pass.entry;
    if (!Ctr_TN || !L || b->BB_ending_type != BB_LOGIF) return;
    if (BB_branch(b, 0) != L || BB_branch(b, 1) != b->BB_next || !b->BB_next) return;
    if (loop_count::ends_vargoto_or_calls(L, b)) return;
    TN *c1 = BB_condval1(b), *c2 = BB_condval2(b), *v = c1, *limit = c2;
    int32_t swapped = 0;
    if (!c1 || !c2) return;
    if (!TN_Is_Literal(c2) && Loop_Written_In_Loop(c2)) {
        if (!TN_Is_Literal(c1) && Loop_Written_In_Loop(c1)) return;
        v = c2;
        limit = c1;
        swapped = 1;
    }
    if (TN_Is_Literal(v)) return;
    // The count is a word: so must the variable and the limit be.
    if (v->TN_size != 4 || (!TN_Is_Literal(limit) && limit->TN_size != 4)) return;
    BB *B = nullptr;
    if (Loop_Written_In_Latch(v)) {
        if (Loop_Pass.blocks > 1 && !TN_Unchanged_In_Range(v)) return;
        B = b;
    } else if (Loop_Pass.blocks > 1 && Find_Last_Def_In_BB(v, L)) {
        for (BB *bb = L->BB_next; bb && bb != b; bb = bb->BB_next)
            if (Find_Last_Def_In_BB(v, bb)) return;
        B = L;
    } else {
        return;
    }
    INSCH *D = Find_Last_Def_In_BB(v, B);
    if (!D || Find_Prev_Def(v, D, B)) return;
    INSCH *I = Find_Last_Def_In_BB(v, loop_count::entry_value_block(P, v));
    if (!loop_count::read_before_write(B, D, v)) {
        if (Loop_Pass.blocks == 1 || B == b) return;
        const INS *d = D->INSCH_ins;
        TN *w = d->INS_nopnds == 2 ? d->INS_opnd[0] : nullptr;
        INSCH *wd = w && !TN_Is_Literal(w) ? Find_Last_Def_In_BB(w, b) : nullptr;
        // v = w + k at the top, w = v at the bottom: w carries the count from one iteration on.
        if (wd && TN_Unchanged_In_Range(w) && !Find_Prev_Def(w, wd, b) && wd->INSCH_ins->INS_opcode == OP_COPY &&
            wd->INSCH_ins->INS_nopnds == 1 && wd->INSCH_ins->INS_opnd[0] == v) {
            v = w;
            I = Find_Last_Def_In_BB(w, loop_count::entry_value_block(P, w));
        }
    }
    TN *count = Build_Trip_Count(I, D, v, limit, b, P, swapped);
    if (!count) return;
    ND *tree = TN_Def_Tree(count);
    INS *copy = Make_INS(tree ? tree : Any_Int_Tree, OP_COPY, Ctr_TN, 4, 1, 0, 1, count);
    Insert_INS_In_BB(P, copy, 0);
    // The count register is written once per converted loop: only a single one defines it.
    Ctr_TN->TN_def = Loop_Pass.conversions++ == 0 ? copy : nullptr;
    BB_condval1(b) = Ctr_TN;
    BB_condval2(b) = Zero_Literal_TN ? Zero_Literal_TN : Gen_Literal_TN(0, 4, 0);
    BB_condition(b) = loop_count::COND_DECR_NE0;
}

TN *Build_Trip_Count(INSCH *I, INSCH *D, TN *v, TN *limit, BB *b, BB *P, int32_t swapped) {
    using namespace loop_count;
    int64_t step = step_of(D, v);
    if (step == 0 || step > 32767 || step < -32767) return nullptr;
    int32_t up = step > 0 ? 1 : -1;
    int64_t k = step > 0 ? step : -step;
    if (k & (k - 1)) return nullptr;
    int32_t shift = 0;
    while ((int64_t(1) << shift) < k) shift++;
    const LOOP_COND *cond = Loop_Cond(int32_t(BB_condition(b)));
    if (!cond || cond->direction == 0) return nullptr;
    if ((swapped ? -cond->direction : cond->direction) != up) return nullptr;
    bool incl = cond->inclusive != 0, uns = cond->is_unsigned != 0;
    TN *lit_start = literal_start(I);
    TN *start = lit_start ? lit_start : v;
    TN *hi = up > 0 ? limit : start, *lo = up > 0 ? start : limit;
    int64_t bias = incl ? 0 : k - 1;
    if (Loop_Is_Number(hi) && Loop_Is_Number(lo)) {
        // A do-while: the body runs once before the first test, so only a count of at least one
        // can stand for it.
        int64_t d = value_of(hi, uns) - value_of(lo, uns);
        if (d < 0) return nullptr;
        int64_t n = ((d + bias) >> shift) + (incl ? 1 : 0);
        return n >= 1 && n <= INT32_MAX ? literal(n) : nullptr;
    }
    if ((TN_Is_Literal(hi) && !Loop_Is_Number(hi)) || (TN_Is_Literal(lo) && !Loop_Is_Number(lo))) return nullptr;
    if (!guarded(P, Loop_Pass.entry, v, limit, int32_t(BB_condition(b)), swapped)) return nullptr;
    TN *h = hi;
    if (Loop_Is_Number(hi)) {
        int64_t extra = incl ? k : bias, value = value_of(hi, uns);
        if (fits(value + extra, uns)) {
            value += extra;
            if (incl) incl = false;
            else bias = 0;
        }
        h = Loop_Append_New(P, OP_ILDLIT, literal(value), nullptr)->INS_TN;
    } else if (Loop_Is_Number(lo)) {
        int64_t extra = incl ? k : bias, value = value_of(lo, uns);
        if (fits(value - extra, uns)) {
            lo = literal(value - extra);
            if (incl) incl = false;
            else bias = 0;
        }
    }
    TN *n = h;
    if (Loop_Is_Number(lo)) {
        int32_t lv = lo->TN_litvalue;
        if (lv < 0 && lv != INT32_MIN) n = Loop_Append_New(P, OP_IADD, h, Gen_Literal_TN(-lv, 4, 0))->INS_TN;
        else if (lv != 0) n = Loop_Append_New(P, OP_ISUB, h, lo)->INS_TN;
    } else {
        n = Loop_Append_New(P, OP_ISUB, h, lo)->INS_TN;
    }
    if (bias) n = Loop_Append_New(P, OP_IADD, n, literal(bias))->INS_TN;
    if (shift) n = Loop_Append_New(P, OP_LSHR, n, literal(shift))->INS_TN;
    if (incl) n = Loop_Append_New(P, OP_IADD, n, literal(1))->INS_TN;
    return n;
}
