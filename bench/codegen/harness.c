/* The harness of the generated-code benchmark: `prog KERNEL:SIZE[,SIZE...]...` runs each kernel
   named once per size, on inputs made by a fixed generator, and checks every result against a C
   reference of its own, so that the counts are of kernels that work. Prints one line per run; on
   a difference a MISMATCH line and status 1. Linked with the kernels of one build. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Checks kernels by comparing their results with independent calculations. main splits each
   argument into a kernel name and sizes and calls run for each size; run seeds the generator,
   builds the inputs through values, calls the kernel and passes both results to check. Results are
   compared as uint32_t bit patterns, and check64 splits a 64-bit result into two such checks. A
   difference sets failed, which main returns as the exit status, so one bad run does not stop the
   following ones. */
int32_t k_sum(const int32_t *a, int32_t n);
int32_t k_dot(const int32_t *a, const int32_t *b, int32_t n);
int32_t k_matmul(const int32_t *a, const int32_t *b, int32_t *c, int32_t n);
int32_t k_strlen(const char *s);
int32_t k_isort(int32_t *a, int32_t n);
int32_t k_dswitch(const int32_t *a, int32_t n);
int32_t k_live(const int32_t *a, int32_t n);
int32_t k_dot8(const int32_t *a, const int32_t *b, int32_t n);
int32_t k_callsum(const int32_t *a, int32_t n);
int32_t k_poly(const int32_t *a, int32_t n, double c2, double c1, double c0);
int64_t k_sum64(const int32_t *a, int32_t n);

/* The routine that k_callsum's loop calls; outside the kernel, so its instructions are not
   counted. */
__attribute__((noinline)) int32_t k_callee(int32_t x)
{
    /* Both halves use unsigned arithmetic, so the shift brings in zeros and the product wraps
       without signed overflow. */
    return (int32_t)(((uint32_t)x >> 3) ^ ((uint32_t)x * 5u));
}

static uint32_t seed;

static int32_t next_value(void)
{
    /* The unsigned state wraps modulo 2^32. Dropping one bit and subtracting centres the values on
       zero, from -0x3fffffff to 0x40000000. */
    seed = seed * 1103515245u + 12345u;
    return (int32_t)(seed >> 1) - 0x3fffffff;
}

static int32_t *values(int32_t n)
{
    /* At least one element is allocated, so a size of 0 does not ask malloc for zero bytes. */
    int32_t *a = malloc(sizeof(int32_t) * (size_t)(n > 0 ? n : 1));
    for (int32_t i = 0; i < n; i++)
        a[i] = next_value();
    return a;
}

static int failed;

static void check(const char *kernel, int32_t n, uint32_t got, uint32_t want)
{
    if (got == want) {
        printf("%s n=%d ok\n", kernel, (int)n);
        return;
    }
    printf("MISMATCH %s n=%d: got 0x%08x want 0x%08x\n", kernel, (int)n, (unsigned)got, (unsigned)want);
    failed = 1;
}

/* The references: the same results reached another way (wrapping arithmetic in uint32_t, the
   sort by qsort, the switch by a table of operations). */
static uint32_t ref_dot(const int32_t *a, const int32_t *b, int32_t n, int32_t stride_b)
{
    uint32_t s = 0;
    /* The stride picks the shape: 1 walks an array, n walks down a matrix column, and 0 uses the
       same element of b each time. */
    for (int32_t i = 0; i < n; i++)
        s += (uint32_t)a[i] * (uint32_t)b[(size_t)i * (size_t)stride_b];
    return s;
}

static int by_value(const void *x, const void *y)
{
    int32_t a = *(const int32_t *)x, b = *(const int32_t *)y;
    /* Two comparisons give -1, 0 or 1; a plain a - b could overflow for values far apart. */
    return (a > b) - (a < b);
}

static uint32_t ref_dswitch(const int32_t *a, int32_t n)
{
    uint32_t s = 0;
    for (int32_t i = 0; i < n; i++) {
        uint32_t x = (uint32_t)a[i];
        unsigned sel = x & 7u;
        if (sel == 0) s += 1u;
        else if (sel == 1) s ^= x;
        else if (sel == 2) s -= 3u;
        else if (sel == 3) s *= 3u;
        else if (sel == 4) s += x;
        else if (sel == 5) s = (uint32_t)((int32_t)s >> 1);
        else if (sel == 6) s |= 16u;
        else s -= x;
    }
    return s;
}

static void check64(const char *kernel, int32_t n, uint64_t got, uint64_t want)
{
    /* A 64-bit run prints two result lines, the high half first. */
    check(kernel, n, (uint32_t)(got >> 32), (uint32_t)(want >> 32));
    check(kernel, n, (uint32_t)got, (uint32_t)want);
}

/* live's 26 accumulators, each element XORed with its key (37k + 1), mixed by r = r * 31 + s. */
static uint32_t ref_live(const int32_t *a, int32_t n)
{
    uint32_t s[26] = {0}, r = 0;
    for (int32_t i = 0; i < n; i++)
        for (unsigned k = 0; k < 26; k++)
            s[k] += (uint32_t)a[i] ^ (37u * k + 1u);
    for (unsigned k = 0; k < 26; k++)
        r = k ? r * 31u + s[k] : s[0];
    return r;
}

/* poly's sum with the coefficients 0.25, 1.5 and 3: (x * x + 6x + 12) / 4 truncated towards
   zero, in integers. */
