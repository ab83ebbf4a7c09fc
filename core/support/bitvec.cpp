// Bit vector operations. Tail bits of the last word (beyond nbits) carry no meaning: the
// complements set them, the queries normalise the last word in place before they look, and
// the searches mask it without storing. Sizes are 32-bit, so vectors of any length work.
//
// A sparse vector keeps the words a dense one would hold, tail bits included, leaving out the
// words equal to its background; so each operation here is written once over words, reading
// them through a cursor that walks either form in ascending order, and writes its result word by
// word. An operation whose result is sparse looks only at the words that can differ from the
// result's background (the stored words of its sparse operands; all words when an operand is
// dense), so that its cost follows the stored words and not the length.
#include "core/support/bitvec.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/diag/diag.h"
#include "core/diag/trace.h"

namespace {

constexpr BV_TABLES make_tables() {
    BV_TABLES t{};
    for (int i = 0; i < 32; i++) {
        t.mask_from[i] = 0xFFFFFFFFu >> i;
        t.mask_upto[i] = ~(0x7FFFFFFFu >> i);
    }
    t.first_bit[0] = -1;
    for (int b = 1; b < 256; b++) {
        int8_t n = 0;
        while (!(b & (0x80 >> n))) n++;
        t.first_bit[b] = n;
    }
    for (int b = 0; b < 256; b++) {
        uint8_t n = 0;
        for (int k = 0; k < 8; k++) n += (b >> k) & 1;
        t.pop_count[b] = n;
    }
    return t;
}

inline uint32_t fill_word(uint32_t fill) { return fill ? 0xFFFFFFFFu : 0u; }

// Mask of the used bits of the last word (0 for a vector of 0 bits).
// The used bits of the last of the vector's nw words.
inline uint32_t tail_mask(const BV *bv, int32_t nw) {
    int32_t used = bv->nbits - 32 * (nw - 1);
    if (used <= 0) return 0;
    return used >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> used);
}
inline uint32_t tail_mask(const BV *bv) { return tail_mask(bv, BV_Nwords(bv)); }

void *system_alloc(size_t size) {
    void *p = malloc(size ? size : 1);
    if (!p) VX_FATAL_ERROR("BV_malloc: out of memory");
    return p;
}

// The callers' allocators by the number a vector keeps (0: the system's). A run meets a few.
BV_ALLOCATOR Allocators[256] = {};
int32_t Allocator_Count = 1;

uint8_t allocator_number(BV_ALLOCATOR alloc) {
    if (!alloc) return 0;
    for (int32_t i = 1; i < Allocator_Count; i++)
        if (Allocators[i] == alloc) return uint8_t(i);
    if (Allocator_Count == 256) VX_INTERNAL_ERROR("BV: too many allocators");
    Allocators[Allocator_Count] = alloc;
    return uint8_t(Allocator_Count++);
}

void *bv_alloc(BV_ALLOCATOR alloc, size_t size) {
    return alloc ? alloc(size) : system_alloc(size);
}

void *bv_alloc(uint8_t alloc, size_t size) { return bv_alloc(Allocators[alloc], size); }

void check_length(int32_t n, const char *op) {
    if (n < 0) VX_INTERNAL_ERROR("%s: negative bitvector length %d", op, n);
}

// Another operand must cover the first vector's words.
[[noreturn]] void shorter_operand(const BV *a, const BV *b, int which, const char *op) {
    VX_INTERNAL_ERROR("%s: bitvector %d shorter than bitvector 1: %d < %d", op, which, b->nbits, a->nbits);
}

// b has at least a's words. A b of at least a's bits, one or more, has: the word counts are
// worked out only for the rest.
inline void check_operand(const BV *a, const BV *b, int which, const char *op) {
    if (b->nbits >= a->nbits && b->nbits > 0) return;
    if (BV_Nwords(b) < BV_Nwords(a)) shorter_operand(a, b, which, op);
}

void set_words(uint32_t *w, int32_t n, uint32_t fill) {
    uint32_t v = fill_word(fill);
    for (int32_t i = 0; i < n; i++) w[i] = v;
}

inline uint32_t popcount(uint32_t w) {
    return BV_Tables.pop_count[w >> 24] + BV_Tables.pop_count[(w >> 16) & 0xFF] + BV_Tables.pop_count[(w >> 8) & 0xFF] +
           BV_Tables.pop_count[w & 0xFF];
}

// ---- The sparse form: `count` words that differ from the background and, after `cap` of
// them, their word numbers.

inline int32_t *numbers(const BV *bv) { return reinterpret_cast<int32_t *>(bv->words + bv->cap); }

// The words of a sparse vector that has stored nothing yet (BV_Init_Sparse_Empty): room for no
// word, shared, never written and never freed. Not null, since callers read null words as
// words freed.
uint32_t No_Block[2] = {0, 0};

inline bool has_block(const BV *bv) { return bv->words && bv->words != No_Block; }

// ---- Bases: numbered copies of words, counted references, the numbers of gone ones reused.
struct BaseRow {
    uint32_t *words;
    int32_t nwords;
    int32_t refs;
};
std::vector<BaseRow> Bases(1, BaseRow{nullptr, 0, 0});  // number 0 is no base
std::vector<uint16_t> Free_Bases;
int32_t Bases_Held = 0;

inline const uint32_t *base_words(const BV *bv) { return bv->base ? Bases[bv->base].words : nullptr; }

void base_release(int32_t n) {
    if (n <= 0 || size_t(n) >= Bases.size() || !Bases[size_t(n)].words) return;
    BaseRow &r = Bases[size_t(n)];
    if (--r.refs > 0) return;
    free(r.words);
    r = BaseRow{nullptr, 0, 0};
    Free_Bases.push_back(uint16_t(n));
    Bases_Held--;
}

// The vector no longer reads its base.
inline void drop_base(BV *bv) {
    if (!bv->base) return;
    int32_t n = bv->base;
    bv->base = 0;
    base_release(n);
}

// The word a sparse vector holds where it stores none: its base's, or its background.
inline uint32_t unstored(const BV *bv, int32_t w) { return bv->base ? Bases[bv->base].words[w] : BV_Background(bv); }

