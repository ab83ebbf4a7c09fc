// Large blocks for what lives through a whole run (the record streams, the symbols): a block of
// SLAB_HUGE bytes or more is aligned to SLAB_HUGE and offered to the system for huge pages, so
// a long source costs one page fault per 2 MiB instead of one per 4 KiB.
#pragma once

#include <cstddef>

constexpr size_t SLAB_HUGE = size_t(2) << 20;

// A block of `bytes`, released with free(); running out of memory is fatal 646.
void *slab_alloc(size_t bytes);

// Blocks for the stores that grow with the source (record streams, object contents) once they
// have outgrown small slabs of their own: cut one after another from huge slabs that all of
// them share, so that however many stores grow, at most one huge slab is partly used. Null
// when memory runs out. A store takes a share with bulk_join before its first block and gives
// it back with bulk_leave when it lets go of all its blocks; the slabs are freed when the last
// share is given back. Under AddressSanitizer every block is an allocation of its own, which
// the store frees with bulk_free (a no-op otherwise).
void *bulk_block(size_t bytes);
void bulk_free(void *block);
void bulk_join();
void bulk_leave();

// Bump allocation from slabs that double from `first` bytes up to SLAB_HUGE; everything is
// released at once. With `one_per_block` every block is an allocation of its own instead, so
// that AddressSanitizer still catches overruns (SLABS_CHECKED tells whether it runs).
struct SlabArena {
    SlabArena(size_t first, bool one_per_block) : first_size(first), next_size(first), separate(one_per_block) {}
    void *alloc(size_t bytes);  // aligned for any object
    void release();

    struct Slab;

  private:
    size_t first_size, next_size;
    bool separate;
    char *free_at = nullptr;
    size_t left = 0;
    Slab *slabs = nullptr;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SLABS_CHECKED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SLABS_CHECKED = true;
#else
constexpr bool SLABS_CHECKED = false;
#endif
#else
constexpr bool SLABS_CHECKED = false;
#endif
