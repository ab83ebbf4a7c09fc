/* Calls the routines of routines.s (assembled by vxcasm) on a table of inputs, prints what
   they return, and compares each result with the same computation done here in C. Exits 1
   when any result differs. Compiled with -ffp-contract=off so the C side rounds every
   floating step separately, as the routines do. */
#include <stdio.h>
#include <string.h>

/* main takes the five routines in turn through fixed inputs: it calls one, prints the result, and
   hands check a comparison with a reference from ref_mix, ref_walk or a loop written in place.
   vx_walk also calls back into c_step, which counts its calls in steps. A mismatch only adds to
   failures, so the remaining cases still run, and that count decides the last line printed and the
   exit status. */
int vx_mix(int a, int b, int c);
int vx_scan(const int *p, int n, int *max);
int vx_walk(int x, int n);
double vx_horner(double x, const double *c, int n);
void vx_scale(float *p, int n, float k);

static int failures;
static int steps;

static void check(const char *what, int same)
{
    if (!same) {
        printf("MISMATCH in %s\n", what);
        failures++;
    }
}

/* Sums and products are done in unsigned, where overflow wraps; in signed int it would be
   undefined. For (3, 4, 5): 7 * 5 = 35, less 3 >> 2 = 0, xor 32 gives 3, plus 3 / 7 = 0 and 3 % 7
   = 3 makes 6. Negative a matters: -15 >> 2 is -4, but -15 / 7 is -2 with remainder -1. */
static int ref_mix(int a, int b, int c)
{
    unsigned r = ((unsigned)a + (unsigned)b) * (unsigned)c;
    r -= (unsigned)(a >> 2);
    r ^= (unsigned)b << 3;
    return (int)(r + (unsigned)(a / 7) + (unsigned)(a % 7));
}

/* Called back from vx_walk; it uses the volatile registers freely, as compiled code may. */
int c_step(int x, int i)
{
    volatile int scratch[8];
    for (int k = 0; k < 8; k++)
        scratch[k] = x * k + i;
    steps++;
    /* scratch[1] - scratch[0] is x, so the step yields 2 * x + i; ref_walk must keep the same
       formula. */
    return x * 3 + i - scratch[1] + scratch[0];
}

static int ref_walk(int x, int n)
{
    for (int i = 0; i < n; i++)
        x = x * 3 + i - (x + i) + i;
    return x + n;
}

int main(void)
{
    static const int mix[][3] = {
        {3, 4, 5}, {0, 0, 0}, {-100, 7, 3}, {2147483647, 1, 2}, {-2147483647 - 1, -1, -1},
        {-15, 22, -9}, {123456, -654321, 77},
    };
    for (unsigned k = 0; k < sizeof mix / sizeof mix[0]; k++) {
        int got = vx_mix(mix[k][0], mix[k][1], mix[k][2]);
        printf("mix(%d, %d, %d) = %d\n", mix[k][0], mix[k][1], mix[k][2], got);
        check("mix", got == ref_mix(mix[k][0], mix[k][1], mix[k][2]));
    }

    static const int values[] = {5, -3, 17, 17, -40, 2, 99, 0, -1, 98};
    static const int lengths[] = {0, 1, 2, 7, 10};
    for (unsigned k = 0; k < sizeof lengths / sizeof lengths[0]; k++) {
        /* max starts at a marker value, so the case n = 0 also checks that vx_scan leaves *max as
           it was. */
        int n = lengths[k], max = -12345, ref_max = -12345, ref_sum = 0;
        for (int i = 0; i < n; i++) {
            ref_sum += values[i];
            if (i == 0 || values[i] > ref_max)
                ref_max = values[i];
        }
        int sum = vx_scan(values, n, &max);
        printf("scan(%d) = %d, max %d\n", n, sum, max);
        check("scan sum", sum == ref_sum);
        check("scan max", max == ref_max);
    }

    static const int walks[][2] = {{1, 0}, {1, 1}, {2, 5}, {-7, 12}};
    for (unsigned k = 0; k < sizeof walks / sizeof walks[0]; k++) {
        /* The count must restart for each walk, because check expects exactly n callbacks. */
        steps = 0;
        int got = vx_walk(walks[k][0], walks[k][1]);
        printf("walk(%d, %d) = %d after %d calls\n", walks[k][0], walks[k][1], got, steps);
        check("walk", got == ref_walk(walks[k][0], walks[k][1]) && steps == walks[k][1]);
    }

    static const double coef[] = {1.5, -2.25, 0.1, 3.0, 1e-3};
    static const double xs[] = {0.0, 1.0, -0.3, 2.5, 1e10};
    for (unsigned k = 0; k < sizeof xs / sizeof xs[0]; k++) {
        for (int n = 0; n <= 5; n += 5) {
            double ref = 0.0;
            for (int i = 0; i < n; i++)
                ref = ref * xs[k] + coef[i];
            double got = vx_horner(xs[k], coef, n);
            printf("horner(%g, %d) = %.17g\n", xs[k], n, got);
            /* Comparing bytes demands the same bits, so even 0.0 and -0.0 would differ. */
            check("horner", memcmp(&got, &ref, sizeof got) == 0);
        }
    }

    float data[] = {1.0f, -2.5f, 0.1f, 3e7f, 1e-30f}, ref[5];
    /* The reference must be taken first, since vx_scale overwrites data in place. */
    for (int i = 0; i < 5; i++)
        ref[i] = data[i] * 3.3f - 0.5f;
    vx_scale(data, 5, 3.3f);
    printf("scale:");
    for (int i = 0; i < 5; i++)
        printf(" %.9g", data[i]);
    printf("\n");
    check("scale", memcmp(data, ref, sizeof data) == 0);

    printf(failures ? "%d mismatches\n" : "all equal\n", failures);
    return failures != 0;
}
