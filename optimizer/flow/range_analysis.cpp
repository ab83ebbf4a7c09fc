// Known-condition propagation. For each TN compared with or assigned a constant, the relations
// between the TN and that constant that hold at each block's end are propagated forward over
// the block chain, closed under implication, and used to turn decided LOGIFs into GOTOs, to send
// a predecessor past an empty block whose test it decides, or to give it a decided copy of a
// small block.
//
// Every set starts empty (nothing known) and only ever holds relations that are true on every
// path through the graph as it stands, so a decision may be taken at any point of the iteration:
// the graph edits only drop edges that are never taken or replace a path by an equivalent one.
#include "optimizer/flow/range_analysis.h"

#include <cstdio>

#include "core/unit/bb.h"
#include "core/unit/ending_targets.h"
#include "core/support/bitvec.h"
#include "core/run/controls.h"
#include "core/unit/ins.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"
#include "core/run/phase.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "optimizer/flow/cflow.h"
#include "optimizer/flow/range_cond.h"
#include "optimizer/flow/range_ict.h"
#include "optimizer/flow/range_pkv.h"
#include "optimizer/flow/renumber.h"

namespace {

struct PRED {
    PRED *next;
    BB *bb;
};

// The addition step of a LOGIF block: its compared TN t is x + k (k 0 for a copy), defined in
// the block with x unchanged afterwards.
struct ADDITION {
    const TN *t;
    const TN *x;
    int64_t k;
};

struct RBLK {
    BB *bb;
    BV out, gen, kill;
    int32_t edge[2];  // relation bit + 1 established on the BB_branch(,0) and (,1) edges; 0 none
    PRED *preds;
    ADDITION add;     // add.t null when the step does not apply
};

RBLK *Blk = nullptr;
BB **Chain_Prev = nullptr;  // by block number: the block before it in the chain
int32_t Blk_Cap = 0;
int32_t Next_Num = 0;
int32_t Budget = 0;
int32_t Level = 0;
bool Tracing = false;
bool Refused = false;
bool Graph_Changed = false;  // in this pass of the iteration
bool Edited = false;         // in this call
// In: the block's in set being gathered; Edge: one edge's set; Trial: a decision on one edge.
BV Scratch_In, Scratch_Edge, Scratch_Trial, Scratch_Out, Call_Kill;
int32_t Analysed_This_Unit = 0;

const char *unit_name() { return Cur_PU_Name ? Cur_PU_Name : ""; }

int32_t num(const BB *b) { return b ? b->BB_id : 0; }

RBLK *rec(const BB *b) {
    if (!b || b->BB_id <= 0 || b->BB_id >= Blk_Cap) return nullptr;
    RBLK *r = &Blk[b->BB_id];
    return r->bb == b ? r : nullptr;
}

bool is_call(int32_t op) { return op == OP_CALL || op == OP_CALL2 || op == OP_VCALL || op == OP_INITCALL; }

// Blocks that control may reach from outside the chain's endings: entries, targets of computed
// jumps and labels kept as roots. Nothing is known on entry to them.
bool is_root(const BB *b) { return (b->BB_flag & BBF_ENTRY) || BB_Label_Root(b); }

bool is_goto_like(const BB *b) {
    return b->BB_ending_type == BB_GOTO || b->BB_ending_type == BB_DOHEAD || b->BB_ending_type == BB_DOTAIL;
}

bool branches_to(BB *p, BB *b) {
    bool found = false;
    For_Each_Ending_Target(p, [&](BB *t) { found = found || t == b; });
    return found;
}

void add_pred(BB *t, BB *p) {
    RBLK *r = rec(t);
    if (!r) return;
    PRED **tail = &r->preds;
    for (; *tail; tail = &(*tail)->next)
        if ((*tail)->bb == p) return;
    PRED *c = static_cast<PRED *>(pass_alloc(sizeof(PRED)));
    c->bb = p;
    *tail = c;
}

int32_t live_preds(BB *b) {
    int32_t n = 0;
    for (PRED *c = rec(b)->preds; c; c = c->next)
        if (branches_to(c->bb, b)) ++n;
    return n;
}

void make_goto(BB *b, BB *target) {
    for (BB_EXIT &e : b->BB_exit) e.word = 0;
    b->BB_ending_type = BB_GOTO;
    BB_goto(b) = target;
    if (RBLK *r = rec(b)) r->edge[0] = r->edge[1] = 0;
    Graph_Changed = Edited = true;
}

// The record a LOGIF tests and the condition it tests it with, the variable side first.
struct TEST {
    PKV *r;
    int32_t cond;
};

TEST logif_test(BB *b) {
    TEST t{nullptr, 0};
    if (b->BB_ending_type != BB_LOGIF) return t;
    TN *v1 = BB_condval1(b), *v2 = BB_condval2(b);
    int32_t cond = int32_t(BB_condition(b));
    TCON c1, c2, c;
    bool k1 = TN_Known_Const(v1, &c1) != 0, k2 = TN_Known_Const(v2, &c2) != 0;
    const TN *var;
    if (k2 && !k1) {
        var = v1;
        c = c2;
    } else if (k1 && !k2) {
        var = v2;
        c = c1;
        cond = Range_Swapped_Cond(cond);
    } else {
        return t;
    }
    TCON n;
    if (!cond || !Range_Normalize(var, c, &n)) return t;
    t.r = find_pkv(n, var);
    t.cond = cond;
    return t;
}

// Bits (absolute, + 1) of the LOGIF's two edges: the condition's relation on the true edge and
// the negated condition's on the false edge. The false edge of a floating test says nothing
// unless control fltedge lets floating comparisons be negated: a NaN satisfies neither.
void get_end_bits(BB *b, int32_t edge[2]) {
    edge[0] = edge[1] = 0;
    TEST t = logif_test(b);
    if (!t.r || !Range_Cond_Fits(t.cond, t.r)) return;
    int32_t rel = Range_Cond_Rel(t.cond);
    if (rel != REL_NONE && rel < t.r->PKV_nbits) edge[0] = t.r->PKV_first + rel + 1;
    if (Range_Cond_Is_Float(t.cond) && Ctrl_Int(CTRL_fltedge) < 2) return;
    int32_t neg = Range_Negated_Cond(t.cond);
    int32_t nrel = neg ? Range_Cond_Rel(neg) : REL_NONE;
    if (nrel != REL_NONE && nrel < t.r->PKV_nbits) edge[1] = t.r->PKV_first + nrel + 1;
}

// 1 when the LOGIF's condition holds for the set, 0 when its negation does, -1 when unknown;
// *bit gets the deciding bit.
int32_t condition_known(BB *b, BV *set, int32_t *bit) {
    TEST t = logif_test(b);
    if (!t.r || !Range_Cond_Fits(t.cond, t.r)) return -1;
    int32_t rel = Range_Cond_Rel(t.cond);
    if (rel != REL_NONE && rel < t.r->PKV_nbits && BV_Bit(set, t.r->PKV_first + rel)) {
        if (bit) *bit = t.r->PKV_first + rel;
        return 1;
    }
    int32_t neg = Range_Negated_Cond(t.cond);
    int32_t nrel = neg ? Range_Cond_Rel(neg) : REL_NONE;
    if (nrel != REL_NONE && nrel < t.r->PKV_nbits && BV_Bit(set, t.r->PKV_first + nrel)) {
        if (bit) *bit = t.r->PKV_first + nrel;
        return 0;
    }
    return -1;
}

// Adds the relation that the edge p -> b establishes (none when both LOGIF targets are b).
void set_ending_bit(BV *set, BB *p, BB *b) {
    if (p->BB_ending_type != BB_LOGIF) return;
    RBLK *r = rec(p);
    if (!r) return;
    bool to0 = BB_branch(p, 0) == b, to1 = BB_branch(p, 1) == b;
    if (to0 && !to1 && r->edge[0]) BV_Set_Bit(set, r->edge[0] - 1);
    if (to1 && !to0 && r->edge[1]) BV_Set_Bit(set, r->edge[1] - 1);
}

void close_set(BV *set) {
    if (Level > 1) ICT_Close_Set(set);
}

// Whether x + k stays within [lo_limit, hi_limit] for every x in [lo, hi].
bool shift_fits(__int128 lo, __int128 hi, __int128 k, __int128 lo_limit, __int128 hi_limit) {
    return lo <= hi && lo + k >= lo_limit && hi + k <= hi_limit;
}

// Whether relation rel of x against c still holds of x + k against c + k: only when the sum
// cannot leave its range for any x the relation allows (the signed range for the signed
// relations and equality, the unsigned range for the unsigned ones).
bool carry_ok(int32_t rel, const TCON &c, int64_t k, int32_t bytes) {
    bool wide = bytes == 8;
    __int128 smin = wide ? __int128(INT64_MIN) : __int128(INT32_MIN);
    __int128 smax = wide ? __int128(INT64_MAX) : __int128(INT32_MAX);
    __int128 umax = wide ? __int128(UINT64_MAX) : __int128(UINT32_MAX);
    uint64_t raw = wide ? (uint64_t(c.w[0]) | (uint64_t(c.w[1]) << 32)) : uint64_t(c.w[0]);
    __int128 cs = wide ? __int128(int64_t(raw)) : __int128(int32_t(uint32_t(raw)));
    __int128 cu = __int128(raw);
    __int128 kk = k;
    switch (rel) {
    case REL_LT: return shift_fits(smin, cs - 1, kk, smin, smax) && cs + kk <= smax;
    case REL_LE: return shift_fits(smin, cs, kk, smin, smax);
    case REL_GT: return shift_fits(cs + 1, smax, kk, smin, smax) && cs + kk >= smin;
    case REL_GE: return shift_fits(cs, smax, kk, smin, smax);
    case REL_EQ: return shift_fits(cs, cs, kk, smin, smax);
    case REL_NE: return shift_fits(smin, smax, kk, smin, smax);
    case REL_ULT: return shift_fits(0, cu - 1, kk, 0, umax) && cu + kk <= umax;
    case REL_ULE: return shift_fits(0, cu, kk, 0, umax);
    case REL_UGT: return shift_fits(cu + 1, umax, kk, 0, umax) && cu + kk >= 0;
    case REL_UGE: return shift_fits(cu, umax, kk, 0, umax);
    default: return false;
    }
}

TCON add_const(const TCON &c, int64_t k) {
    TCON r = c;
    if (c.type == BETYPE_I8) {
        uint64_t v = (uint64_t(c.w[0]) | (uint64_t(c.w[1]) << 32)) + uint64_t(k);
        r.w[0] = uint32_t(v);
        r.w[1] = uint32_t(v >> 32);
    } else {
        r.w[0] = c.w[0] + uint32_t(uint64_t(k));
    }
    return r;
}

// Carries x's relations in the set to t = x + k.
void addition_step(const ADDITION &a, BV *set) {
    if (!a.t) return;
    for (PKV *rx = PKV_Of_TN(a.x); rx; rx = rx->PKV_next) {
        if (rx->PKV_tn != a.x || rx->PKV_kind != OP_ILT) continue;
        PKV *rt = find_pkv(add_const(rx->PKV_const, a.k), a.t);
        if (!rt || rt->PKV_kind != OP_ILT) continue;
        for (int32_t i = 0; i < rx->PKV_nbits; i++)
            if (BV_Bit(set, rx->PKV_first + i) && !BV_Bit(set, rt->PKV_first + i) &&
                carry_ok(i, rx->PKV_const, a.k, a.t->TN_size))
                BV_Set_Bit(set, rt->PKV_first + i);
    }
}

// out = (in + gen) - kill, closed, extended through the addition, closed again.
void transfer(RBLK *r, const BV *in, BV *out) {
    BV_Or(out, in, &r->gen);
    BV_Diff_With(out, &r->kill);
    close_set(out);
    if (r->add.t) {
        addition_step(r->add, out);
        close_set(out);
    }
}

// TNs an instruction writes: its result, and the variable a two-operand register copy assigns.
int32_t written_tns(const INS *ins, const TN *w[2]) {
    int32_t n = 0;
    if (ins->INS_TN) w[n++] = ins->INS_TN;
    if (ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds >= 2 && ins->INS_opnd[1] && ins->INS_opnd[1] != ins->INS_TN)
        w[n++] = ins->INS_opnd[1];
    return n;
}

bool writes(const INS *ins, const TN *tn) {
    const TN *w[2];
    int32_t n = written_tns(ins, w);
    for (int32_t i = 0; i < n; i++)
        if (w[i] == tn) return true;
    return false;
}

void set_only(BV *on, BV *off, int32_t bit) {
    BV_Set_Bit(on, bit);
    BV_Clear_Bit(off, bit);
}

// Gen and kill of one block in instruction order.
void gen_kill(RBLK *r) {
    BB *b = r->bb;
    for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
        const INS *ins = c->INSCH_ins;
        if (!ins) continue;
        const TN *w[2];
        int32_t n = written_tns(ins, w);
        for (int32_t j = 0; j < n; j++) {
            if (!PKV_Of_TN(w[j])) continue;
            TCON v;
            bool known = INS_Known_Value(ins, w[j], &v) != 0;
            for (PKV *p = PKV_Of_TN(w[j]); p; p = p->PKV_next) {
                if (p->PKV_tn != w[j]) continue;
                uint32_t holds = known ? Range_Value_Bits(v, p) : 0;
                for (int32_t i = 0; i < p->PKV_nbits; i++) {
                    if (holds & (1u << i)) set_only(&r->gen, &r->kill, p->PKV_first + i);
                    else set_only(&r->kill, &r->gen, p->PKV_first + i);
                }
            }
        }
        // A call may change every TN that lives in a register of the calling convention.
        if (is_call(ins->INS_opcode)) {
            BV_Or_With(&r->kill, &Call_Kill);
            BV_Diff_With(&r->gen, &Call_Kill);
        }
    }
    // The tail of a counted loop steps its induction variable.
    if (b->BB_ending_type == BB_DOTAIL) {
        const TN *iv = BB_doivar_tn(b);
        for (PKV *p = PKV_Of_TN(iv); p; p = p->PKV_next)
            if (p->PKV_tn == iv)
                for (int32_t i = 0; i < p->PKV_nbits; i++) set_only(&r->kill, &r->gen, p->PKV_first + i);
    }
}

