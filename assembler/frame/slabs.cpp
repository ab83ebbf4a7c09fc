// Slabs and the bump arena over them.
#include "assembler/frame/slabs.h"

#include "assembler/frame/messages.h"

#include <cstddef>
#include <cstdlib>

#include <sys/mman.h>

void *slab_alloc(size_t bytes) {
    void *p = nullptr;
    if (bytes >= SLAB_HUGE) {
        if (posix_memalign(&p, SLAB_HUGE, bytes) != 0) p = nullptr;
#ifdef MADV_HUGEPAGE
        if (p) madvise(p, bytes, MADV_HUGEPAGE);  // only a hint: failure changes nothing
#endif
    } else {
        // malloc(0) may return null, which the check below would take for exhausted memory, so at
        // least one byte is requested.
        p = malloc(bytes ? bytes : 1);
    }
    if (!p) asm_fatal(646);
    return p;
}

namespace {
struct BulkSlab {
    BulkSlab *previous;
};
constexpr size_t BULK_HEAD = 16;  // the link, and room that keeps blocks 16-byte aligned
BulkSlab *bulk_slabs = nullptr;
char *bulk_at = nullptr;
size_t bulk_left = 0;
// The number of stores holding a share; the slabs live until it falls back to zero.
long bulk_shares = 0;
}  // namespace

void *bulk_block(size_t bytes) {
    // Rounds up to a multiple of 16: 1 gives 16, 16 stays and 17 gives 32.
    bytes = (bytes + 15) & ~size_t(15);
    // A block must fit in one slab behind its head, so null is also the answer to a request above
    // 2 MiB less 16 bytes.
    if (bytes > SLAB_HUGE - BULK_HEAD) return nullptr;
    if (SLABS_CHECKED) return malloc(bytes ? bytes : 16);
    // What is left of the current slab is given up when the block does not fit; earlier blocks
    // stay where they are.
    if (bytes > bulk_left) {
        void *p = nullptr;
        if (posix_memalign(&p, SLAB_HUGE, SLAB_HUGE) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
        madvise(p, SLAB_HUGE, MADV_HUGEPAGE);  // only a hint: failure changes nothing
#endif
        BulkSlab *slab = static_cast<BulkSlab *>(p);
        slab->previous = bulk_slabs;
        bulk_slabs = slab;
        bulk_at = static_cast<char *>(p) + BULK_HEAD;
        bulk_left = SLAB_HUGE - BULK_HEAD;
    }
    void *block = bulk_at;
    bulk_at += bytes;
    bulk_left -= bytes;
    return block;
}

void bulk_free(void *block) {
    if (SLABS_CHECKED) free(block);
}

void bulk_join() { ++bulk_shares; }

void bulk_leave() {
    // With no share out the count stays at zero and the slabs are freed as well.
    if (bulk_shares > 0 && --bulk_shares > 0) return;
    while (bulk_slabs) {
        BulkSlab *previous = bulk_slabs->previous;
        free(bulk_slabs);
        bulk_slabs = previous;
    }
    bulk_at = nullptr;
    bulk_left = 0;
}

// Every slab (or, under AddressSanitizer, every block) starts with the link to the one before;
// what it hands out follows that head.
struct SlabArena::Slab {
    Slab *previous;
};

namespace {
constexpr size_t ALIGN = alignof(std::max_align_t);
// The size of the link rounded up to the strictest alignment, so payloads keep the alignment of
// the slab: 8 becomes 16 where ALIGN is 16.
constexpr size_t HEAD = (sizeof(SlabArena::Slab *) + ALIGN - 1) & ~(ALIGN - 1);

char *payload(SlabArena::Slab *slab) { return reinterpret_cast<char *>(slab) + HEAD; }
}  // namespace

void *SlabArena::alloc(size_t bytes) {
    bytes = (bytes + ALIGN - 1) & ~(ALIGN - 1);
    if (separate) {
        Slab *own = static_cast<Slab *>(slab_alloc(HEAD + bytes));
        own->previous = slabs;
        slabs = own;
        return payload(own);
    }
    if (bytes > left) {
        // A big request enlarges only this slab, while next_size still doubles once: with 64 KiB
        // next, a block of 100 KiB gets a slab of 128 KiB. The first size must not be below HEAD,
        // or the subtraction wraps.
        size_t size = next_size;
        while (size - HEAD < bytes) size *= 2;
        Slab *slab = static_cast<Slab *>(slab_alloc(size));
        slab->previous = slabs;
        slabs = slab;
        free_at = payload(slab);
        left = size - HEAD;
        if (next_size < SLAB_HUGE) next_size *= 2;
    }
    void *p = free_at;
    free_at += bytes;
    left -= bytes;
    return p;
}

// Every block handed out becomes invalid, but the arena can be used again and starts from its
// first slab size.
void SlabArena::release() {
    while (slabs) {
        Slab *previous = slabs->previous;
        free(slabs);
        slabs = previous;
    }
    free_at = nullptr;
    left = 0;
    next_size = first_size;
}
