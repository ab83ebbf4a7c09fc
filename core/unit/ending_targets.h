// The blocks a block's ending names as branch targets, for the passes that walk a unit's edges
// from the endings themselves rather than from the flow lists.
#pragma once
#include <cstdint>

#include "core/unit/bb.h"

// Calls f with each block the ending of bb names as a branch target, in the ending's order: the
// target of a GOTO, DOHEAD or DOTAIL, LOGIF's branch 0 then branch 1, VARGOTO's table in its
// order. A missing target is skipped; a block named twice is passed twice. A RETURN, a block
// without an ending and a VARGOTO without a table give none: what such a VARGOTO may reach (the
// labels whose address is taken) each caller decides for itself.
template <typename F>
void For_Each_Ending_Target(BB *bb, F f) {
    switch (bb->BB_ending_type) {
    case BB_GOTO:
    case BB_DOHEAD:
    case BB_DOTAIL:
        if (BB_goto(bb)) f(BB_goto(bb));
        break;
    case BB_LOGIF:
        if (BB_branch(bb, 0)) f(BB_branch(bb, 0));
        if (BB_branch(bb, 1)) f(BB_branch(bb, 1));
        break;
    case BB_VARGOTO:
        for (intptr_t i = 0; BB_vargoto_branches(bb) && i < BB_vargoto_cnt(bb); i++)
            if (BB_vargoto_branches(bb)[i]) f(BB_vargoto_branches(bb)[i]);
        break;
    default:
        break;
    }
}
