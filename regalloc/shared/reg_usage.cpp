// Per-unit register usage: the register-used bytes that the expander and the binders set, the
// unit's frame base, and at the end of the unit the registers-used set and the save vector of the
// used callee-saved registers (and the return address) that becomes the prologue and epilogue.
// A register counts as used when any register sharing storage with it is used, so one half of
// a pair marks the pair; only single rows stay marked in the bytes.
#include "regalloc/shared/reg_usage.h"

#include <cstring>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/helper_calls.h"
#include "codegen/peephole/peephole.h"
#include "codegen/expand/ppc_pre_alloc.h"
#include "codegen/emit/save_restore.h"
#include "codegen/expand/spill_cgins.h"
#include "core/run/controls.h"
#include "core/md/dedicated_regs.h"
#include "core/ir/frame_segments.h"
#include "core/md/md_unit_setup.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/ira.h"
#include "regalloc/shared/lra.h"
#include "regalloc/simple/simple_alloc.h"

uint8_t Reg_Used[REG_USED_COUNT];
TN *Frame_Base_TN = nullptr;
int32_t Frame_Base_Reg = 0;
BB Prologue_BB, Epilogue_BB;
REGSET Regs_Used_Set;
LRA_COUNTERS LRA_Counters;
int32_t Trace_Spill_Remarks = 0, Trace_Word4_16 = 0;

// A register marked after the unit was recorded (save code, large offsets) still reaches its
// callers. An OPEN record keeps no callee-saved register: the unit saves those itself.
void Mark_Reg_Used(int32_t row) {
    if (row < 0 || row >= REG_USED_COUNT) return;
    Reg_Used[row] = 1;
    if (!IRA_On || IRA_Unit_Entry < 0 || IRA_Unit_Entry >= IRA_Proc_Count) return;
    IRA_PROC_INFO &p = IRA_Proc_Info[IRA_Unit_Entry];
    if (!p.IRA_regs || !CRDT_Rows[row].CRDT_base) return;
    BV_Or_With(p.IRA_regs, CRDT_Rows[row].CRDT_base);
    if (!(p.IRA_flags & IRA_CLOSED)) BV_Diff_With(p.IRA_regs, &Call_Preserved_Regs);
}

// The frame is addressed through the locals segment's base TN, the stack pointer when it has none.
TN *Unit_Frame_Base_TN() { return Frame_Segs[1].base_tn ? Frame_Segs[1].base_tn : Sp_TN; }

namespace {

constexpr int32_t RETURN_ADDRESS_ROW = 89;

void make_work_sets() {
    if (!Regs_Used_Set.words) REGSET_Init(&Regs_Used_Set);
    if (!Simple_Free_Regs.words) REGSET_Init(&Simple_Free_Regs);
}

void choose_frame_base() {
    Frame_Base_TN = Unit_Frame_Base_TN();
    Frame_Base_Reg = Frame_Base_TN == Sp_TN ? MD_Dedicated.sp : MD_Dedicated.fp;
}

// The registers bound to incoming register parameters of the first entry.
void mark_parameter_registers() {
    if (!First_BB->BB_entry || !First_BB->BB_entry->BB_entry_name) return;
    for (PARAM *p = First_BB->BB_entry->BB_entry_name->ST_params; p; p = p->PARAM_next) {
        if (PARAM_Kind(p) != PARAMINFO) continue;
        const ST *s = p->PARAM_internal ? p->PARAM_internal : p->PARAM_sym;
        if (!s || (s->ST_flags & 0x300) != 0x200) continue;
        if (s->ST_ofst <= 0 || s->ST_ofst >= Current_TN || !TN_Table) continue;
        const TN *tn = TN_Table[s->ST_ofst];
        if (tn && (tn->TN_flags & TN_PARM) && tn->TN_reg > 0) Mark_Reg_Used(tn->TN_reg);
    }
}

void clear_block(BB *bb) {
    *bb = BB{};
    bb->BB_id = bb->BB_num = -1;
}

// Displacements beyond 16 bits in save or restore code go through the scratch register.
void expand_large_offsets_of(BB *bb) {
    CGINS *start = nullptr, *stop = nullptr;
    Insert_Boundary_Markers(bb, &start, &stop);
    Expand_Large_Offsets(bb, R0_Reg());
    Remove_CGINS(bb, start, 0);
    Remove_CGINS(bb, stop, 0);
}

}  // namespace

void Init_Reg_Usage() {
    make_work_sets();
    choose_frame_base();
    Forget_Runtime_Call_XTN();
    if (Use_Simple_Binder) Simple_Unit_Setup();
    memset(Reg_Used, 0, sizeof Reg_Used);
    LRA_Counters = LRA_COUNTERS{};
    Trace_Spill_Remarks = Trace_On(21, 2);
    // Spill code prints its remark in every unit that asks for it, whichever binder made it.
    Spill_Code_Trace = Trace_Spill_Remarks != 0;
    Trace_Word4_16 = Trace_On(TK_WORD4, 16);
    IRA_Unit_Entry = -1;
    if (!Use_Simple_Binder) LRA_Init_PU();
}

void Finish_Reg_Usage() {
    make_work_sets();
    BV_Set_All(&Regs_Used_Set);
    if (IRA_On && First_BB) {
        if (Ctrl_Int(CTRL_prof)) Cannot_IRA_Profile();
        mark_parameter_registers();
        Mark_PIC_Regs_Used();
    }
    for (int32_t r = 0; r < REG_USED_COUNT; r++)
        if (Reg_Used[r]) BV_And_With(&Regs_Used_Set, CRDT_Rows[r].CRDT_non_overlap);
    BV_Not(&Regs_Used_Set, &Regs_Used_Set);
    if (IRA_On) LRA_Record_IRA_Usage();
    for (int32_t r = 0; r < REG_USED_COUNT; r++)
        Reg_Used[r] = (CRDT_Rows[r].CRDT_flags & CRF_SINGLE) && BV_Bit(&Regs_Used_Set, r);
    Gen_Reg_Saves();
    if (!Use_Simple_Binder) LRA_Summary();
}

void Gen_Reg_Saves() {
    clear_block(&Prologue_BB);
    clear_block(&Epilogue_BB);
    uint8_t save[REG_USED_COUNT] = {};
    // A unit recorded CLOSED leaves the callee-saved registers it writes to its callers, which
    // learnt them from its record; the frame pointer it still keeps itself.
    bool closed = IRA_On && IRA_Unit_Is_Closed();
    for (int32_t r = 0; r < REG_USED_COUNT; r++) {
        uint16_t f = CRDT_Rows[r].CRDT_flags;
        if (Reg_Used[r] && (f & CRF_PRESERVED) && !(f & CRF_DEDICATED) && (!closed || r == MD_Dedicated.fp))
            save[r] = 1;
    }
    uint16_t rf = CRDT_Rows[RETURN_ADDRESS_ROW].CRDT_flags;
    if (Rp_TN && (rf & CRF_CLOBBERED) && !(rf & CRF_DEDICATED) && !(First_BB && GRB_Live_On_Exit(Rp_TN, First_BB)))
        save[RETURN_ADDRESS_ROW] = 1;
    if (Gen_Save_Restore(save, REG_USED_COUNT)) {
        expand_large_offsets_of(&Prologue_BB);
        expand_large_offsets_of(&Epilogue_BB);
    }
}
