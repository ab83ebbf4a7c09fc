/*
 * Sums the results of repeated count204 calls, prints the sum, then exits with a chosen status or
 * faults on request.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
int count204(void);
int main(int argc, char **argv)
{
    int calls = argc > 1 ? atoi(argv[1]) : 1, s = 0;
    for (int i = 0; i < calls; i++)
        s += count204();
    printf("sum %d\n", s);
    /* The fault ends the process without flushing stdio, so the sum would be lost if it were still
       buffered. */
    fflush(stdout);
    if (argc > 2 && strcmp(argv[2], "segv") == 0)
        *(volatile int *)0 = 1;
    return argc > 2 ? atoi(argv[2]) : 0;
}
