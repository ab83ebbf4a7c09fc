// The sweeps' set operations on a dense scratch vector (see fsa_words.h).
#include "optimizer/fsa/fsa_words.h"

#include <cstring>

namespace {

// Reads the words of an operand in ascending order, each word once: a dense operand from its
// words, a sparse one from its stored words over its background or its base.
struct Reader {
    const uint32_t *dense = nullptr;
    const uint32_t *words = nullptr;
    const int32_t *nums = nullptr;
    const uint32_t *base = nullptr;
    int32_t count = 0, k = 0;
    uint32_t background = 0;
    explicit Reader(const BV *b) {
        count = BV_Stored_Words(b, &words, &nums);
        if (count < 0) dense = b->words;
        else {
            background = BV_Background(b);
            base = BV_Base_Words(b);
        }
    }
    uint32_t at(int32_t w) {
        if (dense) return dense[w];
        if (k < count && nums[k] == w) return words[k++];
        return base ? base[w] : background;
    }
};

// The first operand a dense vector that the other operand covers: the loops here apply.
bool fits(const BV *a, const BV *b) { return !BV_Is_Sparse(a) && BV_Nwords(b) >= BV_Nwords(a) && BV_Nwords(b) > 0; }

// Applies f to a's words at b's stored words, when b is sparse over the background `identity`
// (whose words f leaves as they are); false when b is not such a vector.
template <class F> bool patch(BV *a, const BV *b, uint32_t identity, F f) {
    if (!BV_Is_Sparse(b) || BV_Base_Words(b) || BV_Background(b) != identity) return false;
    const uint32_t *words = nullptr;
    const int32_t *nums = nullptr;
    int32_t n = BV_Stored_Words(b, &words, &nums);
    for (int32_t k = 0, end = BV_Nwords(a); k < n && nums[k] < end; k++) a->words[nums[k]] = f(a->words[nums[k]], words[k]);
    return true;
}

// a's words := f(a's word, b's word), over all words or, where b's background leaves a's words
// as they are, over b's stored words only.
template <class F> void with(BV *a, const BV *b, uint32_t identity, F f) {
    if (!BV_Is_Sparse(b)) {
        uint32_t *x = a->words;
        const uint32_t *y = b->words;
        for (int32_t w = 0, n = BV_Nwords(a); w < n; w++) x[w] = f(x[w], y[w]);
        return;
    }
    if (patch(a, b, identity, f)) return;
    Reader rb(b);
    for (int32_t w = 0, n = BV_Nwords(a); w < n; w++) a->words[w] = f(a->words[w], rb.at(w));
}

// Whether copying the dense `value` into a sparse vector would crowd it: more than a quarter of
// the words (and at least eight) differ from the commoner of the two fill words.
bool crowds(const BV *value) {
    int32_t ones = 0, zeros = 0;
    for (int32_t w = 0, end = BV_Nwords(value); w < end; w++) {
        ones += value->words[w] == 0xFFFFFFFFu;
        zeros += value->words[w] == 0;
    }
    int32_t stored = BV_Nwords(value) - (ones > zeros ? ones : zeros);
    return stored >= 8 && 4 * int64_t(stored) > BV_Nwords(value);
}

}  // namespace

void Fsa_W_Put(BV *a, const BV *b) {
    // A vector stored over a base stays over it while b is close to it.
    if (BV_Is_Sparse(b) || BV_Nwords(b) != BV_Nwords(a) || BV_Nwords(a) <= 0 || BV_Base_Words(a)) return BV_Assign(a, b);
    if (BV_Is_Sparse(a)) {
        if (!crowds(b)) return BV_Assign(a, b);
        BV_Make_Dense(a);
    }
    memcpy(a->words, b->words, sizeof(uint32_t) * size_t(BV_Nwords(a)));
}

bool Fsa_W_Crowds(const BV *value) { return crowds(value); }

void Fsa_W_Assign(BV *a, const BV *b) {
    if (!fits(a, b)) return BV_Assign(a, b);
    if (!BV_Is_Sparse(b)) {
        memcpy(a->words, b->words, sizeof(uint32_t) * size_t(BV_Nwords(a)));
        return;
    }
    Reader rb(b);
    for (int32_t w = 0, n = BV_Nwords(a); w < n; w++) a->words[w] = rb.at(w);
}

void Fsa_W_And_With(BV *a, const BV *b) {
    if (!fits(a, b)) return BV_And_With(a, b);
    with(a, b, 0xFFFFFFFFu, [](uint32_t x, uint32_t y) { return x & y; });
}

void Fsa_W_Or_With(BV *a, const BV *b) {
    if (!fits(a, b)) return BV_Or_With(a, b);
    with(a, b, 0u, [](uint32_t x, uint32_t y) { return x | y; });
}

void Fsa_W_Diff_With(BV *a, const BV *b) {
    if (!fits(a, b)) return BV_Diff_With(a, b);
    with(a, b, 0u, [](uint32_t x, uint32_t y) { return x & ~y; });
}

void Fsa_W_Or(BV *a, const BV *b, const BV *c) {
    if (!fits(a, b) || !fits(a, c)) return BV_Or(a, b, c);
    if (!BV_Is_Sparse(b) && !BV_Is_Sparse(c)) {
        uint32_t *x = a->words;
        const uint32_t *y = b->words, *z = c->words;
        for (int32_t w = 0, n = BV_Nwords(a); w < n; w++) x[w] = y[w] | z[w];
        return;
    }
    Reader rb(b), rc(c);
    for (int32_t w = 0, n = BV_Nwords(a); w < n; w++) a->words[w] = rb.at(w) | rc.at(w);
}

void Fsa_W_And_Or_With(BV *a, const BV *b, const BV *c) {
    if (fits(a, b) && fits(a, c)) {
        if (!BV_Is_Sparse(b) && !BV_Is_Sparse(c)) {
            uint32_t *x = a->words;
            const uint32_t *y = b->words, *z = c->words;
            for (int32_t w = 0, n = BV_Nwords(a); w < n; w++) x[w] &= y[w] | z[w];
            return;
        }
        Reader rb(b), rc(c);
        for (int32_t w = 0, n = BV_Nwords(a); w < n; w++) a->words[w] &= rb.at(w) | rc.at(w);
        return;
    }
    // The BV operations need a vector for b | c; the callers' scratch vectors are dense, so this
    // is the way of a malformed operand only, which BV_Or reports.
    BV *t = BV_Create(a->nbits, 0);
    BV_Or(t, b, c);
    BV_And_With(a, t);
    BV_Destroy(t);
}
