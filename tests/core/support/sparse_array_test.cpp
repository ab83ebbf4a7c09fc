// Sparse arrays against a vector plus a set of touched indexes (fixed seeds), with reset and
// replace on both sides of the density rule, growth, and the dump of an empty array; the 32-bit
// form the same way.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "core/support/sparse_array.h"
#include "core/diag/trace.h"

namespace {

struct SaModel {
    std::vector<int32_t> v;
    std::set<int32_t> touched;
    int32_t iv;
};

void write(SA *sa, SaModel *m, int32_t i, int32_t x) {
    sa->values[i] = x;
    BV_Set_Bit(&sa->touched, i);
    m->v[size_t(i)] = x;
    m->touched.insert(i);
}

bool dense(const SaModel &m) { return 4 * m.touched.size() > m.v.size(); }

void expect_same(const SA &sa, const SaModel &m) {
    ASSERT_EQ(sa.size, m.v.size());
    for (size_t i = 0; i < m.v.size(); i++) ASSERT_EQ(sa.values[i], m.v[i]) << "entry " << i;
}

TEST(SparseArray, RandomSequencesMatchModel) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 100; round++) {
        uint32_t n = 1 + rng() % 120;
        int32_t iv = int32_t(rng() % 5) - 2;
        SA sa;
        SA_Init(&sa, n, iv);
        SaModel m{std::vector<int32_t>(n, iv), {}, iv};
        for (int k = 0; k < 200; k++) {
            int op = int(rng() % 10);
            if (op < 6) {
                write(&sa, &m, int32_t(rng() % m.v.size()), int32_t(rng() % 6) - 2);
            } else if (op == 6) {
                // An entry written without marking it: only a dense reset or replace sees it.
                int32_t i = int32_t(rng() % m.v.size());
                int32_t x = int32_t(rng() % 6) - 2;
                sa.values[i] = x;
                m.v[size_t(i)] = x;
            } else if (op == 7) {
                bool d = dense(m);
                EXPECT_EQ(SA_Is_Dense(&sa), d ? 1 : 0);
                for (size_t i = 0; i < m.v.size(); i++)
                    if (d || m.touched.count(int32_t(i))) m.v[i] = iv;
                m.touched.clear();
                SA_Reset(&sa);
            } else if (op == 8) {
                int32_t a = int32_t(rng() % 6) - 2, b = int32_t(rng() % 6) - 2;
                bool d = dense(m);
                for (size_t i = 0; i < m.v.size(); i++)
                    if ((d || m.touched.count(int32_t(i))) && m.v[i] == a) m.v[i] = b;
                SA_Replace(&sa, a, b);
            } else {
                uint32_t grow = uint32_t(m.v.size()) + rng() % 30;
                SA_Grow(&sa, grow);
                if (grow > m.v.size()) m.v.resize(grow, iv);
            }
            expect_same(sa, m);
            ASSERT_EQ(BV_Count(&sa.touched), int32_t(m.touched.size()));
        }
        SA_Free(&sa);
        EXPECT_EQ(sa.values, nullptr);
        EXPECT_EQ(sa.size, 0u);
    }
}

// 25 of 100 touched is sparse: replace of the initial value changes only touched entries.
// 26 is dense: untouched entries change too.
TEST(SparseArray, DensityBoundary) {
    for (int touched : {25, 26}) {
        SA sa;
        SA_Init(&sa, 100, 0);
        for (int32_t i = 0; i < touched; i++) {
            sa.values[i] = 0;
            BV_Set_Bit(&sa.touched, i);
        }
        SA_Replace(&sa, 0, 9);
        EXPECT_EQ(sa.values[0], 9);
        EXPECT_EQ(sa.values[99], touched == 26 ? 9 : 0) << touched;
        sa.values[99] = 4;  // written without marking
        SA_Reset(&sa);
        EXPECT_EQ(sa.values[0], 0);
        EXPECT_EQ(sa.values[99], touched == 26 ? 0 : 4) << touched;
        EXPECT_TRUE(BV_Is_Empty(&sa.touched));
        SA_Free(&sa);
    }
}

