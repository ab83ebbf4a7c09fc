// What the local allocator still lacks: spilling, instruction motion and the branch clean-up.
// Until they exist, these stand-ins keep every block correct: the motions answer that nothing
// moved, the restore points stay unset (nothing is restored), and a block whose ranges need a
// register that no free one can give is handed to the simple binder (lra_allocate_bb catches the
// exception, nothing else may).
#include "regalloc/local/lra_local.h"

#include "core/unit/bb.h"

// Missing: moving a definition down to its first use. Nothing moves.
int32_t Move_Def_To_Use(LRA_LR *, int32_t) { return 0; }

// Missing: the restore points of live-out values. No spill code is made, so none is needed.
void Liveout_Restore_Point() {
    LRA_Block.liveout_restore = nullptr;
    LRA_Block.liveout_restore_lock = nullptr;
}

// Missing: the spill homes. None is ever given out, so none comes back.
void Release_Spill_Home(TN *) {}

// Missing: the deletion of branches to the next block at the unit's end. Branches stay.
void Delete_Branches_To_Next() {}

// Missing: spilling a holder to free a register. The block goes to the simple binder.
int32_t get_reg_by_spilling(LRA_LR *, CGINS *) {
    throw LRA_SPILL_NEEDED{LRA_Block.bb ? LRA_Block.bb->BB_num : -1};
}

// Missing: splitting a call-crossing range around its calls. The block goes to the simple
// binder.
int32_t split_lr_at_calls(LRA_LR *) {
    throw LRA_SPILL_NEEDED{LRA_Block.bb ? LRA_Block.bb->BB_num : -1};
}