// Room for `need` words, the stored ones kept.
void sparse_reserve(BV *bv, int32_t need) {
    if (has_block(bv) && need <= bv->cap) return;
    int32_t cap = has_block(bv) && bv->cap * 2 > need ? bv->cap * 2 : need;
    // Three words and their numbers, 24 bytes, fill the smallest block of the system allocator;
    // most sparse vectors never hold more.
    if (cap < 3) cap = 3;
    uint32_t *block = static_cast<uint32_t *>(system_alloc(sizeof(uint32_t) * 2 * size_t(cap)));
    if (has_block(bv)) {
        memcpy(block, bv->words, sizeof(uint32_t) * size_t(bv->count));
        memcpy(block + cap, numbers(bv), sizeof(int32_t) * size_t(bv->count));
        free(bv->words);
    }
    bv->words = block;
    bv->cap = cap;
}

// The position of the first stored word numbered w or above.
inline int32_t sparse_lower(const BV *bv, int32_t w) {
    const int32_t *num = numbers(bv);
    int32_t lo = 0, hi = bv->count;
    // Sets grow at their end: the last word is the commonest answer.
    if (hi > 0 && num[hi - 1] < w) return hi;
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (num[mid] < w) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// A sparse vector past a quarter of its words stored would cost more than its dense form, and
// inserting into it more than setting a word: it turns dense, marked to turn sparse again when
// it is cleared or filled.
bool crowded(int32_t stored, int32_t nwords) { return stored >= 8 && 4 * int64_t(stored) > nwords; }

void densify(BV *bv) {
    uint32_t *dense = static_cast<uint32_t *>(system_alloc(sizeof(uint32_t) * size_t(BV_Nwords(bv) > 0 ? BV_Nwords(bv) : 1)));
    if (const uint32_t *b = base_words(bv)) memcpy(dense, b, sizeof(uint32_t) * size_t(BV_Nwords(bv)));
    else set_words(dense, BV_Nwords(bv), BV_Background(bv));
    for (int32_t k = 0; k < bv->count; k++) dense[numbers(bv)[k]] = bv->words[k];
    drop_base(bv);
    if (has_block(bv)) free(bv->words);
    bv->words = dense;
    bv->cap = 0;
    bv->count = -1;
}

inline bool turned_dense(const BV *bv) { return bv->cap == 0 && bv->count == -1; }

// A vector that turned dense and is now all one word becomes sparse again.
void sparsify(BV *bv, uint32_t background) {
    drop_base(bv);
    free(bv->words);
    bv->words = nullptr;
    bv->count = 0;
    bv->cap = 1;
    bv->ones = background != 0;
    sparse_reserve(bv, 1);
}

// Word w becomes v.
void sparse_put(BV *bv, int32_t w, uint32_t v) {
    int32_t k = bv->words ? sparse_lower(bv, w) : 0;
    bool present = k < bv->count && numbers(bv)[k] == w;
    uint32_t under = unstored(bv, w);
    if (present) {
        if (v != under) {
            bv->words[k] = v;
            return;
        }
        int32_t *num = numbers(bv);
        memmove(bv->words + k, bv->words + k + 1, sizeof(uint32_t) * size_t(bv->count - k - 1));
        memmove(num + k, num + k + 1, sizeof(int32_t) * size_t(bv->count - k - 1));
        bv->count--;
        return;
    }
    if (v == under) return;
    sparse_reserve(bv, bv->count + 1);
    int32_t *num = numbers(bv);
    memmove(bv->words + k + 1, bv->words + k, sizeof(uint32_t) * size_t(bv->count - k));
    memmove(num + k + 1, num + k, sizeof(int32_t) * size_t(bv->count - k));
    bv->words[k] = v;
    num[k] = w;
    bv->count++;
    if (bv->count >= 8 && crowded(bv->count, BV_Nwords(bv))) densify(bv);
}

// Reads the words of either form in ascending word order.
struct WORD_CURSOR {
    const BV *bv;
    int32_t k = 0;  // sparse: the next stored word to look at
    explicit WORD_CURSOR(const BV *v) : bv(v) {}
    // Moves k to the first stored word numbered w or above. Steps that double, then halving: a
    // walk that meets a long vector only at a few far words (a small set against a large one)
    // costs the logarithm of each gap, a walk word by word one step each.
    void seek(int32_t w) {
        const int32_t *num = numbers(bv);
        if (k >= bv->count || num[k] >= w) return;
        int32_t lo = k, step = 1;  // num[lo] < w
        while (lo + step < bv->count && num[lo + step] < w) {
            lo += step;
            step *= 2;
        }
        int32_t hi = lo + step < bv->count ? lo + step : bv->count;  // num[hi] >= w, or the end
        while (hi - lo > 1) {
            int32_t mid = lo + (hi - lo) / 2;
            if (num[mid] < w) lo = mid;
            else hi = mid;
        }
        k = hi;
    }
    // Word w, for w not below the word asked for before.
    uint32_t at(int32_t w) {
        if (!BV_Is_Sparse(bv)) return bv->words[w];
        seek(w);
        return k < bv->count && numbers(bv)[k] == w ? bv->words[k] : unstored(bv, w);
    }
    // The first word numbered w or above that is stored (w itself for a dense vector); -1 past
    // the stored words.
    int32_t next_stored(int32_t w) {
        if (!BV_Is_Sparse(bv) || bv->base) return w;
        seek(w);
        return k < bv->count ? numbers(bv)[k] : -1;
    }
};

uint32_t word_at(const BV *bv, int32_t w) { return BV_Is_Sparse(bv) ? BV_Sparse_Word(bv, w) : bv->words[w]; }

void set_word(BV *bv, int32_t w, uint32_t v) {
    if (BV_Is_Sparse(bv)) sparse_put(bv, w, v);
    else bv->words[w] = v;
}

// A sparse vector whose words below w are all zero: only its stored words can hold members.
inline bool clear_background(const BV *bv) { return BV_Is_Sparse(bv) && !bv->base && BV_Background(bv) == 0; }

// Words of a result being made for a sparse vector: appended in ascending order, then put in
// place over the given background.
std::vector<uint32_t> Made_Words;
std::vector<int32_t> Made_Numbers;

void start_made() {
    Made_Words.clear();
    Made_Numbers.clear();
}
void add_made(int32_t w, uint32_t v) {
    Made_Words.push_back(v);
    Made_Numbers.push_back(w);
}
void install_made(BV *bv, uint32_t background) {
    size_t j = 0;
    for (size_t i = 0; i < Made_Words.size(); i++)
        if (Made_Words[i] != background) {
            Made_Words[j] = Made_Words[i];
            Made_Numbers[j] = Made_Numbers[i];
            j++;
        }
    int32_t n = int32_t(j);
    drop_base(bv);
    bv->ones = background != 0;
    bv->count = 0;
    if (crowded(n, BV_Nwords(bv))) {
        densify(bv);
        for (int32_t k = 0; k < n; k++) bv->words[Made_Numbers[size_t(k)]] = Made_Words[size_t(k)];
        return;
    }
    // An empty result leaves a vector without a block as it is.
    if (n || bv->words != No_Block) sparse_reserve(bv, n);
    if (n) {
        memcpy(bv->words, Made_Words.data(), sizeof(uint32_t) * size_t(n));
        memcpy(numbers(bv), Made_Numbers.data(), sizeof(int32_t) * size_t(n));
    }
    bv->count = n;
}
// All of a vector's words were made: the commoner of the two fills becomes the background.
void install_made_all(BV *bv) {
    size_t ones = 0, zeros = 0;
    for (uint32_t v : Made_Words) {
        ones += v == 0xFFFFFFFFu;
        zeros += v == 0;
    }
    install_made(bv, ones > zeros ? 0xFFFFFFFFu : 0u);
}
// The words made by the last scan become a's own words over its base.
void take_made(BV *a) {
    int32_t n = int32_t(Made_Words.size());
    a->count = 0;
    if (n || a->words != No_Block) sparse_reserve(a, n);
    if (n) {
        memcpy(a->words, Made_Words.data(), sizeof(uint32_t) * size_t(n));
        memcpy(numbers(a), Made_Numbers.data(), sizeof(int32_t) * size_t(n));
    }
    a->count = n;
}
// All of the words of a vector stored over a base were made: it keeps its base while the words
// that differ from it do not crowd it.
void install_made_over_base(BV *bv) {
    const uint32_t *b = base_words(bv);
    int32_t n = 0;
    for (size_t i = 0; i < Made_Words.size(); i++) n += Made_Words[i] != b[Made_Numbers[i]];
    if (crowded(n, BV_Nwords(bv))) return install_made_all(bv);
    size_t j = 0;
    for (size_t i = 0; i < Made_Words.size(); i++)
        if (Made_Words[i] != b[Made_Numbers[i]]) {
            Made_Words[j] = Made_Words[i];
            Made_Numbers[j] = Made_Numbers[i];
            j++;
        }
    Made_Words.resize(j);
    Made_Numbers.resize(j);
    take_made(bv);
}

// Sets (fill) or clears the bits from `from` to the end of its word. A vector of 0 bits still
// has one word, wholly unused: from 0 the whole word is filled.
void fill_word_tail(BV *bv, int32_t from, uint32_t fill) {
    if (from % 32 == 0 && from != 0) return;
    uint32_t m = BV_Tables.mask_from[from % 32];
    uint32_t v = word_at(bv, from / 32);
    set_word(bv, from / 32, fill ? v | m : v & ~m);
}

inline uint32_t masked(const BV *bv, int32_t w, uint32_t v) { return w == BV_Nwords(bv) - 1 ? v & tail_mask(bv) : v; }

// First set bit in the words from w on, the first of them masked by first_mask; with
// `walk` the cursor and cache follow as in an iteration step.
int32_t search_from(BV *bv, int32_t w, uint32_t first_mask, bool walk) {
    WORD_CURSOR cur(bv);
    bool skip = clear_background(bv);
    int32_t end = BV_Nwords(bv);
    for (; w < end; w++) {
        if (skip) {
            int32_t next = cur.next_stored(w);
            if (next < 0 || next >= end) break;
            if (next > w) {
                w = next;
                first_mask = 0xFFFFFFFFu;
            }
        }
        uint32_t v = cur.at(w) & first_mask;
        if (w == end - 1) v &= tail_mask(bv, end);
        first_mask = 0xFFFFFFFFu;
        if (v) {
            int32_t b = BV_Word_First(v);
            if (walk) {
                bv->cache = v & ~(0x80000000u >> b);
                bv->cursor = 32 * w + b;
            }
            return 32 * w + b;
        }
    }
    if (walk) bv->cursor = bv->nbits;
    return -1;
}

// With the vector's word count nw, known to the caller.
inline void normalise_clear(BV *a, int32_t nw) {
    int32_t last = nw - 1;
    set_word(a, last, word_at(a, last) & tail_mask(a, nw));
}
inline void normalise_clear(BV *a) { normalise_clear(a, BV_Nwords(a)); }

// a's words [0, BV_Nwords(a)) := f(x's word, y's word); without y, f takes 0 for it. x and y may
// be a itself.
template <class F> void combine(BV *a, const BV *x, const BV *y, F f) {
    int32_t n = BV_Nwords(a);
    WORD_CURSOR cx(x), cy(y ? y : x);
    if (!BV_Is_Sparse(a)) {
        for (int32_t w = 0; w < n; w++) {
            uint32_t vx = cx.at(w), vy = y ? cy.at(w) : 0;
            a->words[w] = f(vx, vy);
        }
        return;
    }
    if (a->base && x == a && y && BV_Is_Sparse(y) && !y->base && f(0u, BV_Background(y)) == 0u &&
        f(0xFFFFFFFFu, BV_Background(y)) == 0xFFFFFFFFu) {
        // a op= y, where y's background leaves a's words as they are: only the words y stores
        // change, in place over a's base.
        for (int32_t k = 0; y->words && k < y->count; k++) {
            int32_t w = numbers(y)[k];
            if (w >= n) break;
            set_word(a, w, f(word_at(a, w), y->words[k]));
        }
        return;
    }
    start_made();
    // An operand stored over a base has no background to skip over: it is read as a dense one.
    bool xs = BV_Is_Sparse(x) && !x->base, ys = !y || (BV_Is_Sparse(y) && !y->base);
    uint32_t bx = xs ? BV_Background(x) : 0, by = y && ys ? BV_Background(y) : 0;
    // Words that one sparse operand does not store make a word that does not depend on the other
    // operand when its background decides the function; else, with both operands sparse, the
    // words neither stores make the same word; else every word is made.
    bool x_decides = xs && f(bx, 0u) == f(bx, 0xFFFFFFFFu);
    bool y_decides = ys && f(0u, by) == f(0xFFFFFFFFu, by);
    if (!x_decides && !y_decides && !(xs && ys)) {
        for (int32_t w = 0; w < n; w++) add_made(w, f(cx.at(w), y ? cy.at(w) : 0u));
        if (a->base) install_made_over_base(a);
        else install_made_all(a);
        return;
    }
    uint32_t background = x_decides ? f(bx, 0u) : y_decides ? f(0u, by) : f(bx, by);
    for (int32_t w = 0; w < n; w++) {
        int32_t nx = cx.next_stored(w), ny = y ? cy.next_stored(w) : -1;
        int32_t next = x_decides ? nx : (y_decides && y) ? ny : (nx < 0 ? ny : ny < 0 ? nx : (nx < ny ? nx : ny));
        if (next < 0 || next >= n) break;
        w = next;
        add_made(w, f(cx.at(w), y ? cy.at(w) : 0u));
    }
    install_made(a, background);
}

}  // namespace

