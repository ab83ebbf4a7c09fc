/* An int matrix multiply: c = a * b for n x n matrices stored row by row. */
#include <stdint.h>

__attribute__((noinline)) int32_t k_matmul(const int32_t *a, const int32_t *b, int32_t *c, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++) {
            int32_t s = 0;
            for (int32_t k = 0; k < n; k++)
                s += a[i * n + k] * b[k * n + j];
            c[i * n + j] = s;
        }
    return 0;
}
