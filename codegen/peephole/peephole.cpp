// The post-allocation peephole pass of one block: 8-byte register-pair instructions become word
// instructions, accesses whose displacement does not fit 16 bits go through a scratch register,
// compares with 0 give way to record forms (peep_record_form.cpp), the second scheduling pass runs
// and runs of line markers collapse to their last. Everything here works on bound register fields,
// so new instructions carry their registers when made.
#include "codegen/peephole/peephole.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "codegen/cgins.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "codegen/peephole/peep_record_form.h"
#include "codegen/sched/sched.h"
#include "codegen/expand/spill_cgins.h"
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/delete_copies.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/lra_dump.h"

int32_t Peep_Record_Form_Every_Block = 0;

namespace {

struct INDEXED_FORM {
    int16_t plain, indexed;
    int16_t store;  // the displacement is operand 2 of a store, operand 1 of a load
};

const INDEXED_FORM Indexed_Forms[] = {
    {MOP_l, MOP_lx, 0},     {MOP_lbz, MOP_lbzx, 0}, {MOP_lfd, MOP_lfdx, 0},   {MOP_lfs, MOP_lfsx, 0},
    {MOP_lha, MOP_lhax, 0}, {MOP_lhz, MOP_lhzx, 0}, {MOP_st, MOP_stx, 1},     {MOP_stb, MOP_stbx, 1},
    {MOP_stfd, MOP_stfdx, 1}, {MOP_stfs, MOP_stfsx, 1}, {MOP_sth, MOP_sthx, 1},
};

const INDEXED_FORM *indexed_form(int32_t opcode) {
    for (const INDEXED_FORM &f : Indexed_Forms)
        if (f.plain == opcode) return &f;
    return nullptr;
}

// The pair's register holding the high word: its first component on a big-endian target.
int32_t pair_component(int32_t pair, bool high) {
    if (pair <= 0 || pair >= CRDT_ROW_COUNT || CRDT_Rows[pair].CRDT_ncomp < 2)
        VX_INTERNAL_ERROR("register pair expected, found row %d", int(pair));
    bool first = Tcon_Settings.big_endian ? high : !high;
    return CRDT_Rows[pair].CRDT_comp[first ? 0 : 1];
}

// A new bound word instruction standing in for part of c: same tree, index and spill mark.
CGINS *word_insn(const CGINS *c, int32_t opcode, TN *result, int32_t res_reg, int32_t n, TN *a, TN *b, TN *d) {
    CGINS *w = Gen_CGINS(opcode, c->CGINS_ins->INS_AST, result, 4, 0, n, a, b, d);
    w->CGINS_num = c->CGINS_num;
    w->CGINS_seq = c->CGINS_seq;
    w->CGINS_insch = c->CGINS_insch;
    w->CGINS_flags = c->CGINS_flags & CGF_SPILL;
    w->CGINS_res_reg = int16_t(res_reg);
    return w;
}

// The displacement 4 bytes further on: a number, or the text of a symbolic displacement with 4
// added, folded into a trailing "+N)" or "-N)" so that frame-length literals keep their form.
TN *displacement_plus_4(TN *d) {
    if (!d || !TN_Is_Literal(d)) VX_INTERNAL_ERROR("Split_Doubleword_Mem_Op: displacement is not a literal");
    if (d->TN_flags & TN_HAS_VALUE) {
        int32_t v = int32_t(uint32_t(d->TN_litvalue) + 4u);
        if (v < -32768 || v > 32767) Large_Offsets_Pending = 1;
        return Gen_Literal_TN(v, 4, 0);
    }
    std::string text = d->TN_litstring ? d->TN_litstring : "";
    size_t close = text.size();
    size_t digits = close;
    if (close > 0 && text[close - 1] == ')') {
        digits = close - 1;
        while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9') digits--;
    }
    std::string folded;
    if (digits < close - 1 && digits > 0 && (text[digits - 1] == '+' || text[digits - 1] == '-')) {
        long n = strtol(text.c_str() + digits, nullptr, 10);
        long sum = (text[digits - 1] == '+' ? n : -n) + 4;
        char tail[32];
        snprintf(tail, sizeof tail, "%c%ld)", sum < 0 ? '-' : '+', sum < 0 ? -sum : sum);
        folded = text.substr(0, digits - 1) + tail;
    } else {
        folded = "((" + text + ")+4)";
    }
    TN *t = Gen_String_Literal_TN(folded.c_str(), 0);
    t->TN_flags |= d->TN_flags & TN_DEFERRED;
    return t;
}

// The scratch temporary of the large-displacement rewrite: r0's own temporary when the register
// is r0, else a temporary made for the register.
TN *scratch_tn(int32_t reg) {
    if (R0_TN && R0_TN->TN_reg == reg) return R0_TN;
    TN *t = Gen_TN(4, 0);
    t->TN_reg = int16_t(reg);
    return t;
}

bool is_line_marker(const CGINS *c) { return c && c->CGINS_ins->INS_opcode == MOP_lineno; }

// The next instruction that counts for the line-marker collapse: one initcall no-op or scope
// marker in between is looked past.
const CGINS *next_for_lines(const CGINS *c) {
    const CGINS *n = c->CGINS_next;
    if (n && (n->CGINS_ins->INS_opcode == OP_NOOP_INITCALL || n->CGINS_ins->INS_opcode == MOP_scope))
        n = n->CGINS_next;
    return n;
}

void split_pairs(BB *bb) {
    for (CGINS *c = bb->BB_firstCG; c;) {
        CGINS *next = c->CGINS_next;
        int32_t op = c->CGINS_ins->INS_opcode;
        if (op == MOP_gprcombine)
            Split_Pair_Copy(bb, c);
        else if (op == MOP_ld || op == MOP_std)
            Split_Doubleword_Mem_Op(bb, c);
        c = next;
    }
}

// After every update-form load or store, an OP_ADDR_UPDATE that writes its base, so that the
// second scheduling pass sees the base change.
void mark_address_updates(BB *bb) {
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
        const OPDT *row = Opdt_Row(c->CGINS_ins->INS_opcode);
        if (!row || !(row->OPDT_flags & OPF_UPDATE) || !(row->OPDT_props & (OPP_LOAD | OPP_STORE))) continue;
        int32_t k = (row->OPDT_props & OPP_STORE) ? 1 : 0;
        TN *base = k < c->CGINS_ins->INS_nopnds ? c->CGINS_ins->INS_opnd[k] : nullptr;
        if (!base) continue;
        CGINS *u = Gen_CGINS(OP_ADDR_UPDATE, c->CGINS_ins->INS_AST, base, 4, 0, 1, base);
        u->CGINS_num = c->CGINS_num;
        u->CGINS_res_reg = u->CGINS_opnd_reg[0] = c->CGINS_opnd_reg[k];
        Insert_CGINS(bb, u, c, 0);
        c = u;
    }
}

}  // namespace