// The LOGIF's compared TN t defined in the block by a copy of x or by x plus a constant, with
// x unchanged from there to the block's end.
ADDITION find_addition(BB *b) {
    ADDITION none{nullptr, nullptr, 0};
    if (b->BB_ending_type != BB_LOGIF) return none;
    TN *v1 = BB_condval1(b), *v2 = BB_condval2(b);
    TCON c;
    const TN *t;
    if (TN_Known_Const(v2, &c) && !TN_Known_Const(v1, &c)) t = v1;
    else if (TN_Known_Const(v1, &c) && !TN_Known_Const(v2, &c)) t = v2;
    else return none;
    if (!t || TN_Is_Literal(t) || (t->TN_flags & TN_FLOAT) || (t->TN_size != 4 && t->TN_size != 8)) return none;
    INSCH *def = nullptr;
    for (INSCH *cell = b->BB_lastINSCH; cell && !def; cell = cell->INSCH_prev)
        if (cell->INSCH_ins && writes(cell->INSCH_ins, t)) def = cell;
    if (!def) return none;
    const INS *ins = def->INSCH_ins;
    const TN *x = nullptr;
    int64_t k = 0;
    int32_t op = ins->INS_opcode;
    if ((op == OP_COPY || op == OP_UCOPY || op == OP_REGCOPY) && ins->INS_nopnds >= 1) {
        x = ins->INS_opnd[0];
    } else if ((op == OP_IADD || op == OP_UADD) && ins->INS_nopnds == 2 && ins->INS_TN == t) {
        TCON kc, kn;
        for (int32_t i = 0; i < 2 && !x; i++) {
            const TN *other = ins->INS_opnd[1 - i];
            if (TN_Known_Const(ins->INS_opnd[i], &kc) && !TN_Known_Const(other, &kn) && Range_Normalize(t, kc, &kn)) {
                x = other;
                k = kn.type == BETYPE_I8 ? int64_t(uint64_t(kn.w[0]) | (uint64_t(kn.w[1]) << 32))
                                         : int64_t(int32_t(kn.w[0]));
            }
        }
    }
    if (!x || x == t || TN_Is_Literal(x) || (x->TN_flags & TN_FLOAT) || x->TN_size != t->TN_size) return none;
    for (INSCH *cell = def->INSCH_next; cell; cell = cell->INSCH_next)
        if (cell->INSCH_ins && writes(cell->INSCH_ins, x)) return none;
    return ADDITION{t, x, k};
}

