// Constant propagation and folding: constant relations (CRts: a TN, the literal or register that
// holds its value, the value's tree) made by literal loads, copies of literals and copies of
// floating constants read from memory, followed through each block and, unless asked for the
// local pass only, over the optimizer's flow graph. An instruction whose operands are all known
// is folded (const_fold.h): a 32-bit result into a copy of its literal, a 64-bit or floating one
// into the builder's instruction for the constant when that is a single instruction (else the
// instruction stays and only its value is known); identities become copies of their operand, a
// known word operand becomes the instruction's immediate, and a conditional branch decided by
// known values becomes a GOTO.
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/diag/trace.h"
#include "core/ir/type_codes.h"
#include "core/irb/irb_expr.h"
#include "core/md/dedicated_regs.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/md/targ_imm.h"
#include "core/run/controls.h"
#include "core/support/sparse_array.h"
#include "core/unit/bb.h"
#include "core/unit/const_nodes.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/alias/alias_queries.h"
#include "optimizer/flow/bb_lists.h"
#include "optimizer/flow/cflow.h"
#include "optimizer/local/ins_compare.h"
#include "optimizer/opt_controls.h"
#include "optimizer/prop/const_fold.h"
#include "optimizer/prop/prop.h"
#include "optimizer/prop/prop_ops.h"
#include "optimizer/region/opt_graph.h"
#include "regalloc/shared/tn_insert.h"

int64_t Const_Prop_Work_Size(int64_t blocks, int64_t tns) { return (blocks + 34) * tns; }

