// Bit vector operations. Tail bits of the last word (beyond nbits) carry no meaning: the
// complements set them, the queries normalise the last word in place before they look, and
// the searches mask it without storing. Sizes are 32-bit, so vectors of any length work.
#include "core/support/bitvec.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
inline uint32_t tail_mask(const BV *bv) {
    int32_t used = bv->nbits - 32 * (bv->nwords - 1);
    if (used <= 0) return 0;
    return used >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> used);
}

void *system_alloc(size_t size) {
    void *p = malloc(size ? size : 1);
    if (!p) VX_FATAL_ERROR("BV_malloc: out of memory");
    return p;
}

void *bv_alloc(BV_ALLOCATOR alloc, size_t size) {
    return alloc ? alloc(size) : system_alloc(size);
}

void check_length(int32_t n, const char *op) {
    if (n < 0) VX_INTERNAL_ERROR("%s: negative bitvector length %d", op, n);
}

// Another operand must cover the first vector's words.
void check_operand(const BV *a, const BV *b, int which, const char *op) {
    if (b->nwords < a->nwords)
        VX_INTERNAL_ERROR("%s: bitvector %d shorter than bitvector 1: %d < %d", op, which,
                          b->nbits, a->nbits);
}

void set_words(uint32_t *w, int32_t n, uint32_t fill) {
    uint32_t v = fill_word(fill);
    for (int32_t i = 0; i < n; i++) w[i] = v;
}

// Sets (fill) or clears the bits from `from` to the end of its word. A vector of 0 bits still
// has one word, wholly unused: from 0 the whole word is filled.
void fill_word_tail(BV *bv, int32_t from, uint32_t fill) {
    if (from % 32 == 0 && from != 0) return;
    uint32_t m = BV_Tables.mask_from[from % 32];
    if (fill)
        bv->words[from / 32] |= m;
    else
        bv->words[from / 32] &= ~m;
}

inline uint32_t masked_word(const BV *bv, int32_t w) {
    uint32_t v = bv->words[w];
    return w == bv->nwords - 1 ? v & tail_mask(bv) : v;
}

// First set bit in the words from w on, the first of them masked by first_mask; with
// `walk` the cursor and cache follow as in an iteration step.
int32_t search_from(BV *bv, int32_t w, uint32_t first_mask, bool walk) {
    for (; w < bv->nwords; w++) {
        uint32_t v = masked_word(bv, w) & first_mask;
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

void normalise_clear(BV *a) { a->words[a->nwords - 1] &= tail_mask(a); }

}  // namespace

extern const BV_TABLES BV_Tables = make_tables();

void BV_Init_With(BV *bv, int32_t n, uint32_t fill, BV_ALLOCATOR alloc) {
    check_length(n, "BV_Init");
    int32_t nw = BV_Words_For(n);
    bv->words = static_cast<uint32_t *>(bv_alloc(alloc, sizeof(uint32_t) * size_t(nw)));
    bv->nbits = n;
    bv->nwords = nw;
    bv->cursor = 0;
    bv->cache = 0;
    bv->alloc = alloc;
    if (bv->words) set_words(bv->words, nw, fill);
}

void BV_Init(BV *bv, int32_t n, uint32_t fill) { BV_Init_With(bv, n, fill, nullptr); }

BV *BV_Create_With(int32_t n, uint32_t fill, BV_ALLOCATOR alloc) {
    check_length(n, "BV_Create");
    int32_t nw = BV_Words_For(n);
    size_t size = sizeof(BV) + sizeof(uint32_t) * size_t(nw);
    BV *bv = static_cast<BV *>(bv_alloc(alloc, size));
    if (!bv) return nullptr;
    bv->words = reinterpret_cast<uint32_t *>(bv + 1);
    bv->nbits = n;
    bv->nwords = nw;
    bv->cursor = 0;
    bv->cache = 0;
    bv->alloc = alloc;
    set_words(bv->words, nw, fill);
    return bv;
}

BV *BV_Create(int32_t n, uint32_t fill) { return BV_Create_With(n, fill, nullptr); }

// The words of a BV_Create block are part of the record's block and go with BV_Destroy.
void BV_Free_Words(BV *bv) {
    if (!bv->alloc && bv->words != reinterpret_cast<uint32_t *>(bv + 1)) free(bv->words);
    bv->words = nullptr;
    bv->nbits = -1;
    bv->nwords = 0;
}

void BV_Destroy(BV *bv) {
    if (!bv) return;
    uint32_t *inline_words = reinterpret_cast<uint32_t *>(bv + 1);
    // A resize may have moved the words out of the record's own block.
    if (bv->words != inline_words && !bv->alloc) free(bv->words);
    if (!bv->alloc) free(bv);
}

void BV_Resize(BV *bv, int32_t n, uint32_t fill) {
    check_length(n, "BV_Resize");
    if (n <= bv->nbits) {
        bv->nbits = n;
        bv->nwords = BV_Words_For(n);
        return;
    }
    // A vector whose words were freed (nbits -1) grows as from nothing.
    if (bv->nbits >= 0) fill_word_tail(bv, bv->nbits, fill);
    int32_t nw = BV_Words_For(n);
    if (nw == bv->nwords) {
        bv->nbits = n;
        return;
    }
    uint32_t *words = static_cast<uint32_t *>(bv_alloc(bv->alloc, sizeof(uint32_t) * size_t(nw)));
    set_words(words, nw, fill);
    if (bv->nwords > 0) memcpy(words, bv->words, sizeof(uint32_t) * size_t(bv->nwords));
    // Words inside a BV_Create block belong to that block and are freed with it.
    uint32_t *inline_words = reinterpret_cast<uint32_t *>(bv + 1);
    if (!bv->alloc && bv->words != inline_words) free(bv->words);
    bv->words = words;
    bv->nbits = n;
    bv->nwords = nw;
    bv->cursor = 0;
}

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
    bv->words[i >> 5] |= m;
    if (bv->cursor >= 0 && i > bv->cursor && (i >> 5) == (bv->cursor >> 5)) bv->cache |= m;
}