void init_rec(RBLK *r, BB *b) {
    r->bb = b;
    BV_Init_With(&r->out, PKR_N_Bits, 0, pass_alloc);
    BV_Init_With(&r->gen, PKR_N_Bits, 0, pass_alloc);
    BV_Init_With(&r->kill, PKR_N_Bits, 0, pass_alloc);
}

// b becomes a GOTO to the target its test decides; a test that would lead to no block stays.
void simplify(BB *b, int32_t holds, const char *how) {
    BB *target = BB_branch(b, holds ? 0 : 1);
    if (!target) return;
    if (Tracing) {
        fprintf(Trace_File, "PKV simplified-%s BB%1d(%1d,%1d) in %s\n", how, num(b), num(BB_branch(b, 0)),
                num(BB_branch(b, 1)), unit_name());
        fprintf(Trace_File, "    BB%1d simplified to goto BB%1d\n", num(b), num(target));
    }
    make_goto(b, target);
}

// Sends p's edges to b on to t. GOTO-like predecessors take the new target, a LOGIF has the
// matching branch replaced (and becomes a GOTO when both then agree); a VARGOTO or RETURN is
// left alone.
bool range_retarget_edge(BB *p, BB *b, BB *t) {
    if (p->BB_ending_type == BB_LOGIF) {
        for (int32_t i = 0; i < 2; i++)
            if (BB_branch(p, i) == b) BB_branch(p, i) = t;
        if (BB_branch(p, 0) == BB_branch(p, 1)) make_goto(p, t);
    } else if (is_goto_like(p)) {
        if (BB_goto(p) == b) BB_goto(p) = t;
    } else {
        return false;
    }
    add_pred(t, p);
    Graph_Changed = Edited = true;
    if (Tracing) fprintf(Trace_File, "PKV changed target %1d->BB%1d to ->BB%1d\n", num(p), num(b), num(t));
    return true;
}

