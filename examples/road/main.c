/* Prints the factorials of 1 to 12 computed by fact, the routine vxcgen compiled from fact.ir. */
#include <stdio.h>

int fact(int n);

int main(void)
{
    for (int n = 1; n <= 12; n++)
        printf("%d! = %d\n", n, fact(n));
    return 0;
}
