// Bit vectors against std::vector<bool>: randomised sequences of every operation (fixed seeds),
// walks during which bits change, backward walks, tail bits after complements, resizing both
// ways and arrays; sparse vectors against dense ones word for word, tail bits included; then the
// edge cases one by one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/support/bitvec.h"
#include "core/support/memory.h"
#include "core/diag/trace.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

using Model = std::vector<bool>;

void expect_same(const BV &bv, const Model &m) {
    ASSERT_EQ(bv.nbits, int32_t(m.size()));
    ASSERT_EQ(BV_Nwords(&bv), BV_Words_For(bv.nbits));
    for (size_t i = 0; i < m.size(); i++) ASSERT_EQ(BV_Bit(&bv, int32_t(i)), int(m[i])) << "bit " << i;
}

int32_t model_count(const Model &m) {
    int32_t n = 0;
    for (bool b : m) n += b;
    return n;
}

int32_t model_next(const Model &m, int32_t i) {
    if (i < 0) return -1;
    for (size_t k = size_t(i); k < m.size(); k++)
        if (m[k]) return int32_t(k);
    return -1;
}

// Sets random bits of a vector and its model (roughly density / 8 of them).
void randomise(BV *bv, Model *m, std::mt19937 &rng, int density) {
    for (int32_t i = 0; i < bv->nbits; i++) {
        bool on = int(rng() % 8) < density;
        (*m)[size_t(i)] = on;
        if (on)
            BV_Set_Bit(bv, i);
        else
            BV_Clear_Bit(bv, i);
    }
}

TEST(BitVector, RandomSetAlgebraMatchesModel) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; round++) {
        int32_t n = int32_t(rng() % 200);
        BV a, b, c;
        BV_Init(&a, n, 0);
        BV_Init(&b, n + int32_t(rng() % 40), 0);  // the other operands may be longer
        BV_Init(&c, n + int32_t(rng() % 40), 0);
        Model ma(size_t(a.nbits)), mb(size_t(b.nbits)), mc(size_t(c.nbits));
        randomise(&a, &ma, rng, int(rng() % 9));
        randomise(&b, &mb, rng, int(rng() % 9));
        randomise(&c, &mc, rng, int(rng() % 9));
        int op = int(rng() % 13);
        for (size_t i = 0; i < ma.size(); i++) {
            switch (op) {
            case 0: ma[i] = mb[i]; break;
            case 1: ma[i] = mb[i] && mc[i]; break;
            case 2: ma[i] = mb[i] || mc[i]; break;
            case 3: ma[i] = mb[i] != mc[i]; break;
            case 4: ma[i] = mb[i] && !mc[i]; break;
            case 5: ma[i] = ma[i] && mb[i]; break;
            case 6: ma[i] = ma[i] || mb[i]; break;
            case 7: ma[i] = ma[i] && !mb[i]; break;
            case 8: ma[i] = ma[i] || !mb[i]; break;
            case 9: ma[i] = !mb[i]; break;
            case 10: ma[i] = false; break;
            case 11: ma[i] = true; break;
            default: break;
            }
        }
        switch (op) {
        case 0: BV_Assign(&a, &b); break;
        case 1: BV_And(&a, &b, &c); break;
        case 2: BV_Or(&a, &b, &c); break;
        case 3: BV_Xor(&a, &b, &c); break;
        case 4: BV_Diff(&a, &b, &c); break;
        case 5: BV_And_With(&a, &b); break;
        case 6: BV_Or_With(&a, &b); break;
        case 7: BV_Diff_With(&a, &b); break;
        case 8: BV_Or_Not_With(&a, &b); break;
        case 9: BV_Not(&a, &b); break;
        case 10: BV_Clear_All(&a); break;
        case 11: BV_Set_All(&a); break;
        default: break;
        }
        expect_same(a, ma);
        EXPECT_EQ(BV_Count(&a), model_count(ma)) << "op " << op;
        EXPECT_EQ(BV_Is_Empty(&a), model_count(ma) == 0);
        EXPECT_EQ(BV_Is_Full(&a), model_count(ma) == n);
        // Queries against b over a's length.
        bool eq = true, inter = false;
        int32_t first_common = -1;
        for (size_t i = 0; i < ma.size(); i++) {
            eq = eq && ma[i] == mb[i];
            if (ma[i] && mb[i] && first_common < 0) first_common = int32_t(i);
            inter = inter || (ma[i] && mb[i]);
        }
        EXPECT_EQ(BV_Equal(&a, &b), eq);
        EXPECT_EQ(BV_Intersects(&a, &b), inter);
        EXPECT_EQ(BV_First_Common(&a, &b), first_common);
        // A longer second operand keeps its members beyond a's length.
        expect_same(b, mb);
        for (int k = 0; k < 5; k++) {
            int32_t i = int32_t(rng() % (n + 2)) - 1;
            EXPECT_EQ(BV_Find_Next(&a, i), i >= n ? -1 : model_next(ma, i)) << "from " << i;
        }
        BV_Free_Words(&a);
        BV_Free_Words(&b);
        BV_Free_Words(&c);
    }
}