extern const BV_TABLES BV_Tables = make_tables();

uint32_t BV_Sparse_Word(const BV *bv, int32_t w) {
    if (!bv->words) return BV_Background(bv);
    int32_t k = sparse_lower(bv, w);
    return k < bv->count && numbers(bv)[k] == w ? bv->words[k] : unstored(bv, w);
}

void BV_Init_With(BV *bv, int32_t n, uint32_t fill, BV_ALLOCATOR alloc) {
    check_length(n, "BV_Init");
    int32_t nw = BV_Words_For(n);
    bv->words = static_cast<uint32_t *>(bv_alloc(alloc, sizeof(uint32_t) * size_t(nw)));
    bv->nbits = n;
    bv->cursor = 0;
    bv->cache = 0;
    bv->alloc = allocator_number(alloc);
    bv->base = 0;
    bv->count = 0;
    bv->cap = 0;
    bv->ones = 0;
    if (bv->words) set_words(bv->words, nw, fill);
}

void BV_Init(BV *bv, int32_t n, uint32_t fill) { BV_Init_With(bv, n, fill, nullptr); }

void BV_Init_Sparse_Empty(BV *bv, int32_t n, uint32_t fill) {
    check_length(n, "BV_Init");
    bv->words = No_Block;
    bv->nbits = n;
    bv->cursor = 0;
    bv->cache = 0;
    bv->alloc = 0;
    bv->base = 0;
    bv->count = 0;
    bv->cap = 1;  // sparse; the first stored word takes a block of its own
    bv->ones = fill_word(fill) != 0;
}

