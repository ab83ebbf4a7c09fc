/* The sum of an int array. */
#include <stdint.h>

__attribute__((noinline)) int32_t k_sum(const int32_t *a, int32_t n)
{
    int32_t s = 0;
    for (int32_t i = 0; i < n; i++)
        s += a[i];
    return s;
}
