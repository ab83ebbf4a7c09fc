// The initial live ranges: one per global TN that still needs a register, over every block where
// the global is live in or out, with what the spill code will need to know (a constant that can
// be loaded again, a recomputable value, a valid memory image) and the register the range
// prefers: the result register when a return block returns it.
#include <vector>

#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/md/parm_regs.h"
#include "core/md/registers.h"
#include "core/run/configure.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "core/ir/ir_unit.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/global/gra_spill.h"
#include "regalloc/shared/def_use.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/shared/tn_query.h"

namespace {

int32_t in_set(BV_ARRAY *array, int32_t bb_num, int32_t g) {
    if (!array->base || uint32_t(bb_num) < array->lower || uint32_t(bb_num) >= array->lower + array->count) return 0;
    const BV *v = BV_Array_At(array, uint32_t(bb_num));
    return g >= 0 && g < v->nbits && BV_Bit(v, g);
}

// The unit addresses data through a PIC or small-data base TN.
int32_t pic_or_near_data_on() { return PIC_Base_TN || PIC_Base_Text_TN || Near_Data_TN || Near_Data2_TN; }

// An instruction that addresses through one of the base TNs is an address form of them.
int32_t is_address_form(const INS *ins) {
    for (int32_t i = 0; i < ins->INS_nopnds; i++) {
        const TN *o = ins->INS_opnd[i];
        if (o && (o == PIC_Base_TN || o == PIC_Base_Text_TN || o == Near_Data_TN || o == Near_Data2_TN)) return 1;
    }
    return 0;
}

int32_t is_load_row(const INS *ins) {
    const OPDT *row = ins ? Opdt_Valid_Row(ins->INS_opcode) : nullptr;
    return row && (row->OPDT_props & OPP_LOAD);
}

int32_t class_regs(int32_t rclass) {
    if (rclass < 1 || rclass >= RCLASS_COUNT) return 1;
    int32_t most = 0;
    for (int32_t k = 0; k < REG_KIND_COUNT; k++)
        if (MD_Class_Group_Regs[rclass][k] > most) most = MD_Class_Group_Regs[rclass][k];
    return most;
}

// By global, read once for all ranges: the blocks where it is live, and its first exposed use.
struct GLOBAL_BLOCKS {
    std::vector<std::vector<int32_t>> live;
    std::vector<int32_t> first_euse;
};

void build_one(int32_t g, TN *t, const GLOBAL_BLOCKS &by_global) {
    if (t->TN_flags & TN_PARM) {
        int32_t b = by_global.first_euse[size_t(g)];
        if (b && Gra_BB(b) && Find_GRB(t, Gra_BB(b))) return;
    }
    GRA_LR *lr = alloc_gra_lr();
    lr->LR_global = g;
    lr->LR_tn = t->TN_number;
    lr->LR_nregs = int16_t(class_regs(TN_Rclass_Cached(t)));
    lr->LR_flags = LRF_EDEF | LRF_EUSE;
    if (lr->LR_nregs == 2) lr->LR_flags |= LRF_PAIR;
    int32_t def_blocks = 0;
    for (int32_t b : by_global.live[size_t(g)]) {
        lr_add_bb(lr, b);
        if (Gra_Counting_Call_BB(b)) lr->LR_flags |= LRF_HAS_CALL;
        if (in_set(&EDEF, b, g)) def_blocks++;
    }
    const INS *def = t->TN_def;
    int32_t recomputable = def_is_recomputable(t);
    if (!(t->TN_flags & (TN_RADICAL | TN_PARM)) && !recomputable && !gra_written_more_than_once(t) &&
        (t->TN_flags & (TN_INVARIANT | TN_LOAD)) == (TN_INVARIANT | TN_LOAD) && def && def->INS_TN == t &&
        is_load_row(def) && !(pic_or_near_data_on() && is_address_form(def)))
        lr->LR_flags |= LRF_CONST;
    ND *tree = TN_Def_Tree(t);
    ND *home = nullptr;
    if (lr->LR_flags & LRF_CONST)
        home = tree;
    else if (tree && tn_home_is_valid(t, tree))
        home = tree;
    if (recomputable) lr->LR_flags |= LRF_RECOMPUTE;
    if (def && pic_or_near_data_on() && !recomputable && home && !tn_home_is_valid(t, home)) {
        lr->LR_flags &= uint16_t(~LRF_CONST);
        home = nullptr;
    }
    if (is_load_row(def) && ((lr->LR_flags & LRF_CONST) || (def_blocks == 1 && home))) lr->LR_flags |= LRF_MEM_IMAGE;
    if (g < Gra.homes_len) Gra.homes[g] = home;
    // No class of the register table is marked for a plain count: the disjoint count is right for
    // classes whose rows share components and equal to the plain one for the others.
    lr->LR_pref_reg = int16_t(lr_preferred_register(lr));
    compute_feasible_colors(lr);
}

}  // namespace

void build_initial_lrs() {
    GLOBAL_BLOCKS by_global{Glb_Live_Blocks(true), Glb_First_Blocks(&EUSE)};
    for (int32_t g = 0; g < Glb.count; g++) {
        TN *t = Gtn_TN(g);
        if (!t || t->TN_number < First_Regular_TN) continue;
        build_one(g, t, by_global);
    }
}

int32_t lr_preferred_register(GRA_LR *lr) {
    TN *t = LR_TN(lr);
    if (!t) return 0;
    for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next) {
        BB *bb = Gra_BB(c->value);
        if (!bb || bb->BB_ending_type != BB_RETURN) continue;
        int32_t half;
        if (BB_return_tn(bb) == t)
            half = 0;
        else if (BB_return_tn2(bb) == t)
            half = 1;
        else
            continue;
        TN *result = Return_Value_Reg_TN(t, half);
        return result && (result->TN_flags & TN_PARM) ? result->TN_reg : 0;
    }
    return 0;
}
