// The four arenas: chunks of MEM_CHUNK_SIZE bytes (or one exact chunk for a larger request) cut
// by a cursor, with every retired chunk and every registered block on the arena's mark list.
// Mark records come from a private pool that only Mem_Reset frees; a released mark's goes back.
#include "core/support/memory.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/diag/diag.h"

MEM_ARENA Pass_Arena, Temp_Arena, PU_Arena, Perm_Arena;

namespace {

// Pool of mark records: blocks of MEM_CHUNK_SIZE bytes, the first word of each links the blocks.
struct MarkPool {
    char *block = nullptr;
    size_t remaining = 0;
    char *cursor = nullptr;
};
MarkPool mark_pool;
constexpr size_t POOL_LINK = 8;  // room for the link to the previous pool block

MEM_MARK *new_mark_record() {
    if (mark_pool.remaining < sizeof(MEM_MARK)) {
        char *b = static_cast<char *>(calloc(1, MEM_CHUNK_SIZE));
        if (!b) VX_FATAL_ERROR("Out of memory in mem_mark");
        memcpy(b, &mark_pool.block, sizeof(char *));
        mark_pool.block = b;
        mark_pool.cursor = b + POOL_LINK;
        mark_pool.remaining = MEM_CHUNK_SIZE - POOL_LINK;
    }
    MEM_MARK *m = reinterpret_cast<MEM_MARK *>(mark_pool.cursor);
    mark_pool.cursor += sizeof(MEM_MARK);
    mark_pool.remaining -= sizeof(MEM_MARK);
    return m;
}

}  // namespace

void *mem_alloc(size_t size, MEM_ARENA *arena) {
    size_t rounded = (size + 3) & ~size_t(3);
    if (rounded < size) VX_FATAL_ERROR("Out of memory in mem_alloc");
    // Blocks above 4 bytes are 8-aligned: they may hold pointers or 8-byte values.
    uintptr_t at = reinterpret_cast<uintptr_t>(arena->cursor);
    size_t pad = rounded > 4 ? at % 8 : at % 4;
    if (pad) pad = (rounded > 4 ? 8 : 4) - pad;
    if (!arena->chunk || int64_t(pad + rounded) > arena->remaining) {
        if (arena->chunk) mem_mark(arena->chunk, arena, nullptr);
        size_t chunk_size = rounded > MEM_CHUNK_SIZE ? rounded : MEM_CHUNK_SIZE;
        char *c = static_cast<char *>(calloc(1, chunk_size));
        if (!c) VX_FATAL_ERROR("Out of memory in mem_alloc");
        arena->chunk = c;
        arena->cursor = c;
        arena->remaining = int64_t(chunk_size);
        pad = 0;
    }
    char *p = arena->cursor + pad;
    arena->cursor = p + rounded;
    arena->remaining -= int64_t(pad + rounded);
    return p;
}

void mem_mark(void *block, MEM_ARENA *arena, void (*cleanup)(void *)) {
    if (!block) VX_FATAL_ERROR("Out of memory in mem_mark");
    MEM_MARK *m = Take_Mark_Record();
    m->block = block;
    m->next = arena->list;
    m->cleanup = cleanup;
    arena->list = m;
}

void mem_release(MEM_ARENA *arena) {
    MEM_MARK *m = arena->list;
    arena->list = nullptr;
    for (; m; m = Give_Back_Mark_Record(m)) {
        if (m->cleanup) m->cleanup(m->block);
        free(m->block);
    }
}

void *pass_alloc(size_t size) { return mem_alloc(size, &Pass_Arena); }
void *temp_alloc(size_t size) { return mem_alloc(size, &Temp_Arena); }
void *pu_alloc(size_t size) { return mem_alloc(size, &PU_Arena); }
void *perm_alloc(size_t size) { return mem_alloc(size, &Perm_Arena); }
void pass_mark(void *block, void (*cleanup)(void *)) { mem_mark(block, &Pass_Arena, cleanup); }
void temp_mark(void *block, void (*cleanup)(void *)) { mem_mark(block, &Temp_Arena, cleanup); }
void pu_mark(void *block, void (*cleanup)(void *)) { mem_mark(block, &PU_Arena, cleanup); }
void perm_mark(void *block, void (*cleanup)(void *)) { mem_mark(block, &Perm_Arena, cleanup); }
void pass_release() { mem_release(&Pass_Arena); }
void temp_release() { mem_release(&Temp_Arena); }
void pu_release() { mem_release(&PU_Arena); }
void perm_release() { mem_release(&Perm_Arena); }

void *clear_realloc(void *block, size_t new_size, size_t old_size) {
    void *p = realloc(block, new_size ? new_size : 1);
    if (!p) VX_FATAL_ERROR("Out of memory in clear_realloc");
    if (new_size > old_size) memset(static_cast<char *>(p) + old_size, 0, new_size - old_size);
    return p;
}

void *clear_realloc_n(void *block, size_t new_count, size_t elem_size, size_t old_count) {
    if (elem_size && new_count > SIZE_MAX / elem_size) VX_FATAL_ERROR("Out of memory in clear_realloc");
    return clear_realloc(block, new_count * elem_size, elem_size * old_count);
}

char *perm_strdup(const char *text) {
    size_t n = strlen(text);
    char *p = static_cast<char *>(perm_alloc(n + 1));
    memcpy(p, text, n);
    return p;
}

namespace {

// The records of released marks, linked by their next.
MEM_MARK *Released_Marks = nullptr;

}  // namespace

void Mem_Reset() {
    for (MEM_ARENA *a : {&Pass_Arena, &Temp_Arena, &PU_Arena, &Perm_Arena}) {
        mem_release(a);
        free(a->chunk);
        *a = MEM_ARENA{};
    }
    while (mark_pool.block) {
        char *prev;
        memcpy(&prev, mark_pool.block, sizeof(char *));
        free(mark_pool.block);
        mark_pool.block = prev;
    }
    mark_pool = MarkPool{};
    Released_Marks = nullptr;
}

MEM_MARK *Take_Mark_Record() {
    MEM_MARK *m = Released_Marks;
    if (!m) return new_mark_record();
    Released_Marks = m->next;
    return m;
}

MEM_MARK *Give_Back_Mark_Record(MEM_MARK *m) {
    MEM_MARK *next = m->next;
    m->next = Released_Marks;
    Released_Marks = m;
    return next;
}
