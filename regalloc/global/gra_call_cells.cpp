// The counting calls of a block's chain, searched from a cell: the allocator asks whether a value
// crosses a call between two points of a block, so every search stays inside the cell's block
// (a block's chain ends in null on both sides).
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/shared/counting_call.h"

INSCH *call_at_or_after_insch(INSCH *cell) {
    for (INSCH *c = cell; c; c = c->INSCH_next)
        if (c->INSCH_ins && Is_Counting_Call(c->INSCH_ins)) return c;
    return nullptr;
}

INSCH *next_call_insch(INSCH *cell) {
    return cell ? call_at_or_after_insch(cell->INSCH_next) : nullptr;
}

// Without a cell the search starts at the block's last cell and includes it; from a cell it starts
// at the cell before, since a call that is itself the use is not a call before the use.
INSCH *prev_call_insch(INSCH *cell, BB *bb) {
    INSCH *c = cell ? cell->INSCH_prev : (bb ? bb->BB_lastINSCH : nullptr);
    for (; c; c = c->INSCH_prev)
        if (c->INSCH_ins && Is_Counting_Call(c->INSCH_ins)) return c;
    return nullptr;
}