bool can_retarget(const BB *p) { return p->BB_ending_type == BB_LOGIF || is_goto_like(p); }

// Small enough to copy: one to four instructions, none of them a call.
bool small_block(const BB *b) {
    int32_t n = 0;
    for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
        if (++n > 4) return false;
        if (c->INSCH_ins && is_call(c->INSCH_ins->INS_opcode)) return false;
    }
    return n > 0;
}

// A copy of b for p alone, linked in front of t (b's target on p's edge). The copy carries no
// label, entry flag or entry record: the original keeps them, so its label and the routine's
// entry are still written once. Its set is the one p's edge gives (decided), so it is made a
// GOTO to t at once and never becomes a predecessor that itself asks for a copy.
void duplicate(BB *b, BB *p, BB *t, const BV *decided) {
    BB *c = Alloc_BB();
    *c = *b;
    c->BB_label = nullptr;
    c->BB_entry = nullptr;
    c->BB_flag &= ~BBF_ENTRY;
    c->BB_firstINSCH = c->BB_lastINSCH = nullptr;
    c->BB_firstCG = c->BB_lastCG = nullptr;
    c->BB_grb = nullptr;
    int32_t count = 0;
    for (INSCH *s = b->BB_firstINSCH; s; s = s->INSCH_next) {
        INSCH *n = gen_insch(s->INSCH_ins, s->INSCH_line, s->INSCH_zone);
        n->INSCH_prev = c->BB_lastINSCH;
        n->INSCH_next = nullptr;
        if (c->BB_lastINSCH) c->BB_lastINSCH->INSCH_next = n;
        else c->BB_firstINSCH = n;
        c->BB_lastINSCH = n;
        ++count;
    }
    c->BB_id = c->BB_num = Next_Num++;
    // In front of t; the first block stays first, so the copy then follows b.
    BB *after = t != First_BB && rec(t) ? Chain_Prev[t->BB_id] : nullptr;
    if (!after) after = b;
    c->BB_next = after->BB_next;
    after->BB_next = c;
    Chain_Prev[c->BB_id] = after;
    if (c->BB_next && rec(c->BB_next)) Chain_Prev[c->BB_next->BB_id] = c;

    RBLK *rb = rec(b), *rc = &Blk[c->BB_id];
    init_rec(rc, c);
    BV_Assign(&rc->out, decided);
    BV_Assign(&rc->gen, &rb->gen);
    BV_Assign(&rc->kill, &rb->kill);
    rc->edge[0] = rb->edge[0];
    rc->edge[1] = rb->edge[1];
    rc->add = rb->add;
    --Budget;
    range_retarget_edge(p, b, c);
    if (Tracing)
        fprintf(Trace_File, "PKV Duplicated block %1d to BB%1d. pred=BB%1d x=BB%1d.%1d instrs\n", num(b), num(c),
                num(p), num(t), int(count));
    int32_t holds = condition_known(c, &rc->out, nullptr);
    if (holds >= 0) simplify(c, holds, "0");
    For_Each_Ending_Target(c, [&](BB *x) { add_pred(x, c); });
}

