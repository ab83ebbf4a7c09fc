// The state of one flow-sensitive domain: the block families bound to the optimizer's stage sets,
// the slot maps from block numbers to vectors, the dummy region of a per-region domain, and the
// release of the families by their lifetimes.
#include <cstdlib>
#include <cstring>

#include "optimizer/ffa/ffa_data.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/fsa/fsa_walk.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/opt_controls.h"
#include "optimizer/opt_malloc.h"

// Holds the storage of one flow-sensitive domain and maps its blocks to vector slots. The stage
// sets own the vectors: binding copies their pointers into the globals here, and release frees
// them group by group as later stages stop reading them. A domain is either the whole unit or a
// run of consecutive regions behind a temporary dummy region, and the setters fill the slot maps
// the solvers index by. Each setter ends the previous domain first, since ending it undoes the
// changes made to the region chain and the use lists.
BV **Ant_Loc = nullptr, **Av_Loc = nullptr, **Use_Loc = nullptr, **Sr_Transp = nullptr, **Sr_Kill = nullptr,
   **Transp = nullptr, **Not_Changed = nullptr;
BV **Av_In = nullptr, **Av_Out = nullptr, **Xpp_In = nullptr, **Xpp_Out = nullptr, **Ypp_In = nullptr,
   **Ypp_Out = nullptr;
// Borrowed from stage 6 by Fsa_Bind_Families, so these are set to null on release and not
// destroyed here.
BV *Fsa_Meet[5] = {};

namespace {
// Owned here, unlike Fsa_Meet: made on demand by Fsa_Scratch and destroyed by release group 11.
BV *Dense_Meet[4] = {};

void free_dense_meets() {
    for (BV *&d : Dense_Meet) {
        BV_Destroy(d);
        d = nullptr;
    }
}
}  // namespace

// A dense request needs i from 0 to 3, as Dense_Meet has four entries. The vector is reused
// between calls with its old bits, so a caller must set it before reading it.
BV *Fsa_Scratch(int32_t i, bool dense) {
    BV *m = Fsa_Meet[i];
    if (!dense || !m) return m;
    BV *&d = Dense_Meet[i];
    // A later unit or domain may bind meet vectors of another length; the cached one is then
    // remade to match.
    if (d && d->nbits != m->nbits) {
        BV_Destroy(d);
        d = nullptr;
    }
    if (!d) d = BV_Create(m->nbits, 0);
    return d;
}

RGN *Fsa_Top = nullptr;
RGN *Fsa_Last = nullptr;
int32_t Fsa_Per_Region = 0;
// Block number to slot, -1 for a block outside the domain; Fsa_Slot_BB is the inverse.
int32_t *Fsa_BB_Slot = nullptr;
int32_t Fsa_BB_Slot_Size = 0;
int32_t *Fsa_Slot_BB = nullptr;
int32_t Fsa_Slot_Count = 0;
int32_t *Fsa_Dar_BBs = nullptr;
int32_t Fsa_Dar_Count = 0;
int32_t Fsa_Expr_Count = 0;
ARY Step_Value_Lists = {};
void (*Fsa_Observer)(int32_t) = nullptr;

namespace {

// Where each family sits in its stage's sets: the singles first, then the arrays of zeros, then
// the arrays of ones (optimizer/region/opt_stages.cpp).
struct FamilyRow {
    BV ***family;
    int32_t stage, index;
};
// Stage 6 rows start at index 5 because its indexes 0 to 4 are the single meet vectors.
const FamilyRow Family_Rows[] = {
    {&Ant_Loc, 6, 5},  {&Av_Loc, 6, 6},    {&Use_Loc, 6, 7}, {&Sr_Transp, 6, 8}, {&Sr_Kill, 6, 9},
    {&Transp, 6, 10},  {&Not_Changed, 6, 11}, {&Av_In, 7, 0}, {&Av_Out, 7, 1},   {&Xpp_In, 8, 0},
    {&Xpp_Out, 8, 1},  {&Ypp_In, 9, 0},    {&Ypp_Out, 9, 1}, {&Qinsert, 10, 0},  {&Qdelete, 10, 1},
    {&Oinsert, 10, 2},
};

RGN *Dar = nullptr;
RGN *Saved_Prev = nullptr;  // the wrapped region's prevrgn
RGN *Wrapped = nullptr;

// Finds the row by the address of the global itself, so callers must pass the global and not a
// copy. Nulling it makes a repeat harmless: groups 8 and 9 both release Use_Loc.
void release(BV **&family) {
    for (const FamilyRow &r : Family_Rows)
        if (r.family == &family && family) {
            // Must come before the free, while the family pointer still identifies the bases.
            Fsa_Drop_Bases(family);
            Opt_Free_Stage_Family(r.stage, r.index);
            family = nullptr;
        }
}

void free_slots() {
    free(Fsa_BB_Slot);
    free(Fsa_Slot_BB);
    free(Fsa_Dar_BBs);
    Fsa_BB_Slot = Fsa_Slot_BB = Fsa_Dar_BBs = nullptr;
    Fsa_BB_Slot_Size = Fsa_Slot_Count = Fsa_Dar_Count = 0;
}

// The slot maps for `count` blocks given in order by `bbs`.
void make_slots(const int32_t *bbs, int32_t count) {
    // At least one entry, because malloc(0) may return null and would be taken for a failure.
    Fsa_BB_Slot_Size = Cur_BBcnt > 0 ? Cur_BBcnt : 1;
    Fsa_BB_Slot = static_cast<int32_t *>(malloc(sizeof(int32_t) * size_t(Fsa_BB_Slot_Size)));
    Fsa_Slot_BB = static_cast<int32_t *>(malloc(sizeof(int32_t) * size_t(count > 0 ? count : 1)));
    if (!Fsa_BB_Slot || !Fsa_Slot_BB) abort();
    for (int32_t i = 0; i < Fsa_BB_Slot_Size; i++) Fsa_BB_Slot[i] = -1;
    for (int32_t s = 0; s < count; s++) {
        Fsa_Slot_BB[s] = bbs[s];
        // If a block is listed twice, the later slot wins here, while Fsa_Slot_BB keeps both
        // entries.
        if (bbs[s] >= 0 && bbs[s] < Fsa_BB_Slot_Size) Fsa_BB_Slot[bbs[s]] = s;
    }
    Fsa_Slot_Count = count;
}

}  // namespace

