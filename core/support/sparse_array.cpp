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

namespace {

// The bodies that the pointer-sized and the 32-bit arrays share.
template <typename A, typename W> void sa_init(A *sa, uint32_t n, W iv) {
    sa->size = n;
    sa->iv = iv;
    BV_Init_Sparse(&sa->touched, int32_t(n));
    sa->values = static_cast<W *>(malloc(sizeof(W) * (n ? n : 1)));
    if (!sa->values) VX_FATAL_ERROR("SA_malloc: out of memory");
    for (uint32_t i = 0; i < n; i++) sa->values[i] = iv;
}

template <typename A> void sa_free(A *sa) {
    free(sa->values);
    BV_Free_Words(&sa->touched);
    sa->values = nullptr;
    sa->size = 0;
}

template <typename A> void sa_grow(A *sa, uint32_t n) {
    if (n <= sa->size) return;
    BV_Resize(&sa->touched, int32_t(n), 0);
    auto *values = static_cast<decltype(sa->values)>(realloc(sa->values, sizeof(*sa->values) * n));
    if (!values) VX_FATAL_ERROR("SA_mrealloc: out of memory");
    sa->values = values;
    for (uint32_t i = sa->size; i < n; i++) sa->values[i] = sa->iv;
    sa->size = n;
}

template <typename A> bool sa_dense(A *sa) { return 4u * uint32_t(BV_Count(&sa->touched)) > sa->size; }

template <typename A> void sa_reset(A *sa) {
    if (sa_dense(sa)) {
        for (uint32_t i = 0; i < sa->size; i++) sa->values[i] = sa->iv;
    } else {
        BV_Start(&sa->touched);
        for (int32_t i; (i = BV_Next(&sa->touched)) >= 0;) sa->values[i] = sa->iv;
    }
    BV_Clear_All(&sa->touched);
}

}  // namespace

void SA_Init(SA *sa, uint32_t n, intptr_t iv) { sa_init(sa, n, iv); }
void SA_Free(SA *sa) { sa_free(sa); }
void SA_Grow(SA *sa, uint32_t n) { sa_grow(sa, n); }
int32_t SA_Is_Dense(SA *sa) { return sa_dense(sa); }
void SA_Reset(SA *sa) { sa_reset(sa); }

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

void SA32_Init(SA32 *sa, uint32_t n, uint32_t iv) { sa_init(sa, n, iv); }
void SA32_Free(SA32 *sa) { sa_free(sa); }
void SA32_Grow(SA32 *sa, uint32_t n) { sa_grow(sa, n); }
void SA32_Reset(SA32 *sa) { sa_reset(sa); }
