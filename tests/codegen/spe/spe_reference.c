/* The reference of the SPE run: the cases of spe_cases.h computed with gcc's floating point
   under plain qemu-ppc. */
#include <stdio.h>
#include <string.h>

#include "spe_cases.h"

static void put_text(const char *s) { fputs(s, stdout); }

/* Moves the bits through memcpy, so no numeric conversion happens and no aliasing rule is broken:
   ff(0x3f800000) is 1.0f, where a cast would give 1065353216.0f. */
static float ff(u32 x) { float f; memcpy(&f, &x, 4); return f; }
static double dd(u64 x) { double d; memcpy(&d, &x, 8); return d; }
static u32 fb(float f) { u32 x; memcpy(&x, &f, 4); return x; }
static u64 db(double d) { u64 x; memcpy(&x, &d, 8); return x; }

/* The name argument goes unused in this expansion; the operator alone picks the computation. */
#define CALC_F2(name, op, a, b) fb(ff(a) op ff(b))
#define CALC_FC(name, op, a, b) (u64)(ff(a) op ff(b))
#define CALC_F1(name, op, a) fb(op ff(a))
#define CALC_FCHAIN(a, b, c) fb((ff(a) - ff(b)) / ff(c))
#define CALC_D2(name, op, a, b) db(dd(a) op dd(b))
#define CALC_DC(name, op, a, b) (u64)(dd(a) op dd(b))
#define CALC_D1(name, op, a) db(op dd(a))
#define CALC_DCHAIN(a, b, c) db((dd(a) + dd(b)) * dd(c))
#define CALC_DLOAD(a, b) db(dd(a) + dd(b))
#define CALC_DSTORE(a, b) db(dd(a) * dd(b))
#define CALC_FTOD(a) db((double)ff(a))
#define CALC_DTOF(a) fb((float)dd(a))
#define CALC_ITOF(a) fb((float)(a))
#define CALC_ITOD(a) db((double)(a))
/* Same text as CALC_ITOF: the argument's own type decides, so bits 0xffffffff give -1.0f from an
   i32 but 4294967296.0f from a u32. */
#define CALC_UTOF(a) fb((float)(a))
#define CALC_UTOD(a) db((double)(a))
#define CALC_FTOI(a) (i32)ff(a)
#define CALC_DTOI(a) (i32)dd(a)
#define CALC_FTOU(a) (u32)ff(a)
#define CALC_DTOU(a) (u32)dd(a)

#include "spe_run_cases.h"

int main(void)
{
    run_cases();
    return 0;
}