// Long sequences on the same three vectors: complements and BV_Set_All leave tail bits set,
// and every later operation (resizing, queries, walks both ways, set algebra with aliased
// operands) must behave as if they were not there.
TEST(BitVector, LongSequencesKeepTailBitsInvisible) {
    std::mt19937 rng(31337);
    for (int round = 0; round < 40; round++) {
        int32_t n = int32_t(rng() % 100);
        BV v[3];
        Model m[3];
        for (int k = 0; k < 3; k++) {
            BV_Init(&v[k], n, 0);
            m[k].assign(size_t(n), false);
        }
        for (int step = 0; step < 150; step++) {
            int a = int(rng() % 3), b = int(rng() % 3), c = int(rng() % 3);
            int op = int(rng() % 16);
            size_t len = size_t(n);
            switch (op) {
            case 0:
            case 1:
                if (n) {
                    int32_t i = int32_t(rng() % len);
                    bool on = op == 0;
                    on ? BV_Set_Bit(&v[a], i) : BV_Clear_Bit(&v[a], i);
                    m[a][size_t(i)] = on;
                }
                break;
            case 2:
                BV_Not(&v[a], &v[b]);
                m[a] = m[b];
                m[a].flip();
                break;
            case 3:
                BV_Set_All(&v[a]);
                m[a].assign(len, true);
                break;
            case 4:
                BV_Clear_All(&v[a]);
                m[a].assign(len, false);
                break;
            case 5: {  // every vector to a new length
                n = int32_t(rng() % 100);
                uint32_t fill = rng() % 2 ? 0xFFFFFFFFu : 0;
                for (int k = 0; k < 3; k++) {
                    BV_Resize(&v[k], n, fill);
                    m[k].resize(size_t(n), fill != 0);
                }
                break;
            }
            case 6: {
                Model r(len);
                for (size_t i = 0; i < len; i++) r[i] = m[b][i] && m[c][i];
                BV_And(&v[a], &v[b], &v[c]);
                m[a] = r;
                break;
            }
            case 7: {
                Model r(len);
                for (size_t i = 0; i < len; i++) r[i] = m[b][i] != m[c][i];
                BV_Xor(&v[a], &v[b], &v[c]);
                m[a] = r;
                break;
            }
            case 8: {
                Model r(len);
                for (size_t i = 0; i < len; i++) r[i] = m[a][i] || !m[b][i];
                BV_Or_Not_With(&v[a], &v[b]);
                m[a] = r;
                break;
            }
            case 9: {
                Model r(len);
                for (size_t i = 0; i < len; i++) r[i] = m[b][i] && !m[c][i];
                BV_Diff(&v[a], &v[b], &v[c]);
                m[a] = r;
                break;
            }
            case 10: {  // into a longer vector, the rest from the fill
                uint32_t fill = rng() % 2 ? 0xFFFFFFFFu : 0;
                int32_t longer = n + int32_t(rng() % 70);
                BV x;
                BV_Init(&x, longer, rng() % 2 ? 0xFFFFFFFFu : 0);
                BV_Assign_Extend(&x, &v[a], fill);
                Model mx(m[a]);
                mx.resize(size_t(longer), fill != 0);
                expect_same(x, mx);
                EXPECT_EQ(BV_Count(&x), model_count(mx));
                BV_Free_Words(&x);
                break;
            }
            case 11: {  // a forward walk
                std::vector<int32_t> got, want;
                BV_Start(&v[a]);
                for (int32_t i; (i = BV_Next(&v[a])) >= 0;) got.push_back(i);
                for (size_t i = 0; i < len; i++)
                    if (m[a][i]) want.push_back(int32_t(i));
                ASSERT_EQ(got, want) << "round " << round << " step " << step;
                break;
            }
            case 12: {  // a backward walk
                std::vector<int32_t> got, want;
                for (int32_t i = BV_Iterate_Prev(&v[a], 1); i >= 0; i = BV_Iterate_Prev(&v[a], 0))
                    got.push_back(i);
                for (size_t i = len; i-- > 0;)
                    if (m[a][i]) want.push_back(int32_t(i));
                ASSERT_EQ(got, want) << "round " << round << " step " << step;
                break;
            }
            default: {  // the queries
                EXPECT_EQ(BV_Count(&v[a]), model_count(m[a]));
                EXPECT_EQ(BV_Is_Empty(&v[a]), model_count(m[a]) == 0);
                EXPECT_EQ(BV_Is_Full(&v[a]), model_count(m[a]) == n);
                EXPECT_EQ(BV_Equal(&v[a], &v[b]), m[a] == m[b]);
                int32_t first = -1;
                for (size_t i = 0; i < len && first < 0; i++)
                    if (m[a][i] && m[b][i]) first = int32_t(i);
                EXPECT_EQ(BV_First_Common(&v[a], &v[b]), first);
                EXPECT_EQ(BV_Intersects(&v[a], &v[b]), first >= 0);
                int32_t from = int32_t(rng() % (len + 1));
                EXPECT_EQ(BV_Find_Next(&v[a], from), model_next(m[a], from));
                break;
            }
            }
            for (int k = 0; k < 3; k++) expect_same(v[k], m[k]);
        }
        for (BV &x : v) BV_Free_Words(&x);
    }
}