void CG_Peephole(BB *bb) {
    if (Trace_On(20, 0x1, bb)) fprintf(Trace_File, "\t<lra BB:%d> begin peephole optimizer\n", int(bb->BB_num));
    if (Trace_On(20, 0x200, bb)) Print_LRA_BB(bb, "before peephole optimizer");
    uint32_t n = 0;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
        c->CGINS_num = n++;
        c->CGINS_flags &= ~uint32_t(0x700);
    }
    split_pairs(bb);
    if (!Trace_On(TK_SWITCH, 33) && !Trace_On(16, 0x400, bb)) {
        if (!Use_Simple_Binder) Delete_Copies(bb);
        if ((!Use_Simple_Binder || Peep_Record_Form_Every_Block) && !Trace_On(TK_SWITCH, 31) && UCSI_Allows_Block())
            Peep_Use_Record_Form(bb);
        if (Large_Offsets_Pending) Expand_Large_Offsets(bb, R0_Reg());
        // The simple binder keeps the IR's own address-update markers; inserting them again
        // would double them.
        if (!Use_Simple_Binder) mark_address_updates(bb);
        CG_Schedule(bb, 2);
    }
    Finish_Peephole(bb);
    // Splits and rewrites took the cycles of what they replaced; the block leaves numbered
    // 0..n-1 again.
    uint32_t seq = 0;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) c->CGINS_seq = seq++;
}