TEST(SparseArray, GrowNeverShrinks) {
    SA sa;
    SA_Init(&sa, 10, 7);
    SA_Grow(&sa, 5);
    EXPECT_EQ(sa.size, 10u);
    SA_Grow(&sa, 50);
    EXPECT_EQ(sa.size, 50u);
    EXPECT_EQ(sa.values[49], 7);
    EXPECT_EQ(sa.touched.nbits, 50);
    SA_Free(&sa);
}

// A freed array grows again like a new one (its touched set grows from no words at all).
TEST(SparseArray, GrowAfterFree) {
    SA sa;
    SA_Init(&sa, 10, 5);
    SA_Free(&sa);
    SA_Grow(&sa, 40);
    EXPECT_EQ(sa.size, 40u);
    EXPECT_EQ(sa.touched.nbits, 40);
    EXPECT_TRUE(BV_Is_Empty(&sa.touched));
    for (uint32_t i = 0; i < 40; i++) EXPECT_EQ(sa.values[i], 5);
    sa.values[39] = 1;
    BV_Set_Bit(&sa.touched, 39);
    SA_Reset(&sa);
    EXPECT_EQ(sa.values[39], 5);
    SA_Free(&sa);
}

TEST(SparseArray, PrintOfEmptyArray) {
    FILE *saved = Trace_File;
    Trace_File = tmpfile();
    SA sa;
    SA_Init(&sa, 0, 3);
    SA_Print(&sa, "tn classes");
    rewind(Trace_File);
    char buf[200] = {};
    size_t len = fread(buf, 1, sizeof buf - 1, Trace_File);
    buf[len] = 0;
    EXPECT_STREQ(buf, "tn classes\n(0=0% set elts out of [0]. iv=3)\n");
    fclose(Trace_File);
    Trace_File = saved;
    SA_Free(&sa);
}

// The 32-bit form against the same kind of model: writes marked and unmarked, reset on both
// sides of the density rule, growth keeping the written words and filling the new ones.
TEST(SparseArray, NarrowWordsMatchModel) {
    std::mt19937 rng(77);
    for (int round = 0; round < 100; round++) {
        uint32_t n = 1 + rng() % 120;
        uint32_t iv = rng() % 3;
        SA32 sa;
        SA32_Init(&sa, n, iv);
        std::vector<uint32_t> v(n, iv);
        std::set<uint32_t> touched;
        for (int k = 0; k < 200; k++) {
            int op = int(rng() % 10);
            uint32_t i = uint32_t(rng() % v.size());
            // Words above 2^31 too: a class word is kept whole.
            uint32_t x = rng() % 2 ? rng() % 6 : 0x80000000u | rng() % 6;
            if (op < 6) {
                sa.values[i] = x;
                BV_Set_Bit(&sa.touched, int32_t(i));
                v[i] = x;
                touched.insert(i);
            } else if (op == 6) {
                sa.values[i] = x;
                v[i] = x;
            } else if (op == 7) {
                bool d = 4 * touched.size() > v.size();
                for (size_t j = 0; j < v.size(); j++)
                    if (d || touched.count(uint32_t(j))) v[j] = iv;
                touched.clear();
                SA32_Reset(&sa);
            } else {
                uint32_t grow = uint32_t(v.size()) + rng() % 30;
                SA32_Grow(&sa, grow);
                if (grow > v.size()) v.resize(grow, iv);
            }
            ASSERT_EQ(sa.size, v.size());
            for (size_t j = 0; j < v.size(); j++) ASSERT_EQ(sa.values[j], v[j]) << "entry " << j;
            ASSERT_EQ(BV_Count(&sa.touched), int32_t(touched.size()));
        }
        SA32_Free(&sa);
        EXPECT_EQ(sa.values, nullptr);
        EXPECT_EQ(sa.size, 0u);
    }
}

}  // namespace
