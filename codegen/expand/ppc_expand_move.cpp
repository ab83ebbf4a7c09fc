// Moves and literals of the PowerPC special expansion: register copies (a pair word by word in
// the target's byte order), literal loads in one or two instructions (an 8-byte literal gets its
// sign word and a combine), one word of a pair, the cleared register, and the no-op copy and
// address update that pass through.
#include <cstdint>

#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_map.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_util.h"
#include "core/unit/const_nodes.h"
#include "core/diag/diag.h"
#include "core/unit/ins.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "core/ir/type_codes.h"

namespace {

CGINS *gen_reg_copy(ND *tree, TN *s, TN *t, const CGINS *origin) {
    if (t == Ctr_TN) {
        // mtctr takes a general register: a literal count (a loop with two literal bounds) is
        // loaded into one first.
        if (TN_Is_Literal(s)) s = Expand_Load_Immediate(s, nullptr, 4, const_cast<CGINS *>(origin));
        return PPC_Gen(origin, MOP_mtctr, tree, t, t->TN_size, 0, {s});
    }
    // A target bound to the link register or a condition field is written by its move
    // instruction: an ori would write the general register of the same number.
    if ((t->TN_flags & TN_PARM) && !TN_Is_Literal(s)) {
        int32_t move = RClass_Copy[1][Reg_Class(t->TN_reg)];
        if (move) return PPC_Gen(origin, move, tree, t, t->TN_size, 0, {s});
    }
    if (TN_Is_Literal(s)) return PPC_Gen(origin, OP_ILDLIT, tree, t, t->TN_size, 0, {s});
    if ((t->TN_flags & TN_FLOAT) && Hard_Float) return PPC_Gen(origin, MOP_fmr, tree, t, t->TN_size, 0, {s});
    TN *zero = PPC_Lit(0);
    if (t->TN_size != 8) return PPC_Gen(origin, MOP_oril, tree, t, t->TN_size, 0, {s, zero}, CGF_COPY);
    // A pair: the word at the lower address first.
    uint32_t high = CGF_RES_HIGH | CGF_High(0), low = CGF_RES_LOW | CGF_Low(0);
    bool big = PPC_Big_Endian();
    CGINS *first = PPC_Gen(origin, MOP_oril, tree, t, 8, 0, {s, zero}, CGF_COPY | CGF_PAIR_FIRST | (big ? high : low));
    CGINS *second = PPC_Gen(origin, MOP_oril, tree, t, 8, 0, {s, zero}, CGF_COPY | CGF_PAIR_SECOND | (big ? low : high));
    PPC_Append(first, Pair_Class_Word);
    PPC_Append(second, Pair_Class_Word);
    return nullptr;
}

// One word of a numeric literal into w: addi, addis, or addis then ori.
void load_word(int32_t n, TN *w, ND *tree, const CGINS *origin) {
    if (n >= -32768 && n <= 32767) {
        PPC_Append(PPC_Gen(origin, MOP_addi, tree, w, w->TN_size, 0, {R0_TN, PPC_Lit(n)}), Gpr_Class_Word);
    } else if ((uint32_t(n) & 0xFFFFu) == 0) {
        PPC_Append(PPC_Gen(origin, MOP_addis, tree, w, w->TN_size, 0, {R0_TN, PPC_Lit(n >> 16)}), Gpr_Class_Word);
    } else {
        CGINS *hi = PPC_Gen(origin, MOP_addis, tree, nullptr, 4, 0, {R0_TN, PPC_Lit(int32_t((uint32_t(n) >> 16) & 0xFFFFu))});
        PPC_Append(hi, Gpr_Class_Word);
        TN *t = hi->CGINS_ins->INS_TN;
        PPC_Append(PPC_Gen(origin, MOP_oril, tree, w, w->TN_size, 0, {t, PPC_Lit(int32_t(uint32_t(n) & 0xFFFFu))}),
                   Gpr_Class_Word);
    }
}

TN *operand(const CGINS *m, int32_t k) {
    TN *tn = PPC_Opnd(m, k);
    if (!tn)
        VX_INTERNAL_ERROR("BB:%d: operand %d of %s is missing", int(PPC_BB_Num()), int(k + 1),
                          Op_Name(m->CGINS_ins->INS_opcode));
    return tn;
}

}  // namespace

CGINS *Gen_Reg_Copy_CGINS(ND *tree, TN *source, TN *target) { return gen_reg_copy(tree, source, target, nullptr); }

TN *Expand_Load_Immediate(TN *value, TN *result, int32_t size, CGINS *origin) {
    ND *tree = origin ? PPC_Tree(origin) : nullptr;
    if (!value || !TN_Is_Literal(value))
        VX_INTERNAL_ERROR("BB:%d: literal load of TN%d, which is not a literal", int(PPC_BB_Num()),
                          int(value ? value->TN_number : 0));
    if (!(value->TN_flags & TN_HAS_VALUE)) {
        // An address: its high-adjusted part, then its low part added.
        CGINS *hi = PPC_Gen(origin, MOP_addis, tree, nullptr, 4, 0, {R0_TN, value}, CGF_High(1));
        PPC_Append(hi, Gpr_Class_Word);
        CGINS *lo = PPC_Gen(origin, MOP_addi, tree, result, 4, 0, {hi->CGINS_ins->INS_TN, value}, CGF_Low(1));
        PPC_Append(lo, Gpr_Class_Word);
        return lo->CGINS_ins->INS_TN;
    }
    // Every size a register holds is loaded into the result itself: a value is never left unwritten.
    if (size != 1 && size != 2 && size != 4 && size != 8)
        VX_INTERNAL_ERROR("BB:%d: literal load of %d bytes", int(PPC_BB_Num()), int(size));
    int32_t n = value->TN_litvalue;
    if (size != 8) {
        TN *w = result ? result : Gen_TN(size, 0);
        load_word(n, w, tree, origin);
        return w;
    }
    TN *w = Gen_TN(4, 0);
    load_word(n, w, tree, origin);
    CGINS *h = n < 0 ? PPC_Gen(origin, MOP_srai, tree, nullptr, 4, 0, {w, PPC_Lit(31)})
                     : PPC_Gen(origin, MOP_addi, tree, nullptr, 4, 0, {R0_TN, PPC_Lit(0)});
    PPC_Append(h, Gpr_Class_Word);
    CGINS *pair = PPC_Gen(origin, MOP_gprcombine, tree, result, 8, 0, {h->CGINS_ins->INS_TN, w});
    PPC_Append(pair, Pair_Class_Word);
    return pair->CGINS_ins->INS_TN;
}

