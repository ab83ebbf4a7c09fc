// Heap storage of global detection: every refusal is fatal with one message, and a zero-byte
// request still returns a block, so that an empty table is never mistaken for a refusal.
#include "regalloc/detect/gra_malloc.h"

#include <cstdlib>
#include <cstring>

#include "core/diag/diag.h"

void *(*GRA_Heap_Alloc)(size_t size) = malloc;
void *(*GRA_Heap_Realloc)(void *block, size_t size) = realloc;

void *GRA_Malloc(size_t size) {
    void *block = GRA_Heap_Alloc(size > 0 ? size : 1);
    if (!block) VX_FATAL_ERROR("GRA_Malloc: out of memory");
    return block;
}

void *GRA_Calloc(size_t size) {
    void *block = GRA_Malloc(size);
    memset(block, 0, size > 0 ? size : 1);
    return block;
}

void GRA_Free(void *block) {
    if (block) free(block);
}
