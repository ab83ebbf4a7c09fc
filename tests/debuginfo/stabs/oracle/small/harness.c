/* Runs f of small.ir against small.c's arithmetic. */
#include <stdio.h>

int f(int, int);

int main(void)
{
    int bad = 0;
    for (int x = -9; x < 9; x += 4)
        if (f(x, 3) != (x + 3) * 2) {
            printf("f(%d, 3) = %d\n", x, f(x, 3));
            bad = 1;
        }
    return bad;
}
