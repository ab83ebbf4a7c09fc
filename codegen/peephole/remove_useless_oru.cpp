// REMOVE_USELESS_ORU: a forward pass keeps the 32-bit values of registers that addis, addi,
// addic and ori built from constants in the block, rewrites an add from a register known to be
// 0 into an add from r0's zero (so the clearing instruction may go), and gives an indexed access
// with a known index its displacement form; a backward pass then removes addis, addi and ori
// whose result is dead before the block's end. An addi or addis whose base is r0 reads 0, never
// r0's contents.
#include "codegen/peephole/remove_useless_oru.h"

#include <cstdio>

#include "codegen/cgins.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/spill_cgins.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/regset.h"
#include "regalloc/shared/tn_query.h"

namespace {

const int16_t Displacement_Forms[][2] = {
    {MOP_lx, MOP_l},       {MOP_lbzx, MOP_lbz},   {MOP_lfdx, MOP_lfd}, {MOP_lfsx, MOP_lfs},
    {MOP_lhax, MOP_lha},   {MOP_lhzx, MOP_lhz},   {MOP_stx, MOP_st},   {MOP_stbx, MOP_stb},
    {MOP_stfdx, MOP_stfd}, {MOP_stfsx, MOP_stfs}, {MOP_sthx, MOP_sth},
};

struct KNOWN {
    bool known[CRDT_ROW_COUNT];
    uint32_t value[CRDT_ROW_COUNT];
};

bool valid_row(int32_t r) { return r > 0 && r < CRDT_ROW_COUNT; }

const OPDT *row_of(const CGINS *c) { return Opdt_Row(c->CGINS_ins->INS_opcode); }

bool is_call(const CGINS *c) {
    const OPDT *row = row_of(c);
    return (c->CGINS_flags & CGF_CALL) || (row && (row->OPDT_props & OPP_CALL));
}

bool real_result(const CGINS *c) {
    const TN *r = c->CGINS_ins->INS_TN;
    return r && !(r->TN_flags & TN_DUMMY) && valid_row(c->CGINS_res_reg);
}

void forget(KNOWN &k, int32_t r) {
    if (!valid_row(r)) return;
    for (int32_t q = 1; q < CRDT_ROW_COUNT; q++)
        if (Regs_Overlap(q, r)) k.known[q] = false;
}

bool numeric_literal(const CGINS *c, int32_t n, int32_t *v) {
    const INS *ins = c->CGINS_ins;
    const TN *t = n < ins->INS_nopnds ? ins->INS_opnd[n] : nullptr;
    if (!t || !TN_Is_Literal(t) || !(t->TN_flags & TN_HAS_VALUE)) return false;
    *v = t->TN_litvalue;
    return true;
}

// The 16-bit field an immediate operand stands for, by its half marks.
uint32_t immediate(const CGINS *c, int32_t n, int32_t v) {
    uint32_t u = uint32_t(v);
    if (c->CGINS_flags & CGF_High(n)) return ((u >> 16) + ((u & 0x8000u) ? 1u : 0u)) & 0xFFFFu;
    if (c->CGINS_flags & CGF_Low(n)) return u & 0xFFFFu;
    return u;
}

uint32_t sign_extend16(uint32_t u) { return (u & 0x8000u) ? (u | 0xFFFF0000u) : (u & 0xFFFFu); }

// The carry that addic sets is read later in the block, before anything sets it again.
bool carry_read_after(const CGINS *c) {
    for (const CGINS *n = c->CGINS_next; n; n = n->CGINS_next) {
        const OPDT *row = row_of(n);
        uint32_t f = row ? row->OPDT_flags : 0;
        if (f & OPF_READS_CARRY) return true;
        if ((f & OPF_SETS_CARRY) || is_call(n)) return false;
    }
    return false;
}

// The last instruction before c that names s is "addis s,0,0".
bool cleared_by_addis(const CGINS *c, int32_t s, int32_t r0) {
    for (const CGINS *p = c->CGINS_prev; p; p = p->CGINS_prev) {
        if (Reg_Not_In_CGINS(s, p)) continue;
        int32_t v;
        return p->CGINS_ins->INS_opcode == MOP_addis && p->CGINS_res_reg == s && p->CGINS_opnd_reg[0] == r0 &&
               numeric_literal(p, 1, &v) && immediate(p, 1, v) == 0;
    }
    return false;
}

const CGINS *setter_before(const CGINS *c, int32_t s) {
    for (const CGINS *p = c->CGINS_prev; p; p = p->CGINS_prev)
        if (!Reg_Not_In_CGINS(s, p)) return p;
    return nullptr;
}

void list_block(BB *bb) {
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) Print_CGINS_With_Regs(c, 0);
}

