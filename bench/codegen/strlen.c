/* strlen of a byte string. */
#include <stdint.h>

__attribute__((noinline)) int32_t k_strlen(const char *s)
{
    int32_t i = 0;
    while (s[i] != 0)
        i++;
    return i;
}
