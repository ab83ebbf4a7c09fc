// The analysis' share of the optimizer's stage-4 storage: made before the analysis, partly
// released after it, the rest with stage 5; and the growth of the TN sets when phases make TNs.
// Every release here is safe to repeat: a released table is left null or empty.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/ffa/ffa_tables.h"
#include "optimizer/ffa/ffa_use_lists.h"
#include "optimizer/opt_controls.h"
#include "optimizer/opt_malloc.h"
#include "optimizer/region/opt_graph.h"

namespace ffa_tables_impl {

// The tables by shape, so that making, growing and releasing name each table once.
BV **const Tn_Sets[] = {&Opt_Ref_TNs, &Volatile_TNs, &Arith_TNs, &Store_TNs, &Unit_Inv, &Biv_TNs,
                        &Biv_Step_Values, &Biv_Mem_TNs, &All_Var_Defs, &Cand_Added, &Cand_Subtracted,
                        &Promo_Copy_TNs};
BV **const Max_Sets[] = {&Iv_Step_TNs, &Iv_Valid_Steps, &Iv_Sub_Steps, &Sunk_Store_TNs};
BV_ARRAY *const Tn_Arrays[] = {&Rgn_Ref, &Rgn_Mod, &Rgn_Inv, &Rgn_Var_Def, &Rgn_Arith, &Rgn_Defs, &Rgn_Mem_Bivs,
                               &Rgn_Cands, &Rgn_Cands_Mul, &Rgn_Cands_Add, &Rgn_Copy_Cands, &Rgn_Cand_Inv_First,
                               &Rgn_Cand_Negated, &Rgn_Copied_Cands, &Rgn_Pinned, &Sunk_Stores, &AM_Load_Defs,
                               &AM_Load_Uses, &AM_In, &AM_Out, &Rgn_Moved_TNs};
BV_ARRAY *const Max_Arrays[] = {&Rgn_Iv_Steps};
ARY *const Tn_Lists[] = {&Use_Lists,   &Copy_Targets,      &Var_Stores,      &Biv_Steps,      &Biv_Rgns,
                         &Iv_Derived,  &Cand_Ivs,          &Cand_Rgns,       &Cand_Copies,    &Cand_Copy_Results,
                         &Cand_Copy_Bases, &Copy_Base_Cands};
ARY *const Max_Lists[] = {&Iv_Step_Rgns};
ARY *const Rgn_Lists[] = {&Rgn_Step_List, &Rgn_Bivs, &Rgn_Cand_List, &Rgn_Hdr_Steps, &Sunk_Store_Blocks};
CELL_LISTS *const Cell_Lists[] = {&Rgn_Copies, &Rgn_Cond_Copies, &Rgn_Cand_Copy_Cells, &Rgn_Hdr_Cells};

// The size of the words arrays by TN that the analysis holds (Max_TNcnt when made; grown with
// the Max_TNcnt sets).
int32_t Max_Words = 0;

// The block behind FFA_Recorded while the recording is on.
INS **Recorded = nullptr;

void grow_ints(int32_t **a, int32_t old_n, int32_t new_n) {
    if (!*a || new_n <= old_n) return;
    int32_t *b = Ffa_Take_Ints(new_n);
    memcpy(b, *a, sizeof(int32_t) * size_t(old_n));
    Opt_Free(*a);
    *a = b;
}

void grow_set(BV *s, int32_t n) {
    if (s && s->nbits < n) BV_Resize(s, n, 0);
}

void grow_array(BV_ARRAY *a, int32_t n) {
    if (!a->base) return;
    for (uint32_t i = 0; i < a->count; i++) grow_set(&a->base[i], n);
}

void grow_lists(ARY *a, int32_t n) {
    if (a->lists && a->count < uint32_t(n)) ARY_Change_Size(a, uint32_t(n));
}

// Gives back a list array; without its cells when they may have gone with the list chunks.
void free_lists(ARY *a, bool cells) {
    if (!a->lists) return;
    if (cells) ARY_Free_Lists(a);
    else free(a->lists);
    *a = ARY{};
}

void release(bool cells) {
    for (BV **s : Tn_Sets) Ffa_Free_Set(s);
    for (BV **s : Max_Sets) Ffa_Free_Set(s);
    for (BV_ARRAY *a : Tn_Arrays) Ffa_Free_Array(a);
    for (BV_ARRAY *a : Max_Arrays) Ffa_Free_Array(a);
    for (ARY *a : Tn_Lists) free_lists(a, cells);
    Use_Closure_Free();
    for (ARY *a : Max_Lists) free_lists(a, cells);
    for (ARY *a : Rgn_Lists) free_lists(a, cells);
    for (CELL_LISTS *c : Cell_Lists) CELL_LISTS().swap(*c);
    Opt_Free(Iv_Incr);
    Opt_Free(Store_Var);
    Iv_Incr = Store_Var = nullptr;
    Max_Words = 0;
    Ffa_Free_Store_Sites();
    Ffa_Free_Rgcp();
}

}  // namespace ffa_tables_impl