void BV_Init_Sparse(BV *bv, int32_t n, uint32_t fill) {
    BV_Init_Sparse_Empty(bv, n, fill);
    sparse_reserve(bv, 1);
}

BV *BV_Create_Sparse(int32_t n, uint32_t fill) {
    BV *bv = static_cast<BV *>(system_alloc(sizeof(BV)));
    BV_Init_Sparse(bv, n, fill);
    return bv;
}

BV *BV_Create_With(int32_t n, uint32_t fill, BV_ALLOCATOR alloc) {
    check_length(n, "BV_Create");
    int32_t nw = BV_Words_For(n);
    size_t size = sizeof(BV) + sizeof(uint32_t) * size_t(nw);
    BV *bv = static_cast<BV *>(bv_alloc(alloc, size));
    if (!bv) return nullptr;
    bv->words = reinterpret_cast<uint32_t *>(bv + 1);
    bv->nbits = n;
    bv->cursor = 0;
    bv->cache = 0;
    bv->alloc = allocator_number(alloc);
    bv->base = 0;
    bv->count = 0;
    bv->cap = 0;
    bv->ones = 0;
    set_words(bv->words, nw, fill);
    return bv;
}

BV *BV_Create(int32_t n, uint32_t fill) { return BV_Create_With(n, fill, nullptr); }

// The words of a BV_Create block are part of the record's block and go with BV_Destroy. A sparse
// vector stays sparse: it grows again as one.
void BV_Free_Words(BV *bv) {
    drop_base(bv);
    if (!bv->alloc && bv->words != reinterpret_cast<uint32_t *>(bv + 1) && bv->words != No_Block) free(bv->words);
    if (turned_dense(bv)) bv->cap = 1;
    bv->words = nullptr;
    bv->nbits = -1;
    bv->count = 0;
}

void BV_Destroy(BV *bv) {
    if (!bv) return;
    drop_base(bv);
    uint32_t *inline_words = reinterpret_cast<uint32_t *>(bv + 1);
    // A resize may have moved the words out of the record's own block.
    if (bv->words != inline_words && bv->words != No_Block && !bv->alloc) free(bv->words);
    if (!bv->alloc) free(bv);
}

