// The slab arena hands out aligned blocks that never overlap, across slabs of every size up to
// and past the huge ones, including blocks larger than a slab; after a release it starts over.
// Both ways are checked: carved from slabs, and one allocation per block.
#include <gtest/gtest.h>

#include "assembler/frame/slabs.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Given {
    unsigned char *at;
    size_t size;
    unsigned char fill;
};

void fill_and_check(SlabArena &arena) {
    // Sizes from 1 byte to past a huge slab, in a mix that crosses every slab boundary.
    const size_t sizes[] = {1, 7, 16, 24, 100, 4000, 65536, 3, SLAB_HUGE + 5, 17, 300000, 9};
    std::vector<Given> given;
    for (int round = 0; round < 400; ++round) {
        size_t size = sizes[round % (sizeof sizes / sizeof sizes[0])];
        if (size > 100000 && round > 40) size = 1000;  // only a few very large blocks
        auto *p = static_cast<unsigned char *>(arena.alloc(size));
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << "block " << round;
        unsigned char fill = static_cast<unsigned char>(round * 37 + 1);
        memset(p, fill, size);
        given.push_back({p, size, fill});
    }
    // A later block overwriting an earlier one shows as a changed byte.
    for (size_t i = 0; i < given.size(); ++i) {
        const Given &g = given[i];
        for (size_t k = 0; k < g.size; k += (g.size > 4096 ? 509 : 1))
            ASSERT_EQ(g.at[k], g.fill) << "block " << i << " byte " << k;
        ASSERT_EQ(g.at[g.size - 1], g.fill) << "block " << i;
    }
}

TEST(SlabArena, BlocksAreAlignedAndApartInBothWaysAndAfterARelease) {
    for (bool separate : {false, true}) {
        SCOPED_TRACE(separate ? "one allocation per block" : "carved from slabs");
        SlabArena arena(256, separate);
        fill_and_check(arena);
        arena.release();
        fill_and_check(arena);
        arena.release();
    }
}

TEST(SlabArena, HugeSlabsAreAlignedToTheirSize) {
    void *p = slab_alloc(SLAB_HUGE);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % SLAB_HUGE, 0u);
    memset(p, 1, SLAB_HUGE);
    free(p);
}

}  // namespace

namespace {
// Blocks from the shared huge slabs: 16-byte aligned and apart across several slabs, a block
// that no slab could hold refused, and after the last share is given back a new share starts
// over with blocks that work as well.
TEST(BulkBlocks, AlignedApartAndRefusedWhenTooLarge) {
    for (int round = 0; round < 2; ++round) {
        bulk_join();
        const size_t sizes[] = {4096, 4100, 8204, 1, 40000};
        std::vector<Given> given;
        size_t total = 0;
        for (int i = 0; total < 3 * SLAB_HUGE; ++i) {
            size_t size = sizes[i % (sizeof sizes / sizeof sizes[0])];
            auto *p = static_cast<unsigned char *>(bulk_block(size));
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << "block " << i;
            unsigned char fill = static_cast<unsigned char>(i * 29 + round);
            memset(p, fill, size);
            given.push_back({p, size, fill});
            total += size;
        }
        EXPECT_EQ(bulk_block(SLAB_HUGE), nullptr);
        for (size_t i = 0; i < given.size(); ++i) {
            const Given &g = given[i];
            ASSERT_EQ(g.at[0], g.fill) << "block " << i;
            ASSERT_EQ(g.at[g.size - 1], g.fill) << "block " << i;
        }
        for (const Given &g : given) bulk_free(g.at);
        bulk_leave();
    }
}
}  // namespace
