// The record-form step: find the block's last compare of a register R into c0, then either turn
// a later copy "ori X,R,0" into "addic. X,R,0" or walk back to the instruction that made R and
// use its record form; the compare goes and the instruction that now sets c0 carries the
// condition-holder mark. Every walk ends, leaving the block as it is, where the rewrite could
// change what a reader of c0, the carry or R sees.
#include "codegen/peephole/peep_record_form.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codegen/cgins.h"
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/regset.h"

namespace {

struct RECORD_FORM {
    int16_t plain, record;
};

const RECORD_FORM Record_Forms[34] = {
    {MOP_a, MOP_acc},         {MOP_abs, MOP_abscc},     {MOP_and, MOP_andcc},     {MOP_andc, MOP_andccc},
    {MOP_cntlz, MOP_cntlzcc}, {MOP_divs, MOP_divscc},   {MOP_doz, MOP_dozcc},     {MOP_eqv, MOP_eqvcc},
    {MOP_exts, MOP_extscc},   {MOP_maskg, MOP_maskgcc}, {MOP_maskir, MOP_maskircc}, {MOP_muls, MOP_mulscc},
    {MOP_nabs, MOP_nabscc},   {MOP_nand, MOP_nandcc},   {MOP_neg, MOP_negcc},     {MOP_nor, MOP_norcc},
    {MOP_or, MOP_orcc},       {MOP_orc, MOP_orccc},     {MOP_oril, MOP_aicc},     {MOP_ai, MOP_aicc},
    {MOP_rlimi, MOP_rlimicc}, {MOP_rlinm, MOP_rlinmcc}, {MOP_rlmi, MOP_rlmicc},   {MOP_rlnm, MOP_rlnmcc},
    {MOP_rrib, MOP_rribcc},   {MOP_sf, MOP_sfcc},       {MOP_si, MOP_sicc},       {MOP_sl, MOP_slcc},
    {MOP_sli, MOP_slicc},     {MOP_sri, MOP_sricc},     {MOP_sr, MOP_srcc},       {MOP_sra, MOP_sracc},
    {MOP_srai, MOP_sraicc},   {MOP_xor, MOP_xorcc},
};

enum : int32_t { UCSI_UNOPENED, UCSI_OPEN, UCSI_MISSING, UCSI_EXHAUSTED };
int32_t Ucsi_State = UCSI_UNOPENED;
FILE *Ucsi_File = nullptr;
int32_t C0_Row = -1;  // the row of "c0", looked up on first use in a run

[[noreturn]] void ucsi_unreadable(int32_t err) {
    VX_FATAL_ERROR("cannot read the control file \"UCSI_LIST\": %s", strerror(err));
}

int32_t opcode_of(const CGINS *c) { return c->CGINS_ins->INS_opcode; }

uint32_t row_flags(const CGINS *c) {
    const OPDT *row = Opdt_Row(opcode_of(c));
    return row ? row->OPDT_flags : 0;
}

bool is_call(const CGINS *c) {
    if (c->CGINS_flags & CGF_CALL) return true;
    const OPDT *row = Opdt_Row(opcode_of(c));
    return row && (row->OPDT_props & OPP_CALL);
}

bool is_branch(const CGINS *c) {
    const OPDT *row = Opdt_Row(opcode_of(c));
    return row && (row->OPDT_props & OPP_BRANCH) && !is_call(c);
}

bool real_result(const CGINS *c) {
    const TN *r = c->CGINS_ins->INS_TN;
    return r && !(r->TN_flags & TN_DUMMY) && c->CGINS_res_reg > 0;
}

bool writes(const CGINS *c, int32_t reg) { return real_result(c) && Regs_Overlap(c->CGINS_res_reg, reg); }

// An update-form load or store also writes its base register (operand 0 of a load, 1 of a store).
bool updates(const CGINS *c, int32_t reg) {
    const OPDT *row = Opdt_Row(opcode_of(c));
    if (!row || !(row->OPDT_flags & OPF_UPDATE) || !(row->OPDT_props & (OPP_LOAD | OPP_STORE))) return false;
    int32_t k = (row->OPDT_props & OPP_STORE) ? 1 : 0;
    return Regs_Overlap(c->CGINS_opnd_reg[k], reg) != 0;
}

// Something that sets a condition field: a compare, a record form, or any result in c0.
bool sets_condition(const CGINS *c, int32_t c0) {
    return (row_flags(c) & (OPF_SETS_CR | OPF_ENDS_CR)) || writes(c, c0);
}

bool numeric_operand(const CGINS *c, int32_t k, int32_t *value) {
    const INS *ins = c->CGINS_ins;
    const TN *t = k < ins->INS_nopnds ? ins->INS_opnd[k] : nullptr;
    if (!t || !TN_Is_Literal(t) || !(t->TN_flags & TN_HAS_VALUE)) return false;
    if (c->CGINS_flags & (CGF_High(k) | CGF_Low(k))) return false;
    *value = t->TN_litvalue;
    return true;
}

// "ori X,R,0": a copy of R.
bool is_copy_of(const CGINS *c, int32_t reg) {
    int32_t v;
    return opcode_of(c) == MOP_oril && c->CGINS_ins->INS_nopnds >= 2 && c->CGINS_opnd_reg[0] == reg &&
           numeric_operand(c, 1, &v) && v == 0;
}

// "rlwinm X,Y,0,m,m" or its record form, testing the single bit k = 1 << (31 - m).
bool single_bit_mask(const CGINS *c, int32_t opcode, int32_t k) {
    int32_t sh, mb, me;
    if (opcode_of(c) != opcode || !numeric_operand(c, 1, &sh) || !numeric_operand(c, 2, &mb) ||
        !numeric_operand(c, 3, &me))
        return false;
    return sh == 0 && mb == me && mb >= 0 && mb <= 31 && (1u << (31 - mb)) == uint32_t(k);
}

// The branch tests c0's equal bit.
bool equal_branch(const CGINS *b) {
    int32_t bi;
    return b && opcode_of(b) == MOP_bc && numeric_operand(b, 2, &bi) && bi == 2;
}

// An addic. in place of an ori writes the carry: only when no later instruction of the block
// reads the carry before something sets it again.
bool carry_read_after(const CGINS *c) {
    for (const CGINS *n = c->CGINS_next; n; n = n->CGINS_next) {
        uint32_t f = row_flags(n);
        if (f & OPF_READS_CARRY) return true;
        if ((f & OPF_SETS_CARRY) || is_call(n)) return false;
    }
    return false;
}

void trace_line(bool on, const char *head, CGINS *c) {
    if (!on) return;
    fputs(head, Trace_File);
    Print_CGINS_With_Regs(c, 0);
}

void trace_branch(bool on, const CGINS *b) {
    int32_t bo = 0;
    if (!on || !numeric_operand(b, 1, &bo)) return;
    fprintf(Trace_File, "BB: branch-on-%sequal\n", (bo & 8) ? "" : "not-");
}

void become(CGINS *c, int32_t opcode) {
    c->CGINS_ins->INS_opcode = opcode;
    c->CGINS_flags |= CGF_COND_HOLDER;
}

// Branch-if-true and branch-if-false trade places: c0's equal bit now says the tested bit is clear.
void flip(CGINS *b, bool trace) {
    int32_t bo = 0;
    numeric_operand(b, 1, &bo);
    trace_branch(trace, b);
    b->CGINS_ins->INS_opnd[1] = Gen_Literal_TN(bo ^ 8, 4, 0);
}

}  // namespace