// The raw word w of either form, tail bits included.
uint32_t raw_word(const BV &v, int32_t w) { return BV_Is_Sparse(&v) ? BV_Sparse_Word(&v, w) : v.words[w]; }

// Sparse vectors hold the words dense ones hold: the same random sequences of every operation
// run on three dense vectors and on three twins of which each is sparse or dense at random (so
// that every pairing of forms, and of backgrounds, meets), and after each step every word, tail
// bits included, must agree, as must every query and walk. Lengths differ between the vectors,
// so that longer second operands and extensions take part; many stored words crowd sparse
// vectors into their dense form and clearing or filling takes them back, both of which the
// rounds must have met. A twin may also be stored over a base (a copy of its own words or of
// another twin's of its length, a few words changed): every operation then reads and writes it
// over that base, which must outlive none of the vectors that read it.
TEST(BitVector, SparseVectorsHoldTheWordsOfDenseOnes) {
    std::mt19937 rng(4242);
    int turned_dense = 0, sparse_again = 0, ones_background = 0, over_base = 0, kept_base = 0, stored_own = 0;
    int32_t bases_before = BV_Bases_Held();
    for (int round = 0; round < 120; round++) {
        BV d[3], s[3];
        int32_t len[3];
        int32_t base = int32_t(rng() % (round % 2 ? 200 : 700));
        for (int k = 0; k < 3; k++) {
            len[k] = base + int32_t(rng() % 3 == 0 ? rng() % 70 : 0);
            uint32_t fill = rng() % 4 == 0 ? 0xFFFFFFFFu : 0;
            BV_Init(&d[k], len[k], fill);
            // Every third round some sparse twins start with no word storage at all.
            if (rng() % 3) {
                if (round % 3 == 2) BV_Init_Sparse_Empty(&s[k], len[k], fill);
                else BV_Init_Sparse(&s[k], len[k], fill);
            } else {
                BV_Init(&s[k], len[k], fill);
            }
        }
        auto same = [&](const char *what, int step) {
            for (int k = 0; k < 3; k++) {
                ASSERT_EQ(d[k].nbits, s[k].nbits) << what << " step " << step;
                ASSERT_EQ(BV_Nwords(&d[k]), BV_Nwords(&s[k])) << what << " step " << step;
                for (int32_t w = 0; w < BV_Nwords(&d[k]); w++)
                    ASSERT_EQ(raw_word(d[k], w), raw_word(s[k], w)) << what << " step " << step << " vector " << k
                                                                    << " word " << w;
            }
        };
        for (int step = 0; step < 200; step++) {
            int a = int(rng() % 3), b = int(rng() % 3), c = int(rng() % 3);
            bool fits_b = BV_Nwords(&d[b]) >= BV_Nwords(&d[a]), fits_c = BV_Nwords(&d[c]) >= BV_Nwords(&d[a]);
            int op = int(rng() % 25);
            const char *what = "?";
            bool was_dense = s[a].cap == 0 && s[a].count == -1;
            bool had_base = BV_Base_Words(&s[a]) != nullptr;
            ones_background += BV_Is_Sparse(&s[a]) && BV_Background(&s[a]) == 0xFFFFFFFFu;
            switch (op) {
            case 0:
            case 1:
            case 2:
                if (d[a].nbits > 0) {
                    what = "set/clear";
                    for (int t = 0; t < 1 + int(rng() % 8); t++) {
                        int32_t i = int32_t(rng() % uint32_t(d[a].nbits));
                        if (op == 2) {
                            BV_Clear_Bit(&d[a], i);
                            BV_Clear_Bit(&s[a], i);
                        } else {
                            BV_Set_Bit(&d[a], i);
                            BV_Set_Bit(&s[a], i);
                        }
                    }
                }
                break;
            case 3: what = "not"; if (fits_b) { BV_Not(&d[a], &d[b]); BV_Not(&s[a], &s[b]); } break;
            case 4: what = "set all"; BV_Set_All(&d[a]); BV_Set_All(&s[a]); break;
            case 5: what = "clear all"; BV_Clear_All(&d[a]); BV_Clear_All(&s[a]); break;
            case 6: {
                what = "resize";
                int32_t n = int32_t(rng() % 260);
                uint32_t fill = rng() % 2 ? 0xFFFFFFFFu : 0;
                BV_Resize(&d[a], n, fill);
                BV_Resize(&s[a], n, fill);
                break;
            }
            case 7:
                what = "and";
                if (fits_b && fits_c) { BV_And(&d[a], &d[b], &d[c]); BV_And(&s[a], &s[b], &s[c]); }
                break;
            case 8:
                what = "or";
                if (fits_b && fits_c) { BV_Or(&d[a], &d[b], &d[c]); BV_Or(&s[a], &s[b], &s[c]); }
                break;
            case 9:
                what = "xor";
                if (fits_b && fits_c) { BV_Xor(&d[a], &d[b], &d[c]); BV_Xor(&s[a], &s[b], &s[c]); }
                break;
            case 10:
                what = "diff";
                if (fits_b && fits_c) { BV_Diff(&d[a], &d[b], &d[c]); BV_Diff(&s[a], &s[b], &s[c]); }
                break;
            case 11: what = "and with"; if (fits_b) { BV_And_With(&d[a], &d[b]); BV_And_With(&s[a], &s[b]); } break;
            case 12:
                what = "or with";
                if (fits_b) ASSERT_EQ(BV_Or_With_Grew(&d[a], &d[b]), BV_Or_With_Grew(&s[a], &s[b])) << "step " << step;
                break;
            case 13: what = "diff with"; if (fits_b) { BV_Diff_With(&d[a], &d[b]); BV_Diff_With(&s[a], &s[b]); } break;
            case 14:
                what = "or not with";
                if (fits_b) { BV_Or_Not_With(&d[a], &d[b]); BV_Or_Not_With(&s[a], &s[b]); }
                break;
            case 15: what = "assign"; if (fits_b) { BV_Assign(&d[a], &d[b]); BV_Assign(&s[a], &s[b]); } break;
            case 16:
                what = "assign extend";
                if (d[a].nbits >= d[b].nbits) {
                    uint32_t fill = rng() % 2 ? 0xFFFFFFFFu : 0;
                    BV_Assign_Extend(&d[a], &d[b], fill);
                    BV_Assign_Extend(&s[a], &s[b], fill);
                }
                break;
            case 17: {
                what = "walk";
                std::vector<int32_t> wd, ws;
                BV_Start(&d[a]);
                BV_Start(&s[a]);
                for (int32_t i; (i = BV_Next(&d[a])) >= 0;) wd.push_back(i);
                for (int32_t i; (i = BV_Next(&s[a])) >= 0;) ws.push_back(i);
                ASSERT_EQ(wd, ws) << "step " << step;
                break;
            }
            case 18: {
                what = "backward walk";
                std::vector<int32_t> wd, ws;
                for (int32_t i = BV_Iterate_Prev(&d[a], 1); i >= 0; i = BV_Iterate_Prev(&d[a], 0)) wd.push_back(i);
                for (int32_t i = BV_Iterate_Prev(&s[a], 1); i >= 0; i = BV_Iterate_Prev(&s[a], 0)) ws.push_back(i);
                ASSERT_EQ(wd, ws) << "step " << step;
                break;
            }
            case 22:
            case 23: {
                what = "over a base";
                // The base: a's words or c's, a word changed here and there; the value b's, up to
                // a limit of differing words that the store may refuse.
                const BV &from = BV_Nwords(&d[c]) == BV_Nwords(&d[a]) && op == 23 ? s[c] : s[a];
                if (BV_Nwords(&from) != BV_Nwords(&d[a]) || d[a].nbits <= 0 || BV_Nwords(&d[b]) < BV_Nwords(&d[a])) break;
                int32_t nb = BV_Base_Make(&from);
                ASSERT_GT(nb, 0);
                BV scratch;
                BV_Init(&scratch, from.nbits, 0);
                BV_Assign(&scratch, &from);
                for (int t = int(rng() % 4); t > 0; t--) BV_Set_Bit(&scratch, int32_t(rng() % uint32_t(from.nbits)));
                int32_t base = BV_Base_Make(&scratch);
                BV_Base_Release(nb);
                BV_Free_Words(&scratch);
                int32_t limit = rng() % 2 ? BV_Nwords(&d[a]) : int32_t(rng() % 6);
                int32_t stored = BV_Assign_Over_Base(&s[a], &s[b], base, limit);
                BV_Base_Release(base);
                if (stored) {
                    BV_Assign(&d[a], &d[b]);
                    over_base++;
                }
                break;
            }
            case 24: {
                what = "store over its own base";
                // b's dense twin into a: equal as BV_Equal finds them, else stored over a's base
                // when close to it, else left.
                if (BV_Nwords(&d[b]) != BV_Nwords(&d[a])) break;
                bool based = BV_Base_Words(&s[a]) != nullptr;
                int32_t r = BV_Store_Over_Own_Base(&s[a], &d[b], int32_t(rng() % 6));
                if (!based) {
                    ASSERT_EQ(r, -1) << "step " << step;
                    break;
                }
                if (r == -1) break;  // clearing a's unused bits crowded it
                ASSERT_EQ(r == 0, BV_Equal(&d[a], &d[b]) != 0) << "step " << step;
                if (r == 1) BV_Assign(&d[a], &d[b]);
                stored_own += r == 1;
                break;
            }
            case 19: {
                what = "free and grow";
                uint32_t fill = rng() % 2 ? 0xFFFFFFFFu : 0;
                BV_Free_Words(&d[a]);
                BV_Free_Words(&s[a]);
                BV_Resize(&d[a], base, fill);
                BV_Resize(&s[a], base, fill);
                break;
            }
            default: {  // the queries, which may normalise a's last word
                what = "queries";
                ASSERT_EQ(BV_Count(&d[a]), BV_Count(&s[a])) << "step " << step;
                ASSERT_EQ(BV_Is_Empty(&d[a]), BV_Is_Empty(&s[a])) << "step " << step;
                int32_t from = int32_t(rng() % uint32_t(d[a].nbits + 2)) - 1;
                ASSERT_EQ(BV_Find_Next(&d[a], from), BV_Find_Next(&s[a], from)) << "step " << step;
                if (fits_b) {
                    ASSERT_EQ(BV_Equal(&d[a], &d[b]), BV_Equal(&s[a], &s[b])) << "step " << step;
                    ASSERT_EQ(BV_Intersects(&d[a], &d[b]), BV_Intersects(&s[a], &s[b])) << "step " << step;
                    ASSERT_EQ(BV_First_Common(&d[a], &d[b]), BV_First_Common(&s[a], &s[b])) << "step " << step;
                    // A range that may reach past either end, against the members read one by one.
                    int32_t lo = int32_t(rng() % uint32_t(d[a].nbits + 40)) - 20;
                    int32_t hi = lo + int32_t(rng() % 200) - 10;
                    int32_t meet = 0;
                    for (int32_t i = lo < 0 ? 0 : lo; i <= hi && i < d[a].nbits && !meet; i++)
                        meet = BV_Bit(&d[a], i) && BV_Bit(&d[b], i);
                    ASSERT_EQ(BV_Intersects_In(&d[a], &d[b], lo, hi), meet) << "step " << step;
                    ASSERT_EQ(BV_Intersects_In(&s[a], &s[b], lo, hi), meet) << "step " << step;
                }
                if (op == 21) ASSERT_EQ(BV_Is_Full(&d[a]), BV_Is_Full(&s[a])) << "step " << step;
                break;
            }
            }
            same(what, step);
            if (HasFatalFailure()) return;
            kept_base += had_base && op != 22 && op != 23 && op != 24 && BV_Base_Words(&s[a]) != nullptr;
            if ((op == 4 || op == 5) && was_dense) sparse_again += BV_Is_Sparse(&s[a]);
            turned_dense += s[a].cap == 0 && s[a].count == -1;
        }
        for (int k = 0; k < 3; k++) {
            BV_Free_Words(&d[k]);
            BV_Free_Words(&s[k]);
        }
    }
    EXPECT_GT(turned_dense, 100);
    EXPECT_GT(sparse_again, 10);
    EXPECT_GT(ones_background, 100);
    EXPECT_GT(over_base, 100);
    EXPECT_GT(kept_base, 50);
    EXPECT_GT(stored_own, 10);
    // Every base went with the last vector that read it.
    EXPECT_EQ(BV_Bases_Held(), bases_before);
}

