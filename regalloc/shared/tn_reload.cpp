// Reloads and spills of a temporary from and to its home, and register copies inserted after an
// instruction. The IR load or store is built by the IR builder in a scratch block, reduced to a
// base TN and a literal displacement, and remade as the machine instruction of the home's type;
// a copy is an OP_COPY expanded late, as expansion would have expanded it.
#include "regalloc/shared/tn_reload.h"

#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/spill_cgins.h"
#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/unit/ins.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/unit/tree_types.h"
#include "core/ir/type_codes.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/reg_usage.h"
#include "regalloc/shared/tn_insert.h"

int32_t Copy_Expand_Setup_Pending = 0, Copy_Prep_Done = 0;

namespace {

// The machine type of the home, or BETYPE_BAD (a word access) when it is not a scalar.
int32_t home_betype(const ND *home) {
    const TY *type = Tree_Type(home);
    return type && type->TY_kind == KIND_SCALAR ? int32_t(type->TY_btype) : BETYPE_BAD;
}

// The cell of the scratch block whose instruction's result carries the flag: the access itself
// (a signed byte load is followed by its extension).
INSCH *access_cell(BB *scratch, uint32_t flag, const char *who, const TN *tn) {
    for (INSCH *c = scratch->BB_firstINSCH; c; c = c->INSCH_next)
        if (c->INSCH_ins && c->INSCH_ins->INS_TN && (c->INSCH_ins->INS_TN->TN_flags & flag)) return c;
    VX_INTERNAL_ERROR("%s: the home of TN%d gave no memory access", who, int(tn ? tn->TN_number : 0));
}

void keep_cell(CGINS *chain, INSCH *cell) {
    for (CGINS *c = chain; c; c = c->CGINS_next) c->CGINS_insch = cell;
}

bool numeric(const TN *tn) { return tn && TN_Is_Literal(tn) && (tn->TN_flags & TN_HAS_VALUE); }

// The block whose machine list ends with the instruction, so that an insertion after it moves
// the block's end.
BB *block_ending_with(const CGINS *cg) {
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if (bb->BB_lastCG == cg) return bb;
    return nullptr;
}

}  // namespace

CGINS *Gen_TN_Reload(ND *home, TN *tn) {
    if (!tn) VX_INTERNAL_ERROR("Gen_TN_Reload: no TN to reload");
    Build_Point_Keeper keep;
    BB scratch{};
    Gen_TN_Load_INS(home, tn, &scratch);
    INSCH *cell = access_cell(&scratch, TN_LOAD, "Gen_TN_Reload", tn);
    TN *base = nullptr, *disp = nullptr;
    Home_Base_Offset(cell->INSCH_ins, &base, &disp);
    CGINS *chain = Gen_Load_CGINS(cell->INSCH_ins->INS_AST, home_betype(home), tn, base, disp);
    keep_cell(chain, cell);
    return chain;
}

CGINS *Gen_TN_Spill(ND *home, TN *tn) {
    if (!tn) VX_INTERNAL_ERROR("Gen_TN_Spill: no TN to spill");
    Build_Point_Keeper keep;
    BB scratch{};
    Gen_TN_Store_INS(home, tn, &scratch);
    INSCH *cell = access_cell(&scratch, TN_STORE, "Gen_TN_Spill", tn);
    INS *store = cell->INSCH_ins;
    TN *base = nullptr, *disp = nullptr;
    Home_Base_Offset(store, &base, &disp);
    CGINS *chain = Gen_Store_CGINS(store->INS_AST, home_betype(home), store->INS_TN, tn, base, disp);
    keep_cell(chain, cell);
    return chain;
}

