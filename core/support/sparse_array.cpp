// Sparse arrays. Reset and replace choose by density: with more than a quarter of the entries
// touched they go over every entry, else over the touched set only, so resetting costs the
// number of touched entries while the array stays sparse. The touched set is a sparse vector, so
// that counting and clearing it cost its members too: the per-block tables of a unit with many
// TNs are reset once per block.
#include "core/support/sparse_array.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/diag/diag.h"
#include "core/diag/trace.h"

void SA_Init(SA *sa, uint32_t n, intptr_t iv) {
    sa->size = n;
    sa->iv = iv;
    BV_Init_Sparse(&sa->touched, int32_t(n));
    sa->values = static_cast<intptr_t *>(malloc(sizeof(intptr_t) * (n ? n : 1)));
    if (!sa->values) VX_FATAL_ERROR("SA_malloc: out of memory");
    for (uint32_t i = 0; i < n; i++) sa->values[i] = iv;
}

void SA_Free(SA *sa) {
    free(sa->values);
    BV_Free_Words(&sa->touched);
    sa->values = nullptr;
    sa->size = 0;
}

void SA_Grow(SA *sa, uint32_t n) {
    if (n <= sa->size) return;
    BV_Resize(&sa->touched, int32_t(n), 0);
    intptr_t *values = static_cast<intptr_t *>(realloc(sa->values, sizeof(intptr_t) * n));
    if (!values) VX_FATAL_ERROR("SA_mrealloc: out of memory");
    sa->values = values;
    for (uint32_t i = sa->size; i < n; i++) sa->values[i] = sa->iv;
    sa->size = n;
}

int32_t SA_Is_Dense(SA *sa) { return 4u * uint32_t(BV_Count(&sa->touched)) > sa->size; }

void SA_Reset(SA *sa) {
    if (SA_Is_Dense(sa)) {
        for (uint32_t i = 0; i < sa->size; i++) sa->values[i] = sa->iv;
    } else {
        BV_Start(&sa->touched);
        for (int32_t i; (i = BV_Next(&sa->touched)) >= 0;) sa->values[i] = sa->iv;
    }
    BV_Clear_All(&sa->touched);
}

void SA_Replace(SA *sa, intptr_t a, intptr_t b) {
    if (SA_Is_Dense(sa)) {
        for (uint32_t i = 0; i < sa->size; i++)
            if (sa->values[i] == a) sa->values[i] = b;
    } else {
        BV_Start(&sa->touched);
        for (int32_t i; (i = BV_Next(&sa->touched)) >= 0;)
            if (sa->values[i] == a) sa->values[i] = b;
    }
}

void SA_Print(SA *sa, const char *format, ...) {
    FILE *f = Trace_File ? Trace_File : stdout;
    va_list ap;
    va_start(ap, format);
    vfprintf(f, format, ap);
    va_end(ap);
    fputs("\n", f);
    int32_t k = 0;
    BV_Start(&sa->touched);
    for (int32_t i; (i = BV_Next(&sa->touched)) >= 0; k++) fprintf(f, "  [%d]=%lld\n", i, (long long)sa->values[i]);
    int32_t pct = sa->size ? int32_t((int64_t(k) * 100) / sa->size) : 0;
    fprintf(f, "(%d=%d%% set elts out of [%d]. iv=%lld)\n", k, pct, int32_t(sa->size), (long long)sa->iv);
}

void SA32_Init(SA32 *sa, uint32_t n, uint32_t iv) {
    sa->size = n;
    sa->iv = iv;
    BV_Init_Sparse(&sa->touched, int32_t(n));
    sa->values = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * (n ? n : 1)));
    if (!sa->values) VX_FATAL_ERROR("SA_malloc: out of memory");
    for (uint32_t i = 0; i < n; i++) sa->values[i] = iv;
}

void SA32_Free(SA32 *sa) {
    free(sa->values);
    BV_Free_Words(&sa->touched);
    sa->values = nullptr;
    sa->size = 0;
}

void SA32_Grow(SA32 *sa, uint32_t n) {
    if (n <= sa->size) return;
    BV_Resize(&sa->touched, int32_t(n), 0);
    uint32_t *values = static_cast<uint32_t *>(realloc(sa->values, sizeof(uint32_t) * n));
    if (!values) VX_FATAL_ERROR("SA_mrealloc: out of memory");
    sa->values = values;
    for (uint32_t i = sa->size; i < n; i++) sa->values[i] = sa->iv;
    sa->size = n;
}

void SA32_Reset(SA32 *sa) {
    if (4u * uint32_t(BV_Count(&sa->touched)) > sa->size) {
        for (uint32_t i = 0; i < sa->size; i++) sa->values[i] = sa->iv;
    } else {
        BV_Start(&sa->touched);
        for (int32_t i; (i = BV_Next(&sa->touched)) >= 0;) sa->values[i] = sa->iv;
    }
    BV_Clear_All(&sa->touched);
}
