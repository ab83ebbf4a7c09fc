// The flow-free analysis of one unit: the region summaries and their closures, the first motion
// of region invariants with the local optimisation of the blocks it changed, the induction
// variables and derivation candidates, and the copies of the candidates into region headers.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/ffa/ffa_iv_walk.h"
#include "optimizer/ffa/ffa_tables.h"
#include "optimizer/local/loc_opt.h"
#include "optimizer/opt_controls.h"
#include "optimizer/opt_malloc.h"
#include "optimizer/opt_phases.h"
#include "optimizer/region/opt_graph.h"
#include "optimizer/stores/store_removal.h"

void (*FFA_Motion_Hook)() = nullptr;
int32_t (*Ffa_Local_Opt_Block)(BB *bb) = Loc_Opt_BB;
int32_t Ffa_Motion_Last_TN = 0;

namespace ffa_entry_impl {

// The block flag the motion sets on every block into which it inserted instructions.
constexpr uint32_t BBF_CHANGED = 0x8;

// The cells of the block being optimised, as they were before.
std::vector<std::pair<INSCH *, INS *>> Block_Cells;

bool is_store(const INS *ins) { return ins && ins->INS_TN && (ins->INS_TN->TN_flags & TN_STORE); }

// The store instructions of the unit's blocks as they are now. The insertion of stores counted
// them before the flow-graph clean-up, which may have duplicated a small block holding one.
int32_t count_stores() {
    int32_t n = 0;
    for (int32_t b = 1; b < Cur_BBcnt; b++) {
        BB *bb = Opt_BB_Table[b];
        if (!bb || (bb->BB_flag & (BBF_PH | BBF_PE))) continue;
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
            if (is_store(c->INSCH_ins)) n++;
            if (c == bb->BB_lastINSCH) break;
        }
    }
    return n;
}

// Grows the sets after the local optimisation of block b made the TNs first .. Current_TN - 1:
// they are referenced in b's region and every region around it.
void enter_new_tns(int32_t b, int32_t first) {
    int32_t n = Current_TN;
    ffa_resize_tn_sets(n);
    for (int32_t t = first; t < n; t++) BV_Set_Bit(Opt_Ref_TNs, t);
    for (int32_t r = BB_Rgn[b]; r >= 0 && r < Rgn_Count; r = Rgn_Table[r]->parntrgnnum) {
        BV *ref = BV_Array_At(&Rgn_Ref, uint32_t(r));
        for (int32_t t = first; t < n; t++) BV_Set_Bit(ref, t);
        Rgn_Table[r]->tncnt += n - first;
    }
}

// The local optimisation may delete a register copy of block bb, and its cell may come back
// from the pool for another instruction: the region's lists of copies keep a cell of the block
// only when it still holds the instruction it held before.
void drop_lost_copies(BB *bb, int32_t b) {
    int32_t R = BB_Rgn[b];
    if (R < 0 || size_t(R) >= Rgn_Copies.size()) return;
    std::vector<std::pair<INSCH *, INS *>> now;
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) now.emplace_back(c, c->INSCH_ins);
    std::sort(now.begin(), now.end());
    std::sort(Block_Cells.begin(), Block_Cells.end());
    auto lost = [&](INSCH *c) {
        auto was = std::lower_bound(Block_Cells.begin(), Block_Cells.end(), std::make_pair(c, static_cast<INS *>(nullptr)));
        if (was == Block_Cells.end() || was->first != c) return false;  // not a cell of this block
        return !std::binary_search(now.begin(), now.end(), *was);
    };
    for (CELL_LISTS *lists : {&Rgn_Copies, &Rgn_Cond_Copies}) {
        CELL_LIST &l = (*lists)[size_t(R)];
        l.erase(std::remove_if(l.begin(), l.end(), lost), l.end());
    }
}

void local_opt_changed_blocks() {
    Loc_Opt_Init();
    for (int32_t b = 1; b < Cur_BBcnt; b++) {
        BB *bb = Opt_BB_Table[b];
        if (!bb || !(bb->BB_flag & BBF_CHANGED)) continue;
        int32_t before = Current_TN;
        Block_Cells.clear();
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) Block_Cells.emplace_back(c, c->INSCH_ins);
        if (!(bb->BB_flag & (BBF_PH | BBF_PE))) Ffa_Local_Opt_Block(bb);
        drop_lost_copies(bb, b);
        bb->BB_flag &= ~BBF_CHANGED;
        if (Current_TN > before) enter_new_tns(b, before);
    }
    std::vector<std::pair<INSCH *, INS *>>().swap(Block_Cells);
    Opt_Last_TN = Current_TN - 1;
    Loc_Opt_Free();
}