// A small sparse set against a long one whose stored words it meets only here and there (a new
// live range against one that spans the unit): the walks that skip ahead over the long one's
// words give what the dense forms give, wherever the small one's words fall among them.
TEST(BitVector, SmallSparseSetsMeetLongOnesAsDenseOnesDo) {
    const int32_t bits = 32 * 40000;
    BV long_s, long_d;
    BV_Init_Sparse(&long_s, bits, 0);
    BV_Init(&long_d, bits, 0);
    for (int32_t w = 0; w < 40000; w += 5) {
        BV_Set_Bit(&long_s, 32 * w + w % 32);
        BV_Set_Bit(&long_d, 32 * w + w % 32);
    }
    ASSERT_TRUE(BV_Is_Sparse(&long_s));
    const std::vector<std::vector<int32_t>> smalls = {
        {32 * 39995 + 39995 % 32},           // the last stored word, met
        {32 * 39996},                        // past it, not met
        {1, 32 * 20000 + 1},                 // the first word and a middle one, other bits
        {32 * 12345 + 12345 % 32, 32 * 30000 + 30000 % 32},  // two far words, both met
        {32 * 7 + 3, 32 * 8, 32 * 9 + 1, 32 * 38001 + 38001 % 32},  // words between stored ones, then one met
    };
    for (size_t k = 0; k < smalls.size(); k++) {
        SCOPED_TRACE(k);
        BV small_s, small_d;
        BV_Init_Sparse(&small_s, bits, 0);
        BV_Init(&small_d, bits, 0);
        for (int32_t i : smalls[k]) {
            BV_Set_Bit(&small_s, i);
            BV_Set_Bit(&small_d, i);
        }
        int32_t want = BV_First_Common(&small_d, &long_d);
        EXPECT_EQ(BV_First_Common(&small_s, &long_s), want);
        EXPECT_EQ(BV_First_Common(&long_s, &small_s), want);
        EXPECT_EQ(BV_Intersects(&small_s, &long_s), want >= 0 ? 1 : 0);
        // The range ending just before the first common member, and the one starting at it.
        if (want >= 0) {
            EXPECT_EQ(BV_Intersects_In(&long_s, &small_s, 0, want - 1), 0);
            EXPECT_EQ(BV_Intersects_In(&small_s, &long_s, want, bits - 1), 1);
            EXPECT_EQ(BV_Intersects_In(&small_d, &long_s, want, want), 1);
        }
        BV and_s, and_d;
        BV_Init_Sparse(&and_s, bits, 0);
        BV_Init(&and_d, bits, 0);
        BV_And(&and_s, &small_s, &long_s);
        BV_And(&and_d, &small_d, &long_d);
        EXPECT_EQ(BV_Count(&and_s), BV_Count(&and_d));
        EXPECT_EQ(BV_First_Common(&and_s, &and_d), want);
        BV_Diff(&and_s, &small_s, &long_s);
        BV_Diff(&and_d, &small_d, &long_d);
        EXPECT_TRUE(BV_Equal(&and_s, &and_d));
        BV_Free_Words(&and_s);
        BV_Free_Words(&and_d);
        BV_Free_Words(&small_s);
        BV_Free_Words(&small_d);
    }
    BV_Free_Words(&long_s);
    BV_Free_Words(&long_d);
}

