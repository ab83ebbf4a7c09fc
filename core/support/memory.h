// The four memory arenas of vxcgen: bump allocation from zero-filled chunks, blocks of the
// system allocator registered with an optional clean-up routine, and release in bulk. The
// current chunk survives a release, so nothing cut from it is ever handed out twice.
#pragma once
#include <cstddef>
#include <cstdint>

// One registered block; the list runs from the newest mark to the oldest.
struct MEM_MARK {
    void *block;
    MEM_MARK *next;
    void (*cleanup)(void *block);  // or null
};

struct MEM_ARENA {
    int64_t remaining;  // bytes still free in the current chunk
    char *cursor;       // next free byte
    char *chunk;        // start of the current chunk, null before the first allocation
    MEM_MARK *list;     // registered blocks and retired chunks
};

constexpr size_t MEM_CHUNK_SIZE = 16376;

extern MEM_ARENA Pass_Arena, Temp_Arena, PU_Arena, Perm_Arena;

void *mem_alloc(size_t size, MEM_ARENA *arena);
void mem_mark(void *block, MEM_ARENA *arena, void (*cleanup)(void *));
void mem_release(MEM_ARENA *arena);
// The arenas' mark records: a record of a released mark is taken again before the pool cuts a
// new one, so that the records of a unit take the room of the marks it holds at once, not of
// every mark it ever made (a block's scheduling marks a block of its own). The giving back
// returns the record's next.
MEM_MARK *Take_Mark_Record();
MEM_MARK *Give_Back_Mark_Record(MEM_MARK *m);

void *pass_alloc(size_t size);
void *temp_alloc(size_t size);
void *pu_alloc(size_t size);
void *perm_alloc(size_t size);
void pass_mark(void *block, void (*cleanup)(void *));
void temp_mark(void *block, void (*cleanup)(void *));
void pu_mark(void *block, void (*cleanup)(void *));
void perm_mark(void *block, void (*cleanup)(void *));
void pass_release();
void temp_release();
void pu_release();
void perm_release();

// Resizes a block of the system allocator; bytes beyond the old size are zero.
void *clear_realloc(void *block, size_t new_size, size_t old_size);
void *clear_realloc_n(void *block, size_t new_count, size_t elem_size, size_t old_count);

// A copy of text in the permanent arena.
char *perm_strdup(const char *text);

// Frees every arena, chunk and mark record (tests and the fuzz target call it between runs).
void Mem_Reset();