using namespace ffa_tables_impl;

int32_t *Ffa_Take_Ints(int32_t n) {
    size_t bytes = sizeof(int32_t) * size_t(n > 0 ? n : 1);
    int32_t *a = static_cast<int32_t *>(Opt_Malloc(int32_t(bytes)));
    memset(a, 0, bytes);
    return a;
}

void Ffa_Free_Set(BV **s) {
    BV_Destroy(*s);
    *s = nullptr;
}

void Ffa_Free_Array(BV_ARRAY *a) {
    if (a->base) BV_Array_Free(a);
    *a = BV_ARRAY{};
}

void Ffa_Free_List_Array(ARY *a) { free_lists(a, true); }

// A region's or a block's set holds the TNs it references, changes or moves: few of all the
// unit's, so the sets are sparse.
void Ffa_Alloc_Array(BV_ARRAY *a, int32_t count, int32_t bits) {
    Ffa_Free_Array(a);
    BV_Array_Init_Sparse(a, 0, uint32_t(count > 0 ? count : 1), bits > 0 ? bits : 1);
}

void Ffa_Alloc_Lists(ARY *a, int32_t count) {
    free_lists(a, true);
    ARY_Init_List(a, uint32_t(count > 0 ? count : 1));
}

void Ffa_Alloc_Store_Sites(int32_t size) {
    Ffa_Free_Store_Sites();
    if (size <= 0) return;
    Store_Site_Size = size;
    Store_Site_Count = 0;
    Store_Site_Cells = static_cast<INSCH **>(Opt_Malloc(int32_t(sizeof(INSCH *) * size_t(size))));
    memset(Store_Site_Cells, 0, sizeof(INSCH *) * size_t(size));
    Store_Site_BBs = Ffa_Take_Ints(size);
    Store_Site_Rgns = Ffa_Take_Ints(size);
    Recorded = static_cast<INS **>(Opt_Malloc(int32_t(sizeof(INS *) * size_t(size))));
    memset(Recorded, 0, sizeof(INS *) * size_t(size));
    FFA_Recorded = Recorded;
    FFA_Recorded_Count = 0;
    FFA_Recording = 1;
}

void Ffa_Record_Store_Site(INSCH *cell, int32_t bb, int32_t rgn) {
    if (!Store_Site_Cells) return;
    if (Store_Site_Count >= Store_Site_Size) {
        // More stores than were counted: the arrays double rather than be written past.
        int32_t n = Store_Site_Size * 2;
        INSCH **cells = static_cast<INSCH **>(Opt_Malloc(int32_t(sizeof(INSCH *) * size_t(n))));
        memset(cells, 0, sizeof(INSCH *) * size_t(n));
        memcpy(cells, Store_Site_Cells, sizeof(INSCH *) * size_t(Store_Site_Count));
        Opt_Free(Store_Site_Cells);
        Store_Site_Cells = cells;
        INS **rec = static_cast<INS **>(Opt_Malloc(int32_t(sizeof(INS *) * size_t(n))));
        memset(rec, 0, sizeof(INS *) * size_t(n));
        memcpy(rec, Recorded, sizeof(INS *) * size_t(Store_Site_Count));
        Opt_Free(Recorded);
        Recorded = rec;
        if (FFA_Recording) FFA_Recorded = Recorded;
        grow_ints(&Store_Site_BBs, Store_Site_Size, n);
        grow_ints(&Store_Site_Rgns, Store_Site_Size, n);
        Store_Site_Size = n;
    }
    int32_t i = Store_Site_Count++;
    Store_Site_Cells[i] = cell;
    Store_Site_BBs[i] = bb;
    Store_Site_Rgns[i] = rgn;
    Recorded[i] = cell->INSCH_ins;
    FFA_Recorded_Count = Store_Site_Count;
}