int32_t Record_Form_Of(int32_t opcode) {
    for (const RECORD_FORM &f : Record_Forms)
        if (f.plain == opcode) return f.record;
    return 0;
}

void Peep_Use_Record_Form(BB *bb) {
    const bool tr = Trace_On(16, 4, bb) != 0;
    if (tr) {
        fprintf(Trace_File, "===== B%1d IN UCSI =====\n", int(bb->BB_num));
        for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) Print_CGINS_With_Regs(c, 0);
        fprintf(Trace_File, "===== LAST FEW INSTRS of BB%1d ======\n", int(bb->BB_num));
    }
    if (C0_Row < 0) C0_Row = find_cr_named("c0");
    const int32_t c0 = C0_Row;
    if (c0 <= 0) return;

    // 1. The compare, within the last 100 instructions. Only the branch nearest the compare may
    // read c0 when the rewrite keeps no more than c0's equal bit.
    CGINS *b = nullptr, *cmp = nullptr;
    bool eq = false, other_reader = false;
    int32_t seen = 0;
    for (CGINS *c = bb->BB_lastCG; c && seen < 100; c = c->CGINS_prev, seen++) {
        if (tr) Print_CGINS_With_Regs(c, 0);
        int32_t op = opcode_of(c);
        if (is_call(c) || op == MOP_label) return;
        if (is_branch(c)) {
            if (b && (row_flags(b) & OPF_READS_CR)) other_reader = true;
            b = c;
            eq = equal_branch(c);
            if (eq) trace_branch(tr, c);
            continue;
        }
        if ((op == MOP_cmpi || (op == MOP_cmpli && eq)) && c->CGINS_res_reg == c0) {
            cmp = c;
            break;
        }
        if (sets_condition(c, c0)) return;
        if (row_flags(c) & OPF_READS_CR) other_reader = true;
    }
    if (!cmp) return;
    trace_line(tr, "found ", cmp);

    // 2. The value compared with.
    int32_t k;
    if (!numeric_operand(cmp, 1, &k)) return;
    bool only_equal = k != 0 || opcode_of(cmp) == MOP_cmpli;
    if (k != 0 && !(Ctrl_Int(CTRL_xopt) >= 1 && eq && k > 0 && (k & (k - 1)) == 0)) return;
    if (only_equal && other_reader) return;
    if (tr) fprintf(Trace_File, "===== found cmp against %1d ======\n", int(k));
    const TN *compared = cmp->CGINS_ins->INS_nopnds > 0 ? cmp->CGINS_ins->INS_opnd[0] : nullptr;
    const int32_t r = cmp->CGINS_opnd_reg[0];
    if (!compared || TN_Is_Literal(compared) || r <= 0) return;

    // 3. A copy of R after the compare sets c0 in its place.
    if (k == 0) {
        for (CGINS *c = cmp->CGINS_next; c; c = c->CGINS_next) {
            if (is_copy_of(c, r)) {
                if (carry_read_after(c)) break;
                become(c, MOP_aicc);
                Remove_CGINS(bb, cmp, 0);
                return;
            }
            if (writes(c, r) || updates(c, r) || is_call(c) || opcode_of(c) == MOP_label || (row_flags(c) & 0x3F))
                break;
        }
    }

    // 4. Back to the instruction that made R.
    for (CGINS *p = cmp->CGINS_prev; p; p = p->CGINS_prev) {
        trace_line(tr, "prev instr instr: ", p);
        int32_t op = opcode_of(p);
        if (is_call(p) || op == MOP_label) return;
        if (sets_condition(p, c0)) {
            // A record form of R already sets c0 from R.
            if ((row_flags(p) & OPF_ENDS_CR) || !real_result(p) || p->CGINS_res_reg != r) return;
            trace_line(tr, "cmp reg set by instr: ", p);
            if (k == 0) {
                p->CGINS_flags |= CGF_COND_HOLDER;
                Remove_CGINS(bb, cmp, 0);
                return;
            }
            int32_t mask;
            bool bit_test = (op == MOP_andil && numeric_operand(p, 1, &mask) && mask == k) ||
                            single_bit_mask(p, MOP_rlinmcc, k);
            if (!bit_test || !equal_branch(b)) return;
            flip(b, tr);
            p->CGINS_flags |= CGF_COND_HOLDER;
            Remove_CGINS(bb, cmp, 0);
            return;
        }
        if (updates(p, r)) return;
        if (writes(p, r)) {
            trace_line(tr, "cmp reg set by instr: ", p);
            // A wider register holding R would have its record form test more than R.
            if (p->CGINS_res_reg != r) return;
            if (k == 0) {
                int32_t rec = Record_Form_Of(op);
                if (op == MOP_oril && !(is_copy_of(p, p->CGINS_opnd_reg[0]) && !carry_read_after(p))) rec = 0;
                if (!rec) return;
                become(p, rec);
                Remove_CGINS(bb, cmp, 0);
                return;
            }
            if (!single_bit_mask(p, MOP_rlinm, k) || !equal_branch(b)) return;
            become(p, MOP_rlinmcc);
            flip(b, tr);
            Remove_CGINS(bb, cmp, 0);
            return;
        }
        if (row_flags(p) & 0x3F) return;
        if (k == 0 && is_copy_of(p, r)) {
            if (carry_read_after(p)) return;
            become(p, MOP_aicc);
            Remove_CGINS(bb, cmp, 0);
            return;
        }
    }
}

