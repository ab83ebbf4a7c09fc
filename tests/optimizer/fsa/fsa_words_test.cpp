// The sweeps' word loops and their store against the BV operations they stand for: for every
// pairing of operand forms (dense, sparse over an empty or a full background, a sparse vector
// that turned dense, one without storage, a longer one), the words of the result, tail bits
// included, must be the words the BV operation gives; and a store into a block's vector must
// answer and leave what BV_Equal and BV_Assign answer and leave, in the same form, as must the
// comparison alone that stands for a sweep that changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "core/support/bitvec.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/fsa/fsa_walk.h"
#include "optimizer/fsa/fsa_words.h"

namespace {

constexpr int32_t BITS = 1000;  // 32 words, the last one partly used

uint32_t raw_word(const BV &v, int32_t w) { return BV_Is_Sparse(&v) ? BV_Sparse_Word(&v, w) : v.words[w]; }

enum Form { DENSE, SPARSE_ZERO, SPARSE_ONES, TURNED_DENSE, NO_STORAGE, LONGER, FORMS };
const char *const Form_Names[FORMS] = {"dense", "sparse over zeros", "sparse over ones", "turned dense",
                                       "no storage", "longer dense"};

// A vector of the given form with random members: a few words for the sparse forms, most words
// for the others; the dense forms carry random tail bits.
void make(BV *v, Form f, std::mt19937 &rng) {
    switch (f) {
    case DENSE:
    case LONGER:
        BV_Init(v, f == LONGER ? BITS + 300 : BITS, 0);
        for (int32_t w = 0; w < BV_Nwords(v); w++) v->words[w] = uint32_t(rng());
        return;
    case NO_STORAGE: BV_Init_Sparse_Empty(v, BITS, rng() % 2); return;
    case SPARSE_ZERO:
    case SPARSE_ONES:
    case TURNED_DENSE: {
        BV_Init_Sparse(v, BITS, f == SPARSE_ONES);
        int32_t bits = f == TURNED_DENSE ? BITS / 2 : 6;
        for (int32_t k = 0; k < bits; k++) {
            int32_t i = int32_t(rng() % BITS);
            if (f == SPARSE_ONES) BV_Clear_Bit(v, i);
            else BV_Set_Bit(v, i);
        }
        return;
    }
    default: return;
    }
}

struct OpRow {
    const char *name;
    int operands;  // 1: a op= b; 2: a := b op c, or a op= b op c
    std::function<void(BV *, const BV *, const BV *)> fast, reference;
};

void and_or_reference(BV *a, const BV *b, const BV *c) {
    BV t;
    BV_Init(&t, a->nbits, 0);
    BV_Or(&t, b, c);
    BV_And_With(a, &t);
    BV_Free_Words(&t);
}

const OpRow Ops[] = {
    {"assign", 1, [](BV *a, const BV *b, const BV *) { Fsa_W_Assign(a, b); },
     [](BV *a, const BV *b, const BV *) { BV_Assign(a, b); }},
    {"put", 1, [](BV *a, const BV *b, const BV *) { Fsa_W_Put(a, b); },
     [](BV *a, const BV *b, const BV *) { BV_Assign(a, b); }},
    {"and", 1, [](BV *a, const BV *b, const BV *) { Fsa_W_And_With(a, b); },
     [](BV *a, const BV *b, const BV *) { BV_And_With(a, b); }},
    {"or", 1, [](BV *a, const BV *b, const BV *) { Fsa_W_Or_With(a, b); },
     [](BV *a, const BV *b, const BV *) { BV_Or_With(a, b); }},
    {"diff", 1, [](BV *a, const BV *b, const BV *) { Fsa_W_Diff_With(a, b); },
     [](BV *a, const BV *b, const BV *) { BV_Diff_With(a, b); }},
    {"or of two", 2, [](BV *a, const BV *b, const BV *c) { Fsa_W_Or(a, b, c); },
     [](BV *a, const BV *b, const BV *c) { BV_Or(a, b, c); }},
    {"and with the or of two", 2, [](BV *a, const BV *b, const BV *c) { Fsa_W_And_Or_With(a, b, c); },
     and_or_reference},
};

TEST(FsaWords, EveryOperationGivesTheWordsOfItsBvOperation) {
    std::mt19937 rng(77);
    for (const OpRow &op : Ops)
        for (int fa : {DENSE, SPARSE_ZERO, TURNED_DENSE})
            for (int fb = 0; fb < FORMS; fb++)
                for (int fc = 0; fc < (op.operands == 2 ? int(FORMS) : 1); fc++)
                    for (int round = 0; round < 4; round++) {
                        std::mt19937 seed(rng());
                        BV a, a_ref, b, c;
                        std::mt19937 r1 = seed, r2 = seed;
                        make(&a, Form(fa), r1);
                        make(&a_ref, Form(fa), r2);
                        make(&b, Form(fb), r1);
                        make(&c, Form(fc), r1);
                        op.fast(&a, &b, &c);
                        op.reference(&a_ref, &b, &c);
                        for (int32_t w = 0; w < BV_Nwords(&a); w++)
                            ASSERT_EQ(raw_word(a, w), raw_word(a_ref, w))
                                << op.name << ": " << Form_Names[fa] << " with " << Form_Names[fb] << " and "
                                << Form_Names[fc] << ", word " << w;
                        for (BV *v : {&a, &a_ref, &b, &c}) BV_Free_Words(v);
                    }
}

// A family of one vector per block, bound to slots 0 .. n - 1 for the store.
struct Slots {
    std::vector<int32_t> slot;
    explicit Slots(int32_t n) : slot(size_t(n)) {
        for (int32_t i = 0; i < n; i++) slot[size_t(i)] = i;
        Fsa_BB_Slot = slot.data();
        Fsa_BB_Slot_Size = Fsa_Slot_Count = n;
    }
    ~Slots() {
        Fsa_BB_Slot = nullptr;
        Fsa_BB_Slot_Size = Fsa_Slot_Count = 0;
    }
};

// The values stored: as they come from a sweep's scratch vectors.
enum Value { SAME_WORDS, ONE_WORD_DIFFERS, TAIL_BITS_ONLY, FEW_WORDS, RANDOM_WORDS, SPARSE_VALUE, VALUES };

TEST(FsaWords, AStoreAnswersAndLeavesWhatCompareAndAssignDo) {
    std::mt19937 rng(91);
    Slots slots(2);
    for (int fv = 0; fv < FORMS; fv++) {
        if (fv == LONGER) continue;
        for (int value = 0; value < VALUES; value++)
            for (int round = 0; round < 4; round++) {
                std::mt19937 seed(rng());
                std::mt19937 r1 = seed, r2 = seed, r3 = seed;
                BV mine, ref, val, compared;
                make(&mine, Form(fv), r1);
                make(&ref, Form(fv), r2);
                make(&compared, Form(fv), r3);
                if (value == SPARSE_VALUE) {
                    make(&val, SPARSE_ZERO, r1);
                } else {
                    BV_Init(&val, BITS, 0);
                    for (int32_t w = 0; w < BV_Nwords(&val); w++) val.words[w] = raw_word(mine, w);
                    int32_t w = int32_t(r1() % uint32_t(BV_Nwords(&val) - 1));
                    if (value == ONE_WORD_DIFFERS) val.words[w] ^= 0x10u;
                    if (value == TAIL_BITS_ONLY) val.words[BV_Nwords(&val) - 1] ^= 0x1u;
                    if (value == RANDOM_WORDS)
                        for (int32_t k = 0; k < BV_Nwords(&val); k++) val.words[k] = uint32_t(r1());
                    if (value == FEW_WORDS) {
                        for (int32_t k = 0; k < BV_Nwords(&val); k++) val.words[k] = 0;
                        val.words[w] = 0x80u;
                    }
                }
                BV *family[2] = {&mine, &ref};
                int32_t changed = Fsa_Store(family, 0, &val);
                int32_t ref_changed = BV_Equal(&ref, &val) ? 0 : 1;
                if (ref_changed) BV_Assign(&ref, &val);
                const char *what = Form_Names[fv];
                EXPECT_EQ(changed, ref_changed) << what << " value " << value;
                EXPECT_EQ(BV_Is_Sparse(&mine), BV_Is_Sparse(&ref)) << what << " value " << value;
                for (int32_t w = 0; w < BV_Nwords(&mine); w++)
                    ASSERT_EQ(raw_word(mine, w), raw_word(ref, w)) << what << " value " << value << " word " << w;
                if (value == SAME_WORDS) {
                    BV *compared_family[1] = {&compared};
                    Fsa_Compared(compared_family, 0);
                    EXPECT_EQ(BV_Is_Sparse(&compared), BV_Is_Sparse(&ref)) << what;
                    for (int32_t w = 0; w < BV_Nwords(&mine); w++)
                        ASSERT_EQ(raw_word(compared, w), raw_word(ref, w)) << what << " compared, word " << w;
                }
                for (BV *v : {&mine, &ref, &val, &compared}) BV_Free_Words(v);
            }
    }
}

}  // namespace
