// SPE inlining of floating-point run-time calls at emission. A call of a listed "_spe" routine
// becomes the SPE instruction that does its work, with the argument moves folded into the
// instruction's register operands, a double loaded as two words turned into one evldd, a double
// result copied or stored as two words turned into one move or one evstdd, and a compare routine
// whose result only feeds a branch turned into an SPE test and the branch on its bit. Everything
// is decided on the allocated machine instructions, so every fold first checks that the
// registers it stops writing are not read afterwards.
#include "codegen/expand/spe_inline.h"

#include <cstring>
#include <string>

#include "codegen/cgins.h"
#include "codegen/emit/emit_bb.h"
#include "codegen/emit/emit_bb_state.h"
#include "codegen/expand/spe_inline_seq.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/run/flags.h"
#include "core/md/opcode_codes.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "core/ir/type_codes.h"
#include "regalloc/shared/grb.h"

namespace {

// The block being emitted (null in tests that give none): its exit bindings tell whether a
// register is read after the block.
BB *Cur_BB = nullptr;

// The label text of the branch of an inlined compare ("CL.t.n" for a numeric label).
std::string Branch_Label;

struct ROUTINE {
    const char *name;
    int32_t code;     // row of the replacing instruction, -1 never inlined
};

const ROUTINE Single_List[] = {
    {"_f_add_spe", SPE_EFSADD}, {"_f_sub_spe", SPE_EFSSUB}, {"_f_mul_spe", SPE_EFSMUL},
    {"_f_div_spe", SPE_EFSDIV}, {"_f_neg_spe", SPE_EFSNEG}, {"_f_itof_spe", SPE_EFSCFSI},
    {"_f_ftoi_spe", SPE_EFSCTSIZ}, {"_f_utof_spe", SPE_EFSCFUI}, {"_f_ftou_spe", -1},
};
constexpr int32_t SINGLE_BINARY = 4;  // the first four take two operands

const ROUTINE Double_List[] = {
    {"_d_add_spe", SPE_EFDADD}, {"_d_sub_spe", SPE_EFDSUB}, {"_d_mul_spe", SPE_EFDMUL},
    {"_d_div_spe", SPE_EFDDIV}, {"_d_neg_spe", SPE_EFDNEG}, {"_d_itod_spe", SPE_EFDCFSI},
    {"_d_utod_spe", SPE_EFDCFUI}, {"_f_ftod_spe", SPE_EFDCFS}, {"_d_dtoi_spe", SPE_EFDCTSIZ},
    {"_d_dtof_spe", SPE_EFSCFD}, {"_d_dtou_spe", -1},
};

// Compares: the test that answers the routine, and whether the answer is its negation.
struct COMPARE {
    const char *suffix;  // after "_f_" or "_d_"
    int32_t single_code, double_code;
    bool negated;
    bool exact;          // right for NaN operands too
};
const COMPARE Compare_List[] = {
    {"feq_spe", SPE_EFSTSTEQ, SPE_EFDTSTEQ, false, true},
    {"fne_spe", SPE_EFSTSTEQ, SPE_EFDTSTEQ, true, true},
    {"fgt_spe", SPE_EFSTSTGT, SPE_EFDTSTGT, false, true},
    {"flt_spe", SPE_EFSTSTLT, SPE_EFDTSTLT, false, true},
    // "not less" is "greater or equal" only when no operand is a NaN.
    {"fge_spe", SPE_EFSTSTLT, SPE_EFDTSTLT, true, false},
    {"fle_spe", SPE_EFSTSTGT, SPE_EFDTSTGT, true, false},
};

int32_t opcode(const CGINS *c) { return c->CGINS_ins->INS_opcode; }

const TN *opnd(const CGINS *c, int32_t k) {
    const INS *ins = c->CGINS_ins;
    return k < ins->INS_nopnds ? ins->INS_opnd[k] : nullptr;
}

// The number of a single general register row, else -1.
int32_t gpr_of_row(int32_t row) {
    if (row <= 0 || row >= CRDT_ROW_COUNT) return -1;
    const CRDT &r = CRDT_Rows[row];
    return r.CRDT_ncomp == 1 && (r.CRDT_types & (1u << BETYPE_I4)) ? r.CRDT_hw : -1;
}

// Condition field c0.
bool is_cr0_row(int32_t row) {
    return row > 0 && row < CRDT_ROW_COUNT && CRDT_Rows[row].CRDT_types == 0 && CRDT_Rows[row].CRDT_hw == 0;
}

// The general register bound to operand k, or -1 (a literal, an unbound or a non-general one).
int32_t opnd_gpr(const CGINS *c, int32_t k) {
    const TN *t = opnd(c, k);
    if (!t || TN_Is_Literal(t) || k >= 4) return -1;
    return gpr_of_row(c->CGINS_opnd_reg[k]);
}

int32_t res_gpr(const CGINS *c) { return gpr_of_row(c->CGINS_res_reg); }

bool numeric(const TN *t, int32_t *v) {
    if (!t || !TN_Is_Literal(t) || !(t->TN_flags & TN_HAS_VALUE)) return false;
    *v = t->TN_litvalue;
    return true;
}

const char *string_literal(const TN *t) {
    return t && TN_Is_Literal(t) && !(t->TN_flags & TN_HAS_VALUE) ? t->TN_litstring : nullptr;
}

bool plain_operand(const CGINS *c, int32_t k) { return !(c->CGINS_flags & (CGF_High(k) | CGF_Low(k))); }

// Operand k is the number v, written as it is.
bool plain_number(const CGINS *c, int32_t k, int32_t *v) { return numeric(opnd(c, k), v) && plain_operand(c, k); }

const char *callee_name(const CGINS *c) {
    if (!c || opcode(c) != MOP_bl) return nullptr;
    return string_literal(opnd(c, 0));
}

// "ori rt,rs,0": a register move.
bool is_move(const CGINS *c) {
    int32_t v;
    return c && opcode(c) == MOP_oril && opnd_gpr(c, 0) >= 0 && res_gpr(c) >= 0 && plain_number(c, 1, &v) &&
           v == 0;
}

bool reg_row_holds(int32_t row, int32_t hw) {
    if (row <= 0 || row >= CRDT_ROW_COUNT) return false;
    const CRDT &r = CRDT_Rows[row];
    if (r.CRDT_ncomp <= 1) return r.CRDT_hw == hw && r.CRDT_types != 0;
    for (int32_t k = 0; k < r.CRDT_ncomp && k < 4; k++)
        if (r.CRDT_comp[k] >= 0 && reg_row_holds(r.CRDT_comp[k], hw)) return true;
    return false;
}

// The registers a return block hands back: r3, and r4 for an 8-byte value or a second one.
bool returned_in(BB *bb, int32_t hw) {
    TN *r = BB_return_tn(bb);
    if (!r) return false;
    if (hw == 3) return true;
    return hw == 4 && (r->TN_size > 4 || BB_return_tn2(bb));
}

// Register hw leaves the block with a value someone reads: the return value, or a global
// register binding live on exit. A pseudo-block or the last block (which may be the single
// return point) is not looked into.
bool live_out_of_block(int32_t hw) {
    if (!Cur_BB) return false;
    if (Cur_BB->BB_ending_type == BB_RETURN && Cur_BB->BB_num != -1) {
        if (returned_in(Cur_BB, hw)) return true;
    } else if (Cur_BB->BB_num == -1 || BB_Is_Last(Cur_BB)) {
        return true;
    }
    for (const GRB *g = Cur_BB->BB_grb; g; g = g->GRB_next)
        if ((g->GRB_flags & GRB_LIVE_OUT) && reg_row_holds(g->GRB_reg, hw)) return true;
    return false;
}

// General register hw is read from c on before anything writes it. A call reads its argument
// registers without naming them, so it counts as a reader.
bool read_later(const CGINS *c, int32_t hw) {
    for (; c; c = c->CGINS_next) {
        const INS *ins = c->CGINS_ins;
        if ((c->CGINS_flags & CGF_CALL) || opcode(c) == MOP_bl) return true;
        for (int32_t k = 0; k < ins->INS_nopnds && k < 4; k++)
            if (ins->INS_opnd[k] && !TN_Is_Literal(ins->INS_opnd[k]) && reg_row_holds(c->CGINS_opnd_reg[k], hw))
                return true;
        if (reg_row_holds(c->CGINS_res_reg, hw)) return false;
    }
    return live_out_of_block(hw);
}

CGINS *skip(CGINS *c, int32_t n) {
    while (c && n-- > 0) c = c->CGINS_next;
    return c;
}

// The two merges that make the 64-bit operands in r3 and r5 of a double operation. The first
// merge writes r3, so when the second pair is read from r3 it goes first; a pair read from r5
// as well leaves no order, and the call stays.
bool merge_pairs(const int32_t a[4]) {
    bool second_reads_3 = a[2] == 3 || a[3] == 3;
    bool first_reads_5 = a[0] == 5 || a[1] == 5;
    if (second_reads_3 && first_reads_5) return false;
    if (second_reads_3) {
        Op_Seq_Add(SPE_EVMERGELO, 5, a[2], a[3]);
        Op_Seq_Add(SPE_EVMERGELO, 3, a[0], a[1]);
    } else {
        Op_Seq_Add(SPE_EVMERGELO, 3, a[0], a[1]);
        Op_Seq_Add(SPE_EVMERGELO, 5, a[2], a[3]);
    }
    return true;
}

// A compare routine whose result only feeds "cmpi c0,r3,0" and a branch on its EQ bit: the SPE
// test sets c0's GT bit and the branch reads that instead.
int32_t inline_compare(CGINS *call, const char *name, const int32_t a[4]) {
    bool dbl = strncmp(name, "_d_", 3) == 0;
    if (!dbl && strncmp(name, "_f_", 3) != 0) return 0;
    if (dbl && Kspe_Flag < 2) return 0;
    const COMPARE *cmp = nullptr;
    for (const COMPARE &k : Compare_List)
        if (strcmp(name + 3, k.suffix) == 0) cmp = &k;
    if (!cmp) return 0;
    if (!cmp->exact && Ctrl_Int(CTRL_fltedge) < 2) return 0;
    CGINS *ci = call->CGINS_next;
    int32_t v;
    if (!ci || opcode(ci) != MOP_cmpi || opnd_gpr(ci, 0) != 3 || !plain_number(ci, 1, &v) || v != 0) return 0;
    if (!is_cr0_row(ci->CGINS_res_reg)) return 0;
    CGINS *bc = ci->CGINS_next;
    int32_t bo, bi;
    if (!bc || opcode(bc) != MOP_bc || bc->CGINS_ins->INS_nopnds < 4) return 0;
    if (!numeric(opnd(bc, 1), &bo) || (bo != 4 && bo != 12) || !numeric(opnd(bc, 2), &bi) || bi != 2) return 0;
    // The long form of a far branch is written by the branch writer only.
    if (Cur_BB && Branch_Out_Of_Range(Cur_BB)) return 0;
    Use_Numeric_Label_Text(bc, 3);
    const char *label = string_literal(opnd(bc, 3));
    if (!label || !*label) return 0;
    int32_t start = Op_Seq_Count;
    if (dbl) {
        if (!merge_pairs(a)) {
            Op_Seq_Cut(start);
            return 0;
        }
        Op_Seq_Add(cmp->double_code, 0, 3, 5);
    } else {
        Op_Seq_Add(cmp->single_code, 0, a[0], a[1]);
    }
    Branch_Label = label;
    int32_t new_bo = ((bo == 4) != cmp->negated) ? 12 : 4;
    Op_Seq_Add(SPE_BC, 0, 0, 0, Branch_Label.c_str(), 0, new_bo);
    return 3;
}

// Fold_Result step 3: the two word stores of the split result become one evstdd.
int32_t fold_result_stores(CGINS *s1, int32_t plain_from) {
    CGINS *s2 = s1 ? s1->CGINS_next : nullptr;
    if (!s2 || opcode(s1) != MOP_st || opcode(s2) != MOP_st) return 0;
    int32_t n = opnd_gpr(s1, 0), base = opnd_gpr(s1, 1), d1, d2;
    if (n < 3 || n % 2 == 0 || n + 1 > 31 || opnd_gpr(s2, 0) != n + 1) return 0;
    if (base < 0 || opnd_gpr(s2, 1) != base) return 0;
    if (!plain_number(s1, 2, &d1) || !plain_number(s2, 2, &d2) || d2 != d1 + 4) return 0;
    if (d1 < 0 || d1 > 248 || d1 % 8 != 0) return 0;
    int32_t split = -1;
    for (int32_t k = plain_from - 1; k >= 0; k--)
        if (Op_Seq[k].code == SPE_EVMERGELOHI) {
            split = k;
            break;
        }
    if (split < 0) return 0;
    const SPE_OP &h = Op_Seq[split];
    if (h.r1 != n || h.r2 != n + 1 || h.r3 != n + 1) return 0;
    // The copied instructions run before the stores: they must leave both halves alone.
    for (int32_t k = plain_from; k < Op_Seq_Count; k++)
        if (Op_Seq_Writes(Op_Seq[k], n) || Op_Seq_Writes(Op_Seq[k], n + 1)) return 0;
    bool still_read = read_later(s2->CGINS_next, n) || read_later(s2->CGINS_next, n + 1);
    for (int32_t k = plain_from; k < Op_Seq_Count && !still_read; k++)
        if (Op_Seq_Reads(Op_Seq[k], n) || Op_Seq_Reads(Op_Seq[k], n + 1)) still_read = true;
    Op_Seq_Add(SPE_EVSTDD, 0, n + 1, base, nullptr, d1);
    if (!still_read) Op_Seq_Delete(split);
    return 2;
}

// Load_Double_Args for a pair at or below r8: the merge that read the pair is gone, so the
// evldd at ld loads into a register the sequence does not otherwise need. Returns false when
// there is none.
bool load_into_free_register(int32_t ld, int32_t merge) {
    bool free_reg[9];
    for (bool &f : free_reg) f = true;
    free_reg[1] = free_reg[2] = false;  // the stack pointer and the small-data base
    for (int32_t k = ld + 1; k <= merge; k++)
        for (int32_t r = 0; r <= 8; r++)
            if (Op_Seq_Reads(Op_Seq[k], r) || Op_Seq_Writes(Op_Seq[k], r)) free_reg[r] = false;
    int32_t op = -1;
    for (int32_t k = merge + 1; k < Op_Seq_Count && op < 0; k++)
        if (Op_Seq[k].code >= SPE_EFDADD && Op_Seq[k].code <= SPE_EFDTSTLT) op = k;
    if (op < 0) return false;
    bool written[9] = {};
    for (int32_t k = merge + 1; k <= op; k++)
        for (int32_t r = 0; r <= 8; r++) {
            if (Op_Seq_Reads(Op_Seq[k], r) && !written[r]) free_reg[r] = false;
            if (Op_Seq_Writes(Op_Seq[k], r)) written[r] = true;
        }
    int32_t chosen = -1;
    for (int32_t r = 8; r >= 0 && chosen < 0; r--)
        if (free_reg[r]) chosen = r;
    if (chosen < 0) return false;
    int32_t target = Op_Seq[merge].r1;
    Op_Seq[ld].r1 = uint8_t(chosen);
    Op_Seq_Delete(merge);
    SPE_OP &e = Op_Seq[op - 1];
    if (e.r2 == target) e.r2 = uint8_t(chosen);
    if (SPE_Rows[e.code].format == 1 && e.r3 == target) e.r3 = uint8_t(chosen);
    return true;
}

// After the loads are gone, nothing in the sequence may still read what they loaded, nor the
// deleted merge's result.
bool reads_before_write(int32_t from, const int32_t *regs, int32_t n) {
    for (int32_t j = 0; j < n; j++) {
        int32_t r = regs[j];
        for (int32_t k = from; k < Op_Seq_Count; k++) {
            if (Op_Seq_Reads(Op_Seq[k], r)) return true;
            if (Op_Seq_Writes(Op_Seq[k], r)) break;
        }
    }
    return false;
}

}  // namespace

