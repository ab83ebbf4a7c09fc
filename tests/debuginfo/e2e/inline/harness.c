/* Runs the routines of inline.ir and compares them with what inline.c computes. */
#include <stdio.h>

int twice(int), quad(int);

int main(void)
{
    int bad = 0;
    for (int a = -20; a < 20; a += 7)
        if (twice(a) != a * 2 || quad(a) != a * 4) {
            printf("mismatch at %d: %d %d\n", a, twice(a), quad(a));
            bad = 1;
        }
    return bad;
}
