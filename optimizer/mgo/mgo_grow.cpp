// Keeping the TN-indexed tables of the main global optimizations in step with the TNs that its
// steps make: wider sets, a larger TN limit with its maps, and expression numbers for the new
// TNs of a per-region domain.
#include <cstdint>
#include <cstring>

#include "core/diag/diag.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"
#include "optimizer/opt_controls.h"
#include "optimizer/opt_malloc.h"

namespace {

constexpr int32_t LIMIT_STEP = 256;

[[noreturn]] void too_big() { VX_FATAL_ERROR("Program too big: ran out of temporary names"); }

void widen_family(BV **family, int32_t bits) {
    if (!family) return;
    for (int32_t s = 0; s < Fsa_Slot_Count; s++)
        if (family[s] && family[s]->nbits < bits) BV_Resize(family[s], bits, 0);
}

int32_t family_bits(BV **family) { return family && Fsa_Slot_Count > 0 && family[0] ? family[0]->nbits : -1; }

int32_t *regrow_map(int32_t *old, int32_t old_n, int32_t n, bool identity) {
    int32_t *m = static_cast<int32_t *>(Opt_Malloc(int32_t(sizeof(int32_t) * size_t(n))));
    int32_t keep = old && old_n < n ? old_n : 0;
    if (keep) memcpy(m, old, sizeof(int32_t) * size_t(keep));
    for (int32_t i = keep; i < n; i++) m[i] = identity ? i : 0;
    Opt_Free(old);
    return m;
}

// In per-region mode the next expression number goes to TN t when it has none.
void number(int32_t t) {
    if (t < 2 || t >= Opt_Map_Size || !Opt_TN_Expr || !Opt_Expr_TN || Opt_TN_Expr[t] != 0) return;
    int32_t e = Fsa_Expr_Count + 1;
    if (e >= Opt_Map_Size) return;
    Fsa_Expr_Count = e;
    Opt_TN_Expr[t] = e;
    Opt_Expr_TN[e] = t;
}

}  // namespace

void mgo_grow_for_new_tn(BB *scratch, int32_t tn_count_before) {
    int32_t count = Current_TN - 1;
    if (count < 0) count = 0;
    // Every size below is the count plus a margin: a count that leaves no room for it is as
    // much an overflow as a limit that cannot grow, and stops before any table is touched.
    if (count > INT32_MAX - 2 * LIMIT_STEP) too_big();
    Opt_Last_TN = count;

    // The sets by TN: the flow-free tables, and in whole-graph mode (expression = TN) availability
    // and the tables by expression.
    if (Rgn_Inv.base && Rgn_Inv.base[0].nbits < count + 1) ffa_resize_tn_sets(count + 63);
    if (!Fsa_Per_Region) {
        int32_t bits = family_bits(Av_Out);
        if (bits >= 0 && bits < count + 1) widen_family(Av_Out, count + 63);
        Mgo_Widen_Expr_Tables(count + 1, count + 63);
    }

    // The TN limit; grown in steps until it holds the count, so that a step that made many TNs
    // at once is covered as well.
    if (Max_TNcnt < count + 2) {
        int64_t limit = Max_TNcnt;
        while (limit < int64_t(count) + 2) limit += LIMIT_STEP;
        if (limit > INT32_MAX) too_big();
        Max_TNcnt = int32_t(limit);
        ffa_grow_max_tables(Max_TNcnt);
        Mgo_Widen_TN_Tables(Max_TNcnt);
    }
    if (Opt_Map_Size < Max_TNcnt && Opt_TN_Expr && Opt_Expr_TN) {
        // Whole-graph numbers are the TN numbers themselves; a per-region domain numbers its new
        // TNs below.
        bool identity = !Fsa_Per_Region;
        Opt_TN_Expr = regrow_map(Opt_TN_Expr, Opt_Map_Size, Max_TNcnt, identity);
        Opt_Expr_TN = regrow_map(Opt_Expr_TN, Opt_Map_Size, Max_TNcnt, identity);
        Opt_Map_Size = Max_TNcnt;
    }

    if (Fsa_Per_Region) {
        if (scratch)
            for (INSCH *c = scratch->BB_firstINSCH; c; c = c->INSCH_next)
                if (c->INSCH_ins && c->INSCH_ins->INS_TN) number(c->INSCH_ins->INS_TN->TN_number);
        for (int32_t t = tn_count_before > 2 ? tn_count_before : 2; t <= count; t++) number(t);
        // Availability and the tables by expression are read by the new numbers too, also when
        // no scratch block brought them.
        int32_t bits = family_bits(Av_Out);
        if (bits >= 0 && bits < Fsa_Expr_Count + 10) widen_family(Av_Out, Fsa_Expr_Count + 64);
        Mgo_Widen_Expr_Tables(Fsa_Expr_Count + 10, Fsa_Expr_Count + 64);
    }
}
