// Small reads and writes of global detection's per-block tables as the allocator's binding and
// renaming steps need them: one global's bit in a block's set, a register with
// its overlaps out of a register set, and the end of a TN's life as a global.
#pragma once
#include <cstdint>

#include "core/support/bitvec.h"
#include "core/unit/bb.h"
#include "optimizer/flow/bb_lists.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/global/gra_ref_bits.h"
#include "regalloc/shared/regset.h"

inline int32_t gra_bb_count() { return BB_Count > 1 ? BB_Count - 1 : 0; }

// A block's predecessor and successor lists by number (none for a number outside the lists).
inline const LIST *gra_preds_of(int32_t n) {
    return n >= 0 && uint32_t(n) < BB_Pred_Lists.count ? &BB_Pred_Lists.lists[n] : nullptr;
}
inline const LIST *gra_succs_of(int32_t n) {
    return n >= 0 && uint32_t(n) < BB_Succ_Lists.count ? &BB_Succ_Lists.lists[n] : nullptr;
}

inline BV *gra_set_of(BV_ARRAY *sets, int32_t n) {
    return sets->base && n >= int32_t(sets->lower) && n < int32_t(sets->lower + sets->count)
               ? BV_Array_At(sets, uint32_t(n))
               : nullptr;
}

inline int32_t gra_in(BV_ARRAY *sets, int32_t n, int32_t g) {
    BV *s = gra_set_of(sets, n);
    return s && g >= 0 && g < s->nbits && BV_Bit(s, g) ? 1 : 0;
}

inline void gra_put(BV_ARRAY *sets, int32_t n, int32_t g) {
    BV *s = gra_set_of(sets, n);
    if (s && g >= 0 && g < s->nbits) BV_Set_Bit(s, g);
    gra_ref_bits_note(n, g);
    if (sets == &LIVEIN || sets == &LIVEOUT) Gra_Ref_Bits.live_writes++;
}

inline void gra_drop(BV_ARRAY *sets, int32_t n, int32_t g) {
    BV *s = gra_set_of(sets, n);
    if (s && g >= 0 && g < s->nbits) BV_Clear_Bit(s, g);
    gra_ref_bits_note(n, g);
    if (sets == &LIVEIN || sets == &LIVEOUT) Gra_Ref_Bits.live_writes++;
}

// A call block whose calls are rare: it has the call flag but stays out of the call-block set.
inline int32_t gra_rare_call_bb(int32_t n) {
    BB *bb = Gra_BB(n);
    return bb && (bb->BB_flag & BBF_HAS_CALL) && !Gra_Counting_Call_BB(n) ? 1 : 0;
}

// The TN stops being a global: its map entry -1, and the global keeps no TN.
void gra_drop_global_tn(int32_t g, const TN *tn);
