/* The C side of call_checked: fills the register block with per-call canaries and fixed
   poison, calls through the assembly, and reports by register name every preserved register,
   stack pointer, back-chain word or word of the caller's frame that differs afterwards. Also the value checks and the
   totals every fixture harness prints. */
#include "run_harness.h"

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

/* The register block call_checked.S reads and writes; the offsets there must match. */
struct vx_cc_block {
    uint32_t fn;
    uint32_t cr_in;
    uint32_t ctr_in;
    uint32_t xer_in;
    uint32_t gpr_in[32];
    uint64_t fpr_in[32];
    uint32_t gpr_out[32];
    uint64_t fpr_out[32];
    uint32_t cr_out;
    uint32_t sp_in;
    uint32_t chain_in;
    uint32_t chain_out;
    uint32_t guard_in[16]; /* the words at 8(sp) and up of call_checked's frame */
    uint32_t guard_out[16];
};
_Static_assert(offsetof(struct vx_cc_block, gpr_in) == 16, "call_checked.S CC_GPR_IN");
_Static_assert(offsetof(struct vx_cc_block, fpr_in) == 144, "call_checked.S CC_FPR_IN");
_Static_assert(offsetof(struct vx_cc_block, gpr_out) == 400, "call_checked.S CC_GPR_OUT");
_Static_assert(offsetof(struct vx_cc_block, fpr_out) == 528, "call_checked.S CC_FPR_OUT");
_Static_assert(offsetof(struct vx_cc_block, cr_out) == 784, "call_checked.S CC_CR_OUT");
_Static_assert(offsetof(struct vx_cc_block, chain_out) == 796, "call_checked.S CC_CHAIN_OUT");
_Static_assert(offsetof(struct vx_cc_block, guard_out) == 864, "call_checked.S CC_GUARD_OUT");

struct vx_cc_block vx_cc;
void vx_call_checked(void);

#define CR_KEPT 0x00FFF000u /* cr2, cr3 and cr4 */
#define XER_POISON 0x20000045u /* carry set and a byte count: code that relies on either is caught */
#define MAX_NAMES 256

static unsigned call_seq;
static unsigned mismatches;
static unsigned differences;
static const char *called[MAX_NAMES];
static unsigned called_count;

static void note_called(const char *name)
{
    for (unsigned i = 0; i < called_count; i++)
        if (strcmp(called[i], name) == 0)
            return;
    if (called_count < MAX_NAMES)
        called[called_count++] = name;
}

static void report(const char *name, const char *reg, uint64_t got, uint64_t want)
{
    printf("CALL_CHECKED %s: %s = 0x%llx want 0x%llx\n", name, reg, (unsigned long long)got,
           (unsigned long long)want);
    differences++;
}

