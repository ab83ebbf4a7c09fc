// Step 4 of the application: the upward-exposed computations Qdelete names are removed (or, for
// an expression strength reduction keeps in a shadow, become a copy from the shadow), regions from
// the last back to the top so that a nested region is done before the block that stands for it.
// The same walk gathers the stored-to sets of load hoisting. After a region's blocks, the header
// computations that the flow-free analysis added speculatively and that no deletion of the region
// used go again.
#include <algorithm>
#include <vector>

#include "core/md/opcode_codes.h"
#include "core/support/lists.h"
#include "optimizer/alias/alias_queries.h"
#include "optimizer/apply/apply_data.h"
#include "optimizer/apply/apply_walk.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"
#include "optimizer/opt_controls.h"
#include "optimizer/sr/sr_data.h"

void Apply_Remove_Cell(BB *bb, INSCH *cell, int32_t region) {
    if (!bb || !cell) return;
    if (region >= 0 && size_t(region) < Rgn_Hdr_Cells.size()) {
        CELL_LIST &l = Rgn_Hdr_Cells[size_t(region)];
        l.erase(std::remove(l.begin(), l.end(), cell), l.end());
    }
    if (cell->INSCH_ins) Forget_INS(cell->INSCH_ins);
    Delete_INSCH(bb, cell);
}

namespace {

BV *stored_set(int32_t r) {
    if (!Hoist_Stored.base || r < int32_t(Hoist_Stored.lower) || r >= int32_t(Hoist_Stored.lower + Hoist_Stored.count))
        return nullptr;
    return BV_Array_At(&Hoist_Stored, uint32_t(r));
}

bool is_call(int32_t op) { return op == OP_CALL || op == OP_CALL2 || op == OP_VCALL; }

// The TNs a store (or a call) may change join the region's stored-to set. A call is taken with
// its modification vector: a load it may change is no more loop-carried than a stored one.
void note_store(const INS *ins, BV *stored) {
    TN *t = ins->INS_TN;
    if (!stored || !t) return;
    bool store = (t->TN_flags & TN_STORE) != 0;
    if (!store && !is_call(ins->INS_opcode)) return;
    BV *a = TN_Alias_Vector(t);
    if (a && a->words) {
        for (int32_t u = BV_Find_Next(a, 0); u >= 0; u = BV_Find_Next(a, u + 1)) Apply_Set(stored, u);
    } else if (store && (t->TN_flags & TN_HAS_XTN) && t->TN_xtn && t->TN_xtn->XTN_match) {
        Apply_Set(stored, t->TN_xtn->XTN_match->TN_number);
    }
}

// The region heads b and leaves it on one edge, or on two of which one is an exit.
bool simple_head(int32_t bb, const RGN *q) {
    if (bb != q->hdrbbnum || bb < 0 || uint32_t(bb) >= Succ_BBs.count) return false;
    LIST *succs = &Succ_BBs.lists[bb];
    int32_t n = 0, pe = 0;
    for (LIST_CELL *s = succs->first; s != &List_End; s = s->next) {
        n++;
        BB *sb = Apply_BB(s->value);
        if (sb && (sb->BB_flag & BBF_PE)) pe++;
    }
    return n == 1 || (n == 2 && pe >= 1);
}

bool on_hdr_list(int32_t region, const INSCH *cell) {
    if (region < 0 || size_t(region) >= Rgn_Hdr_Cells.size()) return false;
    const CELL_LIST &l = Rgn_Hdr_Cells[size_t(region)];
    return std::find(l.begin(), l.end(), cell) != l.end();
}

void delete_block(int32_t bb, BB *b, const RGN *q, BV *deleted) {
    int32_t region = q->rgnnum;
    BV *qd = Fsa_At(Qdelete, bb);
    BV *oi = Fsa_At(Oinsert, bb);
    BV *stored = Mgo_Do_Hoist ? stored_set(region) : nullptr;
    if (Apply_Empty(qd) && Apply_Empty(oi) && !Apply_Aggressive && !Mgo_Do_Hoist) return;
    if (qd)
        for (int32_t e = BV_Find_Next(qd, 0); e >= 0; e = BV_Find_Next(qd, e + 1)) Apply_Set(deleted, e);
    bool hdr_copies = Mgo_Do_SR && Opt_Ctrl.mopt == 4 && simple_head(bb, q);
    for (INSCH *cell = b->BB_firstINSCH, *next = nullptr; cell; cell = next) {
        next = cell->INSCH_next;
        INS *ins = cell->INSCH_ins;
        if (!ins) continue;
        if (stored) note_store(ins, stored);
        TN *t = ins->INS_TN;
        if (hdr_copies && ins->INS_opcode == OP_REGCOPY && on_hdr_list(region, cell) && Sr_Is_Base_Step_Copy(cell, region)) {
            Apply_Remove_Cell(b, cell, region);
            continue;
        }
        int32_t e = Apply_Expr_Of(t);
        if (e <= 0 || !Apply_In(qd, e) || (t->TN_flags & TN_DUMMY) || Apply_In(Volatile_TNs, t->TN_number)) continue;
        // Only the defining instruction computes the expression; a TN written in place stays.
        if (t->TN_def != ins || Apply_Is_Held(t)) continue;
        TN *shadow = Mgo_Do_SR ? Sr_Current_Shadow(e, region) : nullptr;
        if (shadow && shadow != t) {
            if (on_hdr_list(region, cell)) {
                CELL_LIST &l = Rgn_Hdr_Cells[size_t(region)];
                l.erase(std::remove(l.begin(), l.end(), cell), l.end());
            }
            cell->INSCH_ins = Apply_Make_Regcopy(shadow, t);
        } else {
            Apply_Remove_Cell(b, cell, region);
        }
        // Only the first computation in the block is upward exposed; a later one follows a change
        // of an operand and stays, unless the block also updates e after a step.
        if (!Apply_In(oi, e)) Apply_Clear(qd, e);
    }
    if (qd) BV_Clear_All(qd);
}

// The flow-free analysis put candidate computations (and the copies of their bases) into the
// region's header on the chance that the decisions would use them; those no deletion used only
// cost time on every pass.
void drop_unused_header_cells(const RGN *q, BV *deleted) {
    int32_t region = q->rgnnum;
    if (region < 0 || size_t(region) >= Rgn_Hdr_Cells.size()) return;
    BB *hdr = Apply_BB(q->hdrbbnum);
    if (!hdr) return;
    CELL_LIST cells = Rgn_Hdr_Cells[size_t(region)];
    for (INSCH *cell : cells) {
        // Only a cell still linked into the header is touched.
        bool linked = false;
        for (INSCH *c = hdr->BB_firstINSCH; c && !linked; c = c->INSCH_next) linked = c == cell;
        if (!linked || !cell->INSCH_ins) continue;
        INS *ins = cell->INSCH_ins;
        bool drop;
        if (ins->INS_opcode == OP_REGCOPY) drop = Mgo_Do_SR != 0;
        else drop = !Apply_In(deleted, Apply_Expr_Of(ins->INS_TN));
        if (drop) Apply_Remove_Cell(hdr, cell, region);
    }
}

}  // namespace

