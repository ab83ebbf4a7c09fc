// Taking the frame-pointer register out of allocation for a unit that keeps a frame pointer for
// the debugger: out of the run-wide sets, the register groups (their counts recomputed) and every
// allocatable class, with its save flags cleared. The machine-description restore after the unit
// puts every one of these back, so the next unit has the register again.
#include "regalloc/shared/reserve_fp.h"

#include "core/support/bitvec.h"
#include "core/md/dedicated_regs.h"
#include "core/md/registers.h"

namespace {

constexpr uint16_t CRF_ALLOC_GRA = 1u << 2;  // in the allocatable set
constexpr uint16_t CRF_ALLOC_IRA = 1u << 3;  // in the full allocator's potential set

void remove_overlaps(BV *set, int32_t fp) {
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
        if (r == fp || !BV_Bit(CRDT_Rows[fp].CRDT_non_overlap, r)) BV_Clear_Bit(set, r);
}

}  // namespace

void Reserve_FP_Register() {
    int32_t fp = MD_Dedicated.fp;
    if (fp <= 0 || fp >= CRDT_ROW_COUNT) return;
    CRDT &row = CRDT_Rows[fp];
    row.CRDT_flags &= uint16_t(~(CRF_PRESERVED | CRF_CLOBBERED));
    if (row.CRDT_flags & CRF_ALLOC_GRA) remove_overlaps(&MD_Run_Sets[1], fp);
    if (row.CRDT_flags & CRF_ALLOC_IRA) remove_overlaps(&MD_Run_Sets[0], fp);
    for (int32_t k = 0; k < REG_KIND_COUNT; k++)
        for (int32_t j = 0; j < 3; j++) {
            remove_overlaps(&MD_Kind_Sets[k][j], fp);
            MD_Kind_Counts[k][j] = BV_Count(&MD_Kind_Sets[k][j]);
        }
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++) {
        if (r != fp && BV_Bit(row.CRDT_non_overlap, r)) continue;
        CRDT_Rows[r].CRDT_flags &= uint16_t(~(CRF_ALLOC_GRA | CRF_ALLOC_IRA));
        for (int32_t c = 1; c < RCLASS_COUNT; c++)
            if ((RClass_Rows[c].RC_flags & RCF_ALLOCATABLE) && RClass_Rows[c].RC_set) BV_Clear_Bit(RClass_Rows[c].RC_set, r);
    }
}