void BV_Resize(BV *bv, int32_t n, uint32_t fill) {
    check_length(n, "BV_Resize");
    if (bv->base) densify(bv);
    if (n <= bv->nbits) {
        bv->nbits = n;
        if (BV_Is_Sparse(bv)) bv->count = bv->words ? sparse_lower(bv, BV_Nwords(bv)) : 0;
        return;
    }
    // A vector whose words were freed (nbits -1) grows as from nothing. A sparse vector grows
    // in place when the new words are its background; other new words make it dense.
    if (BV_Is_Sparse(bv)) {
        int32_t had = BV_Nwords(bv);  // none for a vector that grows from nothing
        if (!bv->words) {
            sparse_reserve(bv, 1);
            bv->count = 0;
            bv->nbits = 0;
            bv->ones = fill_word(fill) != 0;
            had = 0;
        }
        if (fill_word(fill) == BV_Background(bv)) {
            if (had > 0) fill_word_tail(bv, bv->nbits, fill);
            int32_t nw = BV_Words_For(n);
            if (nw != had) bv->cursor = 0;
            bv->nbits = n;
            return;
        }
        densify(bv);
    }
    if (bv->nbits >= 0) fill_word_tail(bv, bv->nbits, fill);
    int32_t nw = BV_Words_For(n);
    if (nw == BV_Nwords(bv)) {
        bv->nbits = n;
        return;
    }
    uint32_t *words = static_cast<uint32_t *>(bv_alloc(bv->alloc, sizeof(uint32_t) * size_t(nw)));
    set_words(words, nw, fill);
    if (BV_Nwords(bv) > 0) memcpy(words, bv->words, sizeof(uint32_t) * size_t(BV_Nwords(bv)));
    // Words inside a BV_Create block belong to that block and are freed with it.
    uint32_t *inline_words = reinterpret_cast<uint32_t *>(bv + 1);
    if (!bv->alloc && bv->words != inline_words) free(bv->words);
    bv->words = words;
    bv->nbits = n;
    bv->cursor = 0;
}

void BV_Make_Dense(BV *bv) {
    if (BV_Is_Sparse(bv) && bv->words) densify(bv);
}

int32_t BV_Stored_Words(const BV *bv, const uint32_t **words, const int32_t **nums) {
    if (!BV_Is_Sparse(bv)) return -1;
    *words = bv->words;
    *nums = bv->words ? numbers(bv) : nullptr;
    return bv->words ? bv->count : 0;
}

const uint32_t *BV_Base_Words(const BV *bv) { return base_words(bv); }

int32_t BV_Base_Make(const BV *from) {
    int32_t n;
    if (!Free_Bases.empty()) {
        n = Free_Bases.back();
        Free_Bases.pop_back();
    } else {
        if (Bases.size() > 0xFFFF) return 0;
        n = int32_t(Bases.size());
        Bases.push_back(BaseRow{nullptr, 0, 0});
    }
    int32_t nw = BV_Nwords(from) > 0 ? BV_Nwords(from) : 1;
    uint32_t *words = static_cast<uint32_t *>(system_alloc(sizeof(uint32_t) * size_t(nw)));
    WORD_CURSOR cur(from);
    for (int32_t w = 0, end_w = BV_Nwords(from); w < end_w; w++) words[w] = cur.at(w);
    Bases[size_t(n)] = BaseRow{words, BV_Nwords(from), 1};
    Bases_Held++;
    return n;
}

void BV_Base_Release(int32_t base) { base_release(base); }

int32_t BV_Assign_Over_Base(BV *a, const BV *b, int32_t base, int32_t limit) {
    if (base <= 0 || size_t(base) >= Bases.size() || !Bases[size_t(base)].words) return 0;
    const BaseRow &r = Bases[size_t(base)];
    if (a->alloc || BV_Nwords(a) != r.nwords || BV_Nwords(b) < r.nwords || !a->words) return 0;
    check_operand(a, b, 2, "BV_Assign_Over_Base");
    start_made();
    if (!BV_Is_Sparse(b)) {
        for (int32_t w = 0; w < r.nwords; w++)
            if (b->words[w] != r.words[w]) {
                if (int32_t(Made_Words.size()) >= limit) return 0;
                add_made(w, b->words[w]);
            }
    } else {
        WORD_CURSOR cb(b);
        for (int32_t w = 0; w < r.nwords; w++) {
            uint32_t v = cb.at(w);
            if (v != r.words[w]) {
                if (int32_t(Made_Words.size()) >= limit) return 0;
                add_made(w, v);
            }
        }
    }
    // The new reference first: the vector may already read this base.
    Bases[size_t(base)].refs++;
    if (!BV_Is_Sparse(a)) {
        // A dense vector (turned dense, or made dense) gives its words back.
        uint32_t *inline_words = reinterpret_cast<uint32_t *>(a + 1);
        if (a->words != inline_words) free(a->words);
        a->words = No_Block;
        a->cap = 1;
    }
    drop_base(a);
    a->base = uint16_t(base);
    a->ones = 0;
    take_made(a);
    return 1;
}

int32_t BV_Store_Over_Own_Base(BV *a, const BV *b, int32_t limit) {
    if (!a->base || BV_Is_Sparse(b) || BV_Nwords(b) != BV_Nwords(a) || BV_Nwords(a) <= 0) return -1;
    normalise_clear(a);
    // Clearing the unused bits may have crowded it into its dense form.
    if (!a->base) return -1;
    const uint32_t *bw = base_words(a), *w = b->words;
    const int32_t *num = numbers(a);
    int32_t last = BV_Nwords(a) - 1;
    uint32_t mask = tail_mask(a);
    bool equal = true, fits = true;
    start_made();
    for (int32_t i = 0, k = 0; i <= last; i++) {
        uint32_t held = k < a->count && num[k] == i ? a->words[k++] : bw[i];
        if (equal && held != (i < last ? w[i] : w[i] & mask)) equal = false;
        if (fits && w[i] != bw[i]) {
            if (int32_t(Made_Words.size()) >= limit) fits = false;
            else add_made(i, w[i]);
        }
        if (!equal && !fits) return 2;
    }
    if (equal) return 0;
    take_made(a);
    return 1;
}

int32_t BV_Bases_Held() { return Bases_Held; }

void BV_Array_Init_With(BV_ARRAY *array, uint32_t lower, uint32_t count, int32_t n, uint32_t fill,
                        BV_ALLOCATOR alloc) {
    check_length(n, "BV_Array_Init");
    array->count = count;
    array->lower = lower;
    array->alloc = alloc;
    array->base = static_cast<BV *>(bv_alloc(alloc, sizeof(BV) * size_t(count)));
    for (uint32_t i = 0; i < count; i++) BV_Init_With(&array->base[i], n, fill, alloc);
}

void BV_Array_Init(BV_ARRAY *array, uint32_t lower, uint32_t count, int32_t n, uint32_t fill) {
    BV_Array_Init_With(array, lower, count, n, fill, nullptr);
}

