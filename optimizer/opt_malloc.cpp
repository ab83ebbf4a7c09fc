// The optimizer's work storage: plain heap blocks, no pool and no per-unit list; each pass
// frees what it took.
#include "optimizer/opt_malloc.h"

#include <cstdlib>

#include "core/diag/diag.h"

void *(*Opt_Heap_Alloc)(size_t size) = malloc;

void *Opt_Malloc(int32_t size) {
    // A negative size is a request no heap can meet; it gets the same message as a refusal.
    void *block = size < 0 ? nullptr : Opt_Heap_Alloc(size > 0 ? size_t(size) : 1);
    if (!block) VX_FATAL_ERROR("Opt_Malloc: out of memory (%d bytes requested)", int(size));
    return block;
}

int32_t Opt_Free(void *block) {
    free(block);
    return 0;
}
