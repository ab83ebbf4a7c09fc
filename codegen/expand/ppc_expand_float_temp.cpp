// The conversion temporary of a unit and the block's cached floating constants. PowerPC moves a
// value between a general and a floating register only through memory, so every conversion
// goes through one 8-byte frame slot per unit. Its six accesses are made once as templates;
// each conversion appends copies of the ones it needs, with its own stored value. The word
// loads keep the templates' result TNs, so a conversion copies a loaded word away at once.
#include "codegen/expand/ppc_expand_float.h"

#include <cstdlib>

#include "codegen/cgins.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_float_temp.h"
#include "codegen/expand/ppc_expand_util.h"
#include "core/unit/bb.h"
#include "core/support/bitvec.h"
#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/unit/ins.h"
#include "core/irb/irb_addr.h"
#include "core/md/md_unit_setup.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "core/unit/tree_types.h"
#include "core/ir/type_codes.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/shared/tn_insert.h"

namespace {

struct CONV_TEMP {
    ND *home;          // the spill temporary's leaf
    int32_t offset;    // its displacement from the stack pointer
    CGINS *tmpl[7];    // templates 1..6
};

// Lives in a block of the unit's memory: when the unit is released the temporary is forgotten
// with it, so that no later unit reaches its templates even without a reset.
CONV_TEMP *Conv = nullptr;

void forget_conv(void *block) {
    if (Conv == block) Conv = nullptr;
}

// The constant symbol each cached value TN was made from (valid while its slot is set).
const void *Cached_Syms[4] = {};

// The overlap information of one load template: an XTN whose reference and modification words
// name the TN numbers whose memory overlaps its own. The store of the same memory shares it.
void give_overlap(TN *load, std::initializer_list<const TN *> overlapping, TN *store) {
    BV *bv = BV_Create_With(Current_TN, 0, pu_alloc);
    for (const TN *t : overlapping) BV_Set_Bit(bv, t->TN_number);
    XTN *x = Gen_XTN(load, load);
    x->XTN_ref = bv;
    x->XTN_alias = bv;
    x->XTN_flags |= XTN_VDNE;  // the vectors are final: the dependence queries may trust them
    store->TN_xtn = x;
    store->TN_flags |= TN_HAS_XTN;
}

CGINS *make_load(const CGINS *m, int32_t opcode, ND *tree, int32_t size, int32_t disp) {
    CGINS *cg = PPC_Gen(m, opcode, tree, nullptr, size, 0, {Sp_TN, PPC_Lit(disp)});
    cg->CGINS_ins->INS_TN->TN_flags |= TN_LOAD;
    return cg;
}

CGINS *make_store(const CGINS *m, int32_t opcode, ND *tree, int32_t size, TN *value, int32_t disp) {
    CGINS *cg = PPC_Gen(m, opcode, tree, nullptr, size, 1, {value, Sp_TN, PPC_Lit(disp)});
    cg->CGINS_ins->INS_TN->TN_flags |= TN_DUMMY | TN_STORE;
    return cg;
}

const void *constant_symbol(const ND *tree) {
    if (!tree || !Is_Const_Node(tree, nullptr)) return nullptr;
    while (tree->ND_op == TO_TAS) tree = ND_Kid(tree, 1);
    return tree->ND_val;
}

}  // namespace

