// Bit vectors (BV): the set representation of the code generator (register sets, live sets,
// touched sets). Bit 0 is the most significant bit of word 0. The record carries an iteration
// cursor and a cached word, so a walk over the members costs a few instructions per member
// in the caller (BV_Next); BV_Array is an array of vectors indexed from a lower bound.
//
// A vector is dense (every word stored) or sparse (made by BV_Init_Sparse or BV_Create_Sparse): a
// sparse vector has a background word, all zeros or all ones, and stores only the words that
// differ from it, with their word numbers in ascending order, so that a set of a few members out
// of many (the globals live in one block, the blocks of one live range), or of all but a few,
// costs those few and not its length. Once more than a quarter of its words are stored it turns
// dense, and back to sparse when it is cleared or filled. Both forms hold the same words, and
// every operation gives the same words in either form and with operands of either form; only
// `words` differs, so code that reads words directly takes vectors made dense only.
//
// A sparse vector may also store its words as their difference from a base (BV_Assign_Over_Base):
// an unchanging copy of another vector's words, shared by the vectors that differ from it in a
// few words. A family of per-block vectors of a wide unit whose members run across the blocks
// (what is available grows by a value or two from one block to the next) then costs a base per
// stretch of blocks and each block its few words, not its length. The words every operation
// gives are again the same; a vector keeps its base while an operation on it leaves it close to
// it, and drops it when cleared, filled, resized or made dense.
#pragma once
#include <cstddef>
#include <cstdint>

typedef void *(*BV_ALLOCATOR)(size_t size);

// Families of vectors, one per block of a large unit, make the record's size count: the caller's
// allocator is kept as a number in a table of the allocators seen, not as a pointer.
// The word count follows from nbits (BV_Nwords) and the background word is one of two (BV_Background):
// neither takes room of its own.
struct BV {
    uint32_t *words;  // sparse: the non-zero words, their word numbers after `cap` of them
    int32_t nbits;    // -1 after the words were freed
    int32_t cursor;   // last bit the iteration returned; -1 before the first step
    uint32_t cache;   // bits of the cursor's word not returned yet
    int32_t count;    // sparse: the words stored; -1 for a sparse vector that turned dense
    int32_t cap;      // sparse: room for words; 0 for a dense vector
    uint8_t ones;     // sparse: 1 when every word not stored holds all ones, 0 when zeros
    uint8_t alloc;    // the caller's allocator (its words are never freed here), or 0
    uint16_t base;    // sparse: the base the stored words differ from (BV_Base_Make), or 0
};
static_assert(sizeof(BV) == sizeof(uint32_t *) + 24, "a BV record stays four words on a 64-bit host");

// Vectors lower .. lower + count - 1; BV_Array_At gives vector i.
struct BV_ARRAY {
    uint32_t count;
    uint32_t lower;
    BV *base;            // vector `lower` is base[0]
    BV_ALLOCATOR alloc;  // the caller's allocator of the records and words, or null
};

// Tables derived by rule.
struct BV_TABLES {
    uint32_t mask_from[32];  // bits i..31 of a word: 0xFFFFFFFF >> i
    uint32_t mask_upto[32];  // bits 0..i: ~(0x7FFFFFFF >> i)
    int8_t first_bit[256];   // first set bit of a byte from the top; -1 for 0
    uint8_t pop_count[256];  // set bits of a byte
};
extern const BV_TABLES BV_Tables;

inline int32_t BV_Words_For(int32_t nbits) { return (nbits - 1) / 32 + 1; }
// The words of a vector: (nbits - 1) / 32 + 1; 0 after the words were freed, and for a record
// still all zeros (never made).
inline int32_t BV_Nwords(const BV *bv) {
    return bv->nbits > 0 ? int32_t((uint32_t(bv->nbits) + 31u) >> 5) : bv->nbits == 0 && bv->words ? 1 : 0;
}
// The word every word a sparse vector does not store holds: all zeros or all ones.
inline uint32_t BV_Background(const BV *bv) { return bv->ones ? 0xFFFFFFFFu : 0u; }

// First set bit (0 = most significant) of a nonzero word.
inline int32_t BV_Word_First(uint32_t w) {
    if (w >> 24) return BV_Tables.first_bit[w >> 24];
    if (w >> 16) return 8 + BV_Tables.first_bit[(w >> 16) & 0xFF];
    if (w >> 8) return 16 + BV_Tables.first_bit[(w >> 8) & 0xFF];
    return 24 + BV_Tables.first_bit[w & 0xFF];
}

void BV_Init(BV *bv, int32_t n, uint32_t fill);
// A sparse vector of n bits, filled with the fill word (system allocator only).
void BV_Init_Sparse(BV *bv, int32_t n, uint32_t fill = 0);
// The same as a record of its own, freed by BV_Destroy.
BV *BV_Create_Sparse(int32_t n, uint32_t fill);
// A sparse vector that takes no block of its own until a word differs from its background: for
// the large families of block vectors, most of which stay empty.
void BV_Init_Sparse_Empty(BV *bv, int32_t n, uint32_t fill = 0);
void BV_Init_With(BV *bv, int32_t n, uint32_t fill, BV_ALLOCATOR alloc);
BV *BV_Create(int32_t n, uint32_t fill);
BV *BV_Create_With(int32_t n, uint32_t fill, BV_ALLOCATOR alloc);
void BV_Free_Words(BV *bv);
void BV_Destroy(BV *bv);
void BV_Resize(BV *bv, int32_t n, uint32_t fill);
// A sparse vector turns dense now, holding the same words, as it would once crowded (so that
// clearing or filling makes it sparse again); a dense one stays as it is. For a caller about to
// store a value that crowds it, whose copy word by word is then a plain copy.
void BV_Make_Dense(BV *bv);
// The stored words of a sparse vector and their word numbers (ascending): their count, or -1 for
// a dense vector. Every word not listed is the background.
int32_t BV_Stored_Words(const BV *bv, const uint32_t **words, const int32_t **numbers);
// For a vector stored over a base, every word not listed by BV_Stored_Words is the base's word of
// the same number: the base's words, or null for a vector without one.
const uint32_t *BV_Base_Words(const BV *bv);