void BV_Array_Init_Sparse(BV_ARRAY *array, uint32_t lower, uint32_t count, int32_t n, uint32_t fill) {
    check_length(n, "BV_Array_Init");
    array->count = count;
    array->lower = lower;
    array->alloc = nullptr;
    array->base = static_cast<BV *>(system_alloc(sizeof(BV) * size_t(count)));
    for (uint32_t i = 0; i < count; i++) BV_Init_Sparse(&array->base[i], n, fill);
}

// Records from a caller's allocator stay with it, whatever the number of vectors.
void BV_Array_Free(BV_ARRAY *array) {
    for (uint32_t i = 0; i < array->count; i++) BV_Free_Words(&array->base[i]);
    if (!array->alloc) free(array->base);
    array->base = nullptr;
    array->count = 0;
}

void BV_Array_Resize(BV_ARRAY *array, int32_t n, uint32_t fill) {
    for (uint32_t i = 0; i < array->count; i++) BV_Resize(&array->base[i], n, fill);
}

void BV_Array_Clear_All(BV_ARRAY *array) {
    for (uint32_t i = 0; i < array->count; i++) BV_Clear_All(&array->base[i]);
}

void BV_Array_Set_All(BV_ARRAY *array) {
    for (uint32_t i = 0; i < array->count; i++) BV_Set_All(&array->base[i]);
}

void BV_Set_Bit(BV *bv, int32_t i) {
    uint32_t m = 0x80000000u >> (i & 31);
    if (BV_Is_Sparse(bv)) sparse_put(bv, i >> 5, BV_Sparse_Word(bv, i >> 5) | m);
    else bv->words[i >> 5] |= m;
    if (bv->cursor >= 0 && i > bv->cursor && (i >> 5) == (bv->cursor >> 5)) bv->cache |= m;
}

void BV_Clear_Bit(BV *bv, int32_t i) {
    uint32_t m = 0x80000000u >> (i & 31);
    if (BV_Is_Sparse(bv)) sparse_put(bv, i >> 5, BV_Sparse_Word(bv, i >> 5) & ~m);
    else bv->words[i >> 5] &= ~m;
    if (bv->cursor >= 0 && i > bv->cursor && (i >> 5) == (bv->cursor >> 5)) bv->cache &= ~m;
}

int32_t BV_Find_Next(BV *bv, int32_t i) {
    if (i < 0 || i >= bv->nbits) return -1;
    return search_from(bv, i / 32, BV_Tables.mask_from[i % 32], false);
}

int32_t BV_Iterate_Next(BV *bv) {
    int32_t w = bv->cursor < 0 ? 0 : bv->cursor / 32 + 1;
    if (32 * int64_t(w) >= bv->nbits) return -1;
    return search_from(bv, w, 0xFFFFFFFFu, true);
}

int32_t BV_Iterate_Prev(BV *bv, int32_t restart) {
    if (restart || bv->cursor >= bv->nbits) bv->cursor = bv->nbits - 1;
    if (bv->cursor < 0) return -1;
    int32_t w = bv->cursor / 32;
    uint32_t v = word_at(bv, w) & BV_Tables.mask_upto[bv->cursor % 32];
    while (!v) {
        if (--w < 0) {
            bv->cursor = -1;
            return -1;
        }
        if (clear_background(bv)) {
            // The stored word numbered highest at or below w.
            int32_t k = bv->words ? sparse_lower(bv, w + 1) : 0;
            if (k == 0) {
                bv->cursor = -1;
                return -1;
            }
            w = numbers(bv)[k - 1];
            v = bv->words[k - 1];
        } else {
            v = word_at(bv, w);
        }
    }
    // The highest-numbered set bit is the lowest-order bit of the word, isolated by v & -v.
    int32_t r = 32 * w + BV_Word_First(v & (~v + 1u));
    bv->cursor = r - 1;
    return r;
}

void BV_Assign(BV *a, const BV *b) {
    check_operand(a, b, 2, "BV_Assign");
    if (!BV_Is_Sparse(a) && !BV_Is_Sparse(b)) {
        memcpy(a->words, b->words, sizeof(uint32_t) * size_t(BV_Nwords(a)));
        return;
    }
    combine(a, b, nullptr, [](uint32_t x, uint32_t) { return x; });
}

void BV_Assign_Extend(BV *a, const BV *b, uint32_t fill) {
    if (a->nbits < b->nbits)
        VX_INTERNAL_ERROR("BV_Assign_Extend: bitvector 1 shorter than bitvector 2: %d < %d",
                          a->nbits, b->nbits);
    // b's words, then (b being shorter) the fill word up to a's end and over b's tail bits.
    uint32_t f = fill_word(fill);
    bool shorter = b->nbits < a->nbits;
    if (!BV_Is_Sparse(a)) {
        WORD_CURSOR cb(b);
        for (int32_t w = 0, end_w = BV_Nwords(b); w < end_w; w++) a->words[w] = cb.at(w);
        if (shorter) set_words(a->words + BV_Nwords(b), BV_Nwords(a) - BV_Nwords(b), fill);
    } else {
        start_made();
        WORD_CURSOR cb(b);
        for (int32_t w = 0, end_w = BV_Nwords(b); w < end_w; w++) add_made(w, cb.at(w));
        if (shorter)
            for (int32_t w = BV_Nwords(b), end_w = BV_Nwords(a); w < end_w; w++) add_made(w, f);
        install_made_all(a);
    }
    if (shorter) fill_word_tail(a, b->nbits, fill);
}

void BV_And(BV *a, const BV *b, const BV *c) {
    check_operand(a, b, 2, "BV_And");
    check_operand(a, c, 3, "BV_And");
    combine(a, b, c, [](uint32_t x, uint32_t y) { return x & y; });
}

void BV_Or(BV *a, const BV *b, const BV *c) {
    check_operand(a, b, 2, "BV_Or");
    check_operand(a, c, 3, "BV_Or");
    combine(a, b, c, [](uint32_t x, uint32_t y) { return x | y; });
}

void BV_Xor(BV *a, const BV *b, const BV *c) {
    check_operand(a, b, 2, "BV_Xor");
    check_operand(a, c, 3, "BV_Xor");
    combine(a, b, c, [](uint32_t x, uint32_t y) { return x ^ y; });
}

