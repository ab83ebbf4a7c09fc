// ffastats: runs vxcgen with the given arguments (the same as vxcgen's own) and, right after the
// flow-free analysis of each unit, prints one line of what it found:
//
//   ffastats UNIT regions=N bivs=N mem_bivs=N cands=N higher=N copy_cands=N hdr_inserts=N
//
// regions: the loop regions (region 0, the whole unit, left out); bivs: the basic induction
// variables summed over the regions (a variable counts once per region it steps in), mem_bivs
// those held in memory; cands: the first-level derivation candidates, higher: the higher-level
// ones (multiply, add), copy_cands: the copy-derived ones, each summed over the regions;
// hdr_inserts: the computations copied into region headers. The lines go to standard error, so
// that vxcgen's own output on standard output is unchanged; the exit status is vxcgen's.
#include <cstdio>

#include "core/run/phase.h"
#include "core/run/run.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/region/opt_graph.h"

namespace ffastats_impl {

// Members of vector r of a by-region array that may not have been made.
int64_t count_at(BV_ARRAY *a, int32_t r) {
    if (!a->base || r < int32_t(a->lower) || uint32_t(r - int32_t(a->lower)) >= a->count) return 0;
    BV *v = BV_Array_At(a, uint32_t(r));
    return v->nbits > 0 && v->words ? BV_Count(v) : 0;
}

int64_t list_at(const ARY &a, int32_t r) {
    return a.lists && r >= 0 && uint32_t(r) < a.count ? int64_t(a.lists[r].count) : 0;
}

void report() {
    int64_t bivs = 0, mem = 0, cands = 0, higher = 0, copies = 0, hdr = 0;
    for (int32_t r = 1; r < Rgn_Count; r++) {
        bivs += list_at(Rgn_Bivs, r);
        mem += count_at(&Rgn_Mem_Bivs, r);
        cands += count_at(&Rgn_Cands, r);
        higher += count_at(&Rgn_Cands_Mul, r) + count_at(&Rgn_Cands_Add, r);
        if (!No_Copy_Cands) copies += count_at(&Rgn_Copy_Cands, r);
        if (size_t(r) < Rgn_Hdr_Cells.size()) hdr += int64_t(Rgn_Hdr_Cells[size_t(r)].size());
    }
    fprintf(stderr, "ffastats %s regions=%d bivs=%lld mem_bivs=%lld cands=%lld higher=%lld copy_cands=%lld hdr_inserts=%lld\n",
            Cur_PU_Name ? Cur_PU_Name : "?", Rgn_Count > 0 ? int(Rgn_Count - 1) : 0, (long long)bivs, (long long)mem,
            (long long)cands, (long long)higher, (long long)copies, (long long)hdr);
}

}  // namespace ffastats_impl

int main(int argc, char **argv) {
    FFA_Observer = ffastats_impl::report;
    Vxcgen_Main(argc, argv);
}