// Bases. BV_Base_Make copies the words of `from` into a new base and returns its number, with
// one reference held by the caller; 0 when no base can be had (the table is full). A base goes
// when its last reference does: the caller's (BV_Base_Release) and those of the vectors stored
// over it.
int32_t BV_Base_Make(const BV *from);
void BV_Base_Release(int32_t base);
// a := b, a stored as its difference from the base: a sparse vector of the base's length, on
// the system allocator. 0, leaving a as it was, when a is none of these or b differs from the
// base in more than `limit` words.
int32_t BV_Assign_Over_Base(BV *a, const BV *b, int32_t base, int32_t limit);
// For a vector a stored over a base and a dense b of its length, in one pass: 0 when they are
// equal, as BV_Equal finds (a's last word loses its unused bits); else 1 when a := b was stored
// over a's base, b differing from it in at most `limit` words; 2 when b differs from a and from
// the base in more, a holding its words as they were. -1 for any other a or b, nothing known.
int32_t BV_Store_Over_Own_Base(BV *a, const BV *b, int32_t limit);
// The bases held (tests).
int32_t BV_Bases_Held();

void BV_Array_Init(BV_ARRAY *array, uint32_t lower, uint32_t count, int32_t n, uint32_t fill);
// An array of sparse vectors, filled with the fill word.
void BV_Array_Init_Sparse(BV_ARRAY *array, uint32_t lower, uint32_t count, int32_t n, uint32_t fill = 0);
void BV_Array_Init_With(BV_ARRAY *array, uint32_t lower, uint32_t count, int32_t n, uint32_t fill,
                        BV_ALLOCATOR alloc);
void BV_Array_Free(BV_ARRAY *array);
void BV_Array_Resize(BV_ARRAY *array, int32_t n, uint32_t fill);
void BV_Array_Clear_All(BV_ARRAY *array);
void BV_Array_Set_All(BV_ARRAY *array);
inline BV *BV_Array_At(BV_ARRAY *array, uint32_t i) { return &array->base[i - array->lower]; }

inline bool BV_Is_Sparse(const BV *bv) { return bv->cap > 0; }
// Word w of a sparse vector (its background when it is not stored).
uint32_t BV_Sparse_Word(const BV *bv, int32_t w);
inline int32_t BV_Bit(const BV *bv, int32_t i) {
    uint32_t w = BV_Is_Sparse(bv) ? BV_Sparse_Word(bv, i >> 5) : bv->words[i >> 5];
    return (w >> (31 - (i & 31))) & 1;
}
void BV_Set_Bit(BV *bv, int32_t i);
void BV_Clear_Bit(BV *bv, int32_t i);
int32_t BV_Find_Next(BV *bv, int32_t i);
int32_t BV_Iterate_Next(BV *bv);
int32_t BV_Iterate_Prev(BV *bv, int32_t restart);

// Walk: bv->cursor = -1, bv->cache = 0 (BV_Start); then BV_Next until it returns -1.
inline void BV_Start(BV *bv) {
    bv->cursor = -1;
    bv->cache = 0;
}
inline int32_t BV_Next(BV *bv) {
    if (bv->cache) {
        int32_t b = BV_Word_First(bv->cache);
        bv->cache &= ~(0x80000000u >> b);
        bv->cursor = (bv->cursor & ~31) + b;
        return bv->cursor;
    }
    return BV_Iterate_Next(bv);
}

// Set operations over the first vector's words; a shorter other operand is an internal error.
void BV_Assign(BV *a, const BV *b);
void BV_Assign_Extend(BV *a, const BV *b, uint32_t fill);
void BV_And(BV *a, const BV *b, const BV *c);
void BV_Or(BV *a, const BV *b, const BV *c);
void BV_Xor(BV *a, const BV *b, const BV *c);
void BV_Diff(BV *a, const BV *b, const BV *c);
void BV_And_With(BV *a, const BV *b);
void BV_Or_With(BV *a, const BV *b);
// BV_Or_With, 1 when a word of a changed.
int32_t BV_Or_With_Grew(BV *a, const BV *b);
void BV_Diff_With(BV *a, const BV *b);
void BV_Or_Not_With(BV *a, const BV *b);
void BV_Not(BV *a, const BV *b);
void BV_Clear_All(BV *a);
void BV_Set_All(BV *a);

int32_t BV_Count(BV *a);
int32_t BV_Equal(BV *a, const BV *b);
int32_t BV_Intersects(BV *a, const BV *b);
int32_t BV_First_Common(BV *a, const BV *b);
// Whether a and b share a member numbered lo to hi; only the words of that range are read.
int32_t BV_Intersects_In(const BV *a, const BV *b, int32_t lo, int32_t hi);
int32_t BV_Is_Empty(BV *a);
int32_t BV_Is_Full(BV *a);

void BV_Print(const BV *bv, const char *format, ...) __attribute__((format(printf, 2, 3)));
