// Globals that already have a register before colouring: the dedicated TNs of the IR and TNs the
// reader bound to a register. They get no live range; they are bound block by block here and
// their register leaves the other ranges' colours there. A register variable whose only value is
// a parameter copied in at the single entry may take the parameter's register over instead.
#include "regalloc/global/gra_prebound.h"

#include "core/ir/symtab.h"
#include "core/md/dedicated_regs.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/md/registers.h"
#include "core/run/configure.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/detect/chain_scan.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_live_sets.h"
#include "regalloc/shared/def_use.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/shared/reg_usage.h"
#include "regalloc/shared/tn_query.h"
#include "regalloc/shared/tn_rename.h"

void gra_drop_global_tn(int32_t g, const TN *tn) {
    if (tn) Set_TN_Gtn(tn->TN_number, -1);
    if (g >= 0 && g < Glb.gtn_tn_len) Glb.gtn_tn[g] = 0;
}

namespace {

int32_t has_reg(const TN *t) { return (t->TN_flags & TN_PARM) && t->TN_reg > 0 && t->TN_reg < CRDT_ROW_COUNT; }

uint16_t reg_flags(const TN *t) { return has_reg(t) ? CRDT_Rows[t->TN_reg].CRDT_flags : 0; }

void drop_from_every_live_set(int32_t g) {
    for (int32_t n = 1; n <= gra_bb_count(); n++) {
        gra_drop(&LIVEIN, n, g);
        gra_drop(&LIVEOUT, n, g);
    }
}

// Whether g takes part in block n for the bindings: live on entry or exit, or referenced there in
// debug mode, where every referenced variable keeps its register for the debugger.
int32_t bound_in(int32_t n, int32_t g) {
    return gra_in(&LIVEIN, n, g) || gra_in(&LIVEOUT, n, g) || (GRA_Debug_Mode && gra_in(&REF_GLOBALS, n, g));
}

int32_t ins_names(const INS *ins, const TN *t) {
    if (!ins) return 0;
    if (ins->INS_TN == t) return 1;
    for (int32_t i = 0; i < ins->INS_nopnds; i++)
        if (ins->INS_opnd[i] == t) return 1;
    return 0;
}

// What the take-over of a parameter register found: the register, the copy into the variable and
// whether the copy can go with the parameter's entry binding handed to the variable.
struct TAKEOVER {
    int32_t reg = 0;
    INSCH *copy = nullptr;
    GRB *parm_grb = nullptr;
    int32_t delete_copy = 0;
};

// The TN with a register that a register-form variable is copied from: its copy TN when that is
// not the variable's own TN, else the register formal its offset names (the debug-mode copies of
// parameters make the variable's own TN its copy TN).
TN *register_formal(const ST *sym, const TN *t) {
    TN *copy = sym->STV_copy_TN;
    if (copy && copy != t && has_reg(copy)) return copy;
    int32_t n = sym->ST_ofst;
    if (n < 2 || n >= Current_TN || n > TN_Table_Capacity) return nullptr;
    TN *formal = TN_Table[n];
    return formal && formal != t && has_reg(formal) ? formal : nullptr;
}

// The variable t has no register of its own: it takes over the register p of the parameter it is
// copied from at the single entry, when p can hold it everywhere it lives.
TAKEOVER find_takeover(int32_t g, TN *t) {
    TAKEOVER none;
    if (!(t->TN_flags & TN_RADICAL)) return none;
    ST *sym = TN_User_Symbol(t);
    if (!sym || ST_Class(sym) != CLASS_VAR || ST_Form(sym) != FORM_REG) return none;
    TN *parm = register_formal(sym, t);
    if (!parm) return none;
    int32_t p = parm->TN_reg;
    int32_t entry_num = Gra.single_entry;
    BB *entry = Gra_BB(entry_num);
    if (!entry) return none;
    // A value that arrives at the entry from elsewhere would need p while the parameter holds it.
    if (gra_in(&LIVEIN, entry_num, g)) return none;
    INSCH *copy = Find_Last_Def_In_BB(t, entry);
    if (!copy || copy->INSCH_ins->INS_opcode != OP_COPY || copy->INSCH_ins->INS_nopnds < 1 ||
        copy->INSCH_ins->INS_opnd[0] != parm)
        return none;
    if (gra_tn_used_from(copy->INSCH_next, t, entry)) return none;
    // An earlier definition of t would write p while the parameter still lives in it.
    if (Find_Prev_Def(t, copy, entry)) return none;
    int32_t rclass = TN_Rclass(t);
    if (rclass <= 0 || rclass >= RCLASS_COUNT || !RClass_Rows[rclass].RC_set || !BV_Bit(RClass_Rows[rclass].RC_set, p))
        return none;
    GRB *grb = Find_GRB(parm, entry);
    if (!grb || grb->GRB_reg != p || !(grb->GRB_flags & GRB_LIVE_IN) || (grb->GRB_flags & GRB_LIVE_OUT)) return none;
    for (int32_t n = 1; n <= gra_bb_count(); n++) {
        BB *bb = Gra_BB(n);
        if (!bb || !bound_in(n, g)) continue;
        if ((bb->BB_flag & BBF_HAS_CALL) && !BV_Bit(&Call_Preserved_Regs, p)) return none;
        if (n != entry_num) {
            BV *colors = gra_set_of(&GLOBAL_COLORS, n);
            if (!colors || !BV_Bit(colors, p)) return none;
        }
    }
    TAKEOVER found;
    found.reg = p;
    found.copy = copy;
    found.parm_grb = grb;
    // The copy goes when it is the first reference to t at the entry and the only one to the
    // parameter there: the parameter's binding then belongs to t, and nothing else needs it.
    int32_t first = 1;
    for (INSCH *c = entry->BB_firstINSCH; c && c != copy; c = c->INSCH_next)
        if (ins_names(c->INSCH_ins, t) || ins_names(c->INSCH_ins, parm)) first = 0;
    if (first && (gra_tn_used_from(copy->INSCH_next, parm, entry) || Find_Last_Def_In_BB(parm, entry) != nullptr))
        first = 0;
    found.delete_copy = first;
    return found;
}

}  // namespace