void Ffa_Stop_Recording() {
    FFA_Recording = 0;
    if (FFA_Recorded == Recorded) FFA_Recorded = nullptr;
    FFA_Recorded_Count = 0;
}

void Ffa_Free_Store_Sites() {
    Ffa_Stop_Recording();
    for (void *p : {static_cast<void *>(Store_Site_Cells), static_cast<void *>(Store_Site_BBs),
                    static_cast<void *>(Store_Site_Rgns), static_cast<void *>(Recorded)})
        Opt_Free(p);
    Store_Site_Cells = nullptr;
    Store_Site_BBs = Store_Site_Rgns = nullptr;
    Recorded = nullptr;
    Store_Site_Count = Store_Site_Size = 0;
}

void Ffa_Free_Rgcp() {
    Opt_Free(Rgcp_Results);
    Opt_Free(Rgcp_Cells);
    Rgcp_Results = nullptr;
    Rgcp_Cells = nullptr;
}

void Ffa_Alloc_Stage4(int32_t rgn_count) {
    // A unit that stopped inside the analysis may have left its tables: they go first.
    release(true);
    int32_t bits = Opt_Last_TN + 1, max = Max_TNcnt > bits ? Max_TNcnt : bits;
    for (BV **s : Tn_Sets)
        if (s != &Store_TNs) *s = BV_Create(bits, 0);
    for (BV **s : Max_Sets)
        if (s != &Sunk_Store_TNs) *s = BV_Create(max, 0);
    Iv_Incr = Ffa_Take_Ints(max);
    Max_Words = max;
    for (BV_ARRAY *a : {&Rgn_Ref, &Rgn_Mod, &Rgn_Inv, &Rgn_Var_Def, &Rgn_Mem_Bivs, &Rgn_Cands, &Rgn_Cands_Mul,
                        &Rgn_Cands_Add, &Rgn_Copy_Cands, &Rgn_Cand_Inv_First, &Rgn_Cand_Negated, &Rgn_Copied_Cands,
                        &Rgn_Pinned, &Rgn_Moved_TNs})
        Ffa_Alloc_Array(a, rgn_count, bits);
    Use_Closure_Free();
    for (ARY *a : {&Use_Lists, &Copy_Targets, &Biv_Steps, &Biv_Rgns, &Iv_Derived, &Cand_Ivs, &Cand_Rgns, &Cand_Copies,
                   &Cand_Copy_Results, &Cand_Copy_Bases, &Copy_Base_Cands})
        Ffa_Alloc_Lists(a, bits);
    Ffa_Alloc_Lists(&Iv_Step_Rgns, max);
    for (ARY *a : {&Rgn_Bivs, &Rgn_Cand_List, &Rgn_Hdr_Steps}) Ffa_Alloc_Lists(a, rgn_count);
    for (CELL_LISTS *c : Cell_Lists) c->assign(size_t(rgn_count > 0 ? rgn_count : 1), CELL_LIST());
}

void Ffa_Free_After_Ffa() {
    Ffa_Free_Array(&Rgn_Mod);
    Ffa_Free_Array(&Rgn_Copied_Cands);
    Ffa_Free_Array(&Rgn_Pinned);
}

void Ffa_Free_Stage4() { release(true); }

void Ffa_Drop_Tables() { release(false); }

void ffa_resize_tn_sets(int32_t n) {
    for (BV **s : Tn_Sets) grow_set(*s, n);
    for (BV_ARRAY *a : Tn_Arrays) grow_array(a, n);
    for (ARY *a : Tn_Lists) grow_lists(a, n);
    // The tables sized Max_TNcnt hold the TNs the analysis makes; they grow only when those
    // reach past them.
    ffa_grow_max_tables(n);
}

void ffa_grow_max_tables(int32_t n) {
    if (n <= Max_Words || Max_Words <= 0) return;
    for (BV **s : Max_Sets) grow_set(*s, n);
    for (BV_ARRAY *a : Max_Arrays) grow_array(a, n);
    for (ARY *a : Max_Lists) grow_lists(a, n);
    grow_ints(&Iv_Incr, Max_Words, n);
    grow_ints(&Store_Var, Max_Words, n);
    Max_Words = n;
}

int32_t Ffa_Max_Words() { return Max_Words; }
