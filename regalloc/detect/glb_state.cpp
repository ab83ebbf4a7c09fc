// The TN-to-global map and the rest of global detection's per-unit state. The map grows to 6/5
// of the TN count whenever a TN beyond it is asked about: rewrites make TNs after the map is
// built, and a reader that indexed the map directly would read past it.
#include "regalloc/detect/glb_state.h"

#include <cstring>

#include "core/diag/diag.h"
#include "core/ir/frame_segments.h"
#include "core/md/md_unit_setup.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/unit/tn.h"
#include "optimizer/flow/bb_lists.h"
#include "regalloc/detect/dead_code.h"
#include "regalloc/detect/dup_globals.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_rewrites.h"
#include "regalloc/detect/glb_tables.h"
#include "regalloc/detect/hoist_compares.h"
#include "regalloc/detect/gra_malloc.h"
#include "regalloc/detect/save_restore.h"

GLB_STATE Glb;

int32_t *grow_tn_gtn_map() {
    int64_t capacity = int64_t(Current_TN) * 6 / 5;
    if (capacity > INT32_MAX || capacity < Glb.tn_gtn_capacity)
        VX_FATAL_ERROR("Program too big: ran out of temporary names");
    if (capacity == Glb.tn_gtn_capacity) return Glb.tn_gtn;
    void *map = GRA_Heap_Realloc(Glb.tn_gtn, size_t(capacity > 0 ? capacity : 1) * sizeof(int32_t));
    if (!map) Report_Msg(MSG_OUT_OF_MEMORY, "grow_tn_gtn_map");
    Glb.tn_gtn = static_cast<int32_t *>(map);
    for (int64_t i = Glb.tn_gtn_capacity; i < capacity; i++) Glb.tn_gtn[i] = -1;
    Glb.tn_gtn_capacity = int32_t(capacity);
    return Glb.tn_gtn;
}

int32_t TN_Number_Gtn(int32_t n) {
    if (!Glb.tn_gtn || n <= 0) return -1;
    if (n >= Glb.tn_gtn_capacity) {
        // Only a TN that exists can be covered by growing; anything else is no global.
        if (n >= Current_TN) return -1;
        grow_tn_gtn_map();
        if (n >= Glb.tn_gtn_capacity) return -1;
    }
    return Glb.tn_gtn[n];
}

int32_t TN_Gtn(const TN *tn) {
    if (!tn || TN_Is_Literal(tn)) return -1;
    return TN_Number_Gtn(tn->TN_number);
}

void Set_TN_Gtn(int32_t n, int32_t value) {
    if (n <= 0 || !Glb.tn_gtn) return;
    if (n >= Glb.tn_gtn_capacity) grow_tn_gtn_map();
    if (n < Glb.tn_gtn_capacity) Glb.tn_gtn[n] = value;
}

TN *Gtn_TN(int32_t g) {
    if (g < 0 || g >= Glb.gtn_tn_len) return nullptr;
    int32_t n = Glb.gtn_tn[g];
    return n > 0 && n <= TN_Table_Capacity ? TN_Table[n] : nullptr;
}

int32_t Is_Special_Dedicated_TN(const TN *tn) {
    if (!tn || !(tn->TN_flags & TN_PARM)) return 0;
    if (tn == Sp_TN || tn == Near_Data_TN || tn == Near_Data2_TN || tn == Rp_TN || tn == Data_TN || tn == Arg_TN)
        return 1;
    if (tn == FP_tn && (Symbolic_Debug_Mode & 8)) return 1;
    if (tn == Frame_Segs[1].base_tn) return 1;
    if (tn == PIC_Base_TN && TOC_Flag) return 1;
    return 0;
}

int32_t Frame_Pointer_Rule() { return FP_tn && ((Symbolic_Debug_Mode & 8) || Frame_Segs[1].base_tn == FP_tn); }

void Free_Find_Globals_Sets() {
    BV_Free_Words(&Glb.defined_here);
    BV_Free_Words(&Glb.live_tns);
    BV_Free_Words(&Glb.referenced);
    Free_Dataflow_Work_Sets();
}

namespace {

void free_own_tables() {
    Free_Priority_Tables();
    GRA_Free(Glb.gtn_tn);
    Glb.gtn_tn = nullptr;
    Glb.gtn_tn_len = 0;
    GRA_Free(Glb.tn_gtn);
    Glb.tn_gtn = nullptr;
    Glb.tn_gtn_capacity = 0;
    GRA_Free(Glb.bbs);
    Glb.bbs = nullptr;
    Glb.bbs_len = 0;
    Free_Dataflow_Tables();
}

}  // namespace

void Free_Global_Tables() {
    free_own_tables();
    List_Free(&DFS_Entries);
    List_Free(&DFS_Exits);
    ARY_Free_Lists(&BB_Pred_Lists);
    ARY_Free_Lists(&BB_Succ_Lists);
}

// The block lists belong to the list chunks, which a test may have released already.
void Find_Globals_Reset() {
    Free_Find_Globals_Sets();
    free_own_tables();
    if (Glb.modified) BV_Destroy(Glb.modified);
    Glb = GLB_STATE{};
    Dead_Code_Reset();
    Save_Restore_Reset();
    Dup_Globals_Reset();
    Glb_Rewrites_Reset();
    Hoist_Compares_Reset();
}
