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
#include "codegen/cgins.h"
#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "regalloc/shared/counting_call.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/ira.h"
#include "regalloc/shared/reg_usage.h"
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

// The unit's usage grows by what its own callees change: a CLOSED callee leaves callee-saved
// registers to its callers, so they join the set that register saving reads. Every block is
// scanned, whatever detection's leaf flag says: a unit without calls adds nothing, and a flag
// left stale could otherwise drop a callee's registers from the saves.
void LRA_Record_IRA_Usage() {
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
            if (c->INSCH_ins && Is_Counting_Call(c->INSCH_ins))
                BV_Or_With(&Regs_Used_Set, IRA_Regs_Used_By_Call(c->INSCH_ins->INS_AST));
    // Calls that expansion made for other instructions (run-time routines) have no record: they
    // may change every volatile register (the answer for a call without a tree), which the
    // unit's callers must learn too.
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        for (CGINS *cg = bb->BB_firstCG; cg; cg = cg->CGINS_next) {
            if (!(cg->CGINS_flags & CGF_CALL)) continue;
            const INS *origin = cg->CGINS_insch ? cg->CGINS_insch->INSCH_ins : nullptr;
            int32_t op = origin ? origin->INS_opcode : 0;
            if (op != OP_CALL && op != OP_CALL2 && op != OP_VCALL) BV_Or_With(&Regs_Used_Set, IRA_Regs_Used_By_Call(nullptr));
        }
    int32_t entries = 0;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if ((bb->BB_flag & BBF_ENTRY) && bb->BB_entry && bb->BB_entry->BB_entry_name) entries++;
    if (entries <= 1) {
        ST *self = Primary_Entry_Sym;
        for (BB *bb = First_BB; bb && !self; bb = bb->BB_next)
            if ((bb->BB_flag & BBF_ENTRY) && bb->BB_entry) self = bb->BB_entry->BB_entry_name;
        IRA_Enter_Proc(self, &Regs_Used_Set);
        return;
    }
    Grow_IRA_Proc_Info(entries - 1);
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if ((bb->BB_flag & BBF_ENTRY) && bb->BB_entry && bb->BB_entry->BB_entry_name)
            IRA_Enter_Proc(bb->BB_entry->BB_entry_name, &Regs_Used_Set);
}
