// The motion's storage: every table of motion_data.h, made for one pass and released after it,
// and its growth when the motion makes TNs. The tables are named once in the lists below, so that
// making, growing and releasing cannot miss one.
#include <climits>
#include <cstring>

#include "core/diag/diag.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_tables.h"
#include "optimizer/motion/motion_data.h"
#include "optimizer/opt_controls.h"
#include "optimizer/opt_malloc.h"
#include "optimizer/region/opt_graph.h"

int32_t Qxv_First = 0;
int32_t Qxv_Last_TN = 0;
int32_t Qxv_Set_Size = 0;
BV_ARRAY Moved_Into = {};
BV *Stop_TNs = nullptr;
BV *Qxv_Loads_Seen = nullptr;
BV *Qxv_Moved_Here = nullptr;
BV *Qxv_Read_After = nullptr;

int32_t Sm_On = 0;
int32_t Sm_Promoting = 0;
int32_t Sm_Promoting_Unit = 0;
int32_t Sm_Bold = 0;

BV_ARRAY Sm_Killed = {};
BV_ARRAY Sm_Promo_Killed = {};
BV_ARRAY Sm_Inner_Stores = {};
BV_ARRAY Sm_Inner_Loads = {};

BV *Sm_Stores = nullptr;
BV *Sm_Loads = nullptr;
BV *Sm_Load_Alias = nullptr;
BV *Sm_Unread_Stores = nullptr;
BV *Sm_Path_Killed = nullptr;
BV *Sm_Alias_Blocked = nullptr;
BV *Sm_Marked_Vars = nullptr;
BV *Sm_Subword_Stores = nullptr;
BV *Sm_Entry_Loads = nullptr;
BV *Sm_Must_Exit = nullptr;
BV *Sm_May_Exit = nullptr;
BV *Sm_Partial = nullptr;
BV *Sm_Sink = nullptr;
BV *Sm_Promoted_Vars = nullptr;
BV *Sm_Replaced_Loads = nullptr;
BV *Sm_Hoisted_Loads = nullptr;
BV *Sm_Scratch = nullptr;

BV_ARRAY Sm_Gen = {};
BV_ARRAY Sm_Kill = {};
BV_ARRAY Sm_Stored_Vars = {};
BV_ARRAY Sm_Early_Loads = {};
BV_ARRAY Sm_Ant_In = {};
BV_ARRAY Sm_Ant_Out = {};
BV_ARRAY Sm_Av_In = {};
BV_ARRAY Sm_Av_Out = {};

int32_t Sm_Words = 0;
INSCH **Sm_Store_Ins = nullptr;
INSCH **Sm_Load_Ins = nullptr;
int32_t *Sm_Changes = nullptr;
int32_t *Sm_Versions = nullptr;
CELL_LISTS Sm_Store_Cells;

void (*Qxv_Observer)(int32_t first) = nullptr;

namespace motion_state_impl {

// Sm_Sink is grown apart: the placement of sunk stores walks it while it makes TNs.
BV **const Motion_Sets[] = {&Stop_TNs, &Qxv_Loads_Seen, &Qxv_Moved_Here, &Qxv_Read_After};
BV **const Sm_Sets[] = {&Sm_Stores,        &Sm_Loads,         &Sm_Load_Alias,     &Sm_Unread_Stores,
                        &Sm_Path_Killed,   &Sm_Alias_Blocked, &Sm_Marked_Vars,    &Sm_Subword_Stores,
                        &Sm_Entry_Loads,   &Sm_Must_Exit,     &Sm_May_Exit,       &Sm_Partial,
                        &Sm_Promoted_Vars, &Sm_Replaced_Loads, &Sm_Hoisted_Loads, &Sm_Scratch};
BV_ARRAY *const Sm_Rgn_Arrays[] = {&Sm_Killed, &Sm_Promo_Killed, &Sm_Inner_Stores, &Sm_Inner_Loads};
BV_ARRAY *const Sm_BB_Arrays[] = {&Sm_Gen, &Sm_Kill, &Sm_Stored_Vars, &Sm_Early_Loads,
                                  &Sm_Ant_In, &Sm_Ant_Out, &Sm_Av_In, &Sm_Av_Out};

// Whether the second pass made Rgn_Pinned (the first pass's belongs to the flow-free analysis).
bool Own_Pinned = false;

void grow_set(BV *s, int32_t n) {
    if (s && s->words && s->nbits < n) BV_Resize(s, n, 0);
}

void grow_array(BV_ARRAY *a, int32_t n) {
    if (!a->base) return;
    for (uint32_t i = 0; i < a->count; i++) grow_set(&a->base[i], n);
}

template <class T> T *take_words(int32_t n) {
    size_t bytes = sizeof(T) * size_t(n > 0 ? n : 1);
    T *p = static_cast<T *>(Opt_Malloc(int32_t(bytes)));
    memset(p, 0, bytes);
    return p;
}

// A words array at n entries: the old entries copied, or (keep false) all zero.
template <class T> void regrow_words(T **a, int32_t old_n, int32_t n, bool keep) {
    if (!*a) return;
    T *b = take_words<T>(n);
    if (keep) memcpy(b, *a, sizeof(T) * size_t(old_n));
    Opt_Free(*a);
    *a = b;
}

void free_words() {
    Opt_Free(Sm_Store_Ins);
    Opt_Free(Sm_Load_Ins);
    Opt_Free(Sm_Changes);
    Opt_Free(Sm_Versions);
    Sm_Store_Ins = Sm_Load_Ins = nullptr;
    Sm_Changes = Sm_Versions = nullptr;
    Sm_Words = 0;
    CELL_LISTS().swap(Sm_Store_Cells);
}

}  // namespace motion_state_impl