int32_t SPE_Routine_Index(const char *name, int32_t *is_double) {
    if (is_double) *is_double = 0;
    if (!name || Kspe_Flag <= 0) return 0;
    if (strncmp(name, "_f_", 3) == 0) {
        for (int32_t k = 0; k < int32_t(sizeof Single_List / sizeof Single_List[0]); k++)
            if (strcmp(name, Single_List[k].name) == 0) return Single_List[k].code < 0 ? 0 : k + 1;
    }
    if (Kspe_Flag >= 2 && (strncmp(name, "_d_", 3) == 0 || strncmp(name, "_f_", 3) == 0)) {
        for (int32_t k = 0; k < int32_t(sizeof Double_List / sizeof Double_List[0]); k++)
            if (strcmp(name, Double_List[k].name) == 0) {
                if (Double_List[k].code < 0) return 0;
                if (is_double) *is_double = 1;
                return k + 1;
            }
    }
    return 0;
}

// In far-call mode a routine is called through the count register, never by a "bl" that the
// emitter could replace, so no call is inlined and each routine needs its declaration.
int32_t Float_Runtime_Index(const char *name) {
    if (Ctrl_Int(CTRL_farcall) != 0) return 0;
    return SPE_Routine_Index(name, nullptr);
}

int32_t Inline_SPE_Float_Call(CGINS *i, const int32_t a[4]) {
    const char *name = callee_name(i);
    if (!name) return 0;
    int32_t dbl = 0;
    int32_t idx = SPE_Routine_Index(name, &dbl);
    if (idx == 0) return inline_compare(i, name, a);
    if (!dbl) {
        const ROUTINE &r = Single_List[idx - 1];
        if (idx <= SINGLE_BINARY)
            Op_Seq_Add(r.code, 3, a[0], a[1]);
        else
            Op_Seq_Add(r.code, 3, a[0], 0);
        return 1;
    }
    int32_t start = Op_Seq_Count;
    int32_t code = Double_List[idx - 1].code;
    const SPE_ROW &row = SPE_Rows[code];
    bool result64 = row.kind[0] == SPK_R64;
    if (row.format == 1) {
        if (a[0] == a[2] && a[1] == a[3]) {
            Op_Seq_Add(SPE_EVMERGELO, 3, a[0], a[1]);
            Op_Seq_Add(code, 4, 3, 3);
        } else {
            if (!merge_pairs(a)) {
                Op_Seq_Cut(start);
                return 0;
            }
            Op_Seq_Add(code, 4, 3, 5);
        }
    } else if (row.kind[1] == SPK_R64) {
        Op_Seq_Add(SPE_EVMERGELO, a[1], a[0], a[1]);
        Op_Seq_Add(code, result64 ? 4 : 3, a[1], 0);
    } else {
        Op_Seq_Add(code, result64 ? 4 : 3, a[0], 0);
    }
    if (result64) Op_Seq_Add(SPE_EVMERGELOHI, 3, 4, 4);
    return 1 + Inline_SPE_Fold_Result(i->CGINS_next);
}