// What p's edge into b decides about b's own test; when it decides it, b is bypassed (empty),
// copied for p (small, and reached from elsewhere too) or left (refused). True when p's edge no
// longer leads to b.
bool decide_on_edge(BB *p, BB *b) {
    if (b->BB_ending_type != BB_LOGIF || p == b || !can_retarget(p)) return false;
    RBLK *rb = rec(b), *rp = rec(p);
    BV_Assign(&Scratch_Edge, &rp->out);
    set_ending_bit(&Scratch_Edge, p, b);
    close_set(&Scratch_Edge);
    transfer(rb, &Scratch_Edge, &Scratch_Trial);
    int32_t bit = -1;
    int32_t holds = condition_known(b, &Scratch_Trial, &bit);
    if (holds < 0) return false;
    BB *t = BB_branch(b, holds ? 0 : 1);
    if (!t || t == b) return false;
    if (BB_Is_Empty(b)) {
        // p's targets as they were, for the trace.
        bool logif = p->BB_ending_type == BB_LOGIF;
        int32_t b0 = logif ? num(BB_branch(p, 0)) : num(BB_goto(p)), b1 = logif ? num(BB_branch(p, 1)) : 0;
        if (!range_retarget_edge(p, b, t)) return false;
        if (Tracing)
            fprintf(Trace_File, "PKV simplified-1 BB%1d(%1d,%1d)->BB%1d to BB%1d in %s due to bit%1d\n", num(p), b0, b1,
                    num(b), num(t), unit_name(), int(bit));
        return true;
    }
    if (live_preds(b) < 2) return false;
    if (small_block(b) && Budget > 0) {
        duplicate(b, p, t, &Scratch_Trial);
        return true;
    }
    Refused = true;
    return false;
}

