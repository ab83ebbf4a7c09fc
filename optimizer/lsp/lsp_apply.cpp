// LSP_Apply: the moves of the candidate loads of each innermost proper region.
//
// A load moved one iteration ahead leaves its place; a copy goes to the end of the pre-holder p
// (the first predecessor of the PH block that stands for the region in its parent) for the first
// pass and to the end of the latches for the next. A load moved within the iteration goes to the
// end of an earlier block that every pass runs. The forms:
// - headers only (and more than one block): candidates of the other blocks go to the header's end;
// - one block: each candidate goes to the end of p and to the end of the block;
// - fewer than three segment ends: each candidate goes to p and to the latches numbered from its
//   block on, up to the first latch that ends a segment;
// - otherwise the region is cut into segments after each segment end: the first segment's
//   candidates move as above, each later segment's to the end of the segment before it;
// - interleaved (three or more segments): a later segment's candidate goes as far up as it may,
//   to the end of the earliest segment from which nothing stops it, so that the loads of later
//   segments run among the computations of earlier ones.
//
// Whatever the form, a load moves only when it reads at its new place what it read at its old
// one and overwrites nothing still needed. It stays when its TN is live at the end of a block that
// would receive it, when a store or call between the new place and the old (on the way back
// through the header for a move ahead of an iteration) may write its location, when an operand
// may change on that stretch, when its copies would miss a way back to the header, or when its
// block or the new place is not run on every pass (an early load must not read where the program
// would not). A load moved ahead of the iteration runs once more after the last pass and reads
// one element beyond the loop's; a load whose address comes from such a load stays, since that
// element may point anywhere. Stretches are judged by block number, which is sound only when every edge inside the
// region but the back edges goes to a higher number; a region of several blocks where that fails
// is left alone.
#include <algorithm>
#include <vector>

#include "optimizer/ffa/ffa_data.h"
#include "optimizer/lsp/lsp_data.h"
#include "optimizer/lsp/lsp_walk.h"

