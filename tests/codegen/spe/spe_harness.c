/* The freestanding harness of the SPE run: no C library (its start-up code uses classic
   floating-point instructions, which an e500v2 lacks), only write and exit system calls. Every
   floating value crosses as its bit pattern: a single in one general register, a double in a
   pair with the high word first, which is how the soft-float convention passes them. */
#include "spe_cases.h"

static long sys3(long n, long a, long b, long c)
{
    register long r0 __asm__("r0") = n;
    register long r3 __asm__("r3") = a;
    register long r4 __asm__("r4") = b;
    register long r5 __asm__("r5") = c;
    __asm__ volatile("sc" : "+r"(r0), "+r"(r3), "+r"(r4), "+r"(r5)
                     : : "memory", "cr0", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "ctr");
    return r3;
}

static void put_text(const char *s)
{
    long n = 0;
    while (s[n]) n++;
    sys3(4, 1, (long)s, n);
}

u32 fadd(u32, u32), fsub(u32, u32), fmul(u32, u32), fdiv(u32, u32), fneg(u32), fchain(u32, u32, u32);
u32 fitof(i32), futof(u32), fftoi(u32), fftou(u32), ddtof(u64), ddtoi(u64), ddtou(u64);
u64 dadd(u64, u64), dsub(u64, u64), dmul(u64, u64), ddiv(u64, u64), dneg(u64), dchain(u64, u64, u64);
u64 ditod(i32), dutod(u32), dftod(u32), dload(const u64 *);
i32 dstore(u64, u64, u64 *);
i32 sfeq(u32, u32), sfne(u32, u32), sfgt(u32, u32), sflt(u32, u32), sfge(u32, u32), sfle(u32, u32);
i32 dfeq(u64, u64), dfne(u64, u64), dfgt(u64, u64), dflt(u64, u64), dfge(u64, u64), dfle(u64, u64);

static u64 load2(u64 a, u64 b)
{
    u64 p[2] = {a, b};
    return dload(p);
}

/* dstore writes a * b to p[0] and a to p[1] and returns 0; the line shows p[0], and a broken
   second store or a nonzero result shows as a wrong pattern. */
static u64 store2(u64 a, u64 b)
{
    u64 p[3] = {1, 2, 3};
    i32 r = dstore(a, b, p);
    return p[1] == a && p[2] == 3 && r == 0 ? p[0] : 0x5555555555555555ull;
}

#define CALC_F2(name, op, a, b) name(a, b)
#define CALC_FC(name, op, a, b) (u64)name(a, b)
#define CALC_F1(name, op, a) name(a)
#define CALC_FCHAIN(a, b, c) fchain(a, b, c)
#define CALC_D2(name, op, a, b) name(a, b)
#define CALC_DC(name, op, a, b) (u64)name(a, b)
#define CALC_D1(name, op, a) name(a)
#define CALC_DCHAIN(a, b, c) dchain(a, b, c)
#define CALC_DLOAD(a, b) load2(a, b)
#define CALC_DSTORE(a, b) store2(a, b)
#define CALC_FTOD(a) dftod(a)
#define CALC_DTOF(a) ddtof(a)
#define CALC_ITOF(a) fitof(a)
#define CALC_ITOD(a) ditod(a)
#define CALC_UTOF(a) futof(a)
#define CALC_UTOD(a) dutod(a)
#define CALC_FTOI(a) fftoi(a)
#define CALC_DTOI(a) ddtoi(a)
#define CALC_FTOU(a) fftou(a)
#define CALC_DTOU(a) ddtou(a)

#include "spe_run_cases.h"

int main(void)
{
    run_cases();
    return 0;
}
