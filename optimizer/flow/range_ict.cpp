// Implication closure of relation sets, table-driven so that closing a set costs one lookup per
// record.
#include "optimizer/flow/range_ict.h"

#include <cstdio>

#include "core/support/bitvec.h"
#include "core/support/memory.h"
#include "core/diag/trace.h"
#include "optimizer/flow/range_cond.h"
#include "optimizer/flow/range_pkv.h"

// Saturates sets of relation bits under the implications between them. ICT_Close_Bits applies the
// rules to one set until nothing changes, ICT_Build stores its result for each of the 1024
// possible sets, and ICT_Close_Set looks those results up record by record. The table pointer
// doubles as the built flag, so the first caller pays for the build. PKV_Index_Bits must have run
// before a non-empty set is closed, since PKV_Of_Bit gives each bit's owner.
uint16_t *ICT = nullptr;

namespace {

constexpr uint32_t B(int32_t rel) { return 1u << rel; }

bool has(uint32_t s, int32_t a, int32_t b) { return (s & B(a)) && (s & B(b)); }

void print_names(uint32_t bits) {
    for (int32_t i = 0; i < REL_INT_BITS; i++)
        if (bits & B(i)) fputs(Rel_Names[i], Trace_File);
}

}  // namespace

// Rounds only add bits, so the loop must end. For example {!=, >=} is 0x28, gains > and closes to
// 0x2A.
uint16_t ICT_Close_Bits(uint32_t bits) {
    uint32_t s = bits & 0x3FF;
    for (;;) {
        uint32_t t = s;
        if (has(t, REL_NE, REL_GE)) t |= B(REL_GT);
        if (has(t, REL_NE, REL_LE)) t |= B(REL_LT);
        if (has(t, REL_NE, REL_UGE)) t |= B(REL_UGT);
        if (has(t, REL_NE, REL_ULE)) t |= B(REL_ULT);
        // Equality has no signedness, so it links the two orders: <= with >= gives ==, which then
        // gives U<= and U>=.
        if (has(t, REL_GE, REL_LE)) t |= B(REL_EQ);
        if (has(t, REL_UGE, REL_ULE)) t |= B(REL_EQ);
        if (t & (B(REL_LT) | B(REL_EQ))) t |= B(REL_LE);
        if (t & (B(REL_GT) | B(REL_EQ))) t |= B(REL_GE);
        if (t & (B(REL_ULT) | B(REL_EQ))) t |= B(REL_ULE);
        if (t & (B(REL_UGT) | B(REL_EQ))) t |= B(REL_UGE);
        if (t == s) break;
        s = t;
    }
    uint16_t entry = uint16_t(s);
    // After closing, every contradiction shows as a relation together with its negation.
    if (has(s, REL_LT, REL_GE) || has(s, REL_GT, REL_LE) || has(s, REL_EQ, REL_NE)) entry |= ICT_SIGNED_CONFLICT;
    if (has(s, REL_ULT, REL_UGE) || has(s, REL_UGT, REL_ULE))
        entry |= ICT_UNSIGNED_CONFLICT;
    return entry;
}

const uint16_t *ICT_Build(int32_t dump) {
    if (!ICT) {
        ICT = static_cast<uint16_t *>(perm_alloc(sizeof(uint16_t) * ICT_SIZE));
        for (int32_t i = 0; i < ICT_SIZE; i++) ICT[i] = ICT_Close_Bits(uint32_t(i));
        // Only the call that builds the table can dump it; once it exists, dump has no effect.
        if (dump) {
            for (int32_t i = 1; i < ICT_SIZE; i++) {
                uint16_t e = ICT[i];
                fprintf(Trace_File, "ICT[%04o ", unsigned(i));
                print_names(uint32_t(i));
                fprintf(Trace_File, "] = %04o %s", unsigned(e),
                        (e & (ICT_SIGNED_CONFLICT | ICT_UNSIGNED_CONFLICT)) ? "*" : "");
                print_names(e & 0x3FF);
                fputc('\n', Trace_File);
            }
        }
    }
    return ICT;
}

void ICT_Close_Set(BV *set) {
    if (!ICT) ICT_Build(0);
    // Only records with a bit in the set can gain one (the closure of nothing is nothing): walk
    // the set bits, one record at a time.
    for (int32_t bit = BV_Find_Next(set, 0); bit >= 0 && bit < PKR_N_Bits;) {
        const PKV *r = PKV_Of_Bit[bit];
        uint32_t index = 0;
        for (int32_t i = 0; i < r->PKV_nbits; i++)
            if (BV_Bit(set, r->PKV_first + i)) index |= B(i);
        // The mask drops the conflict flags and, for a six-bit floating record, the unsigned bits,
        // which would land in the next record: == alone closes to 0x31C and is cut to 0x1C.
        uint32_t closed = ICT[index] & ((1u << r->PKV_nbits) - 1);
        for (int32_t i = 0; i < r->PKV_nbits; i++)
            if ((closed & B(i)) && !(index & B(i))) BV_Set_Bit(set, r->PKV_first + i);
        // One lookup closes the whole record, so the walk resumes at the next record's first bit.
        int32_t next = r->PKV_first + r->PKV_nbits;
        bit = next < PKR_N_Bits ? BV_Find_Next(set, next) : -1;
    }
}

void ICT_Reset() { ICT = nullptr; }