void Home_Base_Offset(INS *ins, TN **base, TN **disp) {
    bool load = ins->INS_TN && (ins->INS_TN->TN_flags & TN_LOAD);
    int32_t a = load ? 0 : 1;
    if (ins->INS_nopnds <= a) VX_INTERNAL_ERROR("Home_Base_Offset: the access has no address operand");
    TN *b = ins->INS_opnd[a];
    TN *d = a + 1 < ins->INS_nopnds ? ins->INS_opnd[a + 1] : Gen_Literal_TN(0, 4, 0);
    if (TN_Is_Literal(b)) {
        d = b;
        b = Zero_TN;
    }
    // One level of address arithmetic: base + k with a literal k. A register displacement is
    // folded only beside a zero one, so that no part of the address is dropped.
    INS *def = b && b != Frame_Base_TN && b != Zero_TN && !(b->TN_flags & TN_PARM) ? b->TN_def : nullptr;
    // A home beyond the displacement range comes as base + OP_LOADHI(k) with k's low half as the
    // displacement: the machine access takes base and the whole offset again (the large-offset
    // rewrite finishes it), since the high half's TN has no register this late.
    const INS *hi = def && def->INS_opcode == OP_UADD && def->INS_nopnds == 2 && def->INS_opnd[1]
                        ? def->INS_opnd[1]->TN_def : nullptr;
    if (hi && hi->INS_opcode == OP_LOADHI && hi->INS_nopnds == 1 && numeric(hi->INS_opnd[0]) && numeric(d)) {
        uint32_t k = uint32_t(hi->INS_opnd[0]->TN_litvalue);
        uint32_t high = (k & 0xFFFF0000u) + 2 * (k & 0x8000u);
        b = def->INS_opnd[0];
        d = Gen_Literal_TN(int32_t(high + uint32_t(d->TN_litvalue)), 4, 0);
        def = nullptr;
    }
    if (def && def->INS_nopnds >= 2 && def->INS_opnd[0] && def->INS_opnd[1]) {
        TN *k = def->INS_opnd[1];
        if (numeric(k) && numeric(d)) {
            b = def->INS_opnd[0];
            d = Gen_Literal_TN(int32_t(uint32_t(k->TN_litvalue) + uint32_t(d->TN_litvalue)), 4, 0);
        } else if (numeric(d) && d->TN_litvalue == 0) {
            b = def->INS_opnd[0];
            d = k;
        }
    }
    if (d && !TN_Is_Literal(d) && d->TN_def && d->TN_def->INS_nopnds >= 1 && d->TN_def->INS_opnd[0])
        d = d->TN_def->INS_opnd[0];
    *base = b;
    *disp = d;
}

CGINS *Gen_Copy_CGINS_After(TN *src, TN *dst, CGINS *after) {
    if (!src || !after) VX_INTERNAL_ERROR("Gen_Copy_CGINS_After: no source or no instruction to follow");
    if (!dst) dst = Gen_TN(src->TN_size, (src->TN_flags & TN_FLOAT) ? 1 : 0);
    ND *tree = dst->TN_def ? dst->TN_def->INS_AST : src->TN_def ? src->TN_def->INS_AST : nullptr;
    INS *copy = Make_INS(tree, OP_COPY, dst, src->TN_size, 1, 0, 1, src);
    if (!dst->TN_def) dst->TN_def = copy;

    // A static scratch block: expansion keeps a pointer to the block it works on.
    static BB scratch;
    CGINS *saved_head = Expand_Head, *saved_tail = Expand_Tail;
    Build_Point_Keeper keep;
    Init_BB(&scratch);
    Append_INS(copy, 0);
    if (Copy_Expand_Setup_Pending) {
        CG_Expand_Setup(&scratch, 1);
        Copy_Expand_Setup_Pending = 0;
    }
    // Local allocation has no state of its own to set up before a copy; the flag records that
    // the block's first copy under it has been expanded.
    if (!Use_Simple_Binder) Copy_Prep_Done = 1;
    CG_Expand_Insts(&scratch);
    CGINS *first = scratch.BB_firstCG, *last = scratch.BB_lastCG;
    Expand_Head = saved_head;
    Expand_Tail = saved_tail;
    if (!first) VX_INTERNAL_ERROR("Gen_Copy_CGINS_After: the copy of TN%d expanded to nothing", int(src->TN_number));

    for (CGINS *c = first;; c = c->CGINS_next) {
        c->CGINS_seq = after->CGINS_seq;
        if (!c->CGINS_insch) c->CGINS_insch = after->CGINS_insch;
        c->CGINS_flags &= ~CGF_COPY_PAIR_FIRST;
        if (c == last) break;
    }
    if (first != last) first->CGINS_flags |= CGF_COPY_PAIR_FIRST;
    BB *ends = after->CGINS_next ? nullptr : block_ending_with(after);
    CGINS_List_Changes++;
    first->CGINS_prev = after;
    last->CGINS_next = after->CGINS_next;
    if (after->CGINS_next) after->CGINS_next->CGINS_prev = last;
    after->CGINS_next = first;
    if (ends) ends->BB_lastCG = last;
    return first;
}