void Finish_Peephole(BB *bb) {
    bool lines = (Symbolic_Debug_Mode & 5) != 0;
    for (CGINS *c = bb->BB_firstCG; c;) {
        CGINS *next = c->CGINS_next;
        int32_t op = c->CGINS_ins->INS_opcode;
        if (lines && op == MOP_lineno && is_line_marker(next_for_lines(c)))
            Remove_CGINS(bb, c, 0);
        else if (op == MOP_gprcombine)
            Split_Pair_Copy(bb, c);
        else if (op == MOP_ld || op == MOP_std)
            Split_Doubleword_Mem_Op(bb, c);
        c = next;
    }
    if (Large_Offsets_Pending) Expand_Large_Offsets(bb, R0_TN ? R0_TN->TN_reg : R0_Reg());
}

void Split_Pair_Copy(BB *bb, CGINS *c) {
    INS *ins = c->CGINS_ins;
    if (ins->INS_nopnds < 2) VX_INTERNAL_ERROR("Split_Pair_Copy: %d operands", int(ins->INS_nopnds));
    TN *d = ins->INS_TN, *h = ins->INS_opnd[0], *l = ins->INS_opnd[1];
    int32_t hr = c->CGINS_opnd_reg[0], lr = c->CGINS_opnd_reg[1];
    int32_t dh = pair_component(c->CGINS_res_reg, true), dl = pair_component(c->CGINS_res_reg, false);
    if (!Zero_Literal_TN) VX_INTERNAL_ERROR("Split_Pair_Copy: no zero literal");
    CGINS *anchor = c->CGINS_next;
    Remove_CGINS(bb, c, 0);
    // Each copy goes before what followed the pair copy, so they stay in the order made.
    auto put = [&](TN *result, int32_t dst, TN *src, int32_t src_reg, uint32_t half) {
        CGINS *w = word_insn(c, MOP_oril, result, dst, 2, src, Zero_Literal_TN, nullptr);
        w->CGINS_opnd_reg[0] = int16_t(src_reg);
        w->CGINS_flags |= half;
        Insert_CGINS(bb, w, anchor, anchor ? 1 : 0);
    };
    if (hr == dl && lr == dh) {
        // The words trade places: the low source is parked in r0 first.
        int32_t r0 = R0_Reg();
        TN *park = scratch_tn(r0);
        put(park, r0, l, lr, 0);
        put(d, dh, h, hr, CGF_RES_HIGH);
        put(d, dl, park, r0, CGF_RES_LOW);
    } else if (hr == dl) {
        put(d, dh, h, hr, CGF_RES_HIGH);
        put(d, dl, l, lr, CGF_RES_LOW);
    } else {
        if (lr != dl) put(d, dl, l, lr, CGF_RES_LOW);
        if (hr != dh) put(d, dh, h, hr, CGF_RES_HIGH);
    }
}

void Split_Doubleword_Mem_Op(BB *bb, CGINS *c) {
    INS *ins = c->CGINS_ins;
    bool store = ins->INS_opcode == MOP_std;
    int32_t need = store ? 3 : 2;
    if (ins->INS_nopnds < need) VX_INTERNAL_ERROR("Split_Doubleword_Mem_Op: %d operands", int(ins->INS_nopnds));
    int32_t pair = store ? c->CGINS_opnd_reg[0] : c->CGINS_res_reg;
    pair_component(pair, true);  // stops on a register that is not a pair
    bool big = Tcon_Settings.big_endian != 0;
    TN *disp = ins->INS_opnd[store ? 2 : 1];
    TN *disp2 = displacement_plus_4(disp);
    CGINS *anchor = c->CGINS_next;
    Remove_CGINS(bb, c, 0);
    // A load whose base is the pair's first register would lose the base with the first word:
    // the second word is loaded first then.
    bool second_first = !store && c->CGINS_opnd_reg[0] == CRDT_Rows[pair].CRDT_comp[0];
    for (int32_t k = 0; k < 2; k++) {
        int32_t part = second_first ? 1 - k : k;
        // The word at the lower address is the high word on a big-endian target.
        bool high = (part == 0) == big;
        int32_t reg = CRDT_Rows[pair].CRDT_comp[part];
        TN *d = part == 0 ? disp : disp2;
        CGINS *w;
        if (store) {
            w = word_insn(c, MOP_st, ins->INS_TN, 0, 3, ins->INS_opnd[0], ins->INS_opnd[1], d);
            w->CGINS_opnd_reg[0] = int16_t(reg);
            w->CGINS_opnd_reg[1] = c->CGINS_opnd_reg[1];
            w->CGINS_flags |= high ? CGF_High(0) : CGF_Low(0);
        } else {
            w = word_insn(c, MOP_l, ins->INS_TN, reg, 2, ins->INS_opnd[0], d, nullptr);
            w->CGINS_opnd_reg[0] = c->CGINS_opnd_reg[0];
            w->CGINS_flags |= high ? CGF_RES_HIGH : CGF_RES_LOW;
        }
        Insert_CGINS(bb, w, anchor, anchor ? 1 : 0);
    }
}

