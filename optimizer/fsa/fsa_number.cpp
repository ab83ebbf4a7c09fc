// The per-region numbering of expressions: a per-region domain solves its vectors over the TNs
// its outermost cyclic region refers to, numbered 1 .. n in ascending TN order, and reads use
// lists in that numbering (list e holds the expressions computed from expression e).
#include <cstring>
#include <vector>

#include "optimizer/ffa/ffa_data.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/opt_controls.h"

void fsa_number_region_exprs(int32_t region) {
    if (!Opt_TN_Expr || !Opt_Expr_TN || Opt_Map_Size <= 0) return;
    memset(Opt_TN_Expr, 0, sizeof(int32_t) * size_t(Opt_Map_Size));
    memset(Opt_Expr_TN, 0, sizeof(int32_t) * size_t(Opt_Map_Size));
    int32_t n = 0;
    BV *ref = region >= 0 && uint32_t(region) < Rgn_Ref.count ? BV_Array_At(&Rgn_Ref, uint32_t(region)) : nullptr;
    if (ref && ref->nbits > 0) {
        BV_Start(ref);
        for (int32_t t = BV_Next(ref); t >= 0; t = BV_Next(ref)) {
            // Bit 0 names nothing; a TN past the maps cannot be numbered (the maps grow with
            // the TN limit, so this is only a guard).
            if (t == 0 || t >= Opt_Map_Size || n + 1 >= Opt_Map_Size) continue;
            Opt_TN_Expr[t] = ++n;
            Opt_Expr_TN[n] = t;
        }
    }
    Fsa_Expr_Count = n;
    if (Fsa_Top) Fsa_Top->tncnt = n;

    // The region's use lists. They stay at least as long as the flow graph's, so that a reader
    // that indexes them by a TN number finds an empty list and never reads past the table.
    ARY mine = {};
    uint32_t size = uint32_t(n) + 1;
    if (!Fsa_Use_Lists_Replaced && Use_Lists.count > size) size = Use_Lists.count;
    if (Fsa_Use_Lists_Replaced && Fsa_Saved_Use_Lists.count > size) size = Fsa_Saved_Use_Lists.count;
    ARY_Init_List(&mine, size);
    const ARY &flow = Fsa_Use_Lists_Replaced ? Fsa_Saved_Use_Lists : Use_Lists;
    // A list is made only here, so "already on list e" is a stamp of e on the expression: a walk
    // of the list for every add would cost the square of a long closed list (a straight chain of
    // thousands of dependent operations reaches all of them from its first).
    std::vector<int32_t> on_list(size_t(n) + 1, 0);
    for (int32_t e = 1; e <= n; e++) {
        int32_t t = Opt_Expr_TN[e];
        if (t > Opt_Last_TN || uint32_t(t) >= flow.count) continue;
        int32_t v;
        for (USE_WALK w = USE_WALK::Closed(t); w.next(&v);) {
            int32_t u = Fsa_Expr(v);
            if (u <= 0 || u > n || on_list[size_t(u)] == e) continue;
            on_list[size_t(u)] = e;
            List_Append(&mine.lists[e], u);
        }
    }
    if (Fsa_Use_Lists_Replaced) {
        ARY_Free_Lists(&Use_Lists);
    } else {
        Fsa_Saved_Use_Lists = Use_Lists;
        Fsa_Use_Lists_Replaced = 1;
    }
    Use_Lists = mine;
}
