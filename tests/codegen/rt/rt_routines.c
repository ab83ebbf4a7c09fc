/* The C test library of run-time routines: every routine the code generator calls for what
   PowerPC does not do in one instruction, computed with gcc's own arithmetic, so that a generated
   call is judged by gcc's hardware result. Each routine is vx_rt_NAME here; rt_stubs.S makes NAME
   out of it as a stub that clobbers every volatile register the result does not use.

   Compiled twice. By default (hardware floating point) the routines whose operands the code
   generator passes in floating registers take float and double; with VX_RT_SOFT every floating
   value is its bit pattern in general registers (a float a word, a double a long long pair with
   the high word first), as calls without floating-point registers pass them.

   Where C leaves a result undefined the library gives a fixed one, and the twins use the same
   helpers (vx_fp.h): a division by zero gives 0 (and the most negative value divided by -1
   itself); a shift by 64 or more shifts every bit out; double to unsigned gives what the
   machine's integer-only sequence gives (all ones from 2^32 up). */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "vx_fp.h"

typedef int64_t ll;
typedef uint64_t ull;

#ifdef VX_RT_SOFT
typedef uint32_t F; /* a float argument or result */
typedef uint64_t D; /* a double argument or result */
#define FIN(x) vx_float_of(x)
#define DIN(x) vx_double_of(x)
#define FOUT(x) vx_bits_of_float(x)
#define DOUT(x) vx_bits_of_double(x)
#else
typedef float F;
typedef double D;
#define FIN(x) (x)
#define DIN(x) (x)
#define FOUT(x) (x)
#define DOUT(x) (x)
#endif

/* Long long division and remainder. */
ll vx_rt__lldiv(ll a, ll b) { return vx_lldiv(a, b); }
ull vx_rt__ulldiv(ull a, ull b) { return b ? a / b : 0; }
ll vx_rt__llmod(ll a, ll b) { return vx_llmod(a, b); }
ull vx_rt__ullmod(ull a, ull b) { return b ? a % b : 0; }

/* The comparisons of two long longs as -1, 0 or 1. */
int32_t vx_rt___isignumd(ll a, ll b) { return (a > b) - (a < b); }
int32_t vx_rt___usignumd(ull a, ull b) { return (a > b) - (a < b); }

/* Shifts of a long long; the count is a long long too. */
ll vx_rt___llsl(ll a, ll n) { return (ll)vx_llsl((ull)a, n); }
ll vx_rt___llsr(ll a, ll n) { return (ll)vx_llsr((ull)a, n); }
ll vx_rt___lasr(ll a, ll n) { return vx_lasr(a, n); }

/* Conversions between double and 32-bit integers (the starred rows: in floating registers
   with hardware floating point). */
int32_t vx_rt__d_dtoi(D x) { return (int32_t)DIN(x); }
uint32_t vx_rt__d_dtou(D x) { return vx_dtou(DIN(x)); }

/* Conversions between floating point and long long. */
ll vx_rt__d_dtoll(D x) { return (ll)DIN(x); }
ull vx_rt__d_dtoull(D x) { return (ull)DIN(x); }
D vx_rt__d_lltod(ll x) { return DOUT((double)x); }
D vx_rt__d_ulltod(ull x) { return DOUT((double)x); }
F vx_rt__f_lltof(ll x) { return FOUT((float)x); }
F vx_rt__f_ulltof(ull x) { return FOUT((float)x); }
ll vx_rt__f_ftoll(F x) { return (ll)FIN(x); }
ull vx_rt__f_ftoull(F x) { return (ull)FIN(x); }

/* Floating remainder, truncating as fmod does. */
F vx_rt___fremf(F a, F b) { return FOUT(fmodf(FIN(a), FIN(b))); }
D vx_rt___fremd(D a, D b) { return DOUT(fmod(DIN(a), DIN(b))); }