// Call after the stage's sets are allocated; until then the globals hold the old pointers or null.
void Fsa_Bind_Families(int32_t stage) {
    for (const FamilyRow &r : Family_Rows)
        if (r.stage == stage) {
            // The stage's sets are new: the bases of the ones they replace serve them no more.
            if (*r.family) Fsa_Drop_Bases(*r.family);
            *r.family = Opt_Stage_Family(stage, r.index);
        }
    if (stage == 6)
        for (int32_t i = 0; i < 5; i++) {
            BV **single = Opt_Stage_Family(6, i);
            Fsa_Meet[i] = single ? single[0] : nullptr;
        }
}

void Fsa_Release(int32_t group) {
    switch (group) {
    case 6: release(Not_Changed); break;
    case 8: release(Use_Loc); break;
    case 9:
        release(Use_Loc);
        release(Av_Loc);
        if (No_IVR) release(Ypp_In);
        break;
    case 10:
        release(Transp);
        release(Ant_Loc);
        release(Sr_Transp);
        release(Sr_Kill);
        if (!Mgo_Do_IVR) release(Ypp_Out);
        break;
    case 11:
        Fsa_Drop_Bases(nullptr);
        Opt_Free_Stage_Sets(11);
        for (const FamilyRow &r : Family_Rows) *r.family = nullptr;
        for (BV *&m : Fsa_Meet) m = nullptr;
        free_dense_meets();
        if (Step_Value_Lists.lists) ARY_Free_Lists(&Step_Value_Lists);
        Step_Value_Lists = ARY{};
        break;
    default: break;
    }
}

void Fsa_Set_Whole_Domain() {
    Fsa_End_Domain();
    Fsa_Top = Root_RGN;
    Fsa_Last = Rgn_Count > 0 ? Rgn_Table[Rgn_Count - 1] : Root_RGN;
    Fsa_Per_Region = 0;
    int32_t count = Root_RGN ? Root_RGN->allbbcnt : 0;
    int32_t *bbs = static_cast<int32_t *>(malloc(sizeof(int32_t) * size_t(count > 0 ? count : 1)));
    if (!bbs) abort();
    // Slot equals block number in the whole domain.
    for (int32_t i = 0; i < count; i++) bbs[i] = i;
    make_slots(bbs, count);
    free(bbs);
    Fsa_Expr_Count = Root_RGN ? Root_RGN->tncnt : 0;
}