static uint64_t do_call(const char *name, const void *fn, int n, const uint32_t *w)
{
    struct vx_cc_block *b = &vx_cc;
    unsigned seq = ++call_seq & 0xffff;
    if (n < 0 || n > VX_MAX_ARG_WORDS) {
        printf("CALL_CHECKED %s: %d argument words (at most %d)\n", name, n, VX_MAX_ARG_WORDS);
        differences++;
        return 0;
    }
    note_called(name);
    b->fn = (uint32_t)(uintptr_t)fn;
    for (int r = 0; r < 32; r++)
        b->gpr_in[r] = r >= 14 ? 0x5A000000u + (seq << 8) + (uint32_t)r : VX_POISON_GPR(r);
    for (int i = 0; i < n && i < 8; i++)
        b->gpr_in[3 + i] = w[i];
    for (int f = 0; f < 32; f++)
        b->fpr_in[f] = f >= 14 ? 0x40C0000000000000ull + ((uint64_t)seq << 16) + (uint64_t)f
                               : 0xFFF8DEAD00000000ull + (uint64_t)f;
    uint32_t cr = 0;
    for (int field = 0; field < 8; field++) {
        uint32_t nibble = field >= 2 && field <= 4 ? (seq + 5u * (uint32_t)field) & 0xf : 0xa;
        cr |= nibble << (28 - 4 * field);
    }
    b->cr_in = cr;
    b->ctr_in = VX_POISON_CTR;
    b->xer_in = XER_POISON;
    /* The words past the eighth are the stack arguments: the routine finds them at 8(sp) of its
       caller, where the guard words lie, and may read them but not write them. */
    for (int i = 0; i < 16; i++)
        b->guard_in[i] = 8 + i < n ? w[8 + i] : 0x6A000000u + (seq << 8) + 8u + 4u * (uint32_t)i;

    vx_call_checked();

    char reg[8];
    for (int r = 14; r < 32; r++)
        if (b->gpr_out[r] != b->gpr_in[r]) {
            snprintf(reg, sizeof reg, "r%d", r);
            report(name, reg, b->gpr_out[r], b->gpr_in[r]);
        }
    if (b->gpr_out[2] != b->gpr_in[2])
        report(name, "r2", b->gpr_out[2], b->gpr_in[2]);
    if (b->gpr_out[13] != b->gpr_in[13])
        report(name, "r13", b->gpr_out[13], b->gpr_in[13]);
    for (int f = 14; f < 32; f++)
        if (b->fpr_out[f] != b->fpr_in[f]) {
            snprintf(reg, sizeof reg, "f%d", f);
            report(name, reg, b->fpr_out[f], b->fpr_in[f]);
        }
    for (int field = 2; field <= 4; field++) {
        uint32_t shift = (uint32_t)(28 - 4 * field);
        uint32_t got = (b->cr_out >> shift) & 0xf, want = (b->cr_in >> shift) & 0xf;
        if (got != want) {
            snprintf(reg, sizeof reg, "cr%d", field);
            report(name, reg, got, want);
        }
    }
    if (b->gpr_out[1] != b->sp_in)
        report(name, "sp", b->gpr_out[1], b->sp_in);
    if (b->chain_out != b->chain_in)
        report(name, "back chain", b->chain_out, b->chain_in);
    for (int i = 0; i < 16; i++)
        if (b->guard_out[i] != b->guard_in[i]) {
            snprintf(reg, sizeof reg, "sp+%d", 8 + 4 * i);
            report(name, reg, b->guard_out[i], b->guard_in[i]);
        }
    return ((uint64_t)b->gpr_out[3] << 32) | b->gpr_out[4];
}

static uint64_t call_va(const char *name, const void *fn, int n, va_list ap)
{
    uint32_t w[VX_MAX_ARG_WORDS];
    for (int i = 0; i < n && i < VX_MAX_ARG_WORDS; i++)
        w[i] = va_arg(ap, uint32_t);
    return do_call(name, fn, n, w);
}

uint32_t vx_call(const char *name, const void *fn, int n, ...)
{
    va_list ap;
    va_start(ap, n);
    uint64_t r = call_va(name, fn, n, ap);
    va_end(ap);
    return (uint32_t)(r >> 32);
}

uint64_t vx_call64(const char *name, const void *fn, int n, ...)
{
    va_list ap;
    va_start(ap, n);
    uint64_t r = call_va(name, fn, n, ap);
    va_end(ap);
    return r;
}

uint64_t vx_call_words(const char *name, const void *fn, int n, const uint32_t *w)
{
    return do_call(name, fn, n, w);
}

void vx_check(const char *what, uint64_t got, uint64_t want)
{
    printf("%s = 0x%llx\n", what, (unsigned long long)got);
    if (got != want) {
        printf("MISMATCH %s: got 0x%llx want 0x%llx\n", what, (unsigned long long)got,
               (unsigned long long)want);
        mismatches++;
    }
}

int vx_done(void)
{
    printf("called:");
    for (unsigned i = 0; i < called_count; i++)
        printf(" %s", called[i]);
    printf("\n%u mismatches, %u call_checked differences\n", mismatches, differences);
    fflush(stdout);
    return mismatches || differences ? 1 : 0;
}