void grow_to_current(int32_t entry_tn) {
    if (Current_TN <= entry_tn) return;
    ffa_resize_tn_sets(Current_TN);
    Opt_Last_TN = Current_TN - 1;
}

// A sunk store whose stored value is a candidate of the region stores the variable's own value
// instead: the candidate's computation may be reduced away, the variable keeps what it holds.
void retarget_sunk_stores() {
    for (int32_t r = 1; r < Rgn_Count; r++) {
        BV *cands[] = {BV_Array_At(&Rgn_Cands, uint32_t(r)), BV_Array_At(&Rgn_Cands_Mul, uint32_t(r)),
                       BV_Array_At(&Rgn_Cands_Add, uint32_t(r))};
        BV *sunk = uint32_t(r) < Sunk_Stores.count ? BV_Array_At(&Sunk_Stores, uint32_t(r)) : nullptr;
        if (!sunk || uint32_t(r) >= Sunk_Store_Blocks.count) continue;
        auto in_cands = [&](const TN *t) {
            if (!t || TN_Is_Literal(t)) return false;
            for (BV *s : cands)
                if (t->TN_number < s->nbits && BV_Bit(s, t->TN_number)) return true;
            return false;
        };
        for (LIST_CELL *l = Sunk_Store_Blocks.lists[r].first; l != &List_End; l = l->next) {
            int32_t b = l->value;
            BB *bb = b > 0 && b < Cur_BBcnt ? Opt_BB_Table[b] : nullptr;
            if (!bb) continue;
            for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
                INS *ins = c->INSCH_ins;
                if (ins->INS_opcode == OP_REGCOPY) {
                    if (c == bb->BB_lastINSCH) break;
                    continue;
                }
                TN *st = ins->INS_TN;
                if (!st || !(st->TN_flags & TN_STORE)) break;
                TN *m = (st->TN_flags & TN_HAS_XTN) && st->TN_xtn ? st->TN_xtn->XTN_match : nullptr;
                if (m && ins->INS_nopnds > 0 && in_cands(ins->INS_opnd[0]) && st->TN_number < sunk->nbits &&
                    BV_Bit(sunk, st->TN_number)) {
                    INS *copy = Copy_INS(ins);
                    copy->INS_opnd[0] = m;
                    TN *t = Gen_TN(st->TN_size, 0);
                    t->TN_flags |= TN_DUMMY | TN_STORE | (st->TN_flags & TN_HAS_XTN);
                    t->TN_xtn = st->TN_xtn;
                    t->TN_def = copy;
                    copy->INS_TN = t;
                    Rgn_Table[BB_Rgn[b]]->tncnt++;
                    c->INSCH_ins = copy;
                }
                if (c == bb->BB_lastINSCH) break;
            }
        }
    }
}

// A store that the store motion sank to a region's exits reads its value there, after the last
// pass; in the front end's form that value is an expression TN the region computes. When no
// candidate gets a shadow of its own, strength reduction advances a candidate's own TN after each
// step of its variable, past the last store, so that the exit would store the next pass's value:
// a candidate that a sunk store reads stays an ordinary computation of every region.
void keep_cands_of_sunk_stores() {
    if (!No_Copy_Cands || !Sunk_Store_TNs) return;
    std::vector<int32_t> values;
    for (int32_t n = 0; n < Sunk_Store_TNs->nbits; n++) {
        if (!BV_Bit(Sunk_Store_TNs, n)) continue;
        TN *st = Ffa_TN(n);
        INS *ins = st ? st->TN_def : nullptr;
        if (!ins || ins->INS_nopnds < 1) continue;
        TN *v = ins->INS_opnd[0];
        if (v && !TN_Is_Literal(v)) values.push_back(v->TN_number);
        // The re-targeting below may make the store read its variable's TN instead.
        TN *m = (st->TN_flags & TN_HAS_XTN) && st->TN_xtn ? st->TN_xtn->XTN_match : nullptr;
        if (m && !TN_Is_Literal(m)) values.push_back(m->TN_number);
    }
    for (int32_t v : values) {
        LIST *rg = Ffa_List(&Cand_Rgns, v);
        std::vector<int32_t> regions;
        for (LIST_CELL *c = rg ? rg->first : &List_End; c != &List_End; c = c->next) regions.push_back(c->value);
        for (int32_t r : regions) Ffa_Drop_Cand_Chain(r, v);
    }
}

}  // namespace ffa_entry_impl

using namespace ffa_entry_impl;

