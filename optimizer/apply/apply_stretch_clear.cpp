// Taking expressions out of a family's vectors over stretches of positions, all at once. The
// short-move step cancels pairs whose stretches run over most of a region, and one unit can
// cancel a pair for nearly every expression it has: bit by bit, the clears cost the sum of the
// stretches' lengths, each a lookup in a sparse vector. Swept once over the positions, with the
// expressions whose stretches cover the position kept as a vector that changes only where a
// stretch starts or ends, each vector is met once and changed in one pass over its stored words.
#include <algorithm>
#include <map>
#include <vector>

#include "optimizer/apply/apply_walk.h"

namespace {

uint32_t word_of(const BV *v, int32_t w) { return BV_Is_Sparse(v) ? BV_Sparse_Word(v, w) : v->words[w]; }

// The expressions being cleared at the position the sweep stands on.
struct ACTIVE_SET {
    std::map<int32_t, int32_t> count;  // by expression: the stretches that cover the position
    BV *mask = nullptr;                // the expressions of `count`, as wide as the family's vectors
    // The mask's non-zero words and their numbers, for dense vectors; made again after a change.
    std::vector<int32_t> numbers;
    std::vector<uint32_t> words;
    bool words_made = false;

    void add(int32_t e, int32_t by) {
        words_made = false;
        int32_t &n = count[e];
        if (n == 0 && by > 0 && e < mask->nbits) BV_Set_Bit(mask, e);
        n += by;
        if (n == 0) {
            count.erase(e);
            if (e < mask->nbits) BV_Clear_Bit(mask, e);
        }
    }
    int32_t top() const { return count.empty() ? -1 : count.rbegin()->first; }
    void make_words() {
        if (words_made) return;
        numbers.clear();
        words.clear();
        for (int32_t e = BV_Find_Next(mask, 0); e >= 0; e = BV_Find_Next(mask, (e | 31) + 1)) {
            numbers.push_back(e >> 5);
            words.push_back(word_of(mask, e >> 5));
        }
        words_made = true;
    }
};

// bv loses the covered expressions, as clearing them one at a time with Apply_Clear would leave
// it: the same words, and an iteration that stands in one of them does not return them.
void clear_covered(BV *bv, ACTIVE_SET &a) {
    if (!bv || !bv->words || bv->nbits <= 0) return;
    BV *mask = a.mask;
    if (bv->nbits != mask->nbits || a.top() >= bv->nbits) {
        // A vector of another width (an expression past its end is not cleared in it): bit by bit.
        for (const auto &c : a.count) Apply_Clear(bv, c.first);
        return;
    }
    if (bv->cursor >= 0 && (bv->cursor >> 5) < BV_Nwords(mask)) {
        int32_t c = bv->cursor & 31;
        uint32_t after = c == 31 ? 0u : BV_Tables.mask_from[c + 1];
        bv->cache &= ~(word_of(mask, bv->cursor >> 5) & after);
    }
    if (!BV_Is_Sparse(bv)) {
        a.make_words();
        for (size_t k = 0; k < a.numbers.size(); k++) bv->words[a.numbers[k]] &= ~a.words[k];
        return;
    }
    // A sparse vector is rewritten only when a covered bit is still set in it (the mask is the
    // operand that the test may tidy, not bv).
    if (BV_Intersects(mask, bv)) BV_Diff_With(bv, mask);
}

}  // namespace

void Apply_Clear_Stretches(const std::vector<BV *> &at, const std::vector<APPLY_STRETCH> &stretches) {
    // Where each stretch starts and ends, by position.
    std::vector<std::pair<int32_t, int32_t>> starts, ends;
    for (const APPLY_STRETCH &s : stretches) {
        if (s.from < 0 || s.to <= s.from || s.e < 0) continue;
        starts.emplace_back(s.from, s.e);
        ends.emplace_back(s.to, s.e);
    }
    int32_t width = -1;
    for (const BV *v : at)
        if (v && v->words && v->nbits > 0) {
            width = v->nbits;
            break;
        }
    if (starts.empty() || width < 0) return;
    std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());
    ACTIVE_SET a;
    a.mask = BV_Create_Sparse(width, 0);
    size_t si = 0, ei = 0;
    int32_t last = std::min(ends.back().first, int32_t(at.size()));
    for (int32_t k = starts.front().first; k < last; k++) {
        for (; ei < ends.size() && ends[ei].first <= k; ei++) a.add(ends[ei].second, -1);
        for (; si < starts.size() && starts[si].first <= k; si++) a.add(starts[si].second, 1);
        if (a.count.empty()) {
            // Nothing covers k: on to the next start.
            if (si >= starts.size()) break;
            k = std::max(k, starts[si].first - 1);
            continue;
        }
        clear_covered(at[size_t(k)], a);
    }
    BV_Destroy(a.mask);
}