TEST(BitVector, SparseArrayStoresOnlyNonZeroWords) {
    BV_ARRAY a;
    BV_Array_Init_Sparse(&a, 1, 3, 100000);
    BV *v = BV_Array_At(&a, 2);
    EXPECT_TRUE(BV_Is_Sparse(v));
    BV_Set_Bit(v, 99999);
    BV_Set_Bit(v, 5);
    BV_Set_Bit(v, 6);
    EXPECT_EQ(v->count, 2);
    EXPECT_EQ(BV_Count(v), 3);
    BV_Clear_Bit(v, 5);
    BV_Clear_Bit(v, 6);
    EXPECT_EQ(v->count, 1);
    EXPECT_EQ(BV_Find_Next(v, 0), 99999);
    BV_Array_Resize(&a, 50, 0);
    EXPECT_EQ(v->count, 0);
    EXPECT_TRUE(BV_Is_Empty(v));
    BV_Array_Free(&a);
}

TEST(BitVector, WalkSeesChangesAfterTheCursorOnly) {
    std::mt19937 rng(77);
    for (int round = 0; round < 200; round++) {
        int32_t n = 1 + int32_t(rng() % 150);
        BV bv;
        BV_Init(&bv, n, 0);
        Model m(static_cast<size_t>(n));
        randomise(&bv, &m, rng, 3);
        BV_Start(&bv);
        int32_t cur = -1;
        for (int32_t i; (i = BV_Next(&bv)) >= 0;) {
            // Each step the model says which member follows the current one.
            int32_t expect = model_next(m, cur + 1);
            ASSERT_EQ(i, expect);
            cur = i;
            // Change a few bits around the cursor: before it, inside its word, in later words.
            for (int k = 0; k < 3; k++) {
                int32_t j = int32_t(rng() % size_t(n));
                bool on = rng() % 2;
                m[size_t(j)] = on;
                if (on)
                    BV_Set_Bit(&bv, j);
                else
                    BV_Clear_Bit(&bv, j);
            }
        }
        EXPECT_EQ(model_next(m, cur + 1), -1);
        BV_Free_Words(&bv);
    }
}