// One visit of b: its predecessors' edges, its new out set, its own test.
bool visit(BB *b) {
    RBLK *rb = rec(b);
    if (!rb) return false;
    BV_Set_All(&Scratch_In);
    bool any = false;
    for (PRED *pc = rb->preds; pc; pc = pc->next) {
        BB *p = pc->bb;
        RBLK *rp = rec(p);
        if (!rp || !branches_to(p, b)) continue;
        if (p->BB_ending_type == BB_LOGIF && BB_branch(p, 0) == BB_branch(p, 1)) make_goto(p, b);
        if (p->BB_ending_type == BB_LOGIF) {
            int32_t holds = condition_known(p, &rp->out, nullptr);
            if (holds >= 0) {
                simplify(p, holds, "0");
                if (!branches_to(p, b)) continue;
            }
        }
        if (decide_on_edge(p, b)) continue;
        BV_Assign(&Scratch_Edge, &rp->out);
        set_ending_bit(&Scratch_Edge, p, b);
        close_set(&Scratch_Edge);
        BV_And_With(&Scratch_In, &Scratch_Edge);
        any = true;
    }
    if (!any || is_root(b)) BV_Clear_All(&Scratch_In);
    transfer(rb, &Scratch_In, &Scratch_Out);
    bool changed = !BV_Equal(&Scratch_Out, &rb->out);
    if (changed) {
        BV_Assign(&rb->out, &Scratch_Out);
        if (Tracing) fprintf(Trace_File, "    more bits in BB%1d\n", num(b));
    }
    if (b->BB_ending_type == BB_LOGIF) {
        int32_t holds = condition_known(b, &rb->out, nullptr);
        if (holds >= 0) simplify(b, holds, "0");
    }
    return changed;
}

