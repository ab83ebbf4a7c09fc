// The sweeps' set operations on a dense scratch vector (see fsa_words.h).
#include "optimizer/fsa/fsa_words.h"

#include <cstring>

namespace {

// Both dense and b covering a's words: a plain loop applies.
bool plain(const BV *a, const BV *b) { return !BV_Is_Sparse(a) && !BV_Is_Sparse(b) && b->nwords >= a->nwords; }

// Applies f to a's words at b's stored words, when b is sparse over the background `identity`
// (whose words f leaves as they are) and a is dense; false when that does not hold.
template <class F> bool patch(BV *a, const BV *b, uint32_t identity, F f) {
    if (BV_Is_Sparse(a) || !BV_Is_Sparse(b) || b->background != identity || b->nwords < a->nwords) return false;
    const uint32_t *words = nullptr;
    const int32_t *nums = nullptr;
    int32_t n = BV_Stored_Words(b, &words, &nums);
    for (int32_t k = 0; k < n && nums[k] < a->nwords; k++) a->words[nums[k]] = f(a->words[nums[k]], words[k]);
    return true;
}

}  // namespace

void Fsa_W_Assign(BV *a, const BV *b) {
    if (plain(a, b)) memcpy(a->words, b->words, sizeof(uint32_t) * size_t(a->nwords));
    else BV_Assign(a, b);
}

void Fsa_W_And_With(BV *a, const BV *b) {
    if (plain(a, b)) {
        uint32_t *x = a->words;
        const uint32_t *y = b->words;
        for (int32_t w = 0, n = a->nwords; w < n; w++) x[w] &= y[w];
        return;
    }
    if (!patch(a, b, 0xFFFFFFFFu, [](uint32_t x, uint32_t y) { return x & y; })) BV_And_With(a, b);
}

void Fsa_W_Or_With(BV *a, const BV *b) {
    if (plain(a, b)) {
        uint32_t *x = a->words;
        const uint32_t *y = b->words;
        for (int32_t w = 0, n = a->nwords; w < n; w++) x[w] |= y[w];
        return;
    }
    if (!patch(a, b, 0u, [](uint32_t x, uint32_t y) { return x | y; })) BV_Or_With(a, b);
}

void Fsa_W_Diff_With(BV *a, const BV *b) {
    if (plain(a, b)) {
        uint32_t *x = a->words;
        const uint32_t *y = b->words;
        for (int32_t w = 0, n = a->nwords; w < n; w++) x[w] &= ~y[w];
        return;
    }
    if (!patch(a, b, 0u, [](uint32_t x, uint32_t y) { return x & ~y; })) BV_Diff_With(a, b);
}

void Fsa_W_Or(BV *a, const BV *b, const BV *c) {
    if (plain(a, b) && plain(a, c)) {
        uint32_t *x = a->words;
        const uint32_t *y = b->words, *z = c->words;
        for (int32_t w = 0, n = a->nwords; w < n; w++) x[w] = y[w] | z[w];
        return;
    }
    BV_Or(a, b, c);
}

void Fsa_W_And_Or_With(BV *a, const BV *b, const BV *c) {
    if (plain(a, b) && plain(a, c)) {
        uint32_t *x = a->words;
        const uint32_t *y = b->words, *z = c->words;
        for (int32_t w = 0, n = a->nwords; w < n; w++) x[w] &= y[w] | z[w];
        return;
    }
    // The BV operations need a vector for b | c; the callers' operands are dense whenever the
    // scratch is, so this is the rare way.
    BV *t = BV_Create(a->nbits, 0);
    BV_Or(t, b, c);
    BV_And_With(a, t);
    BV_Destroy(t);
}