TEST(BitVector, BackwardWalkMatchesModel) {
    std::mt19937 rng(99);
    for (int round = 0; round < 200; round++) {
        int32_t n = int32_t(rng() % 130);
        BV bv;
        BV_Init(&bv, n, 0);
        Model m(static_cast<size_t>(n));
        randomise(&bv, &m, rng, int(rng() % 9));
        BV_Not(&bv, &bv);  // tail bits become ones and must not be returned
        m.flip();
        std::vector<int32_t> got, want;
        for (int32_t i = BV_Iterate_Prev(&bv, 1); i >= 0; i = BV_Iterate_Prev(&bv, 0)) got.push_back(i);
        for (int32_t i = n - 1; i >= 0; i--)
            if (m[size_t(i)]) want.push_back(i);
        EXPECT_EQ(got, want);
        EXPECT_EQ(BV_Count(&bv), model_count(m));
        BV_Free_Words(&bv);
    }
}

TEST(BitVector, ResizeBothWaysKeepsBitsAndFills) {
    std::mt19937 rng(5);
    BV bv;
    BV_Init(&bv, 10, 0);
    Model m(10);
    for (int round = 0; round < 300; round++) {
        int32_t n = int32_t(rng() % 300);
        uint32_t fill = rng() % 2 ? 0xFFFFFFFFu : 0;
        BV_Resize(&bv, n, fill);
        size_t old = m.size();
        m.resize(size_t(n), fill != 0);
        (void)old;
        expect_same(bv, m);
        EXPECT_EQ(BV_Count(&bv), model_count(m));
        if (n > 0 && rng() % 2) {
            int32_t i = int32_t(rng() % size_t(n));
            BV_Set_Bit(&bv, i);
            m[size_t(i)] = true;
        }
    }
    BV_Free_Words(&bv);
}

TEST(BitVector, CreatedVectorResizesAndDestroys) {
    BV *bv = BV_Create(20, 0xFFFFFFFFu);
    EXPECT_EQ(BV_Count(bv), 20);
    BV_Resize(bv, 500, 0);  // the words leave the record's own block
    EXPECT_EQ(BV_Count(bv), 20);
    BV_Set_Bit(bv, 499);
    EXPECT_EQ(BV_Find_Next(bv, 20), 499);
    BV_Destroy(bv);
    // Freeing the words of a created vector leaves them to its block; it may grow again.
    bv = BV_Create(40, 0);
    BV_Free_Words(bv);
    BV_Resize(bv, 10, 0xFFFFFFFFu);
    EXPECT_EQ(BV_Count(bv), 10);
    BV_Destroy(bv);
}