// PKV records for every constant given to a TN and every TN compared with a constant.
void discover() {
    for (BB *b = First_BB; b; b = b->BB_next) {
        for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
            const INS *ins = c->INSCH_ins;
            if (!ins) continue;
            const TN *w[2];
            int32_t n = written_tns(ins, w);
            for (int32_t j = 0; j < n; j++) {
                TCON v;
                if (INS_Known_Value(ins, w[j], &v)) find_or_add_pkv(v, w[j]);
            }
        }
        if (b->BB_ending_type == BB_LOGIF) {
            TN *v1 = BB_condval1(b), *v2 = BB_condval2(b);
            TCON c1, c2, n;
            bool k1 = TN_Known_Const(v1, &c1) != 0, k2 = TN_Known_Const(v2, &c2) != 0;
            if (k2 && !k1 && Range_Normalize(v1, c2, &n)) find_or_add_pkv(n, v1);
            if (k1 && !k2 && Range_Normalize(v2, c1, &n)) find_or_add_pkv(n, v2);
        }
    }
}

// A LOGIF of two known constants is decided by target arithmetic.
void fold_constant_logif(BB *b) {
    TN *v1 = BB_condval1(b), *v2 = BB_condval2(b);
    TCON c1, c2, n1, n2;
    if (!TN_Known_Const(v1, &c1) || !TN_Known_Const(v2, &c2)) return;
    if (!Range_Normalize(v1, c1, &n1) || !Range_Normalize(v2, c2, &n2)) return;
    int32_t holds = Range_Const_Compare(n1, int32_t(BB_condition(b)), n2);
    if (holds >= 0) simplify(b, holds, "0");
}

}  // namespace