void BV_Diff(BV *a, const BV *b, const BV *c) {
    check_operand(a, b, 2, "BV_Diff");
    check_operand(a, c, 3, "BV_Diff");
    combine(a, b, c, [](uint32_t x, uint32_t y) { return x & ~y; });
}

void BV_And_With(BV *a, const BV *b) {
    check_operand(a, b, 2, "BV_And_With");
    combine(a, a, b, [](uint32_t x, uint32_t y) { return x & y; });
}

void BV_Or_With(BV *a, const BV *b) {
    check_operand(a, b, 2, "BV_Or_With");
    combine(a, a, b, [](uint32_t x, uint32_t y) { return x | y; });
}

int32_t BV_Or_With_Grew(BV *a, const BV *b) {
    check_operand(a, b, 2, "BV_Or_With_Grew");
    bool grew = false;
    if (!BV_Is_Sparse(a) && !BV_Is_Sparse(b)) {
        for (int32_t w = 0, end_w = BV_Nwords(a); w < end_w; w++) {
            uint32_t v = a->words[w] | b->words[w];
            grew = grew || v != a->words[w];
            a->words[w] = v;
        }
        return grew ? 1 : 0;
    }
    // b adds a bit where a word of b has one a lacks: only b's stored words when b's background
    // is clear, only a's when a's background is full, else any word.
    WORD_CURSOR ca(a), cb(b);
    auto adds = [&](int32_t w) { return (cb.at(w) & ~ca.at(w)) != 0; };
    if (clear_background(b)) {
        for (int32_t k = 0; k < b->count && !grew; k++)
            if (numbers(b)[k] < BV_Nwords(a)) grew = adds(numbers(b)[k]);
    } else if (BV_Is_Sparse(a) && !a->base && BV_Background(a)) {
        for (int32_t k = 0; k < a->count && !grew; k++)
            if (numbers(a)[k] < BV_Nwords(a)) grew = adds(numbers(a)[k]);
    } else {
        for (int32_t w = 0, end_w = BV_Nwords(a); w < end_w && !grew; w++) grew = adds(w);
    }
    BV_Or_With(a, b);
    return grew ? 1 : 0;
}

void BV_Diff_With(BV *a, const BV *b) {
    check_operand(a, b, 2, "BV_Diff_With");
    combine(a, a, b, [](uint32_t x, uint32_t y) { return x & ~y; });
}

void BV_Or_Not_With(BV *a, const BV *b) {
    check_operand(a, b, 2, "BV_Or_Not_With");
    combine(a, a, b, [](uint32_t x, uint32_t y) { return x | ~y; });
}

void BV_Not(BV *a, const BV *b) {
    check_operand(a, b, 2, "BV_Not");
    combine(a, b, nullptr, [](uint32_t x, uint32_t) { return ~x; });
}

void BV_Clear_All(BV *a) {
    if (BV_Is_Sparse(a)) {
        drop_base(a);
        a->count = 0;
        a->ones = 0;
    } else if (turned_dense(a)) {
        sparsify(a, 0);
    } else {
        set_words(a->words, BV_Nwords(a), 0);
    }
    a->cache = 0;
}

void BV_Set_All(BV *a) {
    if (BV_Is_Sparse(a)) {
        drop_base(a);
        a->count = 0;
        a->ones = 1;
    } else if (turned_dense(a)) {
        sparsify(a, 0xFFFFFFFFu);
    } else {
        set_words(a->words, BV_Nwords(a), 1);
    }
}

int32_t BV_Count(BV *a) {
    normalise_clear(a);
    int32_t n = 0;
    if (a->base) {
        WORD_CURSOR cur(a);
        for (int32_t i = 0, end_i = BV_Nwords(a); i < end_i; i++) n += popcount(cur.at(i));
        return n;
    }
    if (BV_Is_Sparse(a)) {
        int32_t stored = 0;
        for (int32_t k = 0; k < a->count; k++)
            if (numbers(a)[k] < BV_Nwords(a)) {
                n += popcount(a->words[k]);
                stored++;
            }
        // Every word not stored is a whole word of the background (the last word is stored
        // unless it is one).
        return n + (BV_Nwords(a) - stored) * int32_t(popcount(BV_Background(a)));
    }
    for (int32_t i = 0, end_i = BV_Nwords(a); i < end_i; i++) n += popcount(a->words[i]);
    return n;
}

// The second operand's last word is compared masked: clearing it in place could remove
// members of a longer second vector.
int32_t BV_Equal(BV *a, const BV *b) {
    check_operand(a, b, 2, "BV_Equal");
    normalise_clear(a);
    if (a == b) return 1;
    int32_t last = BV_Nwords(a) - 1;
    bool based = a->base || b->base;
    if (!based && BV_Is_Sparse(a) && BV_Is_Sparse(b) && BV_Background(a) == BV_Background(b)) {
        // Both store the words that differ from one background: equal when the stored words
        // below the last agree one for one and the last words agree masked.
        int32_t ka = a->words ? sparse_lower(a, last) : 0, kb = b->words ? sparse_lower(b, last) : 0;
        if (ka != kb) return 0;
        if (ka && (memcmp(a->words, b->words, sizeof(uint32_t) * size_t(ka)) ||
                   memcmp(numbers(a), numbers(b), sizeof(int32_t) * size_t(ka))))
            return 0;
        return BV_Sparse_Word(a, last) == (BV_Sparse_Word(b, last) & tail_mask(a)) ? 1 : 0;
    }
    if (!based && BV_Is_Sparse(a) && BV_Is_Sparse(b)) {
        // Two backgrounds: a word below the last that neither stores differs.
        int32_t ka = a->words ? sparse_lower(a, last) : 0, kb = b->words ? sparse_lower(b, last) : 0;
        if (int64_t(ka) + kb < last) return 0;
    }
    if (a->base && !BV_Is_Sparse(b)) {
        // A block's vector against the dense value a sweep made for it: the base's words and
        // the stored ones, in one pass.
        const uint32_t *bw = base_words(a), *w = b->words;
        const int32_t *num = numbers(a);
        for (int32_t i = 0, k = 0; i < last; i++) {
            uint32_t v = k < a->count && num[k] == i ? a->words[k++] : bw[i];
            if (v != w[i]) return 0;
        }
        return BV_Sparse_Word(a, last) == (w[last] & tail_mask(a)) ? 1 : 0;
    }
    WORD_CURSOR ca(a), cb(b);
    for (int32_t i = 0; i < last; i++)
        if (ca.at(i) != cb.at(i)) return 0;
    return ca.at(last) == (cb.at(last) & tail_mask(a)) ? 1 : 0;
}

