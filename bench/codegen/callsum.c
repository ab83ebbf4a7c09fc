/* A loop with a call in it: the sum of an outside routine's results on an int array. */
#include <stdint.h>

int32_t k_callee(int32_t x);

__attribute__((noinline)) int32_t k_callsum(const int32_t *a, int32_t n)
{
    int32_t s = 0;
    for (int32_t i = 0; i < n; i++)
        s += k_callee(a[i]);
    return s;
}