void Expand_Large_Offsets(BB *bb, int32_t reg) {
    for (CGINS *c = bb->BB_firstCG; c;) {
        CGINS *next = c->CGINS_next;
        CGINS *chain = Split_Large_Offset(c, reg);
        if (chain) {
            for (CGINS *k = chain; k;) {
                CGINS *after = k->CGINS_next;
                Insert_CGINS(bb, k, c, 1);
                k = after;
            }
            Remove_CGINS(bb, c, 0);
        }
        c = next;
    }
    Large_Offsets_Pending = 0;
}

CGINS *Split_Large_Offset(CGINS *c, int32_t reg) {
    const INDEXED_FORM *form = indexed_form(c->CGINS_ins->INS_opcode);
    if (!form) return nullptr;
    int32_t k = form->store ? 2 : 1;
    INS *ins = c->CGINS_ins;
    TN *d = k < ins->INS_nopnds ? ins->INS_opnd[k] : nullptr;
    if (!d || !TN_Is_Literal(d) || !(d->TN_flags & TN_HAS_VALUE)) return nullptr;
    int32_t v = d->TN_litvalue;
    if (v >= -32768 && v <= 32767) return nullptr;
    // The address is built in reg before the access: an access that reads or writes reg itself
    // would lose its value or its base.
    // A load may put its result into reg: the address is read before the result is written.
    bool clash = c->CGINS_opnd_reg[k - 1] == reg || (form->store && c->CGINS_opnd_reg[0] == reg);
    if (clash || reg <= 0) VX_INTERNAL_ERROR("Split_Large_Offset: the scratch register is an operand of %s",
                                              Op_Name(ins->INS_opcode));
    TN *s = scratch_tn(reg);
    int32_t r0 = R0_Reg();
    TN *zero = R0_TN ? R0_TN : scratch_tn(r0);
    uint32_t u = uint32_t(v);
    CGINS *hi = word_insn(c, MOP_addis, s, reg, 2, zero, Gen_Literal_TN(int32_t(u >> 16), 4, 0), nullptr);
    hi->CGINS_opnd_reg[0] = int16_t(r0);
    CGINS *last = hi;
    if (u & 0xFFFFu) {
        CGINS *lo = word_insn(c, MOP_oril, s, reg, 2, s, Gen_Literal_TN(int32_t(u & 0xFFFFu), 4, 0), nullptr);
        lo->CGINS_opnd_reg[0] = int16_t(reg);
        last->CGINS_next = lo;
        lo->CGINS_prev = last;
        last = lo;
    }
    CGINS *access = Dup_CGINS(c);
    access->CGINS_next = access->CGINS_prev = nullptr;
    access->CGINS_preds = access->CGINS_succs = nullptr;
    access->CGINS_npreds = 0;
    access->CGINS_ins->INS_opcode = form->indexed;
    access->CGINS_ins->INS_opnd[k] = s;
    access->CGINS_opnd_reg[k] = int16_t(reg);
    // The index register is read whole, whatever half the displacement literal stood for.
    access->CGINS_flags &= ~(CGF_High(k) | CGF_Low(k));
    last->CGINS_next = access;
    access->CGINS_prev = last;
    return hi;
}