void BV_Clear_Bit(BV *bv, int32_t i) {
    uint32_t m = 0x80000000u >> (i & 31);
    bv->words[i >> 5] &= ~m;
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
    uint32_t v = bv->words[w] & BV_Tables.mask_upto[bv->cursor % 32];
    while (!v) {
        if (--w < 0) {
            bv->cursor = -1;
            return -1;
        }
        v = bv->words[w];
    }
    // The highest-numbered set bit is the lowest-order bit of the word, isolated by v & -v.
    int32_t r = 32 * w + BV_Word_First(v & (~v + 1u));
    bv->cursor = r - 1;
    return r;
}

void BV_Assign(BV *a, const BV *b) {
    check_operand(a, b, 2, "BV_Assign");
    memcpy(a->words, b->words, sizeof(uint32_t) * size_t(a->nwords));
}

void BV_Assign_Extend(BV *a, const BV *b, uint32_t fill) {
    if (a->nbits < b->nbits)
        VX_INTERNAL_ERROR("BV_Assign_Extend: bitvector 1 shorter than bitvector 2: %d < %d",
                          a->nbits, b->nbits);
    memcpy(a->words, b->words, sizeof(uint32_t) * size_t(b->nwords));
    if (b->nbits < a->nbits) {
        set_words(a->words + b->nwords, a->nwords - b->nwords, fill);
        fill_word_tail(a, b->nbits, fill);
    }
}

#define BV_LOOP2(name, expr)                                   \
    void name(BV *a, const BV *b) {                            \
        check_operand(a, b, 2, #name);                         \
        for (int32_t i = 0; i < a->nwords; i++) a->words[i] = (expr); \
    }
#define BV_LOOP3(name, expr)                                   \
    void name(BV *a, const BV *b, const BV *c) {               \
        check_operand(a, b, 2, #name);                         \
        check_operand(a, c, 3, #name);                         \
        for (int32_t i = 0; i < a->nwords; i++) a->words[i] = (expr); \
    }

BV_LOOP3(BV_And, b->words[i] & c->words[i])
BV_LOOP3(BV_Or, b->words[i] | c->words[i])
BV_LOOP3(BV_Xor, b->words[i] ^ c->words[i])
BV_LOOP3(BV_Diff, b->words[i] & ~c->words[i])
BV_LOOP2(BV_And_With, a->words[i] & b->words[i])
BV_LOOP2(BV_Or_With, a->words[i] | b->words[i])
BV_LOOP2(BV_Diff_With, a->words[i] & ~b->words[i])
BV_LOOP2(BV_Or_Not_With, a->words[i] | ~b->words[i])
BV_LOOP2(BV_Not, ~b->words[i])

void BV_Clear_All(BV *a) {
    set_words(a->words, a->nwords, 0);
    a->cache = 0;
}

void BV_Set_All(BV *a) { set_words(a->words, a->nwords, 1); }

int32_t BV_Count(BV *a) {
    normalise_clear(a);
    int32_t n = 0;
    for (int32_t i = 0; i < a->nwords; i++) {
        uint32_t w = a->words[i];
        n += BV_Tables.pop_count[w >> 24] + BV_Tables.pop_count[(w >> 16) & 0xFF] +
             BV_Tables.pop_count[(w >> 8) & 0xFF] + BV_Tables.pop_count[w & 0xFF];
    }
    return n;
}

// The second operand's last word is compared masked: clearing it in place could remove
// members of a longer second vector.
int32_t BV_Equal(BV *a, const BV *b) {
    check_operand(a, b, 2, "BV_Equal");
    normalise_clear(a);
    int32_t last = a->nwords - 1;
    for (int32_t i = 0; i < last; i++)
        if (a->words[i] != b->words[i]) return 0;
    return a->words[last] == (b->words[last] & tail_mask(a)) ? 1 : 0;
}

int32_t BV_Intersects(BV *a, const BV *b) {
    check_operand(a, b, 2, "BV_Intersects");
    normalise_clear(a);
    for (int32_t i = 0; i < a->nwords; i++)
        if (a->words[i] & b->words[i]) return 1;
    return 0;
}

int32_t BV_First_Common(BV *a, const BV *b) {
    check_operand(a, b, 2, "BV_First_Common");
    normalise_clear(a);
    for (int32_t i = 0; i < a->nwords; i++)
        if (uint32_t v = a->words[i] & b->words[i]) return 32 * i + BV_Word_First(v);
    return -1;
}

int32_t BV_Is_Empty(BV *a) {
    normalise_clear(a);
    for (int32_t i = 0; i < a->nwords; i++)
        if (a->words[i]) return 0;
    return 1;
}

int32_t BV_Is_Full(BV *a) {
    a->words[a->nwords - 1] |= ~tail_mask(a);
    for (int32_t i = 0; i < a->nwords; i++)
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
    for (int32_t i = 0; i < bv->nwords; i++) {
        if (i) fputs("  ", f);
        fprintf(f, "%d:%08lx", i, static_cast<unsigned long>(masked_word(bv, i)));
    }
    fputs("\n", f);
}