int32_t BV_Intersects(BV *a, const BV *b) {
    check_operand(a, b, 2, "BV_Intersects");
    return BV_First_Common(a, b) >= 0 ? 1 : 0;
}

int32_t BV_First_Common(BV *a, const BV *b) {
    check_operand(a, b, 2, "BV_First_Common");
    int32_t nw = BV_Nwords(a);
    normalise_clear(a, nw);
    if (!BV_Is_Sparse(a) && !BV_Is_Sparse(b)) {
        for (int32_t i = 0; i < nw; i++)
            if (uint32_t v = a->words[i] & b->words[i]) return 32 * i + BV_Word_First(v);
        return -1;
    }
    // A word that a vector with a clear background does not store meets nothing: step from one
    // stored word of such a vector to the next.
    bool sa = clear_background(a), sb = clear_background(b);
    WORD_CURSOR ca(a), cb(b);
    for (int32_t i = 0; i < nw;) {
        int32_t na = sa ? ca.next_stored(i) : i, nb = sb ? cb.next_stored(i) : i;
        if (na < 0 || nb < 0) return -1;
        int32_t n = na > nb ? na : nb;
        if (n != i) {
            i = n;
            continue;
        }
        if (uint32_t v = ca.at(i) & cb.at(i)) return 32 * i + BV_Word_First(v);
        i++;
    }
    return -1;
}

int32_t BV_Intersects_In(const BV *a, const BV *b, int32_t lo, int32_t hi) {
    check_operand(a, b, 2, "BV_Intersects_In");
    if (lo < 0) lo = 0;
    if (hi >= a->nbits) hi = a->nbits - 1;
    if (lo > hi) return 0;
    int32_t first = lo >> 5, last = hi >> 5;
    bool sa = clear_background(a), sb = clear_background(b);
    if (sa != sb && !(sa ? BV_Is_Sparse(b) : BV_Is_Sparse(a))) {
        // A small set against a dense one (a piece of a range against a range across the unit):
        // only the small set's stored words in the range are read, each against the dense word.
        const BV *small = sa ? a : b, *dense = sa ? b : a;
        const int32_t *num = numbers(small);
        for (int32_t k = small->words ? sparse_lower(small, first) : 0; k < small->count && num[k] <= last; k++) {
            int32_t w = num[k];
            uint32_t v = small->words[k] & dense->words[w];
            if (w == first) v &= BV_Tables.mask_from[lo & 31];
            if (w == last) v &= BV_Tables.mask_upto[hi & 31];
            if (v) return 1;
        }
        return 0;
    }
    // The same stepping as BV_First_Common, from the first word of the range to its last; the
    // end words are masked to the range, which also leaves out the bits past the length.
    WORD_CURSOR ca(a), cb(b);
    for (int32_t i = first; i <= last;) {
        int32_t na = sa ? ca.next_stored(i) : i, nb = sb ? cb.next_stored(i) : i;
        if (na < 0 || nb < 0) return 0;
        int32_t n = na > nb ? na : nb;
        if (n != i) {
            i = n;
            continue;
        }
        uint32_t v = ca.at(i) & cb.at(i);
        if (i == first) v &= BV_Tables.mask_from[lo & 31];
        if (i == last) v &= BV_Tables.mask_upto[hi & 31];
        if (v) return 1;
        i++;
    }
    return 0;
}

int32_t BV_Is_Empty(BV *a) {
    normalise_clear(a);
    if (a->base) {
        WORD_CURSOR cur(a);
        for (int32_t i = 0, end_i = BV_Nwords(a); i < end_i; i++)
            if (cur.at(i)) return 0;
        return 1;
    }
    if (BV_Is_Sparse(a)) {
        // Every word not stored is the background, whole.
        int32_t stored = a->words ? sparse_lower(a, BV_Nwords(a)) : 0;
        if (BV_Background(a) && stored < BV_Nwords(a)) return 0;
        for (int32_t k = 0; k < stored; k++)
            if (a->words[k]) return 0;
        return 1;
    }
    for (int32_t i = 0, end_i = BV_Nwords(a); i < end_i; i++)
        if (a->words[i]) return 0;
    return 1;
}

int32_t BV_Is_Full(BV *a) {
    int32_t last = BV_Nwords(a) - 1;
    set_word(a, last, word_at(a, last) | ~tail_mask(a));
    if (a->base) {
        WORD_CURSOR cur(a);
        for (int32_t i = 0, end_i = BV_Nwords(a); i < end_i; i++)
            if (cur.at(i) != 0xFFFFFFFFu) return 0;
        return 1;
    }
    if (BV_Is_Sparse(a)) {
        int32_t stored = a->words ? sparse_lower(a, BV_Nwords(a)) : 0;
        if (!BV_Background(a) && stored < BV_Nwords(a)) return 0;
        for (int32_t k = 0; k < stored; k++)
            if (a->words[k] != 0xFFFFFFFFu) return 0;
        return 1;
    }
    for (int32_t i = 0, end_i = BV_Nwords(a); i < end_i; i++)
        if (a->words[i] != 0xFFFFFFFFu) return 0;
    return 1;
}

void BV_Print(const BV *bv, const char *format, ...) {
    FILE *f = Trace_File ? Trace_File : stdout;
    va_list ap;
    va_start(ap, format);
    vfprintf(f, format, ap);
    va_end(ap);
    fprintf(f, " (%d bits in bitvector)\n", bv->nbits);
    WORD_CURSOR cur(bv);
    for (int32_t i = 0, end_i = BV_Nwords(bv); i < end_i; i++) {
        if (i) fputs("  ", f);
        fprintf(f, "%d:%08lx", i, static_cast<unsigned long>(masked(bv, i, cur.at(i))));
    }
    fputs("\n", f);
}
