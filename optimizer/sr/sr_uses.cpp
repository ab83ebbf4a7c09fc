// The liveness of derived uses per region: which derived candidates a region reads before it
// steps their base. The candidate update lists are pruned first; a backward any-path problem
// over the region's blocks (a PH block standing for what its region reads) gives the answer at
// the region's first block.
#include <map>
#include <set>

#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/region/opt_graph.h"
#include "optimizer/sr/sr_data.h"
#include "optimizer/sr/sr_state.h"

namespace {

using TNSET = std::set<int32_t>;

// Facts of one block: gen holds the derived candidates read before any step of their base in it,
// kill those whose base it steps. One candidate can be in both, and gen wins: a block that reads d
// and then steps its base has d live on entry.
struct FLOW {
    TNSET gen, kill, in, out;
};

bool is_pe(int32_t b) {
    BB *bb = Sr_BB(b);
    return bb && (bb->BB_flag & BBF_PE);
}

}  // namespace

void sr_region_derived_uses(int32_t last_rgn, int32_t top_rgn, int32_t) {
    if (!Rgn_Table || last_rgn < 0 || last_rgn >= Rgn_Count) return;
    Sr_Room(Rgn_Count - 1);
    RGN *top = top_rgn >= 0 && top_rgn < Rgn_Count ? Rgn_Table[top_rgn] : nullptr;
    // Nested regions follow their enclosing region in this list, so walking it backwards finishes
    // an inner region's derived_live row before the outer region's PH block reads it. An invalid
    // top_rgn leaves top null, and the walk then runs to the head of the list.
    for (RGN *g = Rgn_Table[last_rgn]; g && g != top; g = g->prevrgn) {
        int32_t r = g->rgnnum;
        if (r <= 0) continue;
        std::vector<int32_t> bivs = Sr_List_Values(&Rgn_Bivs, r);
        // The derived users of each stepped variable of r.
        std::map<int32_t, TNSET> users;
        TNSET all_users;
        for (int32_t v : bivs)
            for (int32_t d : Sr_List_Values(&Iv_Derived, v))
                if (sr_pair_matches(d, r, v)) {
                    users[v].insert(d);
                    all_users.insert(d);
                }
        // The pruned update list: updates whose base steps in r and has derived users.
        std::vector<INSCH *> &kept = Sr.update_lists[size_t(r)];
        kept.clear();
        if (r < int32_t(Rgn_Cand_Copy_Cells.size()))
            for (INSCH *c : Rgn_Cand_Copy_Cells[size_t(r)]) {
                INS *ins = c ? c->INSCH_ins : nullptr;
                if (!ins || ins->INS_nopnds < 2) continue;
                // Operand 1 is the copy's destination. If several of its pairs name r, the last
                // one decides.
                int32_t res = Sr_Num(ins->INS_opnd[1]), iv = 0;
                std::vector<int32_t> rg = Sr_List_Values(&Cand_Rgns, res), ivs = Sr_List_Values(&Cand_Ivs, res);
                for (size_t i = 0; i < rg.size() && i < ivs.size(); i++)
                    if (rg[i] == r) iv = ivs[i];
                if (!users.count(iv) || users[iv].empty()) continue;
                kept.push_back(c);
            }
        TNSET &live = Sr.derived_live[size_t(r)];
        live.clear();
        // With no update kept the flow problem is skipped, and the cleared row tells the enclosing
        // region that nothing is read here.
        if (kept.empty()) continue;
        int32_t n = Fsa_Rgn_Size(g);
        std::map<int32_t, FLOW> flow;
        for (int32_t i = 0; i < n; i++) {
            int32_t b = Fsa_Rgn_BB(g, i);
            FLOW &f = flow[b];
            BB *bb = Sr_BB(b);
            if (!bb) continue;
            if ((bb->BB_flag & BBF_PH) && PH_Region && b < Cur_BBcnt && PH_Region[b] > 0 &&
                size_t(PH_Region[b]) < Sr.derived_live.size()) {
                // Kill stays empty for a PH block, so what is live after the inner region stays
                // live before it, even if that region steps the base.
                for (int32_t d : Sr.derived_live[size_t(PH_Region[b])])
                    if (all_users.count(d)) f.gen.insert(d);
                continue;
            }
            for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
                INS *ins = c->INSCH_ins;
                if (!ins) continue;
                bool copy = ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds >= 2;
                int32_t reads = copy ? 1 : ins->INS_nopnds;
                // Reads are taken before the instruction's own kill. For a step of v followed by a
                // read of its derived d, d is already in kill and stays out of gen.
                for (int32_t k = 0; k < reads; k++) {
                    int32_t o = Sr_Num(ins->INS_opnd[k]);
                    if (all_users.count(o) && !f.kill.count(o)) f.gen.insert(o);
                }
                if (copy) {
                    auto u = users.find(Sr_Num(ins->INS_opnd[1]));
                    if (u != users.end()) f.kill.insert(u->second.begin(), u->second.end());
                }
            }
        }
        // Gen and kill are fixed and the in and out sets only grow, so the passes end. Going from
        // the last block to the first carries most facts up in fewer passes.
        for (bool changed = true; changed;) {
            changed = false;
            for (int32_t i = n - 1; i >= 0; i--) {
                int32_t b = Fsa_Rgn_BB(g, i);
                FLOW &f = flow[b];
                BB *bb = Sr_BB(b);
                bool ph = bb && (bb->BB_flag & BBF_PH);
                for (int32_t s : Sr_List_Values(&Succ_BBs, b)) {
                    // An edge into a PE block counts only when it leaves a PH block.
                    if (is_pe(s) && !ph) continue;
                    // Successors outside the region have no entry, so reads after its exit are not
                    // counted.
                    auto it = flow.find(s);
                    if (it != flow.end()) f.out.insert(it->second.in.begin(), it->second.in.end());
                }
                TNSET in = f.gen;
                for (int32_t d : f.out)
                    if (!f.kill.count(d)) in.insert(d);
                if (in != f.in) {
                    f.in.swap(in);
                    changed = true;
                }
            }
        }
        if (n > 0) live = flow[Fsa_Rgn_BB(g, 0)].in;
    }
}
