/* Runs scale and bias of cplus.ir and compares them with cplus.cc. */
#include <stdio.h>

int scale(int), bias(int);

int main(void)
{
    for (int v = -30; v < 30; v += 7)
        if (scale(v) != v * 6 || bias(v) != v + 9) {
            printf("at %d: %d %d\n", v, scale(v), bias(v));
            return 1;
        }
    return 0;
}
