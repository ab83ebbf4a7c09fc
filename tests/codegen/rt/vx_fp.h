/* Shared by the test library of run-time routines, the harnesses and the twins of the run
   table's floating-point, run-time-routine and check fixtures: bit patterns of floating values,
   the fixed results the library gives where C leaves one undefined, the trap routines' exit
   statuses, the divide-check hook's counter, and vx_fcall, which calls a generated routine
   through call_checked with floating arguments and results where the convention puts them. */
#ifndef VX_FP_H
#define VX_FP_H
#include <stdint.h>
#include <string.h>

#define VX_RANGECHECK_STATUS 41
#define VX_NULLCHECK_STATUS 42
#define VX_ZEROCHECK_STATUS 43

static inline uint32_t vx_bits_of_float(float f) { uint32_t u; memcpy(&u, &f, 4); return u; }
static inline uint64_t vx_bits_of_double(double d) { uint64_t u; memcpy(&u, &d, 8); return u; }
static inline float vx_float_of(uint32_t u) { float f; memcpy(&f, &u, 4); return f; }
static inline double vx_double_of(uint64_t u) { double d; memcpy(&d, &u, 8); return d; }

/* Long long division and remainder: 0 for a zero divisor, the most negative value over -1
   wraps. */
static inline int64_t vx_lldiv(int64_t a, int64_t b)
{
    if (b == 0) return 0;
    if (b == -1) return (int64_t)(0 - (uint64_t)a);
    return a / b;
}
static inline int64_t vx_llmod(int64_t a, int64_t b)
{
    if (b == 0 || b == -1) return 0;
    return a % b;
}

/* Shifts of a long long by a count taken as unsigned: from 64 up every bit is shifted out. */
static inline uint64_t vx_llsl(uint64_t a, int64_t n) { return (uint64_t)n >= 64 ? 0 : a << n; }
static inline uint64_t vx_llsr(uint64_t a, int64_t n) { return (uint64_t)n >= 64 ? 0 : a >> n; }
static inline int64_t vx_lasr(int64_t a, int64_t n) { return (uint64_t)n >= 64 ? (a < 0 ? -1 : 0) : a >> n; }

/* Double to unsigned integer as the code generator's integer-only sequence computes it: C's
   conversion from 0 to below 2^32; all ones from 2^32 up and for a positive NaN; a negative
   value v with |v| >= 1 gives -(unsigned)trunc(|v|) with the sign bit set, 0 when |v| < 1. */
static inline uint32_t vx_dtou(double x)
{
    uint64_t b = vx_bits_of_double(x);
    uint32_t hi = (uint32_t)(b >> 32), lo = (uint32_t)b;
    int32_t e = (int32_t)((hi & 0x7ff00000u) >> 20);
    int32_t s = 1054 - e;
    uint32_t m = (((hi & 0x000fffffu) | 0x00100000u) << 11) | (lo >> 21);
    uint32_t v = (s & 32) ? 0 : m >> (s & 31);
    uint32_t g = hi & 0x80000000u;
    uint32_t n = (uint32_t)((int32_t)hi >> 31) | 1u;
    uint32_t o = (uint32_t)(s >> 31);
    v |= o;
    uint32_t q = (uint32_t)((int32_t)~(g & v) >> 31);
    uint32_t p = ((n * v) & q) | g;
    uint32_t z = (uint32_t)((31 - s) >> 31);
    return p & ~z;
}

/* Calls made by the generated code's divide guards (the hook in __qxv_user_divcheck_hook). */
extern volatile uint32_t vx_divcheck_calls;

/* An argument of vx_fcall: 'i' a word, 'l' a long long, 'f' a float and 'd' a double (by their
   bit patterns). */
typedef struct {
    char kind;
    uint64_t bits;
} vx_farg;
#define VX_I(x) ((vx_farg){'i', (uint32_t)(x)})
#define VX_L(x) ((vx_farg){'l', (uint64_t)(x)})
#define VX_F(x) ((vx_farg){'f', vx_bits_of_float(x)})
#define VX_D(x) ((vx_farg){'d', vx_bits_of_double(x)})

/* Calls FN (named NAME in the reports) through call_checked with the N arguments ARGS and
   returns its result of kind RESULT ('i', 'l', 'f', 'd' as above, 'v' none) as bits. Linked
   with the library built for hardware floating point, floats and doubles go to f1-f8 and come
   back in f1 (through STUB, made by VX_FP_STUB); a float result that f1 holds with more than
   single precision is reported as a MISMATCH. Built for software floating point, a float is a
   word and a double a pair of general registers, as gcc places a long long; STUB is not used. */
uint64_t vx_fcall(const char *name, const void *fn, const void *stub, char result, int n, const vx_farg *args);

/* vx_fp_in holds f1-f8 for the next call; vx_fp_out is f1 after it. */
extern uint64_t vx_fp_in[8], vx_fp_out;
extern uint32_t vx_fp_lr;

/* VX_FP_STUB(fn) defines vxfp_fn: loads f1-f8 from vx_fp_in, calls fn with every other register
   as call_checked left it (r0 and r12 poisoned again), stores f1 into vx_fp_out and returns. It
   has no frame, so fn's frame lies where call_checked watches it. */
#define VX_FP_STUB(fn)                                                                          \
    extern char vxfp_##fn[];                                                                    \
    __asm__(".text\n\t.globl vxfp_" #fn "\n\t.balign 4\nvxfp_" #fn ":\n\t"                        \
            "mflr 0\n\tlis 12,vx_fp_lr@ha\n\tstw 0,vx_fp_lr@l(12)\n\t"                         \
            "lis 12,vx_fp_in@ha\n\tla 12,vx_fp_in@l(12)\n\t"                                    \
            "lfd 1,0(12)\n\tlfd 2,8(12)\n\tlfd 3,16(12)\n\tlfd 4,24(12)\n\t"                      \
            "lfd 5,32(12)\n\tlfd 6,40(12)\n\tlfd 7,48(12)\n\tlfd 8,56(12)\n\t"                    \
            "lis 0,0xdead\n\tlis 12,0xdead\n\tori 12,12,12\n\t"                                 \
            "bl " #fn "\n\t"                                                                    \
            "lis 12,vx_fp_out@ha\n\tstfd 1,vx_fp_out@l(12)\n\t"                                 \
            "lis 12,vx_fp_lr@ha\n\tlwz 0,vx_fp_lr@l(12)\n\tmtlr 0\n\tblr\n")

#endif
