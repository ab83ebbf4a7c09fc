/* Runs area of macros.ir and compares it with macros.c. */
#include <stdio.h>

int area(int);

int main(void)
{
    for (int w = -9; w < 50; w += 4)
        if (area(w) != w * w + 5) {
            printf("area(%d) = %d\n", w, area(w));
            return 1;
        }
    return 0;
}
