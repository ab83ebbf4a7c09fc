/* What the parts of a generated program (tests/support/randprog) share: its globals, each with the
   twin's copy under the prefix c_, the constant tables, and the outside routines it calls, on both
   sides. Which of them a program has follows from its features; its prog.h says which with
   RP_GLOBALS, RP_I64 and RP_FLOAT (each 0 or 1) before it includes this header. */
#ifndef RANDPROG_GLOBALS_H
#define RANDPROG_GLOBALS_H

#include <stdint.h>

#if !defined(RP_GLOBALS) || !defined(RP_I64) || !defined(RP_FLOAT)
#error "a generated program's prog.h defines RP_GLOBALS, RP_I64 and RP_FLOAT"
#endif

/* Every array, a global or one behind a pointer argument, has this many elements. */
#define RP_ARRAY_LEN 16

/* The IR reaches the fields at fixed offsets: a (0), b (4), c (6), d (7), e (8), h (12), l (16). */
struct S { int32_t a; int16_t b; int8_t c; uint8_t d; int32_t e; uint16_t h; int64_t l; };

/* The globals, as a list of X(type, name, dimension, fill): the declarations below, the harness's
   definitions and its table of the objects it fills and compares all come from it, in this order,
   which is the order the harness fills them in. The fill is how the harness fills the object. */
#if RP_GLOBALS
#define RP_GLOBALS_ALWAYS(X) \
    X(int32_t, gi, , RP_BYTES) \
    X(int32_t, ga, [RP_ARRAY_LEN], RP_BYTES) \
    X(int16_t, gh, [RP_ARRAY_LEN], RP_BYTES) \
    X(uint8_t, gb, [RP_ARRAY_LEN], RP_BYTES) \
    X(int8_t, gc, , RP_BYTES) \
    X(uint16_t, gus, , RP_BYTES) \
    X(struct S, gs, , RP_BYTES)
#else
#define RP_GLOBALS_ALWAYS(X)
#endif
#if RP_GLOBALS && RP_I64
#define RP_GLOBALS_I64(X) \
    X(int64_t, gll, , RP_BYTES) \
    X(int64_t, gla, [RP_ARRAY_LEN], RP_BYTES)
#else
#define RP_GLOBALS_I64(X)
#endif
#if RP_GLOBALS && RP_FLOAT
#define RP_GLOBALS_FLOAT(X) \
    X(double, gd, , RP_DOUBLES) \
    X(float, gfa, [RP_ARRAY_LEN], RP_FLOATS)
#else
#define RP_GLOBALS_FLOAT(X)
#endif
#define RP_EACH_GLOBAL(X) RP_GLOBALS_ALWAYS(X) RP_GLOBALS_I64(X) RP_GLOBALS_FLOAT(X)

/* Each global twice: the generated code's, and the twin's under c_. */
#define RP_DECLARE_GLOBAL(type, name, dim, fill) extern type name dim, c_##name dim;
RP_EACH_GLOBAL(RP_DECLARE_GLOBAL)
#undef RP_DECLARE_GLOBAL

/* The constants the IR loads from memory; their values are the program's own. */
extern const double gkd[];
extern const float gkf[];
extern const int64_t gkl[];

/* The outside routines, reached through clobbering stubs; the pure one touches no global, so a
   program without globals still calls it. */
#define RP_OUTSIDE(ret, name, params) ret name params; ret c_##name params;
RP_OUTSIDE(int32_t, e_pure, (int32_t a0))
#if RP_GLOBALS
RP_OUTSIDE(int32_t, e_mix, (int32_t a0, int32_t a1))
RP_OUTSIDE(void, e_fill, (int32_t a0))
#if RP_I64
RP_OUTSIDE(int64_t, e_wide, (int64_t a0, int32_t a1))
#endif
RP_OUTSIDE(int32_t, e_bump, (int32_t *a0, int32_t a1))
#endif
#undef RP_OUTSIDE

#endif
