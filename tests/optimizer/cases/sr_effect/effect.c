/* effect ROUTINE N: one call of a run fixture's routine with trip count N (idxk of loop_sr, the
   subscript i * k with k = 1; sumst of loop_struct over 12-byte elements), checked against its
   C twin. Prints "ROUTINE(N): same" or what differs; status 1 when something does. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int32_t idxk(const int32_t *, int32_t, int32_t), c_idxk(const int32_t *, int32_t, int32_t);
int32_t sumst(int32_t *, int32_t), c_sumst(int32_t *, int32_t);

static int32_t words[3 * 256];

int main(int argc, char **argv)
{
    if (argc != 3) return 2;
    int32_t n = (int32_t)strtol(argv[2], 0, 10), got, want;
    if (n < 0 || n > 256) return 2;
    for (int k = 0; k < 3 * 256; k++) words[k] = (k * 7919) % 101 - 50;
    if (!strcmp(argv[1], "idxk")) {
        got = idxk(words, n, 1);
        want = c_idxk(words, n, 1);
    } else if (!strcmp(argv[1], "sumst")) {
        got = sumst(words, n);
        want = c_sumst(words, n);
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
