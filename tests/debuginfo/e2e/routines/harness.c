/* Runs the routines of routines.ir and compares them with what routines.c computes. */
#include <stdio.h>

int hbase = 100;
extern int total, pool;
int add3(int, int, int), nest(int, int), tally(int);

int main(void)
{
    int bad = 0, sum = 5;
    pool = 40;
    for (int a = -20; a < 20; a += 7) {
        int acc = a * 3, t = acc + 7, u = t - a;
        acc = u * 2 + t;
        sum += a + 2 + 9;
        if (add3(a, 2, 9) != a + 11 || total != sum || nest(a, 3) != acc + 100 || tally(a) != a + 43) {
            printf("mismatch at %d: %d %d %d %d\n", a, add3(a, 2, 9), total, nest(a, 3), tally(a));
            bad = 1;
        }
    }
    return bad;
}
