// Per-unit set-up of emission. The r0 temporary is made anew for every unit and forgotten when
// the unit's memory is released, so that no register row keeps a TN of a finished unit.
#include "codegen/emit/emit_unit_setup.h"

#include <cstdlib>

#include "codegen/cgins_text.h"
#include "codegen/output/common_blocks.h"
#include "codegen/emit/emit_frame.h"
#include "codegen/emit/emit_frame_unit.h"
#include "codegen/output/xml_elements.h"
#include "core/unit/bb.h"
#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/unit/ins.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "core/ir/type_codes.h"
#include "debuginfo/hooks.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/reg_tn.h"
#include "regalloc/shared/regset.h"

// Holds the emission state of the current unit and renews it for the next. Set-up makes the r0
// temporary, enters it in the register row and in each block of the unit, and registers a callback
// that undoes the row entry when the unit's memory goes. Only then are the other pointers cleared
// and the condition-field temporaries looked up or made.
TN *R0_TN = nullptr;
TN *CR0_TN = nullptr, *CR1_TN = nullptr;
int32_t Emit_Label_Comments = 0;
CGINS *TOC_Save_CGINS = nullptr;
CGINS *TOC_Reload_CGINS = nullptr;
BB *Common_Return_BB = nullptr;
int32_t Frame_Pointer_Used = 0;
BB *Varargs_Save_BB = nullptr;
BB *Float_Varargs_Save_BB = nullptr;

namespace {

int32_t R0_Row = 0;

// The row is cleared only while it still names this unit's TN, so an entry put there since by
// other code survives. The argument is unused.
void forget_unit_regs(void *) {
    if (R0_Row > 0 && R0_Row < CRDT_ROW_COUNT && CRDT_Rows[R0_Row].CRDT_tn == R0_TN) CRDT_Rows[R0_Row].CRDT_tn = nullptr;
    R0_TN = CR0_TN = CR1_TN = nullptr;
}

// A dedicated temporary of the row that the unit already has, else a new one.
TN *field_tn(const char *name) {
    int32_t row = find_cr_named(name);
    if (row <= 0) return nullptr;
    // Reusing a match keeps later code on the TN the unit already refers to for that row.
    for (int32_t n = 2; n < Current_TN && n <= TN_Table_Capacity; n++) {
        TN *tn = TN_Table[n];
        if (tn && (tn->TN_flags & TN_PARM) && tn->TN_reg == row) return tn;
    }
    return New_Reg_TN(row);
}

void make_r0_tn() {
    R0_Row = find_reg_named("r0");
    TN *tn = Gen_TN(4, 0);
    tn->TN_flags |= TN_INVARIANT | TN_PARM;
    tn->TN_reg = int16_t(R0_Row);
    CRDT_Rows[R0_Row].CRDT_tn = tn;
    // The definition is the constant 0 because addi and addis read a base of r0 as zero, not as
    // the register's contents.
    tn->TN_def = Make_INS(Make_Int_Const_Node(0, BETYPE_I4), OP_PLACEHOLDER, tn, 4, 1, 0, 0);
    R0_TN = tn;
    // Binds only the blocks that exist now; one added later gets no binding from this loop.
    for (BB *bb = First_BB; bb; bb = bb->BB_next) Build_GRB(tn, R0_Row, bb, 1, 1);
    pu_mark(malloc(1), forget_unit_regs);
}

}  // namespace

void Emit_Unit_Regs_Setup() {
    if (First_BB && First_BB->BB_entry && Dbg_Hooks.routine_setup)
        Dbg_Hooks.routine_setup(First_BB->BB_entry->BB_entry_name, First_BB->BB_entry->BB_entry_line);
    make_r0_tn();
    TOC_Save_CGINS = TOC_Reload_CGINS = nullptr;
    Common_Return_BB = nullptr;
    Frame_Pointer_Used = 0;
    Varargs_Save_BB = Float_Varargs_Save_BB = nullptr;
    Emit_Frame_Unit_Clear();
    // Cleared first so that both stay null when the control is 0.
    CR0_TN = CR1_TN = nullptr;
    if (Ctrl_Int(CTRL_reg) > 0) {
        CR0_TN = field_tn("c0");
        CR1_TN = field_tn("c1");
    }
}

void Emit_Unit_Setup() {
    Collect_Common_Blocks();
    Emit_Label_Comments = Trace_On(21, 4) ? 1 : 0;
    Emit_Unit_Regs_Setup();
}

void Emit_Unit_Reset() {
    // Must come before R0_Row is zeroed, since it needs the row number to find and clear the table
    // entry.
    forget_unit_regs(nullptr);
    R0_Row = 0;
    Emit_Label_Comments = 0;
    TOC_Save_CGINS = TOC_Reload_CGINS = nullptr;
    Common_Return_BB = nullptr;
    Frame_Pointer_Used = 0;
    Varargs_Save_BB = Float_Varargs_Save_BB = nullptr;
    Unit_Is_Leaf = 0;
    Emit_Frame_Reset();
}
