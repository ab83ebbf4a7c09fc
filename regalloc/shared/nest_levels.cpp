// Nest levels from the DOHEAD and DOTAIL markers, counted along the block chain. The first block
// that already has a level ends the walk, so levels an analysis has set are never overwritten;
// an unmatched DOTAIL ends it too, as the markers no longer say where a loop is.
#include "regalloc/shared/nest_levels.h"

#include <cstdint>

#include "core/unit/bb.h"

void Derive_Nest_Levels() {
    int32_t depth = 0;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if (bb->BB_nest != 0) return;
        if (bb->BB_ending_type == BB_DOTAIL) {
            if (depth == 0) return;
            depth--;
        }
        bb->BB_nest = int16_t(depth);
        // A level deeper than the field holds cannot be told apart from the one above it.
        if (bb->BB_ending_type == BB_DOHEAD && ++depth > INT16_MAX) return;
    }
}