int32_t Inline_SPE_Call_After_Moves(CGINS *i) {
    struct MOVE {
        int32_t target, source;
    } moves[4];
    int32_t n = 0, count = 0;
    CGINS *c = i;
    while (is_move(c)) {
        if (n == 4) return 0;
        int32_t t = res_gpr(c);
        if (t < 3 || t > 6) return 0;
        moves[n++] = {t, opnd_gpr(c, 0)};
        c = c->CGINS_next;
        count++;
        while (c && opcode(c) == OP_NOOP_INITCALL) {
            c = c->CGINS_next;
            count++;
        }
    }
    if (n == 0 || !c || opcode(c) != MOP_bl) return 0;
    for (int32_t p = 0; p < n; p++)
        for (int32_t q = p + 1; q < n; q++)
            if (moves[p].target == moves[q].source && moves[p].source == moves[q].target) return 0;
    // a[k] is the register whose value r(3 + k) holds at the call.
    int32_t a[4] = {3, 4, 5, 6};
    for (int32_t k = 0; k < n; k++) {
        int32_t s = moves[k].source;
        if (s >= 3 && s <= 6) s = a[s - 3];
        a[moves[k].target - 3] = s;
    }
    int32_t done = Inline_SPE_Float_Call(c, a);
    return done ? count + done : 0;
}

