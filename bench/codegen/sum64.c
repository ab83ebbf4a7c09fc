/* The 64-bit sum of an int array. */
#include <stdint.h>

__attribute__((noinline)) int64_t k_sum64(const int32_t *a, int32_t n)
{
    int64_t s = 0;
    for (int32_t i = 0; i < n; i++)
        s += a[i];
    return s;
}