using namespace motion_state_impl;

void Qxv_Alloc(int32_t first) {
    Qxv_Free();
    Qxv_First = first;
    Qxv_Last_TN = Opt_Last_TN;
    Qxv_Set_Size = Opt_Last_TN + 1;
    int32_t bits = Qxv_Set_Size, rgns = Rgn_Count, bbs = Cur_BBcnt;
    if (!first) {
        Ffa_Alloc_Array(&Rgn_Pinned, rgns, bits);
        Own_Pinned = true;
    }
    Ffa_Alloc_Array(&Moved_Into, bbs, bits);
    for (BV **s : Motion_Sets) *s = BV_Create(bits, 0);
    if (!Sm_On) return;
    for (BV **s : Sm_Sets) *s = BV_Create(bits, 0);
    Sm_Sink = BV_Create(bits, 0);
    for (BV_ARRAY *a : Sm_Rgn_Arrays) Ffa_Alloc_Array(a, rgns, bits);
    for (BV_ARRAY *a : Sm_BB_Arrays) Ffa_Alloc_Array(a, bbs, bits);
    Sm_Words = Max_TNcnt > bits ? Max_TNcnt : bits;
    Sm_Store_Ins = take_words<INSCH *>(Sm_Words);
    Sm_Load_Ins = take_words<INSCH *>(Sm_Words);
    Sm_Changes = take_words<int32_t>(Sm_Words);
    Sm_Versions = take_words<int32_t>(Sm_Words);
    Sm_Store_Cells.assign(size_t(Sm_Words), CELL_LIST());
}

void Qxv_Free() {
    if (Own_Pinned) Ffa_Free_Array(&Rgn_Pinned);
    Own_Pinned = false;
    Ffa_Free_Array(&Moved_Into);
    for (BV **s : Motion_Sets) Ffa_Free_Set(s);
    for (BV **s : Sm_Sets) Ffa_Free_Set(s);
    Ffa_Free_Set(&Sm_Sink);
    for (BV_ARRAY *a : Sm_Rgn_Arrays) Ffa_Free_Array(a);
    for (BV_ARRAY *a : Sm_BB_Arrays) Ffa_Free_Array(a);
    free_words();
}

void qxv_grow_tn_tables(int32_t count, int32_t with_sink) {
    if (count > INT32_MAX - 128) VX_FATAL_ERROR("Program too big: ran out of temporary names");
    int32_t size = count + 128;
    if (size > Qxv_Set_Size) Qxv_Set_Size = size;
    if (Qxv_Set_Size > Max_TNcnt) {
        while (Max_TNcnt < Qxv_Set_Size) {
            if (Max_TNcnt > INT32_MAX - 512) VX_FATAL_ERROR("Program too big: ran out of temporary names");
            Max_TNcnt += 512;
        }
    }
    if (Sm_Words && Max_TNcnt > Sm_Words) {
        int32_t old = Sm_Words;
        regrow_words(&Sm_Store_Ins, old, Max_TNcnt, true);
        regrow_words(&Sm_Load_Ins, old, Max_TNcnt, true);
        // The change counts belong to the block being walked; they start afresh.
        regrow_words(&Sm_Changes, old, Max_TNcnt, false);
        regrow_words(&Sm_Versions, old, Max_TNcnt, false);
        Sm_Store_Cells.resize(size_t(Max_TNcnt));
        Sm_Words = Max_TNcnt;
    }
    // The flow-free tables (Store_Var, Sunk_Store_TNs, Rgn_Ref and the rest) hold every TN the
    // motion makes, so that no set is read or written past its end.
    ffa_resize_tn_sets(Qxv_Set_Size);
    ffa_grow_max_tables(Max_TNcnt);
    int32_t n = Qxv_Set_Size;
    for (BV **s : Motion_Sets) grow_set(*s, n);
    for (BV **s : Sm_Sets) grow_set(*s, n);
    if (with_sink) grow_set(Sm_Sink, n);
    grow_array(&Moved_Into, n);
    for (BV_ARRAY *a : Sm_Rgn_Arrays) grow_array(a, n);
    for (BV_ARRAY *a : Sm_BB_Arrays) grow_array(a, n);
    grow_array(&Rgn_Pinned, n);
}

void qxv_note_new_tn(TN *tn) {
    if (!tn || tn->TN_number < 2) return;
    int32_t n = tn->TN_number;
    if (n > Qxv_Last_TN) Qxv_Last_TN = n;
    if (n >= Qxv_Set_Size || n >= Max_TNcnt || (Sm_Words && n >= Sm_Words)) qxv_grow_tn_tables(n + 1, 0);
}

void qxv_adopt_new_tns() {
    if (Qxv_Last_TN <= Opt_Last_TN) return;
    Opt_Last_TN = Qxv_Last_TN;
    ffa_resize_tn_sets(Opt_Last_TN + 1);
    ffa_grow_max_tables(Max_TNcnt);
}

void Qxv_Reset() {
    Qxv_Free();
    Qxv_Forget_Entries();
    Qxv_First = 0;
    Qxv_Last_TN = Qxv_Set_Size = 0;
    Sm_On = Sm_Promoting = Sm_Promoting_Unit = Sm_Bold = 0;
    // Qxv_Observer stays: a test sets it before the run (whose start resets everything else)
    // and clears it after.
}
