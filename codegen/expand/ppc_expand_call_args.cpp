// The argument side of calls in the PowerPC special expansion: the call set-up (with the
// zero-divisor guard before a run-time division call), each argument copied into its parameter
// register or stored into the outgoing argument area (an 8-byte value word by word, possibly
// split over a register and a slot), and the returned values copied into the result registers.
#include <cstdio>
#include <cstring>
#include <utility>

#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_ending.h"
#include "codegen/expand/expand_map.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_call.h"
#include "codegen/expand/ppc_expand_util.h"
#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/unit/ins.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/md/parm_regs.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "regalloc/shared/regset.h"

CGINS *Expand_Initcall(CGINS *m);
CGINS *Expand_Pusharg(CGINS *m);

namespace {

bool is_lit(const TN *tn, int32_t value) { return PPC_Has_Value(tn) && tn->TN_litvalue == value; }

// The extra push of pre-allocation set-up that carries the guard's value: n is the literal 1.
bool is_guard_push(const INS *ins) {
    return ins->INS_opcode == OP_PUSHARG && ins->INS_nopnds == 3 && is_lit(ins->INS_opnd[1], 1);
}

// The parameter TN a "where" names by its negated number; anything else would copy into no TN.
TN *parm_tn(int32_t number, const char *where) {
    TN *tn = number >= 2 && number < Current_TN && TN_Table ? TN_Table[number] : nullptr;
    if (!tn || !(Is_Parm_Reg_TN(tn) || Is_Parm_Reg_TN2(tn)))
        VX_INTERNAL_ERROR("BB:%d: argument location \"%s\" names no parameter register", int(PPC_BB_Num()), where);
    return tn;
}

TN *sp_tn() {
    if (!Sp_TN) VX_INTERNAL_ERROR("BB:%d: stack argument without a stack pointer", int(PPC_BB_Num()));
    return Sp_TN;
}

// One argument store: a DUMMY result with an extension of its own and the argument-store mark.
void store(const CGINS *m, int32_t opcode, TN *value, int32_t disp, uint32_t marks) {
    CGINS *st = PPC_Gen(m, opcode, PPC_Tree(m), nullptr, 4, 1, {value, sp_tn(), PPC_Lit(disp)}, marks | CGF_ARG_STORE);
    Gen_XTN(st->CGINS_ins->INS_TN, nullptr);
    PPC_Append(st);
}

// x copied into a new TN through the generic expansion (a literal cannot be stored).
TN *into_tn(const CGINS *m, TN *x) {
    CGINS *copy = PPC_Gen(m, OP_COPY, PPC_Tree(m), nullptr, x->TN_size, 0, {x});
    TN *t = copy->CGINS_ins->INS_TN;
    Reexpand_CGINS(copy);
    return t;
}

// One word of an 8-byte value into the 4-byte TN t: a copy with the half mark, or the word of a
// literal loaded.
void copy_word(const CGINS *m, TN *x, bool high, TN *t) {
    if (TN_Is_Literal(x)) {
        int32_t v = PPC_Has_Value(x) ? x->TN_litvalue : 0;
        Expand_Load_Immediate(PPC_Lit(high ? (v < 0 ? -1 : 0) : v), t, 4, const_cast<CGINS *>(m));
        return;
    }
    CGINS *first = Reexpand_CGINS(PPC_Gen(m, OP_COPY, PPC_Tree(m), t, t->TN_size, 0, {x}));
    if (first) first->CGINS_flags |= high ? CGF_High(0) : CGF_Low(0);
}

void push_to_slot(const CGINS *m, TN *x, int32_t n) {
    if (TN_Is_Literal(x)) x = into_tn(m, x);
    bool fpr = (x->TN_flags & TN_FLOAT) && Hard_Float;
    if (x->TN_size <= 4) {
        store(m, fpr ? MOP_stfs : MOP_st, x, n, 0);
        return;
    }
    if (x->TN_size != 8)
        VX_INTERNAL_ERROR("BB:%d: argument of %d bytes at %d", int(PPC_BB_Num()), int(x->TN_size), int(n));
    if (fpr) {
        store(m, MOP_stfd, x, n, 0);
        return;
    }
    // The word at the lower address first: the high one in big-endian order.
    bool big = PPC_Big_Endian();
    store(m, MOP_st, x, n, big ? CGF_High(0) : CGF_Low(0));
    store(m, MOP_st, x, int32_t(uint32_t(n) + 4u), big ? CGF_Low(0) : CGF_High(0));
}

// "-a,b": the first word into the parameter TN a, the other into TN -b or the slot at b.
void push_split(const CGINS *m, TN *x, const char *text) {
    int32_t a = 0, b = 0, used = 0;
    if (!text || sscanf(text, "%d,%d%n", &a, &b, &used) != 2 || text[used] != '\0' || a >= 0)
        VX_INTERNAL_ERROR("BB:%d: malformed argument location \"%s\"", int(PPC_BB_Num()), text ? text : "");
    bool big = PPC_Big_Endian();
    copy_word(m, x, big, parm_tn(-a, text));
    if (b < 0) {
        copy_word(m, x, !big, parm_tn(-b, text));
        return;
    }
    TN *word = x;
    if (TN_Is_Literal(x)) {
        word = Gen_TN(4, 0);
        copy_word(m, x, !big, word);
    }
    store(m, MOP_st, word, b, TN_Is_Literal(x) ? 0 : (big ? CGF_Low(0) : CGF_High(0)));
}

// Whether the call after the guard's push is the floating division routine's (_d_div, _f_div or
// their SPE forms), whose divisor may be -0.0.
int32_t floating_division_follows(const INSCH *push) {
    for (const INSCH *cell = push->INSCH_next; cell; cell = cell->INSCH_next) {
        const INS *ins = cell->INSCH_ins;
        const OPDT *row = ins ? Opdt_Row(ins->INS_opcode) : nullptr;
        if (!row || !(row->OPDT_props & OPP_CALL)) continue;
        // The routine's symbol names it also in far-call mode, where its address is computed.
        const ND *tree = ins->INS_AST;
        const ND *callee = tree && tree->ND_op == TO_CALL && ND_Kid_Count(tree) > 0 ? ND_Kid(tree, 0) : nullptr;
        if (callee && callee->ND_op == TO_ADDR && ND_Kid_Count(callee) > 0) callee = ND_Kid(callee, 0);
        const ST *sym = callee && callee->ND_op == TK_ID ? static_cast<const ST *>(callee->ND_val) : nullptr;
        const char *name = sym ? sym->ST_name : nullptr;
        if (!name) return 0;
        return strncmp(name, "_d_div", 6) == 0 || strncmp(name, "_f_div", 6) == 0;
    }
    return 0;
}

}  // namespace

