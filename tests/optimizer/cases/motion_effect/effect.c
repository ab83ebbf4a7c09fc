/* effect ROUTINE N: one call of a run fixture's routine with trip count N (mulsum of loop_invar,
   gzero of loop_promo), checked against its C twin: the result, and for gzero the word g it
   leaves. Prints "ROUTINE(N): same" or what differs; status 1 when something does. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int32_t g;
int16_t h;
signed char sc;
unsigned char uc;
volatile int32_t vg;

int32_t mulsum(int32_t, int32_t, int32_t), c_mulsum(int32_t, int32_t, int32_t);
int32_t gzero(int32_t), c_gzero(int32_t);

int main(int argc, char **argv)
{
    if (argc != 3) return 2;
    int32_t n = (int32_t)strtol(argv[2], 0, 10), got, want, got_g = 0, want_g = 0;
    if (!strcmp(argv[1], "mulsum")) {
        got = mulsum(7, -9, n);
        want = c_mulsum(7, -9, n);
    } else if (!strcmp(argv[1], "gzero")) {
        g = 3;
        want = c_gzero(n);
        want_g = g;
        g = 3;
        got = gzero(n);
        got_g = g;
    } else {
        return 2;
    }
    if (got == want && got_g == want_g) {
        printf("%s(%d): same\n", argv[1], (int)n);
        return 0;
    }
    printf("%s(%d): %d g=%d, the twin %d g=%d\n", argv[1], (int)n, (int)got, (int)got_g, (int)want, (int)want_g);
    return 1;
}
