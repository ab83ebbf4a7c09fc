// Register-set helpers built on the register table: overlap tests through the base-component
// sets, the dump of a set on the trace stream, lookup of condition fields by name, and the
// run-wide set of call-preserved registers, built from the flag words at start-up.
#include "regalloc/shared/regset.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/md/registers.h"
#include "core/diag/trace.h"

namespace {

uint32_t Call_Preserved_Words[3];

bool valid_row(int32_t r) { return r >= 0 && r < CRDT_ROW_COUNT; }

}  // namespace

static_assert((REGSET_BITS - 1) / 32 + 1 == 3, "three words of registers");
REGSET Call_Preserved_Regs = {Call_Preserved_Words, REGSET_BITS, -1, 0, 0, 0, 0, 0, 0};

int32_t Regs_Overlap(int32_t a, int32_t b) {
    if (a == b) return 1;
    if (!valid_row(a) || !valid_row(b)) return 0;
    const CRDT *ra = &CRDT_Rows[a];
    const CRDT *rb = &CRDT_Rows[b];
    if (ra->CRDT_ncomp < 2 && rb->CRDT_ncomp < 2) return 0;
    return BV_Intersects(ra->CRDT_base, rb->CRDT_base);
}

void Print_REGSET(REGSET *set, const char *format, ...) {
    FILE *f = Trace_File ? Trace_File : stdout;
    va_list ap;
    va_start(ap, format);
    vfprintf(f, format, ap);
    va_end(ap);
    BV_Print(set, "%s", "");
    for (int32_t i = 0; i < set->nbits; i++) {
        if (!BV_Bit(set, i)) continue;
        fprintf(f, "  reg[%2d] -> ", i);
        fPrint_Reg(f, i);
        fputs("\n", f);
    }
}

int32_t find_cr_named(const char *name) {
    if (!name) return 0;
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++) {
        const char *n = CRDT_Rows[r].CRDT_name;
        if (n[0] == 'c' && strcmp(n, name) == 0) return r;
    }
    return 0;
}

void Build_Call_Preserved_Regs() {
    memset(Call_Preserved_Words, 0, sizeof Call_Preserved_Words);
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++) {
        const char *n = CRDT_Rows[r].CRDT_name;
        bool named = CRDT_Rows[r].CRDT_ncomp == 1 &&
                     (!strcmp(n, "r0") || !strcmp(n, "sp") || !strcmp(n, "rtoc") || !strcmp(n, "r13"));
        if ((CRDT_Rows[r].CRDT_flags & CRF_PRESERVED) || named) BV_Set_Bit(&Call_Preserved_Regs, r);
    }
}

static const bool Call_Preserved_Built = (Build_Call_Preserved_Regs(), true);
