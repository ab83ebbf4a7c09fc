// Constant propagation and folding: constant relations (CRts: a TN, the literal that holds its
// value, the value's tree) made by literal loads and copies of literals, followed through each
// block and, unless asked for the local pass only, over the optimizer's flow graph; integer
// instructions whose operands are all known are folded into copies of literals, identities into
// copies of their operand, and a conditional branch decided by constants into a GOTO.
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/diag/trace.h"
#include "core/ir/type_codes.h"
#include "core/md/opcode_codes.h"
#include "core/md/targ_imm.h"
#include "core/run/controls.h"
#include "core/support/sparse_array.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/alias/alias_queries.h"
#include "optimizer/flow/bb_lists.h"
#include "optimizer/flow/cflow.h"
#include "optimizer/opt_controls.h"
#include "optimizer/prop/prop.h"
#include "optimizer/prop/prop_ops.h"
#include "optimizer/region/opt_graph.h"

int64_t Const_Prop_Work_Size(int64_t blocks, int64_t tns) { return (blocks + 34) * tns; }

namespace {

struct ConstProp {
    int32_t first_pass = 0;
    bool global = false;  // the walk of a global pass (else the local pass)
    // CRts 1 .. count.
    std::vector<int32_t> crt_tn{0};
    std::vector<TN *> crt_holder{nullptr};
    std::vector<ND *> crt_tree{nullptr};
    int32_t crt_cap = 0;
    std::unordered_map<int32_t, std::vector<int32_t>> tn_crts;  // TN number -> its CRts
    // Definitions 1 .. n: the instruction and its CRt.
    std::vector<INS *> def_ins{nullptr};
    std::vector<int32_t> def_crt{0};
    std::vector<uint8_t> numbered;  // by TN number
    // Walk state.
    SA cur{};     // by TN: the CRt the TN holds, -1 for two CRts met at a join
    SA kcount{};  // by TN: kills in this walk
    std::vector<int32_t> killed;     // TNs killed in this walk, once each
    std::vector<int32_t> generated;  // CRts generated in this walk
    // By block: every TN a walk of the block killed, once each.
    std::vector<std::vector<int32_t>> block_killed;
    std::vector<uint8_t> block_killed_seen;  // scratch by TN
    BV all{}, fresh{};                       // all CRts known to the data flow; CRts made in this pass
    int32_t tn_cap = 0;
    int32_t branches_decided = 0;
};

ConstProp *P = nullptr;

void ensure_tn(int32_t n) {
    if (n < P->tn_cap - 1) return;
    while (n >= Max_TNcnt - 1) Max_TNcnt += 512;
    int32_t cap = Max_TNcnt;
    SA_Grow(&P->cur, uint32_t(cap));
    SA_Grow(&P->kcount, uint32_t(cap));
    P->numbered.resize(size_t(cap), 0);
    P->block_killed_seen.resize(size_t(cap), 0);
    P->tn_cap = cap;
}

int32_t tn_num(const TN *t) { return t && !TN_Is_Literal(t) ? t->TN_number : 0; }

// A literal or a register value known as a 32-bit integer.
bool int_literal(const TN *t) {
    return t && TN_Is_Literal(t) && (t->TN_flags & TN_HAS_VALUE) && !(t->TN_flags & TN_FLOAT) && t->TN_size <= 4;
}

bool int_value(TN *t, int32_t *v) {
    if (!t) return false;
    if (TN_Is_Literal(t)) {
        if (!int_literal(t)) return false;
        *v = t->TN_litvalue;
        return true;
    }
    int32_t n = t->TN_number;
    if (n <= 1) return false;
    ensure_tn(n);
    intptr_t k = P->cur.values[n];
    if (k <= 0) return false;
    *v = P->crt_holder[size_t(k)]->TN_litvalue;
    return true;
}

// A register of at most four bytes that can take an integer literal.
bool int_register(const TN *t) {
    return t && !TN_Is_Literal(t) && !(t->TN_flags & (TN_FLOAT | TN_STORE | TN_LOAD | TN_VOLATILE)) && t->TN_size <= 4 &&
           t->TN_size > 0;
}

void grow_crts(int32_t need) {
    if (need < P->crt_cap) return;
    // Never left at or below the count.
    int32_t cap = Max_TNcnt > 2 * need ? Max_TNcnt : 2 * need;
    if (cap <= need) cap = need + 1;
    P->crt_cap = cap;
    Prop_Sets_Grow(cap + 1);
    BV_Resize(&P->all, cap + 1, 0);
    BV_Resize(&P->fresh, cap + 1, 0);
}

int32_t new_crt(TN *t, TN *holder, ND *tree) {
    int32_t k = int32_t(P->crt_tn.size());
    grow_crts(k);
    P->crt_tn.push_back(t->TN_number);
    P->crt_holder.push_back(holder);
    P->crt_tree.push_back(tree);
    P->tn_crts[t->TN_number].push_back(k);
    BV_Set_Bit(&P->fresh, k);
    return k;
}

int32_t new_def(INS *ins, int32_t crt) {
    int32_t d = int32_t(P->def_ins.size());
    P->def_ins.push_back(ins);
    P->def_crt.push_back(crt);
    ins->INS_mark = d;
    return d;
}

bool numbered_here(const INS *ins) {
    intptr_t d = ins->INS_mark;
    return d > 0 && d < intptr_t(P->def_ins.size()) && P->def_ins[size_t(d)] == ins;
}

// The CRt of an instruction numbered in this call, 0 for none.
int32_t def_crt_of(const INS *ins) {
    intptr_t d = ins->INS_mark;
    if (d <= 0 || d >= intptr_t(P->def_ins.size()) || P->def_ins[size_t(d)] != ins) return 0;
    return P->def_crt[size_t(d)];
}

void kill(TN *t) {
    int32_t n = tn_num(t);
    if (n <= 1) return;
    ensure_tn(n);
    if (P->kcount.values[n] == 0) P->killed.push_back(n);
    SA_Set(&P->kcount, uint32_t(n), P->kcount.values[n] + 1);
    SA_Set(&P->cur, uint32_t(n), 0);
}

void kill_vector(BV *v) {
    if (!v) return;
    BV_Start(v);
    for (int32_t i = BV_Next(v); i >= 0; i = BV_Next(v))
        if (i > 1 && i < Current_TN && i <= TN_Table_Capacity && TN_Table[i]) kill(TN_Table[i]);
}

void make_const(TN *t, int32_t k) {
    int32_t n = tn_num(t);
    if (n <= 1 || k <= 0) return;
    ensure_tn(n);
    SA_Set(&P->cur, uint32_t(n), k);
    P->generated.push_back(k);
}

bool usable(int32_t k) { return k > 0 && (!P->global || BV_Bit(&P->all, k)); }

void reset_walk() {
    SA_Reset(&P->cur);
    SA_Reset(&P->kcount);
    P->killed.clear();
    P->generated.clear();
}

// The value of a two-operand integer instruction on register contents, as the PowerPC computes
// it; false when this pass does not fold the opcode or the operands leave it undefined.
bool fold2(int32_t op, int32_t a, int32_t b, int32_t *r) {
    uint32_t ua = uint32_t(a), ub = uint32_t(b);
    switch (op) {
    case OP_IADD: case OP_UADD: *r = int32_t(ua + ub); return true;
    case OP_ISUB: case OP_USUB: *r = int32_t(ua - ub); return true;
    case OP_IMPY: case OP_UMPY: *r = int32_t(ua * ub); return true;
    case OP_BAND: *r = int32_t(ua & ub); return true;
    case OP_BOR: *r = int32_t(ua | ub); return true;
    case OP_BXOR: *r = int32_t(ua ^ ub); return true;
    case OP_LSHL: case OP_ASHL:
        if (b < 0 || b > 31) return false;
        *r = int32_t(ua << b);
        return true;
    case OP_LSHR:
        if (b < 0 || b > 31) return false;
        *r = int32_t(ua >> b);
        return true;
    case OP_ASHR:
        if (b < 0 || b > 31) return false;
        *r = a < 0 ? int32_t(~(~ua >> b)) : int32_t(ua >> b);
        return true;
    case OP_IDIV:
        if (b == 0 || (a == INT32_MIN && b == -1)) return false;
        *r = a / b;
        return true;
    case OP_IMOD:
        if (b == 0 || (a == INT32_MIN && b == -1)) return false;
        *r = a % b;
        return true;
    case OP_UDIV:
        if (ub == 0) return false;
        *r = int32_t(ua / ub);
        return true;
    case OP_UMOD:
        if (ub == 0) return false;
        *r = int32_t(ua % ub);
        return true;
    default: return false;
    }
}

bool fold1(int32_t op, int32_t a, int32_t *r) {
    switch (op) {
    case OP_INEGATE: *r = int32_t(0u - uint32_t(a)); return true;
    case OP_BNOT: *r = int32_t(~uint32_t(a)); return true;
    default: return false;
    }
}

// Which operand an identity leaves: x + 0, 0 + x, x - 0, x * 1, 1 * x, x / 1; -1 for none.
int32_t identity_operand(int32_t op, bool k0, int32_t v0, bool k1, int32_t v1) {
    switch (op) {
    case OP_IADD: case OP_UADD:
        if (k1 && v1 == 0) return 0;
        if (k0 && v0 == 0) return 1;
        return -1;
    case OP_ISUB: case OP_USUB: return k1 && v1 == 0 ? 0 : -1;
    case OP_IMPY: case OP_UMPY:
        if (k1 && v1 == 1) return 0;
        if (k0 && v0 == 1) return 1;
        return -1;
    case OP_IDIV: case OP_UDIV: return k1 && v1 == 1 ? 0 : -1;
    default: return -1;
    }
}

void set_def(TN *t, INS *old_ins, INS *now) {
    if (t && t->TN_def == old_ins) t->TN_def = now;
}

// The copy of a literal or of an operand that replaces an instruction defining t.
INS *copy_into(INSCH *cell, TN *t, TN *source) {
    INS *old_ins = cell->INSCH_ins;
    INS *now = Make_INS(old_ins->INS_AST, OP_COPY, t, t->TN_size, 1, 0, 1, source);
    now->INS_st = old_ins->INS_st;
    cell->INSCH_ins = now;
    set_def(t, old_ins, now);
    return now;
}

void fold(INSCH *cell) {
    INS *ins = cell->INSCH_ins;
    TN *t = ins->INS_TN;
    if (!int_register(t) || t->TN_size != 4 || ins->INS_nopnds < 1 || ins->INS_nopnds > 2) return;
    int32_t op = ins->INS_opcode;
    int32_t v0 = 0, v1 = 0, r = 0;
    bool k0 = int_value(ins->INS_opnd[0], &v0);
    if (ins->INS_nopnds == 1) {
        if (!k0 || !fold1(op, v0, &r)) return;
    } else {
        bool k1 = int_value(ins->INS_opnd[1], &v1);
        if (!(k0 && k1 && fold2(op, v0, v1, &r))) {
            int32_t keep = identity_operand(op, k0, v0, k1, v1);
            if (keep < 0) return;
            TN *x = ins->INS_opnd[keep];
            if (!x || TN_Is_Literal(x) || x->TN_size != t->TN_size || (x->TN_flags & TN_FLOAT)) return;
            copy_into(cell, t, x);
                    return;
        }
    }
    TN *lit = Gen_Literal_TN(r, 4, 0);
    INS *now = copy_into(cell, t, lit);
    int32_t k = new_crt(t, lit, TN_Value_Tree(lit));
    new_def(now, k);
    make_const(t, k);
}

void walk_copy(INSCH *cell) {
    INS *ins = cell->INSCH_ins;
    TN *target = Prop_Copy_Target(ins);
    kill(ins->INS_TN);
    if (BV *alias = TN_Alias_Vector(target)) kill_vector(alias);
    kill(target);
    int32_t k = def_crt_of(ins);
    if (usable(k)) {
        make_const(target, k);
        return;
    }
    TN *src = ins->INS_opnd[0];
    int32_t s = tn_num(src);
    if (s <= 1 || !int_register(target)) return;
    ensure_tn(s);
    intptr_t sk = P->cur.values[s];
    if (sk <= 0 || src->TN_size > 4 || (src->TN_flags & TN_FLOAT)) return;
    TN *holder = P->crt_holder[size_t(sk)];
    INS *now = Copy_INS(ins);
    now->INS_opnd[0] = holder;
    cell->INSCH_ins = now;
    set_def(ins->INS_TN, ins, now);
    set_def(target, ins, now);
    int32_t nk = new_crt(target, holder, TN_Value_Tree(holder));
    new_def(now, nk);
    make_const(target, nk);
}

void remove_edge(int32_t from, int32_t to) {
    if (uint32_t(from) < Succ_BBs.count) List_Delete(&Succ_BBs.lists[from], to);
    if (uint32_t(to) < Pred_BBs.count) List_Delete(&Pred_BBs.lists[to], from);
}

// The LOGIF ending of bb: decided when both sides are known, else a known right side that fits
// the compare's immediate becomes a literal. Floating tests are decided only for a register
// compared with itself.
void walk_logif(BB *bb) {
    int32_t cond = int32_t(BB_condition(bb));
    TN *x = BB_condval1(bb), *y = BB_condval2(bb);
    if (!x || !y) return;
    // A floating register compared with itself: equal unless it holds a NaN, which control
    // fltedge above 2 lets the compiler disregard. The floating conditions 11 .. 34 are the six
    // relations for each pair of precisions.
    if (cond >= 11 && cond <= 34) {
        if (x != y || TN_Is_Literal(x) || Ctrl_Int(CTRL_fltedge) <= 2) return;
        cond = (cond - 11) % 6 + 1;
    } else if (cond < 1 || cond > 10) {
        return;
    }
    int32_t a = 0, b = 0;
    bool ka, kb;
    if (x == y && !TN_Is_Literal(x) && (!(x->TN_flags & TN_FLOAT) || int32_t(BB_condition(bb)) >= 11)) {
        a = b = 1;
        ka = kb = true;
    } else {
        if ((x->TN_flags & TN_FLOAT) || (y->TN_flags & TN_FLOAT)) return;
        ka = int_value(x, &a);
        kb = int_value(y, &b);
    }
    if (!ka || !kb) {
        if (ka || !kb || TN_Is_Literal(y) || TN_Is_Literal(x) || x->TN_size > 4) return;
        // Only the right side takes an immediate in a compare. An equality may be compared
        // either signed or unsigned, by the left side's type: its literal must fit both.
        bool fits = cond >= 7 ? Targ_Cmp_Imm_Fits(b, BETYPE_U4) != 0
                    : cond <= 2 ? Targ_Cmp_Imm_Fits(b, BETYPE_U4) && Targ_Cmp_Imm_Fits(b, BETYPE_I4)
                                : Targ_Cmp_Imm_Fits(b, BETYPE_I4) != 0;
        if (!fits) return;
        BB_condval2(bb) = Gen_Literal_TN(b, 4, 0);
        return;
    }
    bool holds = Compare_Known_Values(cond, a, b) == 1;
    BB *target = BB_branch(bb, holds ? 0 : 1);
    BB *other = BB_branch(bb, holds ? 1 : 0);
    for (BB_EXIT &e : bb->BB_exit) e.word = 0;
    bb->BB_ending_type = BB_GOTO;
    BB_goto(bb) = target;
    P->branches_decided++;
    if (!Prop_Have_Graph() || !other || other == target) return;
    int32_t from = bb->BB_id, to = other->BB_id;
    remove_edge(from, to);
    if (uint32_t(to) < Pred_BBs.count && Pred_BBs.lists[to].count == 0) other->BB_flag |= BBF_UNREACHABLE;
}

void walk_block(BB *bb) {
    for (INSCH *cell = bb->BB_firstINSCH; cell; cell = cell->INSCH_next) {
        INS *ins = cell->INSCH_ins;
        if (!ins) continue;
        int32_t op = ins->INS_opcode;
        TN *t = ins->INS_TN;
        if (Prop_Writes_Operands(ins))
            for (int32_t i = 0; i < ins->INS_nopnds; i++) kill(ins->INS_opnd[i]);
        if (op == OP_ILDLIT || op == OP_FLDLIT) {
            kill(t);
            int32_t k = def_crt_of(ins);
            if (usable(k)) make_const(t, k);
        } else if (Prop_Is_Copy(ins)) {
            walk_copy(cell);
        } else if (t && (t->TN_flags & TN_LOAD) && !(t->TN_flags & TN_STORE)) {
            kill(t);
        } else if (Prop_Is_Call(op)) {
            if (t && !(t->TN_flags & TN_DUMMY)) kill(t);
            kill_vector(TN_Alias_Vector(t));
        } else if (Prop_Is_Marker(op)) {
            if (t && !(t->TN_flags & TN_DUMMY)) kill(t);
        } else if (t) {
            kill(t);
            if (!Prop_Writes_Operands(ins)) fold(cell);
        }
    }
    if (bb->BB_ending_type == BB_LOGIF) walk_logif(bb);
}

// Gen and Kill of block b after its walk: CRts generated and still held join Gen; every CRt of
// a TN the block kills joins Kill (also those made later, see refresh_kill).
void block_sets(int32_t b) {
    if (b <= 0 || b >= Prop_Sets.blocks) return;
    std::vector<int32_t> &list = P->block_killed[size_t(b)];
    for (int32_t n : list) P->block_killed_seen[size_t(n)] = 1;
    for (int32_t n : P->killed)
        if (!P->block_killed_seen[size_t(n)]) {
            P->block_killed_seen[size_t(n)] = 1;
            list.push_back(n);
        }
    for (int32_t n : list) P->block_killed_seen[size_t(n)] = 0;
    BV *gen = &Prop_Sets.gen[b], *kl = &Prop_Sets.kill[b];
    for (int32_t n : list) {
        auto it = P->tn_crts.find(n);
        if (it == P->tn_crts.end()) continue;
        for (int32_t k : it->second) {
            BV_Set_Bit(kl, k);
            BV_Clear_Bit(gen, k);
        }
    }
    for (int32_t k : P->generated) {
        int32_t n = P->crt_tn[size_t(k)];
        if (P->cur.values[n] == k) BV_Set_Bit(gen, k);
    }
}

// Kill of every block again, so that CRts made after a block's walk are in it too.
void refresh_kill() {
    for (int32_t b = 1; b < Prop_Sets.blocks; b++)
        for (int32_t n : P->block_killed[size_t(b)]) {
            auto it = P->tn_crts.find(n);
            if (it == P->tn_crts.end()) continue;
            for (int32_t k : it->second)
                if (!BV_Bit(&Prop_Sets.gen[b], k)) BV_Set_Bit(&Prop_Sets.kill[b], k);
        }
}

void seed(int32_t b) {
    BV *in = &Prop_Sets.rel_in[b];
    int32_t count = int32_t(P->crt_tn.size());
    BV_Start(in);
    for (int32_t k = BV_Next(in); k >= 0 && k < count; k = BV_Next(in)) {
        if (k < 1) continue;
        int32_t n = P->crt_tn[size_t(k)];
        ensure_tn(n);
        intptr_t now = P->cur.values[n];
        if (now == 0) SA_Set(&P->cur, uint32_t(n), k);
        else if (now != k) SA_Set(&P->cur, uint32_t(n), -1);
    }
}

void numbering() {
    for (BB *bb = Prop_First_Block(); bb; bb = Prop_Next_Block(bb)) {
        if (bb->BB_flag & BBF_ENTRY) {
            int32_t b = bb->BB_id;
            if (b > 0 && b < Prop_Sets.blocks) BV_Clear_All(&Prop_Sets.rel_in[b]);
        }
        for (INSCH *cell = bb->BB_firstINSCH; cell; cell = cell->INSCH_next) {
            INS *ins = cell->INSCH_ins;
            if (!ins || numbered_here(ins)) continue;
            int32_t op = ins->INS_opcode;
            TN *t = ins->INS_TN;
            bool copy = Prop_Is_Copy(ins);
            if (op == OP_COPY) {
                // A positive word left by an earlier phase is read like 0.
                if (ins->INS_mark >= 0) {
                    // The copy's own item for copy propagation, as a register copy would have had.
                    TN *item = Gen_TN(4, 0);
                    item->TN_flags |= TN_DUMMY;
                    ensure_tn(item->TN_number);
                    P->numbered[size_t(item->TN_number)] = 1;
                } else {
                    int32_t n = int32_t(-ins->INS_mark);
                    if (n > 1 && n < Current_TN) {
                        ensure_tn(n);
                        P->numbered[size_t(n)] = 1;
                    }
                }
            } else {
                int32_t n = tn_num(t);
                if (n <= 1) continue;
                ensure_tn(n);
                if (P->numbered[size_t(n)]) continue;
                P->numbered[size_t(n)] = 1;
            }
            int32_t k = 0;
            if (op == OP_ILDLIT && ins->INS_nopnds >= 1 && int_literal(ins->INS_opnd[0]) && int_register(t))
                k = new_crt(t, ins->INS_opnd[0], ins->INS_AST);
            else if (copy && int_literal(ins->INS_opnd[0]) && int_register(Prop_Copy_Target(ins)))
                k = new_crt(Prop_Copy_Target(ins), ins->INS_opnd[0], TN_Value_Tree(ins->INS_opnd[0]));
            new_def(ins, k);
        }
    }
}

bool walkable(BB *bb) { return !(bb->BB_flag & BBF_UNREACHABLE) && bb->BB_firstINSCH; }

}  // namespace

