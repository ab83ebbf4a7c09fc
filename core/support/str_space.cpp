// String space blocks: a used list (the current block first) and a free list that
// str_space_reset fills. new_str_space looks only at the first free block. A block that the
// system allocator refuses is reported as out of memory, which ends the run.
#include "core/support/str_space.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/diag/diag.h"

namespace {

struct STR_BLOCK {
    STR_BLOCK *next;
    size_t capacity;
};

STR_BLOCK *Used = nullptr;
STR_BLOCK *Free_Blocks = nullptr;
char *Cursor = nullptr;
size_t Remaining = 0;

char *block_bytes(STR_BLOCK *b) { return reinterpret_cast<char *>(b + 1); }

}  // namespace

void new_str_space(size_t n) {
    STR_BLOCK *b;
    if (Free_Blocks && Free_Blocks->capacity > n) {
        b = Free_Blocks;
        Free_Blocks = b->next;
    } else {
        size_t capacity = n < STR_BLOCK_CAPACITY ? STR_BLOCK_CAPACITY : n + STR_BLOCK_CAPACITY;
        // A size whose block length would wrap around is refused like any block too large.
        bool fits = n <= SIZE_MAX - STR_BLOCK_CAPACITY - sizeof(STR_BLOCK);
        b = fits ? static_cast<STR_BLOCK *>(malloc(sizeof(STR_BLOCK) + capacity)) : nullptr;
        if (!b) {
            Report_Msg(MSG_OUT_OF_MEMORY, "new_str_space");  // fatal: ends the run
            VX_FATAL_ERROR("Out of memory in new_str_space");
        }
        b->capacity = capacity;
    }
    b->next = Used;
    Used = b;
    Cursor = block_bytes(b);
    Remaining = b->capacity;
}

char *save_str(const char *s) {
    size_t n = strlen(s) + 1;
    if (!Cursor || Remaining < n) new_str_space(n);
    char *copy = Cursor;
    memcpy(copy, s, n);
    Cursor += n;
    Remaining -= n;
    return copy;
}

void *save_bytes(const void *p, size_t n) {
    size_t pad = Cursor ? (8 - reinterpret_cast<uintptr_t>(Cursor) % 8) % 8 : 0;
    if (!Cursor || Remaining < pad + n) {
        new_str_space(n);
        pad = 0;  // block bytes start 8-aligned
    }
    char *copy = Cursor + pad;
    if (n) memcpy(copy, p, n);
    Cursor += pad + n;
    Remaining -= pad + n;
    return copy;
}

// The used list, in its order, becomes the front of the free list; blocks already free stay
// behind it rather than being lost.
void str_space_reset() {
    if (Used) {
        STR_BLOCK *last = Used;
        while (last->next) last = last->next;
        last->next = Free_Blocks;
        Free_Blocks = Used;
        Used = nullptr;
    }
    Cursor = nullptr;
    Remaining = 0;
}

size_t Str_Space_Capacity() { return Cursor ? Used->capacity : 0; }
size_t Str_Space_Remaining() { return Remaining; }

void Str_Space_Free_All() {
    str_space_reset();
    while (Free_Blocks) {
        STR_BLOCK *next = Free_Blocks->next;
        free(Free_Blocks);
        Free_Blocks = next;
    }
}