int32_t Flow_Free_Data_Flow() {
    // 1. The entry's own tables.
    int32_t entry_tn = Current_TN;
    int32_t bits = Opt_Last_TN + 1;
    No_Copy_Cands = 0;
    Ffa_Alloc_Array(&Rgn_Iv_Steps, Rgn_Count, Ffa_Max_Words() > bits ? Ffa_Max_Words() : bits);
    Ffa_Alloc_Array(&Rgn_Arith, Rgn_Count, bits);
    if (!FFA_No_Store_Motion) {
        Opt_Free(Store_Var);
        Store_Var = Ffa_Take_Ints(Ffa_Max_Words() > bits ? Ffa_Max_Words() : bits);
        Ffa_Alloc_Lists(&Var_Stores, bits);
        Ffa_Free_Set(&Store_TNs);
        Store_TNs = BV_Create(bits, 0);
    }
    Ffa_Alloc_Array(&Rgn_Defs, Rgn_Count, bits);
    Max_Rgn_Copies = 0;
    Max_BB_Ins = 0;
    if (Opt_Ctrl.mopt < 3) Ffa_Alloc_Lists(&Rgn_Step_List, Rgn_Count);
    if (Aggressive_Motion) {
        Ffa_Alloc_Array(&AM_Load_Defs, Cur_BBcnt, bits);
        Ffa_Alloc_Array(&AM_Load_Uses, Cur_BBcnt, bits);
    }
    int32_t own = count_stores(), sites = own > Store_Count ? own : Store_Count;
    Ffa_Alloc_Store_Sites(sites);

    // 2, 3. Summaries and closures.
    ffa_region_summaries();
    Close_Use_Lists();
    ffa_close_rgn_mod();

    // 4. The loads read after each block, for the aggressive motion.
    if (Aggressive_Motion) {
        Ffa_Alloc_Array(&AM_In, Cur_BBcnt, Opt_Last_TN + 1);
        Ffa_Alloc_Array(&AM_Out, Cur_BBcnt, Opt_Last_TN + 1);
        Aggressive_Motion_Dataflow();
    }

    // 5. The first motion of region invariants (with store motion when that is on).
    Ffa_Motion_Last_TN = Opt_Last_TN;
    Ffa_Free_Set(&Sunk_Store_TNs);
    Sunk_Store_TNs = BV_Create(Ffa_Max_Words() > Current_TN ? Ffa_Max_Words() : Current_TN, 0);
    Ffa_Alloc_Lists(&Sunk_Store_Blocks, Rgn_Count);
    Ffa_Alloc_Array(&Sunk_Stores, Rgn_Count, Opt_Last_TN + 1);
    Motion_Of_Region_Invariants(1);
    if (FFA_Motion_Hook) FFA_Motion_Hook();
    for (BV_ARRAY *a : {&AM_Load_Defs, &AM_Load_Uses, &AM_In, &AM_Out}) Ffa_Free_Array(a);
    Opt_Free(Store_Var);
    Store_Var = nullptr;
    Ffa_Free_List_Array(&Var_Stores);
    Ffa_Free_Set(&Store_TNs);

    // 6. Local optimisation of the blocks the motion changed.
    local_opt_changed_blocks();

    // 7. Induction variables.
    ffa_find_rgn_ivs();
    Ffa_Free_List_Array(&Rgn_Step_List);

    // 8.
    grow_to_current(entry_tn);

    // 9. Derivation candidates, with the pair arrays of their copy test.
    Max_Rgn_Copies += 1;
    Ffa_Free_Rgcp();
    Rgcp_Results = Ffa_Take_Ints(Max_Rgn_Copies);
    Rgcp_Cells = static_cast<INSCH **>(Opt_Malloc(int32_t(sizeof(INSCH *) * size_t(Max_Rgn_Copies > 0 ? Max_Rgn_Copies : 1))));
    memset(Rgcp_Cells, 0, sizeof(INSCH *) * size_t(Max_Rgn_Copies > 0 ? Max_Rgn_Copies : 1));
    ffa_find_deriv_cands();

    // 10, 11.
    keep_cands_of_sunk_stores();
    retarget_sunk_stores();
    Ffa_Free_List_Array(&Sunk_Store_Blocks);
    Ffa_Free_Array(&Sunk_Stores);
    grow_to_current(entry_tn);
    Ffa_Stop_Recording();

    // 12.
    if (!No_MGO) insert_cands_in_rgn_hdr();

    // The rest of step 11 waits for the observer: nothing after the candidates' search reads
    // these tables, but the tests look at them.
    if (FFA_Observer) FFA_Observer();
    Ffa_Free_Rgcp();
    Ffa_Free_Array(&Rgn_Defs);
    Ffa_Free_Array(&Rgn_Arith);
    Ffa_Free_Array(&Rgn_Iv_Steps);
    Ffa_Free_Store_Sites();
    // One local optimisation ran (step 6).
    return 1;
}
