// The dense cache of one global's per-block live and exposed bits (see gra_ref_bits.h).
#include "regalloc/global/gra_ref_bits.h"

#include "core/diag/diag.h"

#include "regalloc/global/gra_live_sets.h"

// Holds one byte per block for one global at a time, in the shared Gra_Ref_Bits.
// gra_ref_bits_begin sizes the array, a lookup that misses lands in gra_ref_bits_read, which
// queries the four sets and stores the result, and gra_ref_bits_end releases it. Asking for
// another global drops what was kept.
GRA_REF_BITS Gra_Ref_Bits = {0, -1, {}, {}, 0, {}, 0, 0, -1, {}, 0};

namespace {

uint8_t read_sets(int32_t n, int32_t g) {
    return uint8_t((gra_in(&LIVEIN, n, g) ? GRB_LIVEIN : 0) | (gra_in(&LIVEOUT, n, g) ? GRB_LIVEOUT : 0) |
                   (gra_in(&EDEF, n, g) ? GRB_EDEF : 0) | (gra_in(&EUSE, n, g) ? GRB_EUSE : 0));
}

// Zeroes just the listed entries, so changing globals costs the blocks read, not the whole unit.
// Must run before bits is resized, since known indexes into it.
void forget_all() {
    for (int32_t n : Gra_Ref_Bits.known) Gra_Ref_Bits.bits[size_t(n)] = 0;
    Gra_Ref_Bits.known.clear();
}

}  // namespace

void gra_ref_bits_check(int32_t n, int32_t g, uint8_t kept) {
    // The marker is masked off first: a kept 0x85 compares as 0x05, live in and exposed
    // definition.
    if (uint8_t(kept & ~GRB_KNOWN) != read_sets(n, g))
        VX_INTERNAL_ERROR("gra_ref_bits: block %d, global %d: kept bits %#x differ from the sets", n, g, kept);
}

uint8_t gra_ref_bits_read(int32_t n, int32_t g) {
    uint8_t b = read_sets(n, g);
    if (!Gra_Ref_Bits.on || g < 0 || n < 0 || size_t(n) >= Gra_Ref_Bits.bits.size()) return b;
    if (g != Gra_Ref_Bits.g) {
        forget_all();
        Gra_Ref_Bits.g = g;
    }
    // An entry forgotten by a write is still on the known list; a second copy there costs only
    // a repeated clear.
    Gra_Ref_Bits.bits[size_t(n)] = uint8_t(b | GRB_KNOWN);
    Gra_Ref_Bits.known.push_back(n);
    return b;
}

void gra_ref_bits_begin() {
    forget_all();
    Gra_Ref_Bits.bits.assign(size_t(BB_Count > 0 ? BB_Count : 0), 0);
    Gra_Ref_Bits.g = -1;
    Gra_Ref_Bits.on = 1;
    // Makes conclusions drawn before the window stale even if no set was written.
    Gra_Ref_Bits.live_writes++;
    Gra_Ref_Bits.noted.clear();
    Gra_Ref_Bits.noted_full = 0;
    Gra_Ref_Bits.windows++;
    Gra_Ref_Bits.watch_g = -1;
    Gra_Ref_Bits.watched.clear();
    Gra_Ref_Bits.watched_full = 0;
}

void gra_ref_bits_end() {
    forget_all();
    // With no entries, the inline lookup's size test fails and falls through to gra_ref_bits_read.
    Gra_Ref_Bits.bits.clear();
    Gra_Ref_Bits.bits.shrink_to_fit();
    Gra_Ref_Bits.known.clear();
    Gra_Ref_Bits.known.shrink_to_fit();
    Gra_Ref_Bits.g = -1;
    Gra_Ref_Bits.on = 0;
    Gra_Ref_Bits.live_writes++;
    Gra_Ref_Bits.noted.clear();
    Gra_Ref_Bits.noted.shrink_to_fit();
    Gra_Ref_Bits.noted_full = 0;
    Gra_Ref_Bits.windows++;
    Gra_Ref_Bits.watch_g = -1;
    Gra_Ref_Bits.watched.clear();
    Gra_Ref_Bits.watched_full = 0;
}
