/* The outside routines a generated program (tests/support/randprog) calls through its clobbering
   stubs, defined by its harness twice: on the generated code's globals for the generated code, and
   under the prefix c_ on the twin's copies for the twin. A harness includes this header once,
   after its prog.h. */
#ifndef RANDPROG_OUTSIDE_H
#define RANDPROG_OUTSIDE_H

#include "randprog_globals.h"

/* Each routine for side P: empty for the generated code's, c_ for the twin's. */
#define RP_E_PURE(P) int32_t P##e_pure(int32_t a0) { return a0 * 3 + 5; }
#define RP_E_MIX(P) int32_t P##e_mix(int32_t a0, int32_t a1) { P##gi += a0; return (a0 * 7) ^ a1; }
#define RP_E_FILL(P) \
    void P##e_fill(int32_t a0) { P##ga[a0 & 15] = a0; P##gh[(a0 >> 4) & 15] = (short)a0; }
#define RP_E_WIDE(P) int64_t P##e_wide(int64_t a0, int32_t a1) { P##gll ^= a0; return a0 * 3 + a1; }
/* Takes the address of a word: a local of the caller's frame or the global gi. */
#define RP_E_BUMP(P) int32_t P##e_bump(int32_t *a0, int32_t a1) { *a0 = *a0 * 3 + a1; return *a0 ^ 5; }

RP_E_PURE()
RP_E_PURE(c_)
#if RP_GLOBALS
RP_E_MIX()
RP_E_MIX(c_)
RP_E_FILL()
RP_E_FILL(c_)
#if RP_I64
RP_E_WIDE()
RP_E_WIDE(c_)
#endif
RP_E_BUMP()
RP_E_BUMP(c_)
#endif

#endif
