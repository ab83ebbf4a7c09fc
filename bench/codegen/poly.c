/* A polynomial mixing floating and integer values: each int element, scaled down, converted to
   double, the polynomial c2 x^2 + c1 x + c0 truncated back to int and summed. With the harness's
   coefficients every floating step is exact, so the result does not depend on contraction. */
#include <stdint.h>

__attribute__((noinline)) int32_t k_poly(const int32_t *a, int32_t n, double c2, double c1, double c0)
{
    int32_t s = 0;
    for (int32_t i = 0; i < n; i++) {
        double x = (double)(a[i] >> 20);
        s += (int32_t)(x * x * c2 + x * c1 + c0);
    }
    return s;
}