void bind_prebound_global(int32_t g, TN *t) {
    if (!t) return;
    if (!GRA_Debug_Mode) {
        Rename_Copies_INS = 1;
        rename_dedicated_tn(g, t);
    }
    int32_t unit_calls = GRA_Leaf_Flag ? 0 : 1;

    // The PIC return register is the actual return-address register of the machine description.
    int32_t pic_ret = MD_Dedicated.rp_actual;
    if (t == Rp_Actual_TN && PIC_Flag && pic_ret > 0) {
        for (int32_t n = 1; n <= gra_bb_count(); n++) {
            BB *bb = Gra_BB(n);
            gra_drop(&LIVEOUT, n, g);
            if (!bb) continue;
            if (bb->BB_flag & BBF_ENTRY)
                Build_GRB(t, pic_ret, bb, 1, 0);
            else
                gra_drop(&LIVEIN, n, g);
        }
        gra_drop_global_tn(g, t);
        return;
    }
    if (t == Rp_TN && (unit_calls || Gra.pic_ret_reserved) && (reg_flags(t) & CRF_CLOBBERED)) {
        drop_from_every_live_set(g);
        gra_drop_global_tn(g, t);
        return;
    }
    if (t == Zero_TN || t == Zero_I8_TN || t == Zero_R4_TN || t == Zero_R8_TN) {
        drop_from_every_live_set(g);
        gra_drop_global_tn(g, t);
        return;
    }
    if ((reg_flags(t) & CRF_ALLOC) && (reg_flags(t) & CRF_CLOBBERED) && split_dedicated_at_calls(g, t)) return;

    if (t == Unit_Frame_Base_TN())
        for (int32_t n = 1; n <= gra_bb_count(); n++) {
            gra_put(&LIVEIN, n, g);
            gra_put(&LIVEOUT, n, g);
        }
    int32_t r = has_reg(t) ? t->TN_reg : 0;
    int32_t taken_entry = 0;
    if (!r) {
        TAKEOVER to = find_takeover(g, t);
        if (!to.reg) return;
        r = to.reg;
        t->TN_flags |= TN_PARM;
        t->TN_reg = int16_t(r);
        gra_drop_global_tn(g, t);
        if (to.delete_copy) {
            taken_entry = Gra.single_entry;
            BB *entry = Gra_BB(taken_entry);
            to.parm_grb->GRB_tn = t;
            if (gra_in(&LIVEOUT, taken_entry, g)) to.parm_grb->GRB_flags |= GRB_LIVE_OUT;
            Delete_INSCH(entry, to.copy);
        }
    }
    for (int32_t n = 1; n <= gra_bb_count(); n++) {
        BB *bb = Gra_BB(n);
        if (!bb || !bound_in(n, g)) continue;
        if (n != taken_entry) Build_GRB(t, r, bb, gra_in(&LIVEIN, n, g), gra_in(&LIVEOUT, n, g));
        Gra_Remove_Overlaps(gra_set_of(&GLOBAL_COLORS, n), r);
    }
}