int32_t Inline_SPE_Load_Double_Args(CGINS *i) {
    if (Kspe_Flag < 2) return 0;
    CGINS *l2 = i ? i->CGINS_next : nullptr;
    if (!l2 || opcode(i) != MOP_l || opcode(l2) != MOP_l) return 0;
    int32_t n = res_gpr(i), base = opnd_gpr(i, 0), d1, d2;
    if (n < 3 || n % 2 == 0 || n + 1 > 31 || res_gpr(l2) != n + 1) return 0;
    // Both loads read one base register, which the first load must not replace.
    if (base < 0 || opnd_gpr(l2, 0) != base || base == n) return 0;
    if (!plain_number(i, 1, &d1) || !plain_number(l2, 1, &d2) || d2 != d1 + 4) return 0;
    if (d1 < 0 || d1 > 248 || d1 % 8 != 0) return 0;
    int32_t count = 2;
    CGINS *c = l2->CGINS_next;
    while (c && opcode(c) == OP_NOOP_INITCALL) {
        c = c->CGINS_next;
        count++;
    }
    if (!c) return 0;
    int32_t start = Op_Seq_Count;
    int32_t ld = Op_Seq_Add(SPE_EVLDD, n + 1, base, 0, nullptr, d1);
    bool high = n + 1 > 9;
    if (high) Op_Seq_Add(SPE_EVMERGELOHI, n, n + 1, n + 1);
    int32_t done = Inline_SPE_Try(c, Cur_BB);
    if (!done) done = Inline_SPE_Call_Other(c);
    if (!done) {
        Op_Seq_Cut(start);
        return 0;
    }
    int32_t merge = -1;
    for (int32_t k = ld + 1; k < Op_Seq_Count && merge < 0; k++) {
        const SPE_OP &e = Op_Seq[k];
        if (e.code != SPE_EVMERGELO) continue;
        if (high ? (e.r1 == n + 1 && e.r2 == n && e.r3 == n + 1) : (e.r2 == n + 1 || e.r3 == n + 1)) merge = k;
    }
    // The merge must put the loaded pair together, high word first, and nothing before it may
    // have replaced a loaded word.
    bool ok = merge >= 0 && Op_Seq[merge].r2 == n && Op_Seq[merge].r3 == n + 1;
    for (int32_t k = high ? ld + 2 : ld + 1; ok && k < merge; k++)
        if (Op_Seq_Writes(Op_Seq[k], n) || Op_Seq_Writes(Op_Seq[k], n + 1)) ok = false;
    if (ok && high) {
        Op_Seq_Delete(merge);
    } else if (ok) {
        int32_t target = Op_Seq[merge].r1;
        ok = load_into_free_register(ld, merge);
        int32_t gone[3] = {n, n + 1, target};
        ok = ok && !reads_before_write(ld + 1, gone, target == Op_Seq[ld].r1 ? 2 : 3);
    }
    if (!ok) {
        Op_Seq_Cut(start);
        return 0;
    }
    return count + done;
}

