/* effect ROUTINE N: one call of a run fixture's routine that makes N passes of its loop (pairup
   of loop_pairs over words with one of padding; from100 or from200 of loop_ivrep, whose loops
   from a literal start make 100 and 200 passes: ROUTINE "from%d" with N 100 or 200), checked
   against its C twin. Prints "ROUTINE(N): same" or what differs; status 1 when something does. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int32_t pairup(const int32_t *, int32_t), c_pairup(const int32_t *, int32_t);
int32_t from100(int32_t), c_from100(int32_t);
int32_t from200(int32_t), c_from200(int32_t);

static int32_t words[256 + 3];

int main(int argc, char **argv)
{
    if (argc != 3) return 2;
    int32_t n = (int32_t)strtol(argv[2], 0, 10), got, want;
    const char *name = argv[1];
    if (n < 0 || n > 256) return 2;
    for (int k = 0; k < 256 + 3; k++) words[k] = (k * 7919) % 101 - 50;
    if (!strcmp(argv[1], "pairup")) {
        got = pairup(words, n);
        want = c_pairup(words, n);
    } else if (!strcmp(argv[1], "from%d") && (n == 100 || n == 200)) {
        name = n == 100 ? "from100" : "from200";
        got = n == 100 ? from100(7) : from200(7);
        want = n == 100 ? c_from100(7) : c_from200(7);
    } else {
        return 2;
    }
    if (got == want) {
        printf("%s(%d): same\n", name, (int)n);
        return 0;
    }
    printf("%s(%d): %d, the twin %d\n", name, (int)n, (int)got, (int)want);
    return 1;
}