// Vectors in a caller's arena: growing takes new words from the same allocator, and nothing
// is handed to the system allocator's free.
TEST(BitVector, CallersAllocator) {
    BV bv;
    BV_Init_With(&bv, 40, 0xFFFFFFFFu, pu_alloc);
    EXPECT_EQ(BV_Count(&bv), 40);
    BV_Resize(&bv, 300, 0);
    EXPECT_EQ(BV_Count(&bv), 40);
    BV_Set_Bit(&bv, 299);
    EXPECT_EQ(BV_Find_Next(&bv, 40), 299);
    BV_Free_Words(&bv);
    BV *c = BV_Create_With(70, 0, pu_alloc);
    BV_Set_Bit(c, 69);
    EXPECT_EQ(BV_Count(c), 1);
    BV_Destroy(c);
    BV_ARRAY arr;
    BV_Array_Init_With(&arr, 0, 3, 10, 0, pu_alloc);
    BV_Set_Bit(BV_Array_At(&arr, 2), 9);
    EXPECT_EQ(BV_Count(BV_Array_At(&arr, 2)), 1);
    BV_Array_Free(&arr);
    BV_Array_Init_With(&arr, 4, 0, 10, 0, pu_alloc);  // no vectors: the records stay the arena's
    BV_Array_Free(&arr);
    pu_release();
}

TEST(BitVector, ArrayOfVectorsIndexedFromLowerBound) {
    std::mt19937 rng(11);
    BV_ARRAY arr;
    BV_Array_Init(&arr, 5, 7, 45, 0);
    std::vector<Model> ms(7, Model(45));
    for (int k = 0; k < 200; k++) {
        uint32_t v = 5 + rng() % 7;
        int32_t i = int32_t(rng() % 45);
        BV_Set_Bit(BV_Array_At(&arr, v), i);
        ms[v - 5][size_t(i)] = true;
    }
    for (uint32_t v = 5; v < 12; v++) expect_same(*BV_Array_At(&arr, v), ms[v - 5]);
    BV_Array_Resize(&arr, 100, 0xFFFFFFFFu);
    for (uint32_t v = 5; v < 12; v++) {
        ms[v - 5].resize(100, true);
        expect_same(*BV_Array_At(&arr, v), ms[v - 5]);
    }
    BV_Array_Clear_All(&arr);
    for (uint32_t v = 5; v < 12; v++) EXPECT_TRUE(BV_Is_Empty(BV_Array_At(&arr, v)));
    BV_Array_Set_All(&arr);
    for (uint32_t v = 5; v < 12; v++) EXPECT_TRUE(BV_Is_Full(BV_Array_At(&arr, v)));
    BV_Array_Free(&arr);
}

TEST(BitVector, EdgeCases) {
    // The byte tables at their ends: first set bit from the top, and the population count.
    EXPECT_EQ(BV_Tables.first_bit[0], -1);
    EXPECT_EQ(BV_Tables.first_bit[0x80], 0);
    EXPECT_EQ(BV_Tables.first_bit[0xFF], 0);
    EXPECT_EQ(BV_Tables.first_bit[0x7F], 1);
    EXPECT_EQ(BV_Tables.first_bit[0x01], 7);
    EXPECT_EQ(BV_Tables.pop_count[0xFF], 8);
    EXPECT_EQ(BV_Tables.pop_count[0xA5], 4);
    EXPECT_EQ(BV_Tables.mask_from[31], 1u);
    EXPECT_EQ(BV_Tables.mask_upto[0], 0x80000000u);
    EXPECT_EQ(BV_Tables.mask_upto[31], 0xFFFFFFFFu);

    BV bv;
    BV_Init(&bv, 0, 0);
    EXPECT_EQ(BV_Nwords(&bv), 1);
    EXPECT_EQ(BV_Count(&bv), 0);
    BV_Start(&bv);
    EXPECT_EQ(BV_Next(&bv), -1);
    BV_Free_Words(&bv);
    EXPECT_EQ(bv.nbits, -1);
    EXPECT_EQ(BV_Nwords(&bv), 0);
    // A record still all zeros has no words either: callers test that to tell a set never made.
    BV never{};
    EXPECT_EQ(BV_Nwords(&never), 0);

    // A vector of 0 bits whose one word holds leftovers: growing it or extending from it
    // gives the fill, not the leftovers.
    BV_Init(&bv, 0, 0);
    BV_Not(&bv, &bv);
    BV_Resize(&bv, 20, 0);
    EXPECT_EQ(BV_Count(&bv), 0);
    BV_Resize(&bv, 0, 0);
    BV_Resize(&bv, 20, 0xFFFFFFFFu);
    EXPECT_EQ(BV_Count(&bv), 20);
    BV_Resize(&bv, 0, 0);
    BV ext;
    BV_Init(&ext, 40, 0xFFFFFFFFu);
    BV_Assign_Extend(&ext, &bv, 0);
    EXPECT_TRUE(BV_Is_Empty(&ext));
    BV_Free_Words(&ext);
    BV_Free_Words(&bv);

    BV_Init(&bv, 33, 0);
    BV_Not(&bv, &bv);
    EXPECT_EQ(BV_Count(&bv), 33);
    BV_Free_Words(&bv);

    BV_Init(&bv, 40, 0);
    BV_Set_All(&bv);
    EXPECT_EQ(BV_Is_Full(&bv), 1);
    BV_Clear_Bit(&bv, 39);
    EXPECT_EQ(BV_Is_Full(&bv), 0);
    EXPECT_EQ(BV_Find_Next(&bv, 40), -1);
    EXPECT_EQ(BV_Find_Next(&bv, -1), -1);
    BV_Free_Words(&bv);

    // Bit 5 set while the walk stands at bit 3 is returned next; bit 2 is not.
    BV_Init(&bv, 64, 0);
    BV_Set_Bit(&bv, 3);
    BV_Set_Bit(&bv, 40);
    BV_Start(&bv);
    EXPECT_EQ(BV_Next(&bv), 3);
    BV_Set_Bit(&bv, 5);
    BV_Set_Bit(&bv, 2);
    EXPECT_EQ(BV_Next(&bv), 5);
    EXPECT_EQ(BV_Next(&bv), 40);
    EXPECT_EQ(BV_Next(&bv), -1);
    BV_Free_Words(&bv);

    BV_Init(&bv, 70, 0);
    BV_Set_Bit(&bv, 0);
    EXPECT_EQ(BV_Iterate_Prev(&bv, 1), 0);
    EXPECT_EQ(BV_Iterate_Prev(&bv, 0), -1);
    BV_Free_Words(&bv);
}

