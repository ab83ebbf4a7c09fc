// Sparse arrays (SA): an array of words with an initial value and a bit vector of the entries
// written since the last reset, so that a pass that touched few entries resets a large table
// cheaply. A word is pointer-sized, as the per-TN tables of code generation map TN numbers to
// instructions and TNs as well as to numbers. Callers write in place (sa.values[i] = v and
// BV_Set_Bit(&sa.touched, i)) or through SA_Set.
#pragma once
#include <cstdint>

#include "core/support/bitvec.h"

struct SA {
    intptr_t *values;
    BV touched;
    uint32_t size;
    intptr_t iv;  // initial value
};

void SA_Init(SA *sa, uint32_t n, intptr_t iv);
void SA_Free(SA *sa);
void SA_Grow(SA *sa, uint32_t n);
void SA_Reset(SA *sa);
void SA_Replace(SA *sa, intptr_t a, intptr_t b);
void SA_Print(SA *sa, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Whether reset and replace walk every entry: more than a quarter of them touched.
int32_t SA_Is_Dense(SA *sa);

// Entry i (below sa->size) becomes v and is marked written.
inline void SA_Set(SA *sa, uint32_t i, intptr_t v) {
    sa->values[i] = v;
    BV_Set_Bit(&sa->touched, int32_t(i));
}

// The same with 32-bit words, for a per-TN table of numbers that code generation keeps for every
// TN of a unit (the register classes of expansion): half the room of pointer-sized words.
struct SA32 {
    uint32_t *values;
    BV touched;
    uint32_t size;
    uint32_t iv;  // initial value
};

void SA32_Init(SA32 *sa, uint32_t n, uint32_t iv);
void SA32_Free(SA32 *sa);
void SA32_Grow(SA32 *sa, uint32_t n);
void SA32_Reset(SA32 *sa);