// One addis, addic, addi or ori with a numeric immediate; false when s's value is not known and
// the instruction is an ordinary writer of its result.
bool follow_constant(BB *bb, CGINS *c, KNOWN &k, int32_t r0, bool tr) {
    int32_t op = c->CGINS_ins->INS_opcode;
    int32_t v;
    if (c->CGINS_ins->INS_nopnds < 2 || !numeric_literal(c, 1, &v)) return false;
    int32_t d = c->CGINS_res_reg, s = c->CGINS_opnd_reg[0];
    uint32_t u = immediate(c, 1, v);
    if (op == MOP_oril && d == s && valid_row(d) && u == 0) {
        Remove_CGINS(bb, c, 0);
        return true;
    }
    bool zero_base = (op == MOP_addi || op == MOP_addis) && s == r0;
    if (!zero_base && !(valid_row(s) && k.known[s])) return false;
    uint32_t ks = zero_base ? 0 : k.value[s];
    uint32_t value;
    if (op == MOP_addis) {
        value = ks + (u << 16);
    } else {
        uint32_t ext = op == MOP_oril ? (u & 0xFFFFu) : sign_extend16(u);
        // An addic that no reader of its carry follows may become an addi; an addis of a known
        // register keeps its shifted value above.
        if (ks == 0 && !zero_base && !(u & 0x8000u) && R0_TN && (op != MOP_ai || !carry_read_after(c)) &&
            cleared_by_addis(c, s, r0)) {
            if (tr) {
                fputs("remove needless clearing of reg:", Trace_File);
                Print_CGINS_With_Regs(const_cast<CGINS *>(setter_before(c, s)), 0);
            }
            c->CGINS_ins->INS_opcode = MOP_addi;
            c->CGINS_ins->INS_opnd[0] = R0_TN;
            c->CGINS_opnd_reg[0] = int16_t(r0);
            c->CGINS_ins->INS_opnd[1] = Gen_Literal_TN(int32_t(u), 4, 0);
            c->CGINS_flags &= ~(CGF_High(1) | CGF_Low(1));
            value = u;
        } else {
            value = op == MOP_oril ? (ks | ext) : ks + ext;
        }
    }
    if (real_result(c)) {
        forget(k, d);
        k.known[d] = true;
        k.value[d] = value;
        if (tr) fprintf(Trace_File, "STORED known_val[%s] = %1d\n", CRDT_Rows[d].CRDT_name, int(int32_t(value)));
    }
    return true;
}

// An indexed access whose index register holds a known value that fits 16 bits.
void displacement_form(CGINS *c, const KNOWN &k) {
    const OPDT *row = row_of(c);
    if (!row || !(row->OPDT_props & (OPP_LOAD | OPP_STORE))) return;
    INS *ins = c->CGINS_ins;
    int32_t last = ins->INS_nopnds - 1;
    if (last < 1 || last > 3) return;
    int32_t x = c->CGINS_opnd_reg[last];
    if (!valid_row(x) || !k.known[x] || TN_Is_Literal(ins->INS_opnd[last])) return;
    int32_t value = int32_t(k.value[x]);
    if (value < -32768 || value > 32767) return;
    for (const int16_t *f : Displacement_Forms) {
        if (f[0] != ins->INS_opcode) continue;
        ins->INS_opcode = f[1];
        ins->INS_opnd[last] = Gen_Literal_TN(value, 4, 0);
        c->CGINS_opnd_reg[last] = 0;
        c->CGINS_flags &= ~(CGF_High(last) | CGF_Low(last));
        return;
    }
}

void forward_pass(BB *bb, int32_t r0, bool tr) {
    KNOWN k{};
    for (CGINS *c = bb->BB_firstCG; c;) {
        CGINS *next = c->CGINS_next;
        int32_t op = c->CGINS_ins->INS_opcode;
        if (is_call(c)) {
            k = KNOWN{};
        } else if ((op == MOP_addis || op == MOP_ai || op == MOP_addi || op == MOP_oril) &&
                   follow_constant(bb, c, k, r0, tr)) {
        } else {
            displacement_form(c, k);
            if (real_result(c)) forget(k, c->CGINS_res_reg);
            // An update form writes its base as well.
            const OPDT *row = row_of(c);
            if (row && (row->OPDT_flags & OPF_UPDATE) && (row->OPDT_props & (OPP_LOAD | OPP_STORE)))
                forget(k, c->CGINS_opnd_reg[(row->OPDT_props & OPP_STORE) ? 1 : 0]);
        }
        c = next;
    }
}

void backward_pass(BB *bb, bool tr) {
    bool dead[CRDT_ROW_COUNT];
    for (bool &d : dead) d = true;
    auto live = [&dead](int32_t r) {
        if (!valid_row(r)) return;
        for (int32_t q = 1; q < CRDT_ROW_COUNT; q++)
            if (Regs_Overlap(q, r)) dead[q] = false;
    };
    for (GRB *g = bb->BB_grb; g; g = g->GRB_next) {
        if (!(g->GRB_flags & GRB_LIVE_OUT) || !valid_row(g->GRB_reg)) continue;
        if (tr) fprintf(Trace_File, "\t LIVEOUT %s\n", CRDT_Rows[g->GRB_reg].CRDT_name);
        live(g->GRB_reg);
    }
    for (CGINS *c = bb->BB_lastCG; c;) {
        CGINS *prev = c->CGINS_prev;
        int32_t op = c->CGINS_ins->INS_opcode;
        if (is_call(c)) {
            for (bool &d : dead) d = false;
        } else if ((op == MOP_addis || op == MOP_addi || op == MOP_oril) && real_result(c) && dead[c->CGINS_res_reg]) {
            Remove_CGINS(bb, c, 0);
        } else {
            if (real_result(c)) dead[c->CGINS_res_reg] = true;
            const INS *ins = c->CGINS_ins;
            for (int32_t n = 0; n < ins->INS_nopnds && n < 4; n++)
                if (ins->INS_opnd[n] && !TN_Is_Literal(ins->INS_opnd[n])) live(c->CGINS_opnd_reg[n]);
        }
        c = prev;
    }
}

}  // namespace

void REMOVE_USELESS_ORU(BB *bb) {
    const bool tr = Trace_On(16, 0x10, bb) != 0;
    if (tr) {
        fprintf(Trace_File, "============ REMOVE_USELESS_ORU(BB%1d) ==========\n", int(bb->BB_num));
        list_block(bb);
    }
    int32_t r0 = R0_Reg();
    forward_pass(bb, r0, tr);
    backward_pass(bb, tr);
    if (tr) {
        fprintf(Trace_File, "============ AFTER REMOVE_USELESS_ORU(BB%1d) ==========\n", int(bb->BB_num));
        list_block(bb);
    }
}
