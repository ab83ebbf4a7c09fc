// The block's instructions in list order as an array beside the list. The allocator's long
// walks (the renumbering after spill code, the searches for a TN's next use) follow it, so that
// the processor fetches the instructions ahead instead of waiting on each link in turn.
// The array is only a guess, kept up where the walks pass: every step is checked against the
// link it stands for, and where the list has changed (spill code went in, an instruction moved
// or went) the array is mended on the spot, so a walk visits exactly the list whatever it holds.
#include "regalloc/local/lra_local.h"

#include "codegen/cgins.h"
#include "core/unit/bb.h"

LRA_ORDER LRA_Order;

namespace lra_order_impl {

// How far a walk looks ahead in the array for the instruction the links lead to, and how far
// around an instruction's number LRA_Order_Find looks for it.
constexpr size_t LOOK_AHEAD = 16;
constexpr size_t LOOK_AROUND = 8;

}  // namespace lra_order_impl

using namespace lra_order_impl;

void LRA_Order_Reset() {
    LRA_Order.bb = nullptr;
    LRA_Order.at.clear();
}

void LRA_Order_Start(const BB *bb) {
    LRA_Order.bb = bb;
    LRA_Order.at.clear();
}

size_t LRA_Order_Find(const CGINS *c) {
    const std::vector<CGINS *> &at = LRA_Order.at;
    if (!c || LRA_Order.bb != LRA_Block.bb || at.empty()) return LRA_ORDER_NONE;
    size_t h = c->CGINS_seq;
    for (size_t d = 0; d <= LOOK_AROUND; d++) {
        if (h + d < at.size() && at[h + d] == c) return h + d;
        if (d && h >= d && h - d < at.size() && at[h - d] == c) return h - d;
    }
    return LRA_ORDER_NONE;
}

CGINS *LRA_Order_Mend(size_t *i, CGINS *n) {
    std::vector<CGINS *> &at = LRA_Order.at;
    size_t k = *i;
    if (!n) {
        at.resize(k + 1);
        return nullptr;
    }
    // What the array holds before n is gone from here (removed, or moved elsewhere).
    for (size_t d = 2; d <= LOOK_AHEAD && k + d < at.size(); d++) {
        if (at[k + d] != n) continue;
        at.erase(at.begin() + std::ptrdiff_t(k + 1), at.begin() + std::ptrdiff_t(k + d));
        *i = k + 1;
        return n;
    }
    // n went in here. A copy of an instruction moved here stays further on until a walk finds
    // it out of place; an array grown far past the list is dropped.
    if (at.size() > 2 * size_t(LRA_Block.exit_cycle) + 1024) {
        LRA_Order_Start(LRA_Order.bb);
        at.push_back(n);
        *i = 0;
        return n;
    }
    at.insert(at.begin() + std::ptrdiff_t(k + 1), n);
    *i = k + 1;
    return n;
}
