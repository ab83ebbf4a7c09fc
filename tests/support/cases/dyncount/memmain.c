/*
 * Calls mem21 once and prints its result on one line.
 */
#include <stdio.h>
int mem21(void);
int main(void)
{
    printf("mem %d\n", mem21());
    return 0;
}
