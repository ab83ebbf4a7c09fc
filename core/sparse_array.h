// Sparse arrays (SA): an array of 32-bit words with an initial value and a bit vector of the
// entries written since the last reset, so that a pass that touched few entries resets a large
// table cheaply. Callers write in place: sa.values[i] = v and BV_Set_Bit(&sa.touched, i).
#pragma once
#include <cstdint>

#include "core/bitvec.h"

struct SA {
    int32_t *values;
    BV touched;
    uint32_t size;
    int32_t iv;  // initial value
};

void SA_Init(SA *sa, uint32_t n, int32_t iv);
void SA_Free(SA *sa);
void SA_Grow(SA *sa, uint32_t n);
void SA_Reset(SA *sa);
void SA_Replace(SA *sa, int32_t a, int32_t b);
void SA_Print(SA *sa, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Whether reset and replace walk every entry: more than a quarter of them touched.
int32_t SA_Is_Dense(SA *sa);