void apply_deletions(RGN *top, RGN *last) {
    int32_t width = 1;
    for (int32_t s = 0; s < Fsa_Slot_Count; s++)
        if (Qdelete && Qdelete[s] && Qdelete[s]->nbits > width) width = Qdelete[s]->nbits;
    // By region number: the expressions deleted in the region or a region nested in it.
    std::vector<BV *> deleted(size_t(Rgn_Count > 0 ? Rgn_Count : 1), nullptr);
    for (RGN *q = last; q; q = q->prevrgn) {
        int32_t region = q->rgnnum;
        BV *del = BV_Create(width, 0);
        Apply_For_Blocks(q, [&](int32_t bb, BB *b) {
            if (Apply_Is_PH(b)) {
                int32_t p = Apply_PH_Region(bb);
                if (p <= 0) return;
                if (size_t(p) < deleted.size() && deleted[size_t(p)])
                    for (int32_t e = BV_Find_Next(deleted[size_t(p)], 0); e >= 0; e = BV_Find_Next(deleted[size_t(p)], e + 1))
                        Apply_Set(del, e);
                if (Mgo_Do_Hoist) {
                    BV *mine = stored_set(region), *theirs = stored_set(p);
                    if (mine && theirs)
                        for (int32_t u = BV_Find_Next(theirs, 0); u >= 0; u = BV_Find_Next(theirs, u + 1)) Apply_Set(mine, u);
                }
                return;
            }
            if (bb < 1 || !Apply_Ordinary(b)) return;
            delete_block(bb, b, q, del);
        });
        if (q != top) drop_unused_header_cells(q, del);
        if (size_t(region) < deleted.size()) {
            if (deleted[size_t(region)]) BV_Destroy(deleted[size_t(region)]);
            deleted[size_t(region)] = del;
        } else {
            BV_Destroy(del);
        }
        if (q == top) break;
    }
    for (BV *d : deleted)
        if (d) BV_Destroy(d);
}