int32_t Inline_SPE_Call_Other(CGINS *i) {
    int32_t start = Op_Seq_Count, count = 0;
    CGINS *c = i;
    for (; c; c = c->CGINS_next, count++) {
        int32_t op = opcode(c);
        const char *sym = string_literal(opnd(c, 1));
        int32_t r1 = res_gpr(c), r2 = opnd_gpr(c, 0);
        if (!sym || r1 < 0 || r2 < 0) break;
        if (op == MOP_addis && (c->CGINS_flags & CGF_High(1)))
            Op_Seq_Add(SPE_ADDIS, r1, r2, 0, sym);
        else if (op == MOP_ai && (c->CGINS_flags & CGF_Low(1)))
            Op_Seq_Add(SPE_ADDIC, r1, r2, 0, sym);
        else
            break;
    }
    int32_t done = count && c ? Inline_SPE_Try(c, Cur_BB) : 0;
    if (!done) {
        Op_Seq_Cut(start);
        return 0;
    }
    return count + done;
}

int32_t Fold_SPE_Result_Moves(CGINS *after) {
    if (Op_Seq_Count < 2) return 0;
    SPE_OP &op = Op_Seq[Op_Seq_Count - 2];
    SPE_OP &split = Op_Seq[Op_Seq_Count - 1];
    if (op.code < SPE_EFDADD || op.code > SPE_EFDCFS || op.r1 != 4) return 0;
    if (split.code != SPE_EVMERGELOHI || split.r1 != 3 || split.r2 != 4 || split.r3 != 4) return 0;
    CGINS *m1 = after, *m2 = after ? after->CGINS_next : nullptr;
    if (!is_move(m1) || !is_move(m2) || opnd_gpr(m1, 0) != 3 || opnd_gpr(m2, 0) != 4) return 0;
    int32_t b = res_gpr(m1);
    if (res_gpr(m2) != b + 1 || b + 1 > 31) return 0;
    // The second copy must read r4 before the first overwrites it, and r3 and r4 lose the
    // result, so nothing may read them afterwards.
    if (b == 4 || b + 1 == 3 || b == 1 || b == 2) return 0;
    if (b != 3 && (read_later(m2->CGINS_next, 3) || read_later(m2->CGINS_next, 4))) return 0;
    op.r1 = uint8_t(b + 1);
    split.r1 = uint8_t(b);
    split.r2 = split.r3 = uint8_t(b + 1);
    return 2;
}

