/* The C side of the generated-code run harness: calls a routine through call_checked (which
   fills the preserved registers with canaries and poisons the volatile ones), checks results
   against a C twin and prints every value and every difference, so a run's output can be
   compared line for line between the two objects of one unit. */
#ifndef VX_RUN_HARNESS_H
#define VX_RUN_HARNESS_H
#include <stdint.h>

/* Calls fn through call_checked with n argument words (r3, r4, ... in order; the caller places a
   long long as the ABI does: an aligned pair, r4 left free before r5:r6 and so on); returns r3,
   or r3:r4 as (r3 << 32) | r4. Words past the eighth are the stack arguments, from 8(sp) of the
   caller's frame on (the caller aligns a long long there too). name is the routine's name in the
   reports. */
#define VX_MAX_ARG_WORDS 24
uint32_t vx_call(const char *name, const void *fn, int n, ...); /* the words as uint32_t */
uint64_t vx_call64(const char *name, const void *fn, int n, ...);
uint64_t vx_call_words(const char *name, const void *fn, int n, const uint32_t *w);

/* Prints "what = 0x..." and, when got != want, "MISMATCH what: got 0x... want 0x..." (counted). */
void vx_check(const char *what, uint64_t got, uint64_t want);

/* Prints the totals and the names called through call_checked; 0 when no mismatch and no
   call_checked difference, else 1. main returns it. */
int vx_done(void);

/* What call_checked puts into the volatile registers that carry no argument: general register n
   gets VX_POISON_GPR(n); a routine that returns such a register unset hands this value back. */
#define VX_POISON_GPR(n) (0xDEAD0000u + (uint32_t)(n))
#define VX_POISON_CTR 0xDEADC7C7u

#endif
