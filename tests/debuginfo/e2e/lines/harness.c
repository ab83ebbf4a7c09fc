/* Runs the routines of lines.ir (all but the endless spin) and compares them with lines.c. */
#include <stdio.h>

int twice(int), edges(int), quiet(int), nofde(int);

int main(void)
{
    int bad = 0;
    for (int a = -40; a < 40; a += 7) {
        int r = a * 2;
        r = r + 5;
        r = r ^ 3;
        r = r | 16;
        int s = (((a + 246) ^ 236) + 225) * 3 - 246;
        if (twice(a) != r - 1 || edges(a) != s || quiet(a) != a + 7 || nofde(a) != a - 7) {
            printf("mismatch at %d: %d %d %d %d\n", a, twice(a), edges(a), quiet(a), nofde(a));
            bad = 1;
        }
    }
    return bad;
}
