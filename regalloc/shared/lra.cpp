// Register binding of one block: the unit's mode picks the simple binder or the full local
// allocator. In an entry block of a position-independent-data unit with profiling, the profiling
// call needs the register of Rp_Actual_TN, so that register and its overlaps are withheld from
// allocation for that block only.
#include "regalloc/shared/lra.h"

#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/md/md_unit_setup.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "regalloc/shared/gra.h"
#include "regalloc/simple/simple_alloc.h"
#include "regalloc/shared/tn_reload.h"

void (*CG_LRA_Bind_Hook)(BB *bb) = nullptr;

namespace {
REGSET saved_allocatable;  // made on first use, kept for the run
}

void CG_LRA(BB *bb) {
    bool withheld = false;
    int32_t r = Rp_Actual_TN ? Rp_Actual_TN->TN_reg : 0;
    if ((bb->BB_flag & BBF_ENTRY) && Ctrl_Int(CTRL_pidreg) != 0 && r > 0 && r < CRDT_ROW_COUNT &&
        Ctrl_Int(CTRL_prof) != 0) {
        if (!saved_allocatable.words) REGSET_Init(&saved_allocatable);
        BV_Assign(&saved_allocatable, &Allocatable_Regs);
        BV_And_With(&Allocatable_Regs, CRDT_Rows[r].CRDT_non_overlap);
        withheld = true;
    }
    Copy_Expand_Setup_Pending = 1;
    Copy_Prep_Done = 0;
    if (CG_LRA_Bind_Hook)
        CG_LRA_Bind_Hook(bb);
    else if (Use_Simple_Binder)
        Simple_Bind_BB(bb);
    else
        lra_allocate_bb(bb);
    if (withheld) BV_Assign(&Allocatable_Regs, &saved_allocatable);
}

// Still missing: the full local allocator's per-unit tables (local allocation issue).
void LRA_Init_PU() {}

// Still missing: the local allocator's clean-up and its spill summary (local allocation issue).
void LRA_Summary() {}

// Unreachable while every unit is bound by the simple binder; the local allocation issue builds it.
void lra_allocate_bb(BB *bb) { VX_INTERNAL_ERROR("lra_allocate_bb: not built yet (BB:%d)", int(bb->BB_num)); }

// Still missing: recording the unit's register usage for its callers (colouring issue).
void LRA_Record_IRA_Usage() {}