void Ensure_Conversion_Temp(const CGINS *m) {
    if (Conv) return;
    if (!Sp_TN) VX_INTERNAL_ERROR("BB:%d: a conversion needs the stack pointer TN, which the unit does not have",
                                  int(PPC_BB_Num()));
    // The templates serve every later block of the unit.
    Unit_Records_Scope unit_records;
    CONV_TEMP *c = static_cast<CONV_TEMP *>(calloc(1, sizeof(CONV_TEMP)));
    pu_mark(c, forget_conv);
    c->home = New_Spill_Temp_Node(BETYPE_R8);
    const ST *s = static_cast<const ST *>(c->home->ND_val);
    int32_t o = s->ST_ofst;
    c->offset = o;
    // The word at o + 4 is the farthest access; beyond the 16-bit field the accesses are
    // rewritten through r0 after allocation.
    int64_t far = int64_t(o) + 4;
    if (o < -32768 || far > 32767) Large_Offsets_Pending = 1;
    int32_t high = PPC_Big_Endian() ? o : int32_t(uint32_t(o) + 4u);
    int32_t low = PPC_Big_Endian() ? int32_t(uint32_t(o) + 4u) : o;
    ND *tree = c->home;
    c->tmpl[CONV_LOAD_DOUBLE] = make_load(m, MOP_lfd, tree, 8, o);
    c->tmpl[CONV_LOAD_LOW] = make_load(m, MOP_l, tree, 4, low);
    c->tmpl[CONV_LOAD_HIGH] = make_load(m, MOP_l, tree, 4, high);
    TN *d = c->tmpl[CONV_LOAD_DOUBLE]->CGINS_ins->INS_TN;
    TN *lo = c->tmpl[CONV_LOAD_LOW]->CGINS_ins->INS_TN;
    TN *hi = c->tmpl[CONV_LOAD_HIGH]->CGINS_ins->INS_TN;
    c->tmpl[CONV_STORE_DOUBLE] = make_store(m, MOP_stfd, tree, 8, d, o);
    c->tmpl[CONV_STORE_LOW] = make_store(m, MOP_st, tree, 4, lo, low);
    c->tmpl[CONV_STORE_HIGH] = make_store(m, MOP_st, tree, 4, hi, high);
    // The simple allocator without scheduling keeps the order as made: nothing asks about overlap.
    bool unordered = Simple_Allocator_Chosen && Simple_No_Sched && Ctrl_Int(CTRL_sched) == 0;
    if (!unordered) {
        give_overlap(d, {d, lo, hi}, c->tmpl[CONV_STORE_DOUBLE]->CGINS_ins->INS_TN);
        give_overlap(lo, {d, lo}, c->tmpl[CONV_STORE_LOW]->CGINS_ins->INS_TN);
        give_overlap(hi, {d, hi}, c->tmpl[CONV_STORE_HIGH]->CGINS_ins->INS_TN);
    }
    Conv = c;
}

CGINS *Append_Conversion_Access(const CGINS *m, int32_t k, TN *stored, uint32_t class_word) {
    if (!Conv || k < CONV_LOAD_DOUBLE || k > CONV_STORE_HIGH)
        VX_INTERNAL_ERROR("BB:%d: conversion template %d asked before the temporary exists", int(PPC_BB_Num()), int(k));
    CGINS *cg = Dup_CGINS(Conv->tmpl[k]);
    cg->CGINS_next = cg->CGINS_prev = nullptr;
    cg->CGINS_insch = m->CGINS_insch;
    if (k >= CONV_STORE_DOUBLE) cg->CGINS_ins->INS_opnd[0] = stored;
    PPC_Append(cg, class_word);
    return cg;
}

const CGINS *Conversion_Template(int32_t k) {
    return Conv && k >= CONV_LOAD_DOUBLE && k <= CONV_STORE_HIGH ? Conv->tmpl[k] : nullptr;
}

int32_t Conversion_Temp_Offset() {
    if (!Conv) {
        CGINS origin{};
        Ensure_Conversion_Temp(&origin);
    }
    return Conv->offset;
}

void Reset_Conversion_Temp() { Conv = nullptr; }

// ---- the block's cached constants ----------------------------------------------------------------

TN *CGP_Tree_Value_TN(ND *tree) {
    const void *sym = constant_symbol(tree);
    for (int32_t i = VALUE_SLOT_SIGNED; i <= VALUE_SLOT_ZERO; i++)
        if (PPC_Value_TNs[i] && sym && Cached_Syms[i] == sym) return PPC_Value_TNs[i];
    const TY *type = Tree_Type(tree);
    bool floating = type && type->TY_kind == KIND_SCALAR &&
                    (type->TY_btype == BETYPE_R4 || type->TY_btype == BETYPE_R8);
    int32_t size = type && type->TY_size > 0 ? type->TY_size : 8;
    TN *tn = Gen_TN(size, floating ? 1 : 0);
    Build_Point_Keeper keep;
    BB scratch{};
    Init_BB(&scratch);
    Irb_Expr_Into_TN(tree, tn);
    INS *last = nullptr;
    for (INSCH *cell = scratch.BB_firstINSCH; cell; cell = cell->INSCH_next) {
        if (cell->INSCH_ins) {
            Expand_CGINS(cell);
            last = cell->INSCH_ins;
        }
        if (cell == scratch.BB_lastINSCH) break;
    }
    if (last) tn->TN_def = last;
    return tn;
}

TN *Double_Constant_TN(int32_t slot, double value) {
    TCON c;
    Host_To_Targ_Float(&c, BETYPE_R8, value);
    ND *tree = Make_Const_Node(c);
    TN *tn = CGP_Tree_Value_TN(tree);
    PPC_Value_TNs[slot] = tn;
    Cached_Syms[slot] = constant_symbol(tree);
    return tn;
}
