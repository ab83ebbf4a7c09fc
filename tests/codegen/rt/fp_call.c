/* vx_fcall: places floating and integer arguments for a generated routine as the code
   generator's convention does (vx_fp.h) and calls it through call_checked. */
#include <stdio.h>

#include "run_harness.h"
#include "vx_fp.h"

uint64_t vx_fp_in[8], vx_fp_out;
uint32_t vx_fp_lr;

uint64_t vx_fcall(const char *name, const void *fn, const void *stub, char result, int n, const vx_farg *args)
{
    uint32_t w[VX_MAX_ARG_WORDS];
    int gpr = 0, fpr = 0, stack = 0, on_stack = 0;
    for (int i = 0; i < VX_MAX_ARG_WORDS; i++)
        w[i] = i < 8 ? VX_POISON_GPR(3 + i) : 0;
    for (int i = 0; i < 8; i++)
        vx_fp_in[i] = 0xFFF8DEAD00000000ull + (uint64_t)(i + 1); /* call_checked's poison */
#ifdef VX_RT_SOFT
    const int soft = 1;
    (void)stub;
#else
    const int soft = 0;
    fn = stub;
#endif
    for (int i = 0; i < n; i++) {
        char k = args[i].kind;
        if (!soft && (k == 'f' || k == 'd')) {
            /* A float lives in a floating register as the double of the same value. */
            double d = k == 'f' ? (double)vx_float_of((uint32_t)args[i].bits) : vx_double_of(args[i].bits);
            if (fpr < 8) vx_fp_in[fpr++] = vx_bits_of_double(d);
            else fpr++;
            continue;
        }
        int pair = k == 'l' || k == 'd';
        if (!on_stack) {
            gpr += pair ? gpr & 1 : 0; /* an aligned pair: r3:r4, r5:r6, ... */
            if (gpr + pair < 8) {
                if (pair) w[gpr++] = (uint32_t)(args[i].bits >> 32);
                w[gpr++] = (uint32_t)args[i].bits;
                continue;
            }
            on_stack = 1; /* once an integer goes to the stack, every later one does */
        }
        /* The stack words from 8(sp) on, a pair at an aligned doubleword. */
        stack += pair ? stack & 1 : 0;
        if (8 + stack + pair < VX_MAX_ARG_WORDS) {
            if (pair) w[8 + stack] = (uint32_t)(args[i].bits >> 32);
            w[8 + stack + pair] = (uint32_t)args[i].bits;
        }
        stack += 1 + pair;
    }
    if (8 + stack > VX_MAX_ARG_WORDS || fpr > 8) printf("MISMATCH %s: more arguments than the harness places\n", name);
    uint64_t r = vx_call_words(name, fn, stack ? 8 + stack : 8, w);
    switch (result) {
    case 'i': return r >> 32;
    case 'l': return r;
    case 'f':
        if (soft) return r >> 32;
        {
            double d = vx_double_of(vx_fp_out);
            float f = (float)d;
            if ((double)f != d && d == d)
                printf("MISMATCH %s: f1 = 0x%llx is not a single\n", name, (unsigned long long)vx_fp_out);
            return vx_bits_of_float(f);
        }
    case 'd': return soft ? r : vx_fp_out;
    default: return 0;
    }
}