void Gen_Divide_Guard(TN *d, TN *v, int32_t floating) {
    ND *tree = nullptr;
    TN *label = PPC_Lit(++Local_Label_Counter);
    TN *t = d;
    // A floating divisor is zero of either sign: its sign bit (the first word's top bit) is
    // left out of the test.
    if (floating) {
        CGINS *m = PPC_Gen(nullptr, MOP_rlinm, tree, nullptr, 4, 0, {d, PPC_Lit(0), PPC_Lit(1), PPC_Lit(31)},
                           d->TN_size == 8 ? CGF_High(0) : 0);
        PPC_Append(m, Gpr_Class_Word);
        t = m->CGINS_ins->INS_TN;
    }
    if (d->TN_size == 8) {
        CGINS *o = floating ? PPC_Gen(nullptr, MOP_or, tree, nullptr, 4, 0, {t, d}, CGF_Low(1))
                            : PPC_Gen(nullptr, MOP_or, tree, nullptr, 4, 0, {d, d}, CGF_High(0) | CGF_Low(1));
        PPC_Append(o, Gpr_Class_Word);
        t = o->CGINS_ins->INS_TN;
    }
    CGINS *k = PPC_Gen(nullptr, MOP_cmpi, tree, nullptr, 4, 0, {t, PPC_Lit(0)});
    PPC_Append(k, Crf_Class_Word);
    TN *field = k->CGINS_ins->INS_TN;
    // Skip the trap when the divisor is not zero.
    PPC_Append(PPC_Gen(nullptr, MOP_bc, tree, nullptr, 0, 1, {field, PPC_Lit(5), PPC_Lit(4 * CR_Field_Of_TN(field) + 2), label}));
    PPC_Append(PPC_Gen(nullptr, MOP_gdiv_trap_call, tree, nullptr, 0, 1, {v}));
    PPC_Append(PPC_Gen(nullptr, MOP_label, tree, nullptr, 0, 1, {label}));
}