int32_t Op_Seq_Copy_Plain_Insts(CGINS *from) {
    int32_t count = 0;
    for (CGINS *c = from; c; c = c->CGINS_next, count++) {
        int32_t op = opcode(c), r1 = res_gpr(c), r2 = opnd_gpr(c, 0), d;
        if (r1 < 0 || r2 < 0) break;
        const char *sym = string_literal(opnd(c, 1));
        if (op == MOP_addis && sym && (c->CGINS_flags & CGF_High(1)))
            Op_Seq_Add(SPE_ADDIS, r1, r2, 0, sym);
        else if (op == MOP_ai && sym && (c->CGINS_flags & CGF_Low(1)))
            Op_Seq_Add(SPE_ADDIC, r1, r2, 0, sym);
        else if (op == MOP_l && plain_number(c, 1, &d) && d >= -32768 && d <= 32767)
            Op_Seq_Add(SPE_LWZ, r1, r2, 0, nullptr, d);
        else if (is_move(c))
            Op_Seq_Add(SPE_ORI, r1, r2, 0, nullptr, 0);
        else
            break;
    }
    return count;
}

int32_t Inline_SPE_Fold_Result(CGINS *after) {
    int32_t moved = Fold_SPE_Result_Moves(after);
    CGINS *c = skip(after, moved);
    int32_t plain_from = Op_Seq_Count;
    int32_t plain = Op_Seq_Copy_Plain_Insts(c);
    int32_t stored = fold_result_stores(skip(c, plain), plain_from);
    if (!stored) {
        Op_Seq_Cut(plain_from);
        return moved;
    }
    return moved + plain + stored;
}

int32_t Inline_SPE_Try(CGINS *cg, BB *bb) {
    // A target with floating-point registers has no "_spe" calls to replace.
    if (!cg || Kspe_Flag <= 0 || Hard_Float) return 0;
    BB *saved = Cur_BB;
    Cur_BB = bb;
    int32_t done = 0;
    switch (opcode(cg)) {
    case MOP_bl: {
        static const int32_t args[4] = {3, 4, 5, 6};
        done = Inline_SPE_Float_Call(cg, args);
        break;
    }
    case MOP_oril: done = Inline_SPE_Call_After_Moves(cg); break;
    case MOP_l: done = Inline_SPE_Load_Double_Args(cg); break;
    default: break;
    }
    Cur_BB = saved;
    return done;
}
