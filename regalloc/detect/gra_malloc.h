// Heap storage of global detection and global allocation: plain heap blocks whose refusal ends
// the run, so that no caller has to test for a null result.
#pragma once
#include <cstddef>

void *GRA_Malloc(size_t size);
// A zero-filled block.
void *GRA_Calloc(size_t size);
// A null block is ignored.
void GRA_Free(void *block);
// Where the blocks come from; tests replace them to see a refused block.
extern void *(*GRA_Heap_Alloc)(size_t size);
extern void *(*GRA_Heap_Realloc)(void *block, size_t size);