namespace {

struct ConstProp {
    int32_t first_pass = 0;
    bool global = false;  // the walk of a global pass (else the local pass)
    // CRts 1 .. count.
    std::vector<int32_t> crt_tn{0};
    std::vector<TN *> crt_holder{nullptr};
    std::vector<ND *> crt_tree{nullptr};
    std::vector<PROP_VAL> crt_val{PROP_VAL{}};
    int32_t crt_cap = 0;
    // TN number -> its CRts, as a set the length of the block sets: a block that kills a TN with
    // a CRt in each of many loops takes them all into its Kill a word at a time.
    std::unordered_map<int32_t, BV> tn_crts;
    BV scratch{};  // a block's CRts to kill that it does not generate
    // Definitions 1 .. n: the instruction and its CRt.
    std::vector<INS *> def_ins{nullptr};
    std::vector<int32_t> def_crt{0};
    std::vector<uint8_t> numbered;  // by TN number
    // A cell whose value a walk found without a literal to hold it: its CRt, found again by
    // later walks. By cell, not by instruction: one instruction may stand in several cells,
    // where its operands need not have the same values.
    std::unordered_map<const INSCH *, int32_t> kept_crt;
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

// A register of at most four bytes that can take an integer literal.
bool int_register(const TN *t) {
    return t && !TN_Is_Literal(t) && !(t->TN_flags & (TN_FLOAT | TN_STORE | TN_LOAD | TN_VOLATILE)) && t->TN_size <= 4 &&
           t->TN_size > 0;
}

// A register whose value a fold may set: any kind of value, not a memory name.
bool value_register(const TN *t) {
    return t && Prop_Val_Kind(t) != PV_NONE && !(t->TN_flags & (TN_STORE | TN_LOAD | TN_VOLATILE));
}

// A register that always holds the same constant: the zero registers, and a register loaded
// only from a constant in memory (its one defining instruction's tree is that constant).
bool fixed_value(TN *t, PROP_VAL *v) {
    uint8_t kind = Prop_Val_Kind(t);
    if (kind == PV_NONE) return false;
    // A zero register only while the machine has one for it.
    if ((t == Zero_TN && MD_Dedicated.zero) || (t == Zero_I8_TN && MD_Dedicated.zero_i8) ||
        (t == Zero_R4_TN && MD_Dedicated.zero_r4) || (t == Zero_R8_TN && MD_Dedicated.zero_r8)) {
        *v = {kind, 0};
        return true;
    }
    const INS *def = t->TN_def;
    if (!(t->TN_flags & TN_LOAD) || (t->TN_flags & (TN_STORE | TN_VOLATILE)) || !def || def->INS_TN != t) return false;
    PROP_VAL c;
    if (!Prop_Val_Of_Node(def->INS_AST, &c) || c.kind != kind) return false;
    *v = c;
    return true;
}

// The value a TN holds here: a literal's, a constant register's, or that of the CRt it holds.
bool known_value(TN *t, PROP_VAL *v) {
    if (!t) return false;
    if (TN_Is_Literal(t)) {
        if (!int_literal(t)) return false;
        *v = Prop_Val_I32(t->TN_litvalue);
        return true;
    }
    int32_t n = t->TN_number;
    if (n <= 1) return false;
    ensure_tn(n);
    intptr_t k = P->cur.values[n];
    if (k > 0 && P->crt_val[size_t(k)].kind == Prop_Val_Kind(t)) {
        *v = P->crt_val[size_t(k)];
        return true;
    }
    return fixed_value(t, v);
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
    BV_Resize(&P->scratch, cap + 1, 0);
    for (auto &entry : P->tn_crts) BV_Resize(&entry.second, cap + 1, 0);
}

// A CRt of t: holder is the literal or the register that holds the value, val the value as t
// holds it.
int32_t new_crt(TN *t, TN *holder, ND *tree, PROP_VAL val) {
    int32_t k = int32_t(P->crt_tn.size());
    grow_crts(k);
    P->crt_tn.push_back(t->TN_number);
    P->crt_holder.push_back(holder);
    P->crt_tree.push_back(tree);
    P->crt_val.push_back(val);
    auto made = P->tn_crts.try_emplace(t->TN_number);
    if (made.second) BV_Init_Sparse(&made.first->second, P->crt_cap + 1, 0);
    BV_Set_Bit(&made.first->second, k);
    BV_Set_Bit(&P->fresh, k);
    return k;
}

// The CRt of a literal copied or loaded into t, when t holds the literal's value as a word.
int32_t literal_crt(TN *t, TN *lit, ND *tree) {
    if (!int_literal(lit) || !int_register(t)) return 0;
    return new_crt(t, lit, tree, Prop_Val_I32(lit->TN_litvalue));
}

int32_t new_def(INS *ins, int32_t crt) {
    int32_t d = int32_t(P->def_ins.size());
    P->def_ins.push_back(ins);
    P->def_crt.push_back(crt);
    ins->INS_mark = d;
    return d;
}

// The CRt of the instruction of a cell numbered in this call, or of a cell a walk found the
// value of.
int32_t crt_of_cell(const INSCH *cell);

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

int32_t crt_of_cell(const INSCH *cell) {
    if (int32_t k = def_crt_of(cell->INSCH_ins)) return k;
    auto kept = P->kept_crt.find(cell);
    return kept != P->kept_crt.end() ? kept->second : 0;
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

// The builder's single instruction for a 64-bit or floating constant into t (a zero register
// becomes a copy of it); null when the builder needs more than that (a constant read from
// memory: an address and a load), which would make the block longer.
INS *build_constant(INSCH *cell, TN *t, PROP_VAL v) {
    // Only the forms that stay one instruction are built at all, so that no constant data is
    // made for a constant that is then not used.
    if (v.kind == PV_I64) {
        int64_t x = Prop_Val_As_I64(v);
        if (x != int64_t(int32_t(x))) return nullptr;
    } else if (v.bits != 0 || !(v.kind == PV_F32 ? Zero_R4_TN : Zero_R8_TN)) {
        return nullptr;
    }
    Build_Point_Keeper keep;
    BB scratch{};
    Init_BB(&scratch);
    TN *made = Irb_Expr(Prop_Val_Node(v));
    INSCH *first = scratch.BB_firstINSCH;
    if (!first) return made && made->TN_size == t->TN_size && made != t ? copy_into(cell, t, made) : nullptr;
    INS *one = first->INSCH_ins;
    if (first->INSCH_next || one->INS_TN != made || (made->TN_flags & (TN_LOAD | TN_STORE))) return nullptr;
    INS *old_ins = cell->INSCH_ins;
    one->INS_TN = t;
    one->INS_st = old_ins->INS_st;
    cell->INSCH_ins = one;
    set_def(t, old_ins, one);
    return one;
}

bool commutative(int32_t op) {
    switch (op) {
    case OP_IADD: case OP_UADD: case OP_IMPY: case OP_UMPY: case OP_BAND: case OP_BOR: case OP_BXOR: return true;
    default: return false;
    }
}

// A word operand known to be a constant becomes the instruction's immediate: the second one,
// or the first of an operation that may take its operands the other way round. Refused where
// the machine form has no such immediate.
void literal_operand(INSCH *cell, const bool *known, const PROP_VAL *in) {
    INS *ins = cell->INSCH_ins;
    TN *t = ins->INS_TN, *a = ins->INS_opnd[0], *b = ins->INS_opnd[1];
    if (!int_register(t) || t->TN_size != 4 || !a || !b || Prop_Writes_Operands(ins)) return;
    if (Prop_Val_Kind(a) != PV_I32 && !TN_Is_Literal(a)) return;
    if (Prop_Val_Kind(b) != PV_I32 && !TN_Is_Literal(b)) return;
    INS *now = nullptr;
    if (known[1] && !known[0] && !TN_Is_Literal(b) && in[1].kind == PV_I32 && !TN_Is_Literal(a))
        now = Copy_INS_With_Operands(ins->INS_AST, ins, a, Gen_Literal_TN(Prop_Val_As_I32(in[1]), 4, 0));
    else if (known[0] && !known[1] && !TN_Is_Literal(a) && in[0].kind == PV_I32 && !TN_Is_Literal(b) &&
             commutative(ins->INS_opcode))
        now = Copy_INS_With_Operands(ins->INS_AST, ins, b, Gen_Literal_TN(Prop_Val_As_I32(in[0]), 4, 0));
    if (!now) return;
    cell->INSCH_ins = now;
    set_def(t, ins, now);
}

void fold(INSCH *cell) {
    INS *ins = cell->INSCH_ins;
    TN *t = ins->INS_TN;
    int32_t n = ins->INS_nopnds;
    bool shaped = value_register(t) && n >= 1 && n <= 3;
    // The operands are read before the result is killed: it may be one of them.
    PROP_VAL in[3] = {};
    bool known[3] = {false, false, false};
    bool all = true;
    for (int32_t i = 0; shaped && i < n; i++) {
        known[i] = known_value(ins->INS_opnd[i], &in[i]);
        all = all && known[i];
    }
    kill(t);
    if (!shaped) return;
    uint8_t kind = Prop_Val_Kind(t);
    // A value found by an earlier walk of an instruction that stayed.
    auto kept = P->kept_crt.find(cell);
    if (kept != P->kept_crt.end()) {
        if (usable(kept->second)) make_const(t, kept->second);
        return;
    }
    PROP_VAL r{};
    if (all && Prop_Fold(ins->INS_opcode, n, in, kind, &r)) {
        if (kind == PV_I32) {
            if (!int_register(t) || t->TN_size != 4) return;
            TN *lit = Gen_Literal_TN(Prop_Val_As_I32(r), 4, 0);
            INS *now = copy_into(cell, t, lit);
            int32_t k = literal_crt(t, lit, TN_Value_Tree(lit));
            new_def(now, k);
            make_const(t, k);
            return;
        }
        build_constant(cell, t, r);
        int32_t k = new_crt(t, t, Prop_Val_Node(r), r);
        P->kept_crt[cell] = k;
        make_const(t, k);
        return;
    }
    if (n != 2) return;
    int32_t keep = Prop_Identity_Operand(ins->INS_opcode, known, in, kind);
    if (keep >= 0) {
        TN *x = ins->INS_opnd[keep];
        if (!x || TN_Is_Literal(x) || x->TN_size != t->TN_size || Prop_Val_Kind(x) != kind) return;
        copy_into(cell, t, x);
        return;
    }
    literal_operand(cell, known, in);
}

void walk_copy(INSCH *cell) {
    INS *ins = cell->INSCH_ins;
    TN *target = Prop_Copy_Target(ins);
    // The source is read before the copy kills anything: a copy of a register into itself
    // keeps its value.
    TN *src = ins->INS_opnd[0];
    int32_t s = tn_num(src);
    PROP_VAL v{};
    bool src_known = s > 1 && known_value(src, &v);
    intptr_t sk = src_known ? P->cur.values[s] : 0;
    kill(ins->INS_TN);
    // A copy with no target (a damaged file) changes nothing but its result.
    if (!target) return;
    if (BV *alias = TN_Alias_Vector(target)) kill_vector(alias);
    kill(target);
    int32_t k = crt_of_cell(cell);
    if (usable(k)) {
        if (P->crt_tn[size_t(k)] == tn_num(target)) make_const(target, k);
        return;
    }
    if (!src_known || !value_register(target) || v.kind != Prop_Val_Kind(target) || src->TN_size != target->TN_size) return;
    TN *holder = sk > 0 ? P->crt_holder[size_t(sk)] : nullptr;
    if (v.kind == PV_I32 && int_register(target) && holder && int_literal(holder) && src->TN_size <= 4) {
        // The copy of a word constant becomes the copy of its literal.
        INS *now = Copy_INS(ins);
        now->INS_opnd[0] = holder;
        cell->INSCH_ins = now;
        set_def(ins->INS_TN, ins, now);
        set_def(target, ins, now);
        int32_t nk = literal_crt(target, holder, TN_Value_Tree(holder));
        new_def(now, nk);
        make_const(target, nk);
        return;
    }
    // A wider or floating constant: the copy stays, its target's value is known.
    int32_t nk = new_crt(target, target, sk > 0 ? P->crt_tree[size_t(sk)] : Prop_Val_Node(v), v);
    P->kept_crt[cell] = nk;
    make_const(target, nk);
}

void remove_edge(int32_t from, int32_t to) {
    if (uint32_t(from) < Succ_BBs.count) List_Delete(&Succ_BBs.lists[from], to);
    if (uint32_t(to) < Pred_BBs.count) List_Delete(&Pred_BBs.lists[to], from);
}

// The LOGIF ending of bb: decided when both sides are known, else a known right side that fits
// the compare's immediate becomes a literal.
void walk_logif(BB *bb) {
    int32_t cond = int32_t(BB_condition(bb));
    TN *x = BB_condval1(bb), *y = BB_condval2(bb);
    if (!x || !y) return;
    // The floating conditions 11 .. 34 are the six relations for each pair of precisions.
    bool floating = cond >= 11 && cond <= 34;
    if (!floating && (cond < 1 || cond > 10)) return;
    int32_t holds = -1;
    // A register compared with itself is equal to itself, unless it is a floating one that holds
    // a NaN, which control fltedge above 2 lets the compiler disregard.
    if (x == y && !TN_Is_Literal(x)) {
        if (floating && Ctrl_Int(CTRL_fltedge) > 2) holds = Compare_Known_Values((cond - 11) % 6 + 1, 1, 1);
        else if (!floating && !(x->TN_flags & TN_FLOAT)) holds = Compare_Known_Values(cond, 1, 1);
    }
    if (holds < 0) {
        PROP_VAL a{}, b{};
        bool ka = known_value(x, &a), kb = known_value(y, &b);
        if (ka && kb) {
            if (!floating && a.kind == PV_I32 && b.kind == PV_I32)
                holds = Compare_Known_Values(cond, Prop_Val_As_I32(a), Prop_Val_As_I32(b));
            // Under KQ every floating test compares single values; known values are left to it.
            else if (!floating || !Ctrl_Int(CTRL_KQ))
                holds = Prop_Compare(cond, a, b);
        } else if (!floating && !ka && kb && b.kind == PV_I32 && !TN_Is_Literal(y) && !TN_Is_Literal(x) &&
                   x->TN_size <= 4 && !(x->TN_flags & TN_FLOAT)) {
            // Only the right side takes an immediate in a compare. An equality may be compared
            // either signed or unsigned, by the left side's type: its literal must fit both.
            int32_t v = Prop_Val_As_I32(b);
            bool fits = cond >= 7 ? Targ_Cmp_Imm_Fits(v, BETYPE_U4) != 0
                        : cond <= 2 ? Targ_Cmp_Imm_Fits(v, BETYPE_U4) && Targ_Cmp_Imm_Fits(v, BETYPE_I4)
                                    : Targ_Cmp_Imm_Fits(v, BETYPE_I4) != 0;
            if (fits) BB_condval2(bb) = Gen_Literal_TN(v, 4, 0);
            return;
        }
        if (holds < 0) return;
    }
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
            int32_t k = crt_of_cell(cell);
            if (usable(k) && P->crt_tn[size_t(k)] == tn_num(t)) make_const(t, k);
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
            if (Prop_Writes_Operands(ins)) kill(t);
            else fold(cell);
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
        BV_Or_With(kl, &it->second);
        BV_Diff_With(gen, &it->second);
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
            BV_Diff(&P->scratch, &it->second, &Prop_Sets.gen[b]);
            BV_Or_With(&Prop_Sets.kill[b], &P->scratch);
        }
}

void seed(int32_t b) {
    BV *in = &Prop_Sets.rel_in[b];
    int32_t count = int32_t(P->crt_tn.size());
    BV_Start(in);
    for (int32_t k = BV_Next(in); k >= 0 && k < count; k = BV_Next(in)) {
        if (k < 1) continue;
        if (!P->crt_holder[size_t(k)]) {
            // Every CRt is made with its holder; one without is reported and not used.
            if (Opt_Trace) {
                fprintf(Trace_File, "GCNP: CRt_to_TNPs[CRt%d] is NULL, Rel_In[%d] is:\n", int(k), int(b));
                BV_Print(in, "BB%d", int(b));
            }
            continue;
        }
        int32_t n = P->crt_tn[size_t(k)];
        ensure_tn(n);
        intptr_t now = P->cur.values[n];
        if (now == 0) SA_Set(&P->cur, uint32_t(n), k);
        else if (now != k) SA_Set(&P->cur, uint32_t(n), -1);
    }
}

// The CRt the numbering pass makes for an instruction: literal loads and copies of literals, and
// a copy of a floating constant that the instruction before it (or a copy before that) read
// from memory.
int32_t numbering_crt(INS *ins, TN *float_load) {
    int32_t op = ins->INS_opcode;
    TN *t = ins->INS_TN, *lit = ins->INS_nopnds >= 1 ? ins->INS_opnd[0] : nullptr;
    if (op == OP_ILDLIT && lit) {
        if (int_register(t)) return literal_crt(t, lit, ins->INS_AST);
        // A 64-bit register takes the literal sign-extended.
        if (value_register(t) && Prop_Val_Kind(t) == PV_I64 && int_literal(lit)) {
            PROP_VAL v = Prop_Val_I64(int64_t(lit->TN_litvalue));
            return new_crt(t, lit, Prop_Val_Node(v), v);
        }
        return 0;
    }
    if (op == OP_FLDLIT && lit) {
        PROP_VAL v;
        if (TN_Is_Literal(lit) && (lit->TN_flags & TN_HAS_VALUE) && value_register(t) && Prop_Val_Of_Node(ins->INS_AST, &v) &&
            v.kind == Prop_Val_Kind(t))
            return new_crt(t, lit, ins->INS_AST, v);
        return 0;
    }
    if (!Prop_Is_Copy(ins)) return 0;
    TN *target = Prop_Copy_Target(ins);
    if (int_literal(lit)) return literal_crt(target, lit, TN_Value_Tree(lit));
    PROP_VAL v;
    if (float_load && lit == float_load && value_register(target) && target->TN_size == lit->TN_size &&
        Prop_Val_Of_Node(TN_Value_Tree(float_load), &v) && v.kind == Prop_Val_Kind(target))
        return new_crt(target, float_load, TN_Value_Tree(float_load), v);
    return 0;
}

// A register loaded from a floating constant in memory.
TN *float_constant_load(const INS *ins) {
    TN *t = ins->INS_TN;
    if (!t || TN_Is_Literal(t) || !(t->TN_flags & TN_LOAD) || !ins->INS_AST) return nullptr;
    int32_t code = Is_Const_Node(ins->INS_AST, nullptr);
    return code == BETYPE_R4 || code == BETYPE_R8 ? t : nullptr;
}

void numbering() {
    for (BB *bb = Prop_First_Block(); bb; bb = Prop_Next_Block(bb)) {
        if (bb->BB_flag & BBF_ENTRY) {
            int32_t b = bb->BB_id;
            if (b > 0 && b < Prop_Sets.blocks) BV_Clear_All(&Prop_Sets.rel_in[b]);
        }
        TN *float_load = nullptr;
        for (INSCH *cell = bb->BB_firstINSCH; cell; cell = cell->INSCH_next) {
            INS *ins = cell->INSCH_ins;
            if (!ins) continue;
            TN *load = float_constant_load(ins);
            bool copy = Prop_Is_Copy(ins);
            if (numbered_here(ins)) {
                float_load = load ? load : copy && float_load ? float_load : nullptr;
                continue;
            }
            int32_t op = ins->INS_opcode;
            TN *t = ins->INS_TN;
            bool number = true;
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
                if (n <= 1) number = false;
                else {
                    ensure_tn(n);
                    if (P->numbered[size_t(n)]) number = false;
                    else P->numbered[size_t(n)] = 1;
                }
            }
            if (number) new_def(ins, numbering_crt(ins, float_load));
            float_load = load ? load : copy && float_load ? float_load : nullptr;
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
    BV_Init_Sparse(&P->scratch, P->crt_cap + 1, 0);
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
        BV_Free_Words(&P->scratch);
        for (auto &entry : P->tn_crts) BV_Free_Words(&entry.second);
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