/* Software floating point: every value a bit pattern, whichever way the library is built. */
#define BITS_F(x) vx_float_of(x)
#define BITS_D(x) vx_double_of(x)
uint32_t vx_rt__f_add(uint32_t a, uint32_t b) { return vx_bits_of_float(BITS_F(a) + BITS_F(b)); }
uint32_t vx_rt__f_sub(uint32_t a, uint32_t b) { return vx_bits_of_float(BITS_F(a) - BITS_F(b)); }
uint32_t vx_rt__f_mul(uint32_t a, uint32_t b) { return vx_bits_of_float(BITS_F(a) * BITS_F(b)); }
uint32_t vx_rt__f_div(uint32_t a, uint32_t b) { return vx_bits_of_float(BITS_F(a) / BITS_F(b)); }
uint32_t vx_rt__f_neg(uint32_t a) { return vx_bits_of_float(-BITS_F(a)); }
uint64_t vx_rt__d_add(uint64_t a, uint64_t b) { return vx_bits_of_double(BITS_D(a) + BITS_D(b)); }
uint64_t vx_rt__d_sub(uint64_t a, uint64_t b) { return vx_bits_of_double(BITS_D(a) - BITS_D(b)); }
uint64_t vx_rt__d_mul(uint64_t a, uint64_t b) { return vx_bits_of_double(BITS_D(a) * BITS_D(b)); }
uint64_t vx_rt__d_div(uint64_t a, uint64_t b) { return vx_bits_of_double(BITS_D(a) / BITS_D(b)); }
uint64_t vx_rt__d_neg(uint64_t a) { return vx_bits_of_double(-BITS_D(a)); }
uint64_t vx_rt__f_ftod(uint32_t a) { return vx_bits_of_double((double)BITS_F(a)); }
uint32_t vx_rt__d_dtof(uint64_t a) { return vx_bits_of_float((float)BITS_D(a)); }
uint32_t vx_rt__f_itof(int32_t a) { return vx_bits_of_float((float)a); }
uint64_t vx_rt__d_itod(int32_t a) { return vx_bits_of_double((double)a); }
int32_t vx_rt__f_ftoi(uint32_t a) { return (int32_t)BITS_F(a); }
uint32_t vx_rt__f_utof(uint32_t a) { return vx_bits_of_float((float)a); }
uint64_t vx_rt__d_utod(uint32_t a) { return vx_bits_of_double((double)a); }
uint32_t vx_rt__f_ftou(uint32_t a) { return vx_dtou((double)BITS_F(a)); }

/* Comparisons: 1 when the relation holds, 0 otherwise (so every one is false on a NaN but !=). */
int32_t vx_rt__f_feq(uint32_t a, uint32_t b) { return BITS_F(a) == BITS_F(b); }
int32_t vx_rt__f_fne(uint32_t a, uint32_t b) { return BITS_F(a) != BITS_F(b); }
int32_t vx_rt__f_fgt(uint32_t a, uint32_t b) { return BITS_F(a) > BITS_F(b); }
int32_t vx_rt__f_flt(uint32_t a, uint32_t b) { return BITS_F(a) < BITS_F(b); }
int32_t vx_rt__f_fge(uint32_t a, uint32_t b) { return BITS_F(a) >= BITS_F(b); }
int32_t vx_rt__f_fle(uint32_t a, uint32_t b) { return BITS_F(a) <= BITS_F(b); }
int32_t vx_rt__d_feq(uint64_t a, uint64_t b) { return BITS_D(a) == BITS_D(b); }
int32_t vx_rt__d_fne(uint64_t a, uint64_t b) { return BITS_D(a) != BITS_D(b); }
int32_t vx_rt__d_fgt(uint64_t a, uint64_t b) { return BITS_D(a) > BITS_D(b); }
int32_t vx_rt__d_flt(uint64_t a, uint64_t b) { return BITS_D(a) < BITS_D(b); }
int32_t vx_rt__d_fge(uint64_t a, uint64_t b) { return BITS_D(a) >= BITS_D(b); }
int32_t vx_rt__d_fle(uint64_t a, uint64_t b) { return BITS_D(a) <= BITS_D(b); }

/* The trap routines of the run-time checks: each prints its name and ends the program with a
   status of its own (vx_fp.h). */
static void trap(const char *name, int status)
{
    printf("%s\n", name);
    fflush(stdout);
    exit(status);
}
void vx_rt___rangecheck_trap(void) { trap("__rangecheck_trap", VX_RANGECHECK_STATUS); }
void vx_rt___nullcheck_trap(void) { trap("__nullcheck_trap", VX_NULLCHECK_STATUS); }
void vx_rt___zerocheck_trap(void) { trap("__zerocheck_trap", VX_ZEROCHECK_STATUS); }
