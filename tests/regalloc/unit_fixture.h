// Global detection run on a hand-built unit up to its first data flow (flow lists and orders,
// the global map and numbering, exposed definitions, liveness and reaching), as the allocators'
// tests find the unit before they act on it.
#pragma once
#include <cstddef>

#include "core/unit/bb.h"
#include "optimizer/flow/bb_lists.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/detect/gra_malloc.h"

namespace unitfix {

inline void Detect_First_Flow() {
    Build_Pred_Succ_Lists();
    Build_DFS_Orders();
    GRA_Free(Glb.bbs);
    Glb.bbs = static_cast<BB **>(GRA_Malloc(sizeof(BB *) * size_t(BB_Count)));
    Init_Find_Globals();
    Init_Global_TN_Map();
    Renumber_Globals();
    Init_Glb_Dataflow_Sets();
    Compute_Initial_EDEF();
    Compute_Liveness();
    Compute_Reaching();
}

}  // namespace unitfix