int32_t Global_Const_Prop(int32_t first_pass, int32_t via_copy, int32_t local_only) {
    (void)via_copy;
    ConstProp state;
    P = &state;
    P->first_pass = first_pass ? 1 : 0;
    bool graph = Prop_Have_Graph() != 0;
    if (!graph) local_only = 1;
    int32_t blocks = Prop_Block_Limit();
    P->crt_cap = Current_TN > 16 ? Current_TN : 16;
    Prop_Sets_Make(blocks, P->crt_cap + 1);
    BV_Init(&P->all, P->crt_cap + 1, 0);
    BV_Init(&P->fresh, P->crt_cap + 1, 0);
    if (Max_TNcnt < Current_TN + 1) Max_TNcnt = Current_TN + 1;
    SA_Init(&P->cur, uint32_t(Max_TNcnt), 0);
    SA_Init(&P->kcount, uint32_t(Max_TNcnt), 0);
    P->tn_cap = Max_TNcnt;
    P->numbered.assign(size_t(Max_TNcnt), 0);
    P->block_killed_seen.assign(size_t(Max_TNcnt), 0);
    P->block_killed.resize(size_t(blocks));
    auto finish = [&]() {
        SA_Free(&P->cur);
        SA_Free(&P->kcount);
        BV_Free_Words(&P->all);
        BV_Free_Words(&P->fresh);
        Prop_Sets_Free();
        P = nullptr;
    };

    numbering();
    if (P->crt_tn.size() <= 1) {
        if (Opt_Trace && local_only) fprintf(Trace_File, "OPT: Local Constant Propagation done\n");
        finish();
        return 0;
    }
    // The local pass.
    P->global = false;
    for (BB *bb = Prop_First_Block(); bb; bb = Prop_Next_Block(bb)) {
        if (!walkable(bb)) continue;
        reset_walk();
        walk_block(bb);
        block_sets(bb->BB_id);
    }
    int32_t passes = 0;
    bool last_changed = false;
    if (!local_only) {
        int32_t xopt = Ctrl_Int(CTRL_xopt);
        int32_t limit = xopt > 0 ? 5 * xopt : 5;
        while (passes < limit) {
            BV_Or_With(&P->all, &P->fresh);
            BV_Clear_All(&P->fresh);
            passes++;
            P->global = true;
            refresh_kill();
            memset(Prop_Sets.visited, 0, size_t(Prop_Sets.blocks));
            cons_prp_mark_closure(0);
            cons_prp_iterate(1);
            int32_t decided_before = P->branches_decided;
            for (BB *bb = Prop_First_Block(); bb; bb = Prop_Next_Block(bb)) {
                int32_t b = bb->BB_id;
                if ((bb->BB_flag & BBF_UNREACHABLE) || b <= 0 || b >= Prop_Sets.blocks || !Prop_Sets.visited[b]) continue;
                reset_walk();
                seed(b);
                walk_block(bb);
                block_sets(b);
            }
            // A pass is repeated only when it made CRts or decided a branch.
            last_changed = !BV_Is_Empty(&P->fresh) || P->branches_decided != decided_before;
            if (!last_changed) break;
        }
    }
    if (Opt_Trace) {
        if (local_only) fprintf(Trace_File, "OPT: Local Constant Propagation done\n");
        else if (last_changed) fprintf(Trace_File, "OPT: Global Const Propagation stopped after %d-th iteration\n", int(passes));
        else fprintf(Trace_File, "OPT: Global Const Propagation done in %d iterations\n", int(passes));
    }
    int32_t result = P->branches_decided ? 1 : 0;
    finish();
    return result;
}