TEST(BitVector, AssignExtend) {
    BV a, b;
    BV_Init(&a, 100, 0);
    BV_Init(&b, 40, 0);
    BV_Set_Bit(&b, 1);
    BV_Set_Bit(&b, 39);
    BV_Assign_Extend(&a, &b, 0xFFFFFFFFu);
    EXPECT_EQ(BV_Count(&a), 2 + 60);
    EXPECT_EQ(BV_Bit(&a, 0), 0);
    EXPECT_EQ(BV_Bit(&a, 38), 0);
    EXPECT_EQ(BV_Find_Next(&a, 2), 39);
    for (int32_t i = 40; i < 100; i++) EXPECT_EQ(BV_Bit(&a, i), 1);
    BV_Assign_Extend(&a, &b, 0);
    EXPECT_EQ(BV_Count(&a), 2);

    auto r = mdtest::run_stopping([&] { BV_Assign_Extend(&b, &a, 0); });
    EXPECT_EQ(r.status, 1049);
    // The internal error's own text shows under -ti 4.
    {
        mdtest::ShowInternalText show;
        r = mdtest::run_stopping([&] { BV_Assign_Extend(&b, &a, 0); });
    }
    EXPECT_NE(r.err.find("BV_Assign_Extend: bitvector 1 shorter than bitvector 2: 40 < 100"),
              std::string::npos)
        << r.err;
    BV_Free_Words(&a);
    BV_Free_Words(&b);
}

TEST(BitVector, ShorterOperandOrNegativeLengthStops) {
    BV a, b;
    BV_Init(&a, 100, 0);
    BV_Init(&b, 40, 0);
    EXPECT_EQ(mdtest::run_stopping([&] { BV_And(&a, &a, &b); }).status, 1049);
    EXPECT_EQ(mdtest::run_stopping([&] { BV_Or_With(&a, &b); }).status, 1049);
    EXPECT_EQ(mdtest::run_stopping([&] { BV_Equal(&a, &b); }).status, 1049);
    EXPECT_EQ(mdtest::run_stopping([&] { BV c; BV_Init(&c, -1, 0); }).status, 1049);
    BV_Free_Words(&a);
    BV_Free_Words(&b);
}

TEST(BitVector, LongVectorsAndLargeArrays) {
    // Past the old 16-bit word count (1,048,544 bits) and past 65,535 vectors.
    BV bv;
    const int32_t n = 2000000;
    BV_Init(&bv, n, 0);
    EXPECT_EQ(BV_Nwords(&bv), 62500);
    BV_Set_Bit(&bv, n - 1);
    BV_Set_Bit(&bv, 1048544);
    EXPECT_EQ(BV_Find_Next(&bv, 0), 1048544);
    EXPECT_EQ(BV_Find_Next(&bv, 1048545), n - 1);
    EXPECT_EQ(BV_Count(&bv), 2);
    BV_Free_Words(&bv);

    BV_ARRAY arr;
    BV_Array_Init(&arr, 3, 70000, 8, 0);
    EXPECT_EQ(arr.count, 70000u);
    BV_Set_Bit(BV_Array_At(&arr, 70002), 7);
    EXPECT_EQ(BV_Count(BV_Array_At(&arr, 70002)), 1);
    EXPECT_EQ(BV_Count(BV_Array_At(&arr, 3)), 0);
    BV_Array_Free(&arr);
}

TEST(BitVector, PrintMasksTheLastWord) {
    FILE *saved = Trace_File;
    Trace_File = tmpfile();
    BV bv;
    BV_Init(&bv, 40, 0);
    BV_Set_All(&bv);
    BV_Print(&bv, "set %s", "x");
    rewind(Trace_File);
    char buf[200] = {};
    size_t len = fread(buf, 1, sizeof buf - 1, Trace_File);
    buf[len] = 0;
    EXPECT_STREQ(buf, "set x (40 bits in bitvector)\n0:ffffffff  1:ff000000\n");
    fclose(Trace_File);
    Trace_File = saved;
    BV_Free_Words(&bv);
}

}  // namespace
