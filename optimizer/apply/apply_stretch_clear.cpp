// Taking expressions out of a family's vectors over stretches of positions, all at once. The
// short-move step cancels pairs whose stretches run over most of a region, and one unit can
// cancel a pair for nearly every expression it has: bit by bit, the clears cost the sum of the
// stretches' lengths, each a lookup in a sparse vector. Swept once over the positions, each
// vector is met once with the words of every expression whose stretch covers it, and changed by
// one pass over its stored words.
#include <algorithm>
#include <map>
#include <vector>

#include "optimizer/apply/apply_walk.h"

namespace {

// The expressions being cleared at the position the sweep stands on, as words.
struct ACTIVE_SET {
    std::map<int32_t, int32_t> count;  // by expression: the stretches that cover the position
    std::vector<int32_t> words;        // word numbers holding a covered expression, ascending
    std::vector<uint32_t> masks;       // by entry of `words`: its covered expressions' bits
    int32_t top = -1;                  // the highest covered expression
    BV *mask = nullptr;                // the same as a sparse vector, made when a vector needs it
    int32_t mask_bits = 0;

    void add(int32_t e, int32_t by) {
        int32_t &n = count[e];
        n += by;
        if (n == 0) count.erase(e);
    }
    void remake() {
        words.clear();
        masks.clear();
        top = count.empty() ? -1 : count.rbegin()->first;
        for (const auto &c : count) {
            int32_t w = c.first >> 5;
            uint32_t m = 0x80000000u >> (c.first & 31);
            if (words.empty() || words.back() != w) {
                words.push_back(w);
                masks.push_back(m);
            } else {
                masks.back() |= m;
            }
        }
        if (mask) BV_Destroy(mask);
        mask = nullptr;
    }
    // The covered expressions as a vector of at least `nbits` bits.
    BV *as_vector(int32_t nbits) {
        if (mask && mask_bits >= nbits) return mask;
        if (mask) BV_Destroy(mask);
        mask_bits = std::max(nbits, top + 1);
        mask = BV_Create_Sparse(mask_bits, 0);
        for (const auto &c : count) BV_Set_Bit(mask, c.first);
        return mask;
    }
    uint32_t mask_of(int32_t w) const {
        auto it = std::lower_bound(words.begin(), words.end(), w);
        return it != words.end() && *it == w ? masks[size_t(it - words.begin())] : 0;
    }
};

// bv loses the covered expressions, as clearing them one at a time would leave it: the same
// words, and an iteration that stands in one of them does not return them.
void clear_covered(BV *bv, ACTIVE_SET &a) {
    if (!bv || !bv->words || bv->nbits <= 0) return;
    if (a.top >= bv->nbits) {
        // An expression past the vector's end is not cleared in it: bit by bit.
        for (const auto &c : a.count) Apply_Clear(bv, c.first);
        return;
    }
    if (bv->cursor >= 0) {
        int32_t c = bv->cursor & 31;
        uint32_t after = c == 31 ? 0u : BV_Tables.mask_from[c + 1];
        bv->cache &= ~(a.mask_of(bv->cursor >> 5) & after);
    }
    if (!BV_Is_Sparse(bv)) {
        for (size_t k = 0; k < a.words.size(); k++) bv->words[a.words[k]] &= ~a.masks[k];
        return;
    }
    // A sparse vector is rewritten only when a covered bit is still set in it.
    bool changes = false;
    for (size_t k = 0; k < a.words.size() && !changes; k++)
        changes = (BV_Sparse_Word(bv, a.words[k]) & a.masks[k]) != 0;
    if (changes) BV_Diff_With(bv, a.as_vector(bv->nbits));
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
    if (starts.empty()) return;
    std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());
    ACTIVE_SET a;
    size_t si = 0, ei = 0;
    int32_t last = std::min(ends.back().first, int32_t(at.size()));
    for (int32_t k = starts.front().first; k < last; k++) {
        bool changed = false;
        for (; ei < ends.size() && ends[ei].first <= k; ei++, changed = true) a.add(ends[ei].second, -1);
        for (; si < starts.size() && starts[si].first <= k; si++, changed = true) a.add(starts[si].second, 1);
        if (changed) a.remake();
        if (a.count.empty()) {
            // Nothing covers k: on to the next start.
            if (si < starts.size()) k = std::max(k, starts[si].first - 1);
            continue;
        }
        clear_covered(at[size_t(k)], a);
    }
    if (a.mask) BV_Destroy(a.mask);
}