static uint32_t ref_poly(const int32_t *a, int32_t n)
{
    uint32_t s = 0;
    for (int32_t i = 0; i < n; i++) {
        /* Generated inputs shifted by 20 lie between -1024 and 1024, so x * x cannot overflow. For
           x = 2 the sum is 4 + 12 + 12 = 28, and 28 / 4 = 7, the same as 0.25 * 4 + 1.5 * 2 + 3. */
        int32_t x = a[i] >> 20;
        s += (uint32_t)((x * x + 6 * x + 12) / 4);
    }
    return s;
}

static void run(const char *kernel, int32_t n)
{
    /* The seed depends on n alone, so a kernel gets the same inputs for a size whatever ran before
       it. */
    seed = (uint32_t)n * 2654435761u + 7u;
    if (strcmp(kernel, "k_sum") == 0) {
        int32_t *a = values(n);
        int32_t ones = 1;
        /* With stride 0 each element is multiplied by the single 1, which turns the dot product
           into a plain sum. */
        check(kernel, n, (uint32_t)k_sum(a, n), ref_dot(a, &ones, n, 0));
        free(a);
    } else if (strcmp(kernel, "k_dot") == 0) {
        int32_t *a = values(n), *b = values(n);
        check(kernel, n, (uint32_t)k_dot(a, b, n), ref_dot(a, b, n, 1));
        free(a);
        free(b);
    } else if (strcmp(kernel, "k_matmul") == 0) {
        int32_t *a = values(n * n), *b = values(n * n), *c = values(n * n);
        /* The kernel must return 0, because got starts as its return value and a nonzero one skips
           the loops. Both loops stop at the first wrong element, leaving got and want for the
           report. */
        uint32_t got = (uint32_t)k_matmul(a, b, c, n), want = 0;
        for (int32_t i = 0; i < n && got == want; i++)
            for (int32_t j = 0; j < n && got == want; j++) {
                got = (uint32_t)c[i * n + j];
                /* Row i of a times column j of b, whose elements lie n apart. */
                want = ref_dot(a + i * n, b + j, n, n);
            }
        check(kernel, n, got, want);
        free(a);
        free(b);
        free(c);
    } else if (strcmp(kernel, "k_strlen") == 0) {
        char *s = malloc((size_t)n + 1);
        for (int32_t i = 0; i < n; i++)
            s[i] = (char)(1 + (uint32_t)next_value() % 255u);
        s[n] = 0;
        check(kernel, n, (uint32_t)k_strlen(s), (uint32_t)n);
        free(s);
    } else if (strcmp(kernel, "k_isort") == 0) {
        int32_t *a = values(n), *b = malloc(sizeof(int32_t) * (size_t)(n > 0 ? n : 1));
        /* The copy is taken before the kernel sorts a in place, so qsort works on the same
           unsorted input. */
        memcpy(b, a, sizeof(int32_t) * (size_t)n);
        qsort(b, (size_t)n, sizeof(int32_t), by_value);
        /* As with k_matmul, the return value must be 0 before the elements are compared. */
        uint32_t got = (uint32_t)k_isort(a, n), want = 0;
        for (int32_t i = 0; i < n && got == want; i++) {
            got = (uint32_t)a[i];
            want = (uint32_t)b[i];
        }
        check(kernel, n, got, want);
        free(a);
        free(b);
    } else if (strcmp(kernel, "k_dswitch") == 0) {
        int32_t *a = values(n);
        check(kernel, n, (uint32_t)k_dswitch(a, n), ref_dswitch(a, n));
        free(a);
    } else if (strcmp(kernel, "k_live") == 0) {
        int32_t *a = values(n);
        check(kernel, n, (uint32_t)k_live(a, n), ref_live(a, n));
        free(a);
    } else if (strcmp(kernel, "k_dot8") == 0) {
        int32_t *a = values(n), *b = values(n);
        check(kernel, n, (uint32_t)k_dot8(a, b, n), ref_dot(a, b, n, 1));
        free(a);
        free(b);
    } else if (strcmp(kernel, "k_callsum") == 0) {
        int32_t *a = values(n);
        uint32_t want = 0;
        /* The reference calls the same k_callee, so this checks the kernel's loop and sum, not the
           routine itself. */
        for (int32_t i = 0; i < n; i++)
            want += (uint32_t)k_callee(a[i]);
        check(kernel, n, (uint32_t)k_callsum(a, n), want);
        free(a);
    } else if (strcmp(kernel, "k_poly") == 0) {
        int32_t *a = values(n);
        check(kernel, n, (uint32_t)k_poly(a, n, 0.25, 1.5, 3.0), ref_poly(a, n));
        free(a);
    } else if (strcmp(kernel, "k_sum64") == 0) {
        int32_t *a = values(n);
        uint64_t want = 0;
        for (int32_t i = 0; i < n; i++)
            want += (uint64_t)(int64_t)a[i];
        check64(kernel, n, (uint64_t)k_sum64(a, n), want);
        free(a);
    } else {
        printf("MISMATCH unknown kernel %s\n", kernel);
        failed = 1;
    }
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s KERNEL:SIZE[,SIZE...]...\n", argv[0]);
        return 2;
    }
    for (int k = 1; k < argc; k++) {
        char *sizes = strchr(argv[k], ':');
        /* An argument without a colon ends the program at once, while an unknown kernel name only
           sets failed. */
        if (!sizes) {
            printf("MISMATCH no sizes in %s\n", argv[k]);
            return 1;
        }
        *sizes++ = 0;
        /* The argument was cut at the colon, so k_dot:8,100 leaves the name k_dot in argv[k] and
           runs it with 8 and then 100. */
        for (char *size = strtok(sizes, ","); size; size = strtok(NULL, ","))
            run(argv[k], (int32_t)atoi(size));
    }
    return failed;
}
