/* A dense switch inside a loop. */
#include <stdint.h>

/* Picks one of eight updates of s by the low three bits of each element, so negative values fit
   too: -1 selects 7, the default. */
__attribute__((noinline)) int32_t k_dswitch(const int32_t *a, int32_t n)
{
    int32_t s = 0;
    for (int32_t i = 0; i < n; i++) {
        int32_t x = a[i];
        switch (x & 7) {
        case 0: s += 1; break;
        case 1: s ^= x; break;
        case 2: s -= 3; break;
        case 3: s *= 3; break;
        case 4: s += x; break;
        case 5: s >>= 1; break;
        case 6: s |= 16; break;
        default: s -= x; break;
        }
    }
    return s;
}
