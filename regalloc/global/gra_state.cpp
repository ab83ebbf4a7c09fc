// The unit-wide work state of the full global allocator and its run-wide items, with the two
// block questions every step asks: the block of a number and whether its calls count.
#include "regalloc/global/gra_lr.h"

#include <cstring>

#include "core/unit/bb.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_cut_edges.h"
#include "regalloc/global/gra_ref_bits.h"

GRA_STATE Gra;
uint8_t Class_Conflict[12][12];
int32_t Class_Conflict_Made = 0;
REGSET Gra_Scratch[4];
int32_t GRA_First_Unit = 1;
int32_t Pair_Class_Active = 0;

BB *Gra_BB(int32_t bb_num) {
    return Glb.bbs && bb_num >= 1 && bb_num < Glb.bbs_len ? Glb.bbs[bb_num] : nullptr;
}

int32_t Gra_Counting_Call_BB(int32_t bb_num) {
    BB *bb = Gra_BB(bb_num);
    if (!bb || !(bb->BB_flag & BBF_HAS_CALL)) return 0;
    if (Gra.all_call_blocks_count) return 1;
    return Gra.call_bbs.words && bb_num < Gra.call_bbs.nbits && BV_Bit(&Gra.call_bbs, bb_num);
}

void GRA_State_Reset() {
    std::memset(&Gra, 0, sizeof Gra);
    Gra.all_call_blocks_count = 1;
    Gra.color_hint = -1;
    std::memset(Class_Conflict, 0, sizeof Class_Conflict);
    Class_Conflict_Made = 0;
    GRA_First_Unit = 1;
    Pair_Class_Active = 0;
    Gra_Call_Safe = Gra_Restricted_At_Call = 0;
    gra_ref_bits_end();
    cut_edges_reset();
}