// The clean-up pass number is not needed: the gate alone decides whether this pass analyses.
int32_t range_analysis(int32_t) {
    Level = Ctrl_Int(CTRL_range);
    if (Level <= 0) return 0;
    if (Analysed_This_Unit && Level < 3) return 0;
    Analysed_This_Unit = 1;
    Tracing = Trace_On(25, 32) || (Src_Range_Selected && Source_Point_Selected("range", 1, 9));
    if (Tracing) fputs("PKV entered\n", Trace_File);
    Refused = Edited = false;

    Renumber_BBs();
    int32_t n = 0;
    for (BB *b = First_BB; b; b = b->BB_next) ++n;
    Budget = (n + 1) / 8 + 2;
    Next_Num = n + 1;
    Blk_Cap = n + 1 + Budget + 1;
    Blk = static_cast<RBLK *>(pass_alloc(sizeof(RBLK) * size_t(Blk_Cap)));

    PKV_Start(Current_TN > 2 ? Current_TN : 2);
    discover();
    if (Tracing) fprintf(Trace_File, "PKR n_bits = %1d\n", int(PKR_N_Bits));
    if (PKR_N_Bits == 0) {
        Renumber_BBs_And_Count();
        return 0;
    }
    PKV_Index_Bits();
    if (Level > 1) ICT_Build(Tracing);

    BV_Init_With(&Scratch_In, PKR_N_Bits, 0, pass_alloc);
    BV_Init_With(&Scratch_Edge, PKR_N_Bits, 0, pass_alloc);
    BV_Init_With(&Scratch_Trial, PKR_N_Bits, 0, pass_alloc);
    BV_Init_With(&Scratch_Out, PKR_N_Bits, 0, pass_alloc);
    BV_Init_With(&Call_Kill, PKR_N_Bits, 0, pass_alloc);
    for (PKV *r = PKV_First; r; r = r->PKV_all)
        if (r->PKV_tn->TN_flags & TN_PARM)
            for (int32_t i = 0; i < r->PKV_nbits; i++) BV_Set_Bit(&Call_Kill, r->PKV_first + i);

    Chain_Prev = static_cast<BB **>(pass_alloc(sizeof(BB *) * size_t(Blk_Cap)));
    for (BB *b = First_BB, *prev = nullptr; b; prev = b, b = b->BB_next) {
        init_rec(&Blk[b->BB_id], b);
        Chain_Prev[b->BB_id] = prev;
    }
    for (BB *b = First_BB; b; b = b->BB_next) For_Each_Ending_Target(b, [&](BB *t) { add_pred(t, b); });
    for (BB *b = First_BB; b; b = b->BB_next) {
        RBLK *r = &Blk[b->BB_id];
        gen_kill(r);
        if (b->BB_ending_type == BB_LOGIF) {
            fold_constant_logif(b);
            if (b->BB_ending_type == BB_LOGIF) {
                get_end_bits(b, r->edge);
                r->add = find_addition(b);
            }
        }
    }

    if (Tracing) fputs("PKR starting top_loop\n", Trace_File);
    // Every set is true whenever it is read, so stopping early only leaves branches undecided;
    // the bound keeps a cycle of edits (possible only on paths that loop forever) finite.
    int32_t passes = 0, limit = 2 * (n + Budget) + 8;
    for (bool again = true; again && passes < limit; ++passes) {
        again = false;
        Graph_Changed = false;
        for (BB *b = First_BB; b; b = b->BB_next)
            if (visit(b)) again = true;
        if (Graph_Changed) again = true;
    }

    // A decided branch left in place for want of a copy may be decided on a later clean-up pass.
    if (Refused) Analysed_This_Unit = 0;
    Renumber_BBs_And_Count();
    // Retargeted edges and copies change the graph as much as a simplified test does: the
    // clean-up runs again and removes what they left unreachable.
    return Edited ? 1 : 0;
}

void Range_Analysis_Unit_Start() { Analysed_This_Unit = 0; }

void Range_Analysis_Reset() {
    Analysed_This_Unit = 0;
    ICT_Reset();
    Blk = nullptr;
    Chain_Prev = nullptr;
    Blk_Cap = 0;
    PKV_Table = nullptr;
    PKV_First = nullptr;
    PKV_Of_Bit = nullptr;
    PKV_Table_Size = 0;
    PKR_N_Bits = 0;
}
