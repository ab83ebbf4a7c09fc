// Small readers shared by the induction-variable search, the candidate search and the header
// insertion: set membership that tolerates a TN beyond a set's end (TNs made after a set was
// sized are simply not members), list helpers, the blocks a region owns, and the variable a
// step TN steps. They only read the tables; growth stays with the code that makes TNs.
#pragma once
#include <cstdint>

#include "core/md/opcode_codes.h"
#include "core/support/bitvec.h"
#include "core/support/lists.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/region/opt_graph.h"

inline bool Ffa_In(const BV *bv, int32_t i) {
    return bv && bv->words && i >= 0 && i < bv->nbits && BV_Bit(bv, i);
}
inline BV *Ffa_Rgn_Set(BV_ARRAY *a, int32_t r) {
    return a->base && r >= int32_t(a->lower) && r < int32_t(a->lower + a->count) ? BV_Array_At(a, uint32_t(r)) : nullptr;
}
inline bool Ffa_In_Rgn(BV_ARRAY *a, int32_t r, int32_t i) { return Ffa_In(Ffa_Rgn_Set(a, r), i); }
// Setting and clearing ignore a TN the set cannot hold (only TNs made after the set are such).
inline void Ffa_Set(BV *bv, int32_t i) {
    if (bv && bv->words && i >= 0 && i < bv->nbits) BV_Set_Bit(bv, i);
}
inline void Ffa_Clear(BV *bv, int32_t i) {
    if (bv && bv->words && i >= 0 && i < bv->nbits) BV_Clear_Bit(bv, i);
}
inline LIST *Ffa_List(ARY *a, int32_t i) { return a->lists && i >= 0 && uint32_t(i) < a->count ? &a->lists[i] : nullptr; }
inline bool Ffa_List_Has(ARY *a, int32_t i, int32_t v) {
    LIST *l = Ffa_List(a, i);
    return l && List_Member(l, v);
}

// No TN, or a literal: no set holds it and no instruction defines it.
inline bool Ffa_Literal(const TN *t) { return !t || TN_Is_Literal(t) || t->TN_number <= 1; }
inline void Ffa_Set_TN(BV *bv, const TN *t) {
    if (t) Ffa_Set(bv, t->TN_number);
}
inline bool Ffa_Has_TN(const BV *bv, const TN *t) { return t && Ffa_In(bv, t->TN_number); }

inline TN *Ffa_TN(int32_t n) { return n >= 2 && n < Current_TN ? TN_Table[n] : nullptr; }
inline int32_t Ffa_Num(const TN *t) { return t ? t->TN_number : 0; }

inline bool Ffa_Is_Arith_Op(int32_t op) {
    return op == OP_IADD || op == OP_UADD || op == OP_ISUB || op == OP_USUB || op == OP_IMPY || op == OP_UMPY ||
           op == OP_UCOPY;
}
inline bool Ffa_Is_Add_Sub(int32_t op) { return op == OP_IADD || op == OP_UADD || op == OP_ISUB || op == OP_USUB; }
inline bool Ffa_Is_Sub(int32_t op) { return op == OP_ISUB || op == OP_USUB; }
inline bool Ffa_Is_Mul(int32_t op) { return op == OP_IMPY || op == OP_UMPY; }

// Operations that may trap: run where the program did not run them, they could fault.
inline bool Ffa_Is_Trapping(int32_t op) {
    switch (op) {
    case OP_IDIV: case OP_IMOD: case OP_UDIV: case OP_CLOAD: case OP_RANGECHK: case OP_ZEROCHK: case OP_NULLCHK: return true;
    default: return op >= OP_FDIVSSS && op <= OP_FDIVDDD;
    }
}
// The markers that stay where they are and stand for no value.
inline bool Ffa_Is_Marker(int32_t op) {
    return op == OP_RETURN || op == OP_LINENO || op == OP_SCOPE || op == OP_NOOP_START || op == OP_NOOP_STOP;
}
// A STORE TN's variable: the load TN its XTN matches, or null.
inline TN *Ffa_Store_Var(const TN *st) {
    return st && (st->TN_flags & TN_HAS_XTN) && st->TN_xtn ? st->TN_xtn->XTN_match : nullptr;
}

// The variable a step steps: operand 1 of its copy, or the match TN of a STORE TN's XTN.
inline TN *Ffa_Step_Var(const TN *step) {
    if (!step) return nullptr;
    if (step->TN_flags & TN_STORE) return Ffa_Store_Var(step);
    const INS *d = step->TN_def;
    return d && d->INS_opcode == OP_REGCOPY && d->INS_nopnds >= 2 ? d->INS_opnd[1] : nullptr;
}
// The stepped value: operand 0 of the step's copy or store.
inline TN *Ffa_Step_Value(const TN *step) {
    const INS *d = step ? step->TN_def : nullptr;
    return d && d->INS_nopnds >= 1 ? d->INS_opnd[0] : nullptr;
}

// The blocks region r owns (its slice without the PH and PE blocks that stand for others).
template <class F> void Ffa_For_Own_Blocks(const RGN *g, F f) {
    int32_t first = g->hdrbbnum < 1 ? 1 : g->hdrbbnum;
    for (int32_t n = first; n <= g->lastbbnum && n < Cur_BBcnt; n++) {
        BB *b = Opt_BB_Table[n];
        if (!b || (b->BB_flag & (BBF_PH | BBF_PE | BBF_DUMMY_ENTRY | BBF_DUMMY_EXIT))) continue;
        f(n, b);
    }
}

// 1 when region n lies inside region r (r itself excluded).
inline bool Ffa_Nested_In(int32_t n, int32_t r) {
    for (int32_t p = n; p > 0 && p < Rgn_Count;) {
        p = Rgn_Table[p]->parntrgnnum;
        if (p == r) return true;
    }
    return false;
}

// The induction variable a candidate derives from in region r (0 when none).
inline int32_t Ffa_Cand_Iv(int32_t cand, int32_t r) {
    LIST *rg = Ffa_List(&Cand_Rgns, cand), *iv = Ffa_List(&Cand_Ivs, cand);
    if (!rg || !iv) return 0;
    for (LIST_CELL *a = rg->first, *b = iv->first; a != &List_End && b != &List_End; a = a->next, b = b->next)
        if (a->value == r) return b->value;
    return 0;
}