// Regions ocr to last_rgn must be consecutive in Rgn_Table. With PH 12, its first predecessor 9,
// exits 20 and 21, and one region of blocks 13 to 19, the dummy takes slots 0 to 3 (9, 12, 20,
// 21), the region slots 4 to 10, and block 15 gets slot 6.
RGN *Fsa_Set_Region_Domain(int32_t ocr, int32_t last_rgn) {
    Fsa_End_Domain();
    RGN *g = Rgn_Table[ocr];
    LIST *exits = &Rgn_Exits.lists[ocr];
    int32_t ph = g->phbbnum;
    LIST *preds = ph >= 0 && uint32_t(ph) < Pred_BBs.count ? &Pred_BBs.lists[ph] : nullptr;
    // A PH without predecessors falls back to block 0.
    int32_t first = preds && preds->first != &List_End ? preds->first->value : 0;
    // The dummy region: the block in front of the wrapped region, its PH, then its PE blocks.
    Fsa_Dar_Count = 2 + int32_t(exits->count);
    Fsa_Dar_BBs = static_cast<int32_t *>(malloc(sizeof(int32_t) * size_t(Fsa_Dar_Count)));
    if (!Fsa_Dar_BBs) abort();
    int32_t k = 0;
    Fsa_Dar_BBs[k++] = first;
    Fsa_Dar_BBs[k++] = ph;
    for (LIST_CELL *c = exits->first; c != &List_End; c = c->next) Fsa_Dar_BBs[k++] = c->value;
    int32_t count = Fsa_Dar_Count;
    for (int32_t r = ocr; r <= last_rgn; r++) count += Rgn_Table[r]->lastbbnum - Rgn_Table[r]->hdrbbnum + 1;
    int32_t *bbs = static_cast<int32_t *>(malloc(sizeof(int32_t) * size_t(count)));
    if (!bbs) abort();
    k = 0;
    for (int32_t i = 0; i < Fsa_Dar_Count; i++) bbs[k++] = Fsa_Dar_BBs[i];
    for (int32_t r = ocr; r <= last_rgn; r++)
        for (int32_t b = Rgn_Table[r]->hdrbbnum; b <= Rgn_Table[r]->lastbbnum; b++) bbs[k++] = b;
    make_slots(bbs, count);
    free(bbs);
    Dar = static_cast<RGN *>(calloc(1, sizeof(RGN)));
    if (!Dar) abort();
    Dar->rgnnum = 0;
    Dar->parntrgnnum = -1;
    Dar->outerrgnnum = -1;
    // RGNF_DAR makes Fsa_Rgn_Size and Fsa_Rgn_BB use the block list, since the dummy's blocks need
    // not be a contiguous range.
    Dar->flags = RGNF_DAR | RGNF_PROPER;
    Dar->bbcnt = Fsa_Dar_Count;
    Dar->allbbcnt = count;
    Dar->hdrbbnum = first;
    Dar->lastbbnum = Fsa_Dar_BBs[Fsa_Dar_Count - 1];
    Dar->phbbnum = -1;
    Dar->nextrgn = g;
    Wrapped = g;
    Saved_Prev = g->prevrgn;
    // Lets a walk along prevrgn from Fsa_Last reach the dummy as its top; Fsa_End_Domain restores
    // the saved link.
    g->prevrgn = Dar;
    Fsa_Top = Dar;
    Fsa_Last = Rgn_Table[last_rgn];
    Fsa_Per_Region = 1;
    return Dar;
}

// Can be called with no domain set. The link is restored before the dummy is freed, so that the
// wrapped region never points at freed memory.
void Fsa_End_Domain() {
    if (Wrapped) Wrapped->prevrgn = Saved_Prev;
    Wrapped = Saved_Prev = nullptr;
    free(Dar);
    Dar = nullptr;
    if (Fsa_Use_Lists_Replaced) {
        // Use_Lists is the region's own table here, so it is freed before the flow graph's lists
        // return.
        if (Use_Lists.lists) ARY_Free_Lists(&Use_Lists);
        Use_Lists = Fsa_Saved_Use_Lists;
        Fsa_Saved_Use_Lists = ARY{};
        Fsa_Use_Lists_Replaced = 0;
    }
    // A per-region numbering is the domain's own: the next domain starts from zero maps.
    if (Fsa_Per_Region && Opt_TN_Expr && Opt_Expr_TN) {
        memset(Opt_TN_Expr, 0, sizeof(int32_t) * size_t(Opt_Map_Size));
        memset(Opt_Expr_TN, 0, sizeof(int32_t) * size_t(Opt_Map_Size));
    }
    free_slots();
    Fsa_Top = Fsa_Last = nullptr;
    Fsa_Per_Region = 0;
    Fsa_Expr_Count = 0;
}

int32_t Fsa_Rgn_Size(const RGN *q) {
    if (!q) return 0;
    if (q->flags & RGNF_DAR) return Fsa_Dar_Count;
    return q->lastbbnum >= q->hdrbbnum ? q->lastbbnum - q->hdrbbnum + 1 : 0;
}

// The position must lie between 0 and Fsa_Rgn_Size(q) - 1; it is not checked.
int32_t Fsa_Rgn_BB(const RGN *q, int32_t i) {
    if (q->flags & RGNF_DAR) return Fsa_Dar_BBs[i];
    return q->hdrbbnum + i;
}

// The dummy's blocks answer 0, its region number, even where BB_Rgn names another region. A block
// out of range also gives 0.
int32_t Fsa_BB_Region(int32_t bb) {
    if (Fsa_Per_Region)
        for (int32_t i = 0; i < Fsa_Dar_Count; i++)
            if (Fsa_Dar_BBs[i] == bb) return 0;
    return BB_Rgn && bb >= 0 && bb < Cur_BBcnt ? BB_Rgn[bb] : 0;
}

void Fsa_Reset() {
    Fsa_Release(11);
    Fsa_End_Domain();
    Fsa_Observer = nullptr;
}