int32_t UCSI_Allows_Block() {
    if (Ucsi_State == UCSI_UNOPENED) {
        Ucsi_File = fopen("UCSI_LIST", "r");
        if (!Ucsi_File) {
            if (errno != ENOENT) ucsi_unreadable(errno);
            Ucsi_State = UCSI_MISSING;
        } else {
            struct stat st;
            if (fstat(fileno(Ucsi_File), &st) == 0 && S_ISDIR(st.st_mode)) ucsi_unreadable(EISDIR);
            Ucsi_State = UCSI_OPEN;
        }
    }
    if (Ucsi_State == UCSI_MISSING) return 1;
    if (Ucsi_State == UCSI_EXHAUSTED) return 0;
    // A line is read whole, whatever its length: it decides for one block.
    char *line = nullptr;
    size_t capacity = 0;
    errno = 0;
    ssize_t n = getline(&line, &capacity, Ucsi_File);
    int32_t yes = n > 0 && line[0] == '1';
    free(line);
    if (n < 0) {
        if (ferror(Ucsi_File)) ucsi_unreadable(errno ? errno : EIO);
        fclose(Ucsi_File);
        Ucsi_File = nullptr;
        Ucsi_State = UCSI_EXHAUSTED;
    }
    return yes;
}

void Peep_Record_Form_Reset() {
    if (Ucsi_File) fclose(Ucsi_File);
    Ucsi_File = nullptr;
    Ucsi_State = UCSI_UNOPENED;
    C0_Row = -1;
}
