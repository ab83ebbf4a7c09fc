/* effect ROUTINE N: one call of a run fixture's routine that makes N passes of its loop (pairup
   of loop_pairs over words with one of padding; big of loop_ivrep from 100000 - N), checked
   against its C twin. Prints "ROUTINE(N): same" or what differs; status 1 when something does. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int32_t pairup(const int32_t *, int32_t), c_pairup(const int32_t *, int32_t);
int32_t big(int32_t), c_big(int32_t);

static int32_t words[256 + 3];

int main(int argc, char **argv)
{
    if (argc != 3) return 2;
    int32_t n = (int32_t)strtol(argv[2], 0, 10), got, want;
    if (n < 0 || n > 256) return 2;
    for (int k = 0; k < 256 + 3; k++) words[k] = (k * 7919) % 101 - 50;
    if (!strcmp(argv[1], "pairup")) {
        got = pairup(words, n);
        want = c_pairup(words, n);
    } else if (!strcmp(argv[1], "big")) {
        got = big(100000 - n);
        want = c_big(100000 - n);
    } else {
        return 2;
    }
    if (got == want) {
        printf("%s(%d): same\n", argv[1], (int)n);
        return 0;
    }
    printf("%s(%d): %d, the twin %d\n", argv[1], (int)n, (int)got, (int)want);
    return 1;
}
