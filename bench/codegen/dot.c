/* The dot product of two int arrays. */
#include <stdint.h>

__attribute__((noinline)) int32_t k_dot(const int32_t *a, const int32_t *b, int32_t n)
{
    int32_t s = 0;
    for (int32_t i = 0; i < n; i++)
        s += a[i] * b[i];
    return s;
}
