// String space: copies of strings and byte runs that live for the rest of the run, cut from
// blocks of 8,176 usable bytes (a longer copy gets a block of its own size plus 8,176).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t STR_BLOCK_CAPACITY = 8176;

char *save_str(const char *s);
void *save_bytes(const void *p, size_t n);
void new_str_space(size_t n);
void str_space_reset();

// For tests: capacity of the current block and bytes left in it (0 and 0 with no block).
size_t Str_Space_Capacity();
size_t Str_Space_Remaining();
// Frees every block (tests only).
void Str_Space_Free_All();
