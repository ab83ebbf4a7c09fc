/* Runs both entries of entries.ir and compares them with entries.f. */
#include <stdio.h>

int first(int), second(int);

int main(void)
{
    for (int a = -20; a < 20; a += 3)
        if (first(a) != a + 1 || second(a) != a + 2) {
            printf("at %d: %d %d\n", a, first(a), second(a));
            return 1;
        }
    return 0;
}
