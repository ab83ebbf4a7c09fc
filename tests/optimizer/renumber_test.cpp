// Block numbering follows the chain: after blocks were removed or moved, numbers are dense
// again, 1 to n in chain order, in both the id and the printed number.
#include <gtest/gtest.h>

#include <vector>

#include "core/unit/bb.h"
#include "optimizer/flow/renumber.h"

namespace {

TEST(RenumberBBs, NumbersFollowTheChain) {
    // Chains given as the blocks' old numbers; the same numbers are given back 1..n.
    const std::vector<std::vector<int32_t>> chains = {{}, {7}, {5, 2, 9}, {1, 2, 3}};
    for (const std::vector<int32_t> &old : chains) {
        std::vector<BB> blocks(old.size());
        for (size_t i = 0; i < old.size(); i++) {
            blocks[i] = BB{};
            blocks[i].BB_id = blocks[i].BB_num = old[i];
            blocks[i].BB_next = i + 1 < old.size() ? &blocks[i + 1] : nullptr;
        }
        BB *saved = First_BB;
        First_BB = old.empty() ? nullptr : &blocks[0];
        Renumber_BBs();
        First_BB = saved;
        for (size_t i = 0; i < old.size(); i++) {
            EXPECT_EQ(blocks[i].BB_id, int32_t(i + 1));
            EXPECT_EQ(blocks[i].BB_num, int32_t(i + 1));
        }
    }
}

}  // namespace