namespace {

struct View {
    int32_t r, h, p;
    std::vector<int32_t> blocks;   // ordinary blocks, in order
    std::vector<int32_t> latches;  // ascending
    BV *cands;
    std::vector<int32_t> ahead;    // the TNs whose loads went one iteration ahead
};

LIST *list_of(ARY *a, int32_t i) { return a->lists && i >= 0 && uint32_t(i) < a->count ? &a->lists[i] : nullptr; }

bool safe(int32_t b) {
    BB *bb = Lsp_BB(b);
    return bb && (bb->BB_flag & BBF_SAFE);
}

// Every edge between two blocks of the region other than an edge to the header goes forward.
bool forward_edges(const RGN *g) {
    for (int32_t b = g->hdrbbnum; b <= g->lastbbnum; b++) {
        LIST *succs = list_of(&Succ_BBs, b);
        for (LIST_CELL *c = succs ? succs->first : nullptr; c && c != &List_End; c = c->next) {
            int32_t s = c->value;
            if (s == g->hdrbbnum || s < g->hdrbbnum || s > g->lastbbnum) continue;
            if (s <= b) return false;
        }
    }
    return true;
}

void record(const View &v, int32_t tn, int32_t from, int32_t to, int32_t outcome) {
    Lsp_Moves.push_back({v.r, tn, from, to, outcome});
}

// Why the load in `cell` of block `from` may not go to the ends of `targets` when the stretch
// from its new place to its old one runs through the blocks first .. from - 1 and the cells of
// `from` before it; LSP_MOVED when nothing stops it. *at gets the target that was refused.
int32_t refusal(const View &v, INSCH *cell, int32_t from, int32_t first, const std::vector<int32_t> &targets, int32_t *at) {
    const INS *ins = cell->INSCH_ins;
    int32_t t = ins->INS_TN->TN_number;
    for (int32_t e : targets) {
        *at = e;
        if (Lsp_In_Set(Lsp_At(&Lsp_Out, e), t)) return LSP_KEPT_LIVE;
    }
    // A store or operand stops the move to every target alike: the record names the first.
    *at = targets.empty() ? from : targets[0];
    for (int32_t b : v.blocks) {
        if (b < first || b > from) continue;
        for (INSCH *c = Lsp_BB(b)->BB_firstINSCH; c && c != cell; c = c->INSCH_next) {
            const INS *x = c->INSCH_ins;
            if (!x) continue;
            if (Lsp_Writes(x, t)) return Lsp_Is_Store(x) || Lsp_Is_Call(x->INS_opcode) ? LSP_KEPT_STORE : LSP_KEPT_OPERAND;
            for (int32_t i = 0; i < ins->INS_nopnds; i++)
                if (Lsp_Named(ins->INS_opnd[i]) && Lsp_Writes(x, ins->INS_opnd[i]->TN_number)) return LSP_KEPT_OPERAND;
        }
    }
    return LSP_MOVED;
}

void remove_cell(const View &v, BB *bb, INSCH *cell) {
    if (size_t(v.r) < Rgn_Hdr_Cells.size()) {
        CELL_LIST &l = Rgn_Hdr_Cells[size_t(v.r)];
        l.erase(std::remove(l.begin(), l.end(), cell), l.end());
    }
    Delete_INSCH(bb, cell);
}

void append(int32_t b, INS *ins, int32_t line) {
    BB *bb = Lsp_BB(b);
    INSCH *c = Insert_INS(bb, ins, bb->BB_lastINSCH, 0);
    c->INSCH_line = line;
}

// Moves the load of `cell` (block `from`) to the ends of `targets` unless something stops it.
bool try_move(const View &v, INSCH *cell, int32_t from, int32_t first, const std::vector<int32_t> &targets) {
    int32_t t = cell->INSCH_ins->INS_TN->TN_number, at = -1;
    int32_t why = refusal(v, cell, from, first, targets, &at);
    if (why != LSP_MOVED) {
        record(v, t, from, at, why);
        return false;
    }
    INS *ins = cell->INSCH_ins;
    int32_t line = cell->INSCH_line;
    remove_cell(v, Lsp_BB(from), cell);
    for (int32_t e : targets) {
        append(e, ins, line);
        record(v, t, from, e, LSP_MOVED);
    }
    return true;
}

// A load moved one iteration ahead runs once more after the last pass, reading one element
// beyond what the loop reads. A load whose address comes from such a load would read through
// that element, wherever it points: it stays.
bool reads_through_ahead(const View &v, const INS *ins) {
    for (int32_t i = 0; i < ins->INS_nopnds; i++)
        if (Lsp_Named(ins->INS_opnd[i]) &&
            std::find(v.ahead.begin(), v.ahead.end(), ins->INS_opnd[i]->TN_number) != v.ahead.end())
            return true;
    return false;
}

// One iteration ahead to `targets` (p and latches), unless it would read through a load that
// went ahead.
void move_ahead(View &v, INSCH *c, int32_t b, const std::vector<int32_t> &targets) {
    int32_t t = c->INSCH_ins->INS_TN->TN_number;
    if (reads_through_ahead(v, c->INSCH_ins)) return record(v, t, b, b, LSP_KEPT_CHAIN);
    if (try_move(v, c, b, v.h, targets)) v.ahead.push_back(t);
}

// Calls f(cell) for every candidate load of block b up to its recorded last cell; f may remove
// the cell.
template <class F> void for_candidates(const View &v, int32_t b, F f) {
    BB *bb = Lsp_BB(b);
    INSCH *last = size_t(b) < Lsp_Last_Cell.size() ? Lsp_Last_Cell[size_t(b)] : nullptr;
    if (!bb || !last) return;
    for (INSCH *c = bb->BB_firstINSCH, *next; c; c = next) {
        next = c->INSCH_next;
        bool end = c == last;
        const INS *ins = c->INSCH_ins;
        const TN *t = ins ? ins->INS_TN : nullptr;
        if (Lsp_Named(t) && (t->TN_flags & TN_LOAD) && !(t->TN_flags & TN_DUMMY) && Lsp_In_Set(v.cands, t->TN_number))
            f(c);
        if (end) break;
    }
}

// One iteration ahead: to p and to the latches from block b on, up to the first that ends a
// segment. The copies must reach every latch, or a pass entered from a latch without one would
// read the value of the pass before.
void ahead_of_iteration(View &v, int32_t b) {
    std::vector<int32_t> targets = {v.p};
    size_t reached = 0;
    for (int32_t l : v.latches) {
        if (l < b) continue;
        targets.push_back(l);
        reached++;
        BB *lb = Lsp_BB(l);
        if (lb->BB_flag & (BBF_SAFE | 0x40)) break;
    }
    for_candidates(v, b, [&](INSCH *c) {
        int32_t t = c->INSCH_ins->INS_TN->TN_number;
        if (reached != v.latches.size()) return record(v, t, b, b, LSP_KEPT_LATCHES);
        if (!safe(b) && v.blocks.size() > 1) return record(v, t, b, b, LSP_KEPT_UNSAFE);
        move_ahead(v, c, b, targets);
    });
}

// Within the iteration: to the end of one of the blocks `ends` (tried in order).
void within_iteration(const View &v, int32_t b, const std::vector<int32_t> &ends) {
    for_candidates(v, b, [&](INSCH *c) {
        int32_t t = c->INSCH_ins->INS_TN->TN_number;
        if (!safe(b)) return record(v, t, b, b, LSP_KEPT_UNSAFE);
        for (int32_t e : ends) {
            if (e >= b) break;
            if (!safe(e)) {
                record(v, t, b, e, LSP_KEPT_UNSAFE);
                continue;
            }
            if (try_move(v, c, b, e + 1, {e})) return;
        }
    });
}

void apply_region(const RGN *g, int32_t headers_only, int32_t interleaved) {
    View v;
    v.r = g->rgnnum;
    v.h = g->hdrbbnum;
    v.cands = Lsp_At(&Lsp_Cands, v.r);
    if (!v.cands || BV_Is_Empty(v.cands)) return;
    for (int32_t b = g->hdrbbnum; b <= g->lastbbnum; b++)
        if (Lsp_Ordinary(Lsp_BB(b))) v.blocks.push_back(b);
    if (v.blocks.empty() || v.blocks[0] != v.h) return;
    // The pre-holder: the block before the loop, outside it.
    LIST *ph_preds = list_of(&Pred_BBs, g->phbbnum);
    v.p = ph_preds && ph_preds->first != &List_End ? ph_preds->first->value : -1;
    if (!Lsp_Ordinary(Lsp_BB(v.p)) || (v.p >= g->hdrbbnum && v.p <= g->lastbbnum)) return;
    if (LIST *pairs = list_of(&Rgn_Latch_Pairs, v.r)) {
        int32_t k = 0;
        for (LIST_CELL *c = pairs->first; c && c != &List_End; c = c->next, k++)
            if (k % 2 == 0 && Lsp_Ordinary(Lsp_BB(c->value))) v.latches.push_back(c->value);
    }
    std::sort(v.latches.begin(), v.latches.end());
    v.latches.erase(std::unique(v.latches.begin(), v.latches.end()), v.latches.end());
    if (v.latches.empty()) return;
    if (v.blocks.size() > 1 && !forward_edges(g)) return;

    if (headers_only && v.blocks.size() > 1) {
        std::vector<int32_t> seen;
        for (size_t i = 1; i < v.blocks.size(); i++) {
            int32_t b = v.blocks[i];
            for_candidates(v, b, [&](INSCH *c) {
                int32_t t = c->INSCH_ins->INS_TN->TN_number;
                if (std::find(seen.begin(), seen.end(), t) != seen.end()) return;
                seen.push_back(t);
                if (!safe(b)) return record(v, t, b, v.h, LSP_KEPT_UNSAFE);
                try_move(v, c, b, v.h + 1, {v.h});
            });
        }
        return;
    }
    if (v.blocks.size() == 1) {
        for_candidates(v, v.h, [&](INSCH *c) { move_ahead(v, c, v.h, {v.p, v.h}); });
        return;
    }
    const std::vector<int32_t> &ends = Lsp_Seg_Ends[size_t(v.r)];
    int32_t last = v.blocks.back();
    int32_t count = int32_t(ends.size()) - (!ends.empty() && ends.back() == last ? 1 : 0);
    if (count < 3) {
        for (int32_t b : v.blocks) ahead_of_iteration(v, b);
        return;
    }
    // Segments: each ends at a segment-ending block; blocks after the last end form the last one.
    std::vector<std::vector<int32_t>> segs(1);
    for (int32_t b : v.blocks) {
        segs.back().push_back(b);
        if (std::find(ends.begin(), ends.end(), b) != ends.end()) segs.emplace_back();
    }
    if (segs.back().empty()) segs.pop_back();
    for (int32_t b : segs[0]) ahead_of_iteration(v, b);
    for (size_t k = 1; k < segs.size(); k++) {
        std::vector<int32_t> to;
        if (interleaved && segs.size() >= 3)
            for (size_t j = 0; j < k; j++) to.push_back(segs[j].back());
        else
            to.push_back(segs[k - 1].back());
        for (int32_t b : segs[k]) within_iteration(v, b, to);
    }
}

}  // namespace

void LSP_Apply(int32_t headers_only, int32_t interleaved) {
    if (!Rgn_Table || !Lsp_Cands.base || Lsp_Seg_Ends.size() < size_t(Rgn_Count)) return;
    for (int32_t r = 1; r < Rgn_Count; r++) {
        const RGN *g = Rgn_Table[r];
        if (!g || !(g->flags & RGNF_INNERMOST) || (g->flags & RGNF_IMPROPER)) continue;
        if (g->hdrbbnum < 0 || g->lastbbnum >= Cur_BBcnt || g->hdrbbnum > g->lastbbnum) continue;
        apply_region(g, headers_only, interleaved);
    }
}
