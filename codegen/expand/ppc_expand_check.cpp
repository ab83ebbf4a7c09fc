// The run-time checks of the special expansion: an index against its bound (unsigned, so a
// negative index fails), a pointer against null and a divisor against zero. Each becomes a
// compare, a branch around the call of the check's trap routine and a local label; literals
// are decided here. The trap routines are named by one string literal per routine and unit.
#include "codegen/expand/ppc_expand_check.h"

#include <cstdlib>

#include "codegen/cgins.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_util.h"
#include "core/diag/diag.h"
#include "core/unit/ins.h"
#include "core/md/md_unit_setup.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"

namespace {

enum : int32_t { TRAP_RANGE = 0, TRAP_NULL = 1, TRAP_ZERO = 2 };
const char *const Trap_Names[3] = {"__rangecheck_trap", "__nullcheck_trap", "__zerocheck_trap"};

// The unit's name literals live in a block of the unit's memory, forgotten with it.
struct TRAP_LITERALS {
    TN *name[3];
};
TRAP_LITERALS *Literals = nullptr;

void forget_literals(void *block) {
    if (Literals == block) Literals = nullptr;
}

TN *trap_name(int32_t k) {
    if (!Literals) {
        Literals = static_cast<TRAP_LITERALS *>(calloc(1, sizeof(TRAP_LITERALS)));
        pu_mark(Literals, forget_literals);
    }
    if (!Literals->name[k]) Literals->name[k] = Gen_String_Literal_TN(Trap_Names[k], 0);
    return Literals->name[k];
}

void trap_call(const CGINS *m, int32_t k, TN *second) {
    int32_t size = Sp_TN ? Sp_TN->TN_size : 4;
    PPC_Append(PPC_Gen(m, MOP_trap_call, PPC_Tree(m), nullptr, size, 1, {trap_name(k), second}));
}

TN *r0(const CGINS *m) {
    if (!R0_TN)
        VX_INTERNAL_ERROR("BB:%d: %s needs the r0 TN, which the unit does not have", int(PPC_BB_Num()),
                          Op_Name(m->CGINS_ins->INS_opcode));
    return R0_TN;
}

TN *new_label() { return PPC_Lit(++Local_Label_Counter); }

// bc c, bo, bit of c's field, L.
void branch(const CGINS *m, TN *c, int32_t bo, int32_t bit, TN *label) {
    PPC_Append(PPC_Gen(m, MOP_bc, PPC_Tree(m), nullptr, 0, 1,
                       {c, PPC_Lit(bo), PPC_Lit(4 * CR_Field_Of_TN(c) + bit), label}));
}

void place_label(const CGINS *m, TN *label) { PPC_Append(PPC_Gen(m, MOP_label, PPC_Tree(m), nullptr, 0, 1, {label})); }

// An unsigned compare of a with b into a new condition field. cmpli holds 0..65535; any
// other literal is loaded into a register first and compared with cmpl.
TN *unsigned_compare(CGINS *m, TN *a, TN *b) {
    bool short_literal = PPC_Has_Value(b) && b->TN_litvalue >= 0 && b->TN_litvalue <= 65535;
    if (TN_Is_Literal(b) && !short_literal) b = Expand_Load_Immediate(b, nullptr, 4, m);
    CGINS *cg = PPC_Gen(m, short_literal ? MOP_cmpli : MOP_cmpl, PPC_Tree(m), nullptr, 4, 0, {a, b});
    PPC_Append(cg, Crf_Class_Word);
    return cg->CGINS_ins->INS_TN;
}

// OP_RANGECHK(v, -, b): the trap unless v < b, unsigned.
CGINS *expand_range_check(CGINS *m) {
    TN *v = PPC_Need_Opnd(m, 0);
    // The bound is the third operand; an instruction with two takes the second as the bound.
    TN *b = PPC_Need_Opnd(m, m->CGINS_ins->INS_nopnds >= 3 ? 2 : 1);
    // An address as index or bound has no value to decide by: it is compared as a register.
    if (TN_Is_Literal(v) && !PPC_Has_Value(v)) v = Expand_Load_Immediate(v, nullptr, 4, m);
    if (TN_Is_Literal(b) && !PPC_Has_Value(b)) b = Expand_Load_Immediate(b, nullptr, 4, m);
    bool exchanged = false;
    if (PPC_Has_Value(v)) {
        if (v->TN_litvalue < 0 || (PPC_Has_Value(b) && v->TN_litvalue >= b->TN_litvalue)) {
            trap_call(m, TRAP_RANGE, r0(m));
            return nullptr;
        }
        if (PPC_Has_Value(b)) return nullptr;
        exchanged = true;
    } else if (PPC_Has_Value(b) && b->TN_litvalue <= 0) {
        trap_call(m, TRAP_RANGE, r0(m));
        return nullptr;
    }
    TN *c = exchanged ? unsigned_compare(m, b, v) : unsigned_compare(m, v, b);
    TN *label = new_label();
    // Skip the trap when the index is below the bound: less than, or greater than exchanged.
    branch(m, c, 13, exchanged ? 1 : 0, label);
    trap_call(m, TRAP_RANGE, r0(m));
    place_label(m, label);
    return nullptr;
}

// OP_NULLCHK(p), OP_ZEROCHK(d): the trap when the operand is 0; the result receives it.
CGINS *expand_zero_test(CGINS *m, int32_t k) {
    TN *x = PPC_Need_Opnd(m, 0);
    TN *second = PPC_Opnd(m, 1);
    TN *r = PPC_Result(m);
    bool keep = r && !(r->TN_flags & TN_DUMMY);
    ND *tree = PPC_Tree(m);
    if (TN_Is_Literal(x)) {
        if (PPC_Has_Value(x) && x->TN_litvalue == 0) trap_call(m, k, r0(m));
        if (keep) Expand_Load_Immediate(x, r, r->TN_size, m);
        return nullptr;
    }
    // Both words of a pair decide: one word alone would trap on 2^32 and pass half the value.
    TN *tested = x;
    if (x->TN_size == 8) {
        CGINS *o = PPC_Gen(m, MOP_or, tree, nullptr, 4, 0, {x, x}, CGF_High(0) | CGF_Low(1));
        PPC_Append(o, Gpr_Class_Word);
        tested = o->CGINS_ins->INS_TN;
    }
    CGINS *cmp = PPC_Gen(m, MOP_cmpi, tree, nullptr, 4, 0, {tested, PPC_Lit(0)});
    PPC_Append(cmp, Crf_Class_Word);
    TN *label = new_label();
    branch(m, cmp->CGINS_ins->INS_TN, 5, 2, label);
    trap_call(m, k, second ? second : r0(m));
    place_label(m, label);
    if (!keep) return nullptr;
    if (x->TN_size == 8) {
        CGINS *copy = Gen_Reg_Copy_CGINS(tree, x, r);
        if (!copy) return nullptr;
        copy->CGINS_insch = m->CGINS_insch;
        return copy;
    }
    PPC_Append(PPC_Gen(m, MOP_ai, tree, r, 4, 0, {x, PPC_Lit(0)}), Gpr_Class_Word);
    return nullptr;
}

}  // namespace

CGINS *Expand_Check_Op(CGINS *m) {
    switch (m->CGINS_ins->INS_opcode) {
    case OP_RANGECHK: return expand_range_check(m);
    case OP_NULLCHK: return expand_zero_test(m, TRAP_NULL);
    case OP_ZEROCHK: return expand_zero_test(m, TRAP_ZERO);
    default: PPC_No_Expansion_Yet(m);
    }
}

void Reset_Trap_Name_Literals() { Literals = nullptr; }
