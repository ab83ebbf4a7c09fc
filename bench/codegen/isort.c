/* An insertion sort of ints. */
#include <stdint.h>

/* Grows a sorted prefix in place; n below 2 changes nothing. */
__attribute__((noinline)) int32_t k_isort(int32_t *a, int32_t n)
{
    for (int32_t i = 1; i < n; i++) {
        int32_t v = a[i], j = i - 1;
        /* Testing j first avoids reading a[-1]. */
        while (j >= 0 && a[j] > v) {
            a[j + 1] = a[j];
            j--;
        }
        a[j + 1] = v;
    }
    return 0;
}