CGINS *Expand_Copy(CGINS *m) {
    TN *t = PPC_Result(m);
    if (!t) VX_INTERNAL_ERROR("BB:%d: OP_COPY without a result", int(PPC_BB_Num()));
    return gen_reg_copy(PPC_Tree(m), operand(m, 0), t, m);
}

CGINS *Expand_Ncopy(CGINS *m) {
    TN *r = PPC_Result(m);
    CGINS *cg = PPC_Gen(m, OP_NOOP_COPY, PPC_Tree(m), r, r ? r->TN_size : 4, 0, {operand(m, 0)});
    r = cg->CGINS_ins->INS_TN;
    Reexpand_CGINS(cg);
    // After the re-expansion, which records the no-op row's own result descriptor.
    set_tn_class(r, TN_Reg_Class_Word(r));
    return nullptr;
}

CGINS *Expand_Addr_Update(CGINS *m) {
    PPC_Append(PPC_Gen(m, OP_ADDR_UPDATE, PPC_Tree(m), PPC_Result(m), 4, 0, {operand(m, 0)}), Gpr_Class_Word);
    return nullptr;
}

CGINS *Expand_Ildlit(CGINS *m) {
    TN *r = PPC_Result(m);
    Expand_Load_Immediate(operand(m, 0), r, r ? r->TN_size : 4, m);
    return nullptr;
}

CGINS *Expand_Split(CGINS *m) {
    TN *x = operand(m, 0), *k = PPC_Opnd(m, 1);
    bool word0 = !PPC_Has_Value(k) || k->TN_litvalue == 0;
    // Word 0 is the one at the lower address.
    bool high = PPC_Big_Endian() ? word0 : !word0;
    if (!TN_Is_Literal(x)) {
        PPC_Append(PPC_Gen(m, MOP_oril, PPC_Tree(m), PPC_Result(m), 4, 0, {x, PPC_Lit(0)}, high ? CGF_High(0) : CGF_Low(0)),
                   Gpr_Class_Word);
        return nullptr;
    }
    TN *word = high ? PPC_Lit(PPC_Has_Value(x) && x->TN_litvalue < 0 ? -1 : 0) : x;
    Expand_Load_Immediate(word, PPC_Result(m), 4, m);
    return nullptr;
}

CGINS *Expand_Clear_Gpr(CGINS *m) {
    CGINS *cg = PPC_Gen(m, MOP_addi, Make_Int_Const_Node(0, BETYPE_I4), PPC_Result(m), 4, 0, {R0_TN, PPC_Lit(0)});
    cg->CGINS_ins->INS_TN->TN_def = cg->CGINS_ins;
    PPC_Append(cg, Gpr_Class_Word);
    return nullptr;
}

// ---- 32-bit logic with a literal ---------------------------------------------------------------

CGINS *Expand_Band(CGINS *m) {
    TN *r = PPC_Result(m);
    if (r && r->TN_size == 8) return Expand_Long_Op(m);
    TN *x = operand(m, 0), *y = operand(m, 1);
    ND *tree = PPC_Tree(m);
    int32_t size = r ? r->TN_size : 4;
    if (!TN_Is_Literal(y)) return PPC_Gen(m, MOP_and, tree, r, size, 0, {x, y});
    if (PPC_Has_Value(y)) {
        uint32_t v = uint32_t(y->TN_litvalue);
        if ((v & 0xFFFF0000u) == 0) return PPC_Gen(m, MOP_andil, tree, r, size, 0, {x, y});
        if ((v & 0xFFFFu) == 0) return PPC_Gen(m, MOP_andiu, tree, r, size, 0, {x, PPC_Lit(int32_t(v >> 16))});
    }
    return PPC_Gen(m, MAC_BAND32, tree, r, size, 0, {x, y});
}

CGINS *Expand_Bor32(CGINS *m) {
    TN *x = operand(m, 0), *n = operand(m, 1);
    ND *tree = PPC_Tree(m);
    if (!PPC_Has_Value(n)) {
        // An address has no halves to or in one by one: it is loaded whole and or-ed.
        TN *a = Expand_Load_Immediate(n, nullptr, 4, m);
        PPC_Append(PPC_Gen(m, MOP_or, tree, PPC_Result(m), 4, 0, {x, a}), Gpr_Class_Word);
        return nullptr;
    }
    uint32_t v = uint32_t(n->TN_litvalue);
    CGINS *hi = PPC_Gen(m, MOP_oriu, tree, nullptr, 4, 0, {x, PPC_Lit(int32_t(v >> 16))});
    PPC_Append(hi, Gpr_Class_Word);
    PPC_Append(PPC_Gen(m, MOP_oril, tree, PPC_Result(m), 4, 0, {hi->CGINS_ins->INS_TN, PPC_Lit(int32_t(v & 0xFFFFu))}),
               Gpr_Class_Word);
    return nullptr;
}
