/* Runs the routine of regvars.ir and compares it with what regvars.c computes. */
#include <stdio.h>

int spread(int, int);

static int twin(int n, int k)
{
    int step = k * 2, last = n + step, acc = 0, i = n;
    do {
        acc = acc + i;
        i = i + step;
    } while (i < last * 3);
    return acc + step;
}

int main(void)
{
    int bad = 0;
    for (int n = -9; n < 12; n += 4)
        for (int k = 1; k < 5; k++)
            if (spread(n, k) != twin(n, k)) {
                printf("mismatch at %d %d: %d %d\n", n, k, spread(n, k), twin(n, k));
                bad = 1;
            }
    return bad;
}
