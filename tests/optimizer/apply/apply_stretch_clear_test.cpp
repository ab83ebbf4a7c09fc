// The sweep that takes cancelled pairs' expressions out of availability (Apply_Clear_Stretches)
// against clearing the same bits one at a time with Apply_Clear: every word, the vector's form
// aside, and the iteration state must come out the same. Each case is a row: the vectors by
// position (their kind), and the stretches; the vectors are of every form the families hold
// (sparse over ones or zeros, dense, turned dense), shorter than an expression, walked half-way,
// missing, or standing at two positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/support/bitvec.h"
#include "optimizer/apply/apply_walk.h"

namespace apply_stretch_clear_test {

constexpr int32_t BITS = 2048;  // 64 words: 17 words stored make a sparse vector dense

enum Kind : char {
    SPARSE_ONES = 'o',   // all ones but a few bits, sparse: what availability mostly is
    SPARSE_ZEROS = 'z',  // a few bits, sparse
    DENSE = 'd',         // a dense vector, every other bit set
    SHORT = 's',         // sparse ones of 100 bits: expressions past its end stay out
    WALKED = 'w',        // sparse ones whose iteration stands inside word 3
    MISSING = '-',       // no vector at the position
    SAME = '=',          // the vector of the position before
};

struct Case {
    const char *name;
    const char *kinds;  // one kind per position
    std::vector<APPLY_STRETCH> stretches;
};

BV *make(Kind k) {
    switch (k) {
    case SPARSE_ONES: {
        BV *v = BV_Create_Sparse(BITS, ~0u);
        for (int32_t e : {5, 40, 41, 700, 2047}) BV_Clear_Bit(v, e);
        return v;
    }
    case SPARSE_ZEROS: {
        BV *v = BV_Create_Sparse(BITS, 0);
        for (int32_t e : {3, 4, 40, 96, 97, 99, 1000, 1500}) BV_Set_Bit(v, e);
        return v;
    }
    case DENSE: {
        BV *v = BV_Create(BITS, 0);
        for (int32_t e = 0; e < BITS; e += 2) BV_Set_Bit(v, e);
        return v;
    }
    case SHORT: return BV_Create_Sparse(100, ~0u);
    case WALKED: {
        BV *v = BV_Create_Sparse(BITS, ~0u);
        BV_Start(v);
        for (int32_t n = 0; n < 100; n++) BV_Next(v);  // cursor on bit 99, bits 100..127 cached
        return v;
    }
    default: return nullptr;
    }
}

// The vectors of a case by position; `owned` holds each once.
std::vector<BV *> make_all(const char *kinds, std::vector<BV *> *owned) {
    std::vector<BV *> at;
    for (const char *k = kinds; *k; k++) {
        if (*k == SAME && !at.empty()) {
            at.push_back(at.back());
            continue;
        }
        BV *v = make(Kind(*k));
        at.push_back(v);
        if (v) owned->push_back(v);
    }
    return at;
}

uint32_t word(const BV *v, int32_t w) { return BV_Is_Sparse(v) ? BV_Sparse_Word(v, w) : v->words[w]; }

// Every stretch over `count` blocks of its own expressions, for the cases with many.
std::vector<APPLY_STRETCH> many(int32_t count, int32_t positions) {
    std::vector<APPLY_STRETCH> s;
    uint32_t x = 12345;
    for (int32_t n = 0; n < count; n++) {
        x = x * 1103515245u + 12345u;
        int32_t from = int32_t((x >> 8) % uint32_t(positions));
        x = x * 1103515245u + 12345u;
        int32_t to = from + 1 + int32_t((x >> 8) % uint32_t(positions - from));
        x = x * 1103515245u + 12345u;
        s.push_back({from, to, int32_t((x >> 8) % BITS)});
    }
    return s;
}

const std::vector<Case> &cases() {
    static const std::vector<Case> table = {
        {"one stretch over sparse ones", "ooooo", {{1, 4, 37}}},
        {"a bit already clear, and bit 0", "ooo", {{0, 3, 5}, {0, 2, 0}}},
        {"the same expression twice, overlapping and end to end", "oooooo",
         {{0, 4, 60}, {2, 5, 60}, {5, 6, 60}}},
        {"an empty and a reversed stretch do nothing", "ooo", {{1, 1, 9}, {2, 1, 9}}},
        {"expressions of one word and of others", "oooo",
         {{0, 4, 64}, {0, 4, 65}, {1, 3, 95}, {1, 4, 96}, {0, 2, 2047}}},
        {"every form of vector", "ozdsw-o=",
         {{0, 8, 3}, {0, 8, 40}, {1, 7, 97}, {2, 6, 99}, {0, 8, 1000}, {3, 5, 2046}}},
        {"past the end of a short vector", "oso", {{0, 3, 50}, {0, 3, 150}}},
        {"a short vector first, wider ones after it", "soz", {{0, 3, 50}, {0, 3, 150}, {1, 3, 1999}}},
        {"before, at and after a walk's cursor", "w",
         {{0, 1, 98}, {0, 1, 99}, {0, 1, 100}, {0, 1, 127}, {0, 1, 128}}},
        {"a position reached twice", "o=o=", {{0, 4, 77}, {1, 3, 78}}},
        {"gaps with nothing to clear", "oooooooooo", {{0, 2, 8}, {6, 8, 9}, {9, 10, 10}}},
        {"clears that make sparse vectors dense", "ooooo",
         [] {
             std::vector<APPLY_STRETCH> s;
             for (int32_t w = 0; w < 40; w++) s.push_back({0, 5, 32 * w + (w % 32)});
             return s;
         }()},
        {"many stretches over every form", "ozdswo=dzo-oooswzdoo", many(300, 20)},
    };
    return table;
}

TEST(ApplyStretchClear, SameAsOneBitAtATime) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<BV *> mine, theirs;
        std::vector<BV *> swept = make_all(c.kinds, &mine);
        std::vector<BV *> bitwise = make_all(c.kinds, &theirs);
        Apply_Clear_Stretches(swept, c.stretches);
        for (const APPLY_STRETCH &s : c.stretches)
            for (int32_t k = s.from; k < s.to; k++) Apply_Clear(bitwise[size_t(k)], s.e);
        ASSERT_EQ(mine.size(), theirs.size());
        for (size_t n = 0; n < mine.size(); n++) {
            SCOPED_TRACE("vector " + std::to_string(n));
            const BV *a = mine[n], *b = theirs[n];
            ASSERT_EQ(a->nbits, b->nbits);
            for (int32_t w = 0; w < BV_Nwords(a); w++) ASSERT_EQ(word(a, w), word(b, w)) << "word " << w;
            EXPECT_EQ(a->cursor, b->cursor);
            EXPECT_EQ(a->cache, b->cache);
        }
        for (BV *v : mine) BV_Destroy(v);
        for (BV *v : theirs) BV_Destroy(v);
    }
}

// The walk goes on from where it stood and no longer meets what was cleared.
TEST(ApplyStretchClear, WalkGoesOnWithoutTheClearedBits) {
    BV *v = make(WALKED);
    Apply_Clear_Stretches({v}, {{0, 1, 100}, {0, 1, 101}, {0, 1, 120}, {0, 1, 130}});
    std::vector<int32_t> next;
    for (int32_t n = 0; n < 5; n++) next.push_back(BV_Next(v));
    EXPECT_EQ(next, (std::vector<int32_t>{102, 103, 104, 105, 106}));
    for (int32_t n = 0; n < 13; n++) BV_Next(v);
    EXPECT_EQ(BV_Next(v), 121);
    BV_Destroy(v);
}

}  // namespace apply_stretch_clear_test
