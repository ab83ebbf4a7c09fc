// The post-pass over the shadows: where one derived expression got several shadows for a
// region and their step chains differ, the region's step copies feeding the differing places
// join its candidate update list, and the chains of the shadows made in this application are
// rebuilt from the merged list, so that every shadow follows the same steps.
#include <algorithm>
#include <map>

#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"
#include "optimizer/region/opt_graph.h"
#include "optimizer/sr/sr_data.h"
#include "optimizer/sr/sr_state.h"

void sr_merge_shadow_chains(int32_t top_rgn, int32_t last_rgn, int32_t tn_count) {
    if (!Mgo_Do_SR || !Rgn_Table || top_rgn < 0 || last_rgn >= Rgn_Count) return;
    for (RGN *g = Rgn_Table[top_rgn]; g; g = g->nextrgn) {
        int32_t r = g->rgnnum;
        if (size_t(r) < Sr.reduced.size())
            for (int32_t d : Sr.reduced[size_t(r)]) {
                std::vector<int32_t> tns = Sr_List_Values(&Sr_Shadow_TNs, d), rgns = Sr_List_Values(&Sr_Shadow_Rgns, d);
                std::vector<int32_t> mine;
                for (size_t i = 0; i < tns.size() && i < rgns.size(); i++)
                    if (rgns[i] == r) mine.push_back(tns[i]);
                if (mine.size() < 2) continue;
                // The merged chain: position by position, the first chain's element, and where
                // another differs, the steps of both enter the region's update list.
                std::vector<int32_t> merged = Sr.chains[mine[0]];
                for (size_t k = 1; k < mine.size(); k++) {
                    const std::vector<int32_t> &other = Sr.chains[mine[k]];
                    for (size_t p = 0; p < std::max(merged.size(), other.size()); p++) {
                        int32_t a = p < merged.size() ? merged[p] : 0, b = p < other.size() ? other[p] : 0;
                        if (a == b) continue;
                        if (r < int32_t(Rgn_Copies.size()) && r < int32_t(Rgn_Cand_Copy_Cells.size())) {
                            CELL_LIST &list = Rgn_Cand_Copy_Cells[size_t(r)];
                            const CELL_LIST &copies = Rgn_Copies[size_t(r)];
                            for (INSCH *c : copies) {
                                INS *ins = c ? c->INSCH_ins : nullptr;
                                if (!ins || ins->INS_nopnds < 2) continue;
                                int32_t v = Sr_Num(ins->INS_opnd[1]);
                                if ((v == a || v == b) && std::find(list.begin(), list.end(), c) == list.end())
                                    list.push_back(c);
                            }
                            // Sorted by the walk order of the region's copies.
                            std::stable_sort(list.begin(), list.end(), [&](INSCH *x, INSCH *y) {
                                return std::find(copies.begin(), copies.end(), x) < std::find(copies.begin(), copies.end(), y);
                            });
                        }
                        if (p >= merged.size()) merged.push_back(b);
                    }
                }
                for (int32_t t : mine)
                    if (t >= tn_count) Sr.chains[t] = merged;
            }
        if (r == last_rgn) break;
    }
}
