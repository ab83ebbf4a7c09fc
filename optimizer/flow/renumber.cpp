// Block numbers follow the chain from First_BB, so that numbers index per-block arrays densely.
#include "optimizer/flow/renumber.h"

#include "core/unit/bb.h"

void Renumber_BBs() {
    int32_t n = 0;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        ++n;
        bb->BB_id = n;
        bb->BB_num = n;
    }
}

void Renumber_BBs_And_Count() {
    Renumber_BBs();
    int32_t n = 0;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) ++n;
    BB_Count = n + 1;
}