CGINS *Expand_Initcall(CGINS *m) {
    INSCH *own = m->CGINS_insch;
    if (Divide_Guard_On && own) {
        TN *d = nullptr;
        for (INSCH *cell = own->INSCH_next; cell; cell = cell->INSCH_next) {
            const INS *ins = cell->INSCH_ins;
            if (!ins) continue;
            const OPDT *row = Opdt_Row(ins->INS_opcode);
            if (row && (row->OPDT_props & OPP_CALL)) break;
            if (is_guard_push(ins)) {
                // Without a divisor before it the guard has nothing to test; the push then makes
                // nothing of its own.
                if (!d) break;
                CGINS *before = Expand_Tail;
                Gen_Divide_Guard(d, ins->INS_opnd[0], floating_division_follows(cell));
                // The guard's instructions stand for the initcall's cell (its line).
                for (CGINS *g = before ? before->CGINS_next : Expand_Head; g; g = g->CGINS_next)
                    if (!g->CGINS_insch) g->CGINS_insch = own;
                BB *bb = Expand_BB ? Expand_BB : PPC_BB;
                if (bb) Delete_INSCH(bb, cell);
                break;
            }
            if (ins->INS_opcode == OP_PUSHARG && ins->INS_nopnds == 3) d = ins->INS_opnd[0];
        }
    }
    PPC_Append(PPC_Gen(m, OP_NOOP_INITCALL, PPC_Tree(m), PPC_Result(m), 0, 1, {}, CGF_CALL_SEQ));
    return nullptr;
}

CGINS *Expand_Pusharg(CGINS *m) {
    const INS *ins = m->CGINS_ins;
    if (ins->INS_nopnds < 3 || is_guard_push(ins)) return nullptr;
    TN *x = ins->INS_opnd[0], *w = ins->INS_opnd[2];
    if (!x || !w || !TN_Is_Literal(w))
        VX_INTERNAL_ERROR("BB:%d: OP_PUSHARG without a value or location", int(PPC_BB_Num()));
    if (!(w->TN_flags & TN_HAS_VALUE)) {
        push_split(m, x, w->TN_litstring);
        return nullptr;
    }
    int32_t n = w->TN_litvalue;
    if (n >= 0) {
        push_to_slot(m, x, n);
        return nullptr;
    }
    char text[16];
    snprintf(text, sizeof text, "%d", int(n));
    TN *p = parm_tn(int32_t(0u - uint32_t(n)), text);
    return PPC_Gen(m, OP_COPY, PPC_Tree(m), p, p->TN_size, 0, {x});
}

void Copy_To_Result_Regs(TN *p, TN *q) {
    TN *pr = p ? Return_Value_Reg_TN(p, 0) : nullptr;
    TN *qr = q ? Return_Value_Reg_TN(q, 1) : nullptr;
    int32_t bb = PPC_BB_Num();
    if ((p && !pr) || (q && !qr)) VX_INTERNAL_ERROR("BB:%d: the unit has no result register for its returned value", int(bb));
    // Both result TNs of a kind sit on one register: a second, different value would overwrite
    // the first.
    if (pr && qr && p != q && pr->TN_reg > 0 && qr->TN_reg > 0 && Regs_Overlap(pr->TN_reg, qr->TN_reg))
        VX_INTERNAL_ERROR("BB:%d: two returned values on one result register", int(bb));
    for (auto [value, reg] : {std::pair<TN *, TN *>{p, pr}, {q, qr}}) {
        if (!value || reg == value) continue;
        INS *copy = Make_INS(nullptr, OP_COPY, reg, reg->TN_size, 1, 0, 1, value);
        Expand_CGINS(gen_insch(copy, 0, 0));
    }
}
