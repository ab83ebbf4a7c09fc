// The arenas against a simple model: every live allocation keeps its own bytes, is aligned and
// zero-filled; releases call the clean-up routines newest first and free each block once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "core/support/memory.h"
#include "tests/core/vxcgen_in_process.h"

namespace {

struct Live {
    unsigned char *p;
    size_t size;
    unsigned char fill;
};

bool aligned(const void *p, size_t a) { return reinterpret_cast<uintptr_t>(p) % a == 0; }

TEST(Arena, SmallAndLargeAllocationsMatchAModel) {
    InProcess ip;
    std::mt19937 rng(12345);
    std::vector<Live> live;
    for (int i = 0; i < 3000; i++) {
        size_t size;
        switch (rng() % 10) {
        case 0: size = 0; break;
        case 1: size = MEM_CHUNK_SIZE + rng() % 9000; break;  // larger than a chunk
        case 2: size = 1 + rng() % 4; break;
        default: size = 1 + rng() % 600; break;
        }
        unsigned char *p = static_cast<unsigned char *>(pu_alloc(size));
        ASSERT_TRUE(aligned(p, size > 4 ? 8 : 4)) << "size " << size;
        for (size_t k = 0; k < size; k++) ASSERT_EQ(p[k], 0) << "not zero-filled, size " << size;
        unsigned char fill = static_cast<unsigned char>(1 + i % 250);
        memset(p, fill, size);
        live.push_back({p, size, fill});
    }
    for (const Live &l : live)
        for (size_t k = 0; k < l.size; k++) ASSERT_EQ(l.p[k], l.fill) << "allocations overlap";
}

TEST(Arena, ChunkGrowthAndExactLargeChunk) {
    InProcess ip;
    pu_alloc(8);
    char *first_chunk = PU_Arena.chunk;
    // A request above a chunk gets a chunk of exactly its size.
    char *big = static_cast<char *>(pu_alloc(20000));
    EXPECT_NE(PU_Arena.chunk, first_chunk);
    EXPECT_EQ(big, PU_Arena.chunk);
    EXPECT_EQ(PU_Arena.remaining, 0);
    ASSERT_NE(PU_Arena.list, nullptr);
    EXPECT_EQ(PU_Arena.list->block, first_chunk);  // the old chunk is retired to the list
    // The next small request starts a chunk of the ordinary size; the large one is on the list.
    pu_alloc(4);
    EXPECT_EQ(PU_Arena.remaining, int64_t(MEM_CHUNK_SIZE) - 4);
    EXPECT_EQ(PU_Arena.list->block, big);
}

TEST(Arena, AlignmentAndSizeRules) {
    InProcess ip;
    char *a = static_cast<char *>(pu_alloc(1));  // a fresh chunk: the cursor is then 4 past 8
    EXPECT_TRUE(aligned(a, 4));
    int64_t before = PU_Arena.remaining;
    char *b = static_cast<char *>(pu_alloc(5));  // rounded to 8, padded to an 8 boundary
    EXPECT_TRUE(aligned(b, 8));
    EXPECT_EQ(b - a, 8);
    EXPECT_EQ(before - PU_Arena.remaining, 12);
    char *cursor = PU_Arena.cursor;
    before = PU_Arena.remaining;
    EXPECT_EQ(pu_alloc(0), cursor);  // size 0 returns the cursor and uses nothing
    EXPECT_EQ(PU_Arena.remaining, before);
    void **pp = static_cast<void **>(perm_alloc(sizeof(void *) * 3));
    EXPECT_TRUE(aligned(pp, alignof(void *)));
}

std::vector<void *> cleaned;
void record_cleanup(void *block) { cleaned.push_back(block); }

TEST(Arena, ReleaseCallsCleanupsNewestFirstAndKeepsTheCurrentChunk) {
    InProcess ip;
    cleaned.clear();
    char *kept = static_cast<char *>(pass_alloc(64));
    memset(kept, 7, 64);
    void *b1 = malloc(10), *b2 = malloc(20), *b3 = malloc(30);
    pass_mark(b1, record_cleanup);
    pass_mark(b2, nullptr);
    pass_mark(b3, record_cleanup);
    pass_release();
    EXPECT_EQ(cleaned, (std::vector<void *>{b3, b1}));
    EXPECT_EQ(Pass_Arena.list, nullptr);
    // What was cut from the current chunk stays valid and is not handed out again.
    EXPECT_EQ(kept[63], 7);
    char *next = static_cast<char *>(pass_alloc(16));
    EXPECT_GE(next, kept + 64);
    cleaned.clear();
    pass_release();  // a second release frees nothing
    EXPECT_TRUE(cleaned.empty());
}

TEST(Arena, ArenasAreIndependent) {
    InProcess ip;
    cleaned.clear();
    temp_mark(malloc(8), record_cleanup);
    pu_mark(malloc(8), record_cleanup);
    temp_release();
    EXPECT_EQ(cleaned.size(), 1u);
    EXPECT_NE(PU_Arena.list, nullptr);
    pu_release();
    EXPECT_EQ(cleaned.size(), 2u);
}

TEST(Arena, ManyMarksSpanSeveralPoolBlocks) {
    InProcess ip;
    cleaned.clear();
    const int n = 3 * int(MEM_CHUNK_SIZE / sizeof(MEM_MARK));
    for (int i = 0; i < n; i++) perm_mark(malloc(1), record_cleanup);
    perm_release();
    EXPECT_EQ(int(cleaned.size()), n);
}

// A unit marks and releases blocks over and over (each block's scheduling marks one): the marks
// of one round take the records that the round before gave back, and a clean-up that marks into
// another arena while its own is being released gets a record of its own.
void mark_into_temp(void *) { temp_mark(malloc(4), record_cleanup); }

std::set<MEM_MARK *> records(const MEM_ARENA &arena) {
    std::set<MEM_MARK *> held;
    for (MEM_MARK *m = arena.list; m; m = m->next) held.insert(m);
    return held;
}

TEST(Arena, ReleasedMarkRecordsAreTakenAgain) {
    InProcess ip;
    cleaned.clear();
    for (int i = 0; i < 3; i++) pass_mark(malloc(4), nullptr);
    const std::set<MEM_MARK *> first = records(Pass_Arena);
    for (int round = 0; round < 50; round++) {
        pass_release();
        for (int i = 0; i < 3; i++) pass_mark(malloc(4), nullptr);
        ASSERT_EQ(records(Pass_Arena), first) << "round " << round;
    }
    pass_release();
    pu_mark(malloc(4), mark_into_temp);
    pu_mark(malloc(4), mark_into_temp);
    pu_release();
    EXPECT_EQ(records(Temp_Arena).size(), 2u);
    temp_release();
    EXPECT_EQ(cleaned.size(), 2u);
}

TEST(Arena, NullBlockIsFatal) {
    InProcess ip;
    CaptureFd err(2);
    EXPECT_EQ(exit_status_of([] { pu_mark(nullptr, nullptr); }), MSG_FATAL_TEXT);
    EXPECT_NE(err.text().find("Out of memory in mem_mark"), std::string::npos) << err.text();
}

TEST(ClearRealloc, ZeroesOnlyTheGrownPart) {
    InProcess ip;
    unsigned char *p = static_cast<unsigned char *>(malloc(16));
    memset(p, 0xAB, 16);
    p = static_cast<unsigned char *>(clear_realloc(p, 64, 16));
    for (int i = 0; i < 16; i++) EXPECT_EQ(p[i], 0xAB);
    for (int i = 16; i < 64; i++) EXPECT_EQ(p[i], 0);
    memset(p, 0xCD, 64);
    p = static_cast<unsigned char *>(clear_realloc(p, 8, 64));  // smaller: nothing zeroed
    for (int i = 0; i < 8; i++) EXPECT_EQ(p[i], 0xCD);
    int *q = static_cast<int *>(clear_realloc_n(nullptr, 10, sizeof(int), 0));
    for (int i = 0; i < 10; i++) EXPECT_EQ(q[i], 0);
    q = static_cast<int *>(clear_realloc_n(q, 20, sizeof(int), 10));
    for (int i = 0; i < 20; i++) EXPECT_EQ(q[i], 0);
    free(q);
    free(p);
}

}  // namespace
