// The optimizer's work storage by stage: each stage is taken when the driver or a phase starts
// to need it and given back as a whole, so that every path out of the optimizer leaves nothing
// behind and the chain holds no dummy or made pseudo block.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/support/bitvec.h"
#include "core/unit/bb.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/opt_malloc.h"
#include "optimizer/opt_controls.h"
#include "optimizer/region/opt_graph.h"
#include "optimizer/region/opt_graph_internal.h"

using namespace opt_graph;

namespace {


// The block-vector families of the flow-sensitive phases (stages 6 to 10): by stage, the
// vectors of each family, one per block of the range.
//
// The local sets of stage 6 are lazy: most blocks of a large unit compute, lose and read few
// expressions or none, so their vectors hold the family's background only. Such a vector is the
// family's one shared record; a block takes a record of its own when the scan is about to
// change its vector (Opt_Own_Vector) and gives it back when it holds the background again
// (Opt_Settle_Vector). The other families keep one record per block in one block of records.
constexpr int32_t SET_STAGES = 5;
constexpr int32_t MAX_FAMILIES = 12;
constexpr int32_t LAZY_STAGE = 0;        // stage 6
constexpr int32_t RECORD_CHUNK = 256;    // records of a lazy family taken at once
struct SetFamily {
    BV **vectors;  // count vectors, or one for a single set
    BV *records;   // eager: the vectors' records, one block
    int32_t count;
    bool lazy;
    BV shared;                  // lazy: the background every vector starts as
    std::vector<BV *> chunks;   // lazy: the blocks of the blocks' own records
    std::vector<BV *> spare;    // lazy: records given back, their words freed
    BV *next_record;
    int32_t records_left;
};
SetFamily Families[SET_STAGES][MAX_FAMILIES] = {};

// Per stage: single sets, arrays of zeros, arrays of ones.
struct SetShape {
    int32_t singles, zero_arrays, one_arrays;
};
constexpr SetShape Shapes[SET_STAGES] = {{5, 5, 2}, {0, 0, 2}, {0, 0, 2}, {0, 2, 0}, {0, 3, 0}};

void free_family(SetFamily &f) {
    if (!f.vectors) return;
    if (f.lazy) {
        for (int32_t i = 0; i < f.count; i++)
            if (f.vectors[i] != &f.shared) BV_Free_Words(f.vectors[i]);
        BV_Free_Words(&f.shared);
        for (BV *chunk : f.chunks) Opt_Free(chunk);
    } else {
        for (int32_t i = 0; i < f.count; i++) BV_Free_Words(&f.records[i]);
        Opt_Free(f.records);
    }
    Opt_Free(f.vectors);
    f = SetFamily{};
}

SetFamily *lazy_family(BV **vectors) {
    if (!vectors) return nullptr;
    for (SetFamily &f : Families[LAZY_STAGE])
        if (f.lazy && f.vectors == vectors) return &f;
    return nullptr;
}

BV *take_record(SetFamily &f) {
    if (!f.spare.empty()) {
        BV *r = f.spare.back();
        f.spare.pop_back();
        return r;
    }
    if (f.records_left == 0) {
        f.next_record = static_cast<BV *>(Take(int64_t(RECORD_CHUNK) * int64_t(sizeof(BV))));
        f.chunks.push_back(f.next_record);
        f.records_left = RECORD_CHUNK;
    }
    f.records_left--;
    return f.next_record++;
}

void free_set_stage(int32_t k) {
    for (SetFamily &f : Families[k]) free_family(f);
}

void free_rename_maps() {
    Free_Ints(&Opt_TN_Expr);
    Free_Ints(&Opt_Expr_TN);
    Opt_Map_Size = 0;
}

}  // namespace

int32_t *Opt_TN_Expr = nullptr;
int32_t *Opt_Expr_TN = nullptr;
int32_t Opt_Map_Size = 0;

void Opt_Alloc_Stage(int32_t stage, int32_t size) {
    switch (stage) {
    case 1:
        Free_Graph();
        Opt_BB_Table_Size = size;
        Opt_BB_Table = static_cast<BB **>(Take(int64_t(size) * int64_t(sizeof(BB *))));
        ARY_Init_List(&Pred_BBs, uint32_t(size));
        ARY_Init_List(&Succ_BBs, uint32_t(size));
        Cur_PHEnum = 0;
        Cur_BBcnt = 0;
        Holder_BBs = 0;
        Made_BBs = 0;
        break;
    case 2: cfa::Alloc_Discovery(Opt_BB_Table_Size); break;
    case 3: break;  // the final tables are made by the final numbering itself
    case 4: Ffa_Alloc_Stage4(size); break;
    case 5:
        free_rename_maps();
        Opt_TN_Expr = Take_Ints(size, 0);
        Opt_Expr_TN = Take_Ints(size, 0);
        Opt_Map_Size = size;
        if (Opt_Domain == 1)
            for (int32_t i = 0; i < size; i++) Opt_TN_Expr[i] = Opt_Expr_TN[i] = i;
        break;
    default: break;
    }
}

void Opt_Free_Stage(int32_t stage) {
    switch (stage) {
    case 1: Free_Graph(); break;
    case 2: cfa::Free_Dfs(); break;
    case 3: cfa::Free_Discovery(); break;
    case 4: Ffa_Free_After_Ffa(); break;
    case 5:
        Ffa_Free_Stage4();
        free_rename_maps();
        cfa::Free_Discovery();
        cfa::Free_Final();
        Free_Graph();
        break;
    default: break;
    }
}

void Opt_Alloc_Stage_Sets(int32_t stage, int32_t first_bb, int32_t last_bb, int32_t tn_count) {
    if (stage < 6 || stage > 10) return;
    int32_t k = stage - 6, blocks = last_bb >= first_bb ? last_bb - first_bb + 1 : 0, f = 0;
    free_set_stage(k);
    const SetShape &shape = Shapes[k];
    auto family = [&](int32_t count, uint32_t fill, bool lazy) {
        SetFamily &fam = Families[k][f++];
        fam.count = count;
        fam.vectors = static_cast<BV **>(Take(int64_t(count > 0 ? count : 1) * int64_t(sizeof(BV *))));
        if (lazy) {
            fam.lazy = true;
            BV_Init_Sparse_Empty(&fam.shared, tn_count + 1, fill);
            for (int32_t i = 0; i < count; i++) fam.vectors[i] = &fam.shared;
            return;
        }
        // A block's vector holds the few expressions the block computes or loses, or all but
        // those few: sparse, over the background of its fill. Most blocks of a large unit hold
        // none, so a vector takes word storage only once it has a word to store, and the
        // records of a family share one block.
        fam.records = static_cast<BV *>(Take(int64_t(count > 0 ? count : 1) * int64_t(sizeof(BV))));
        for (int32_t i = 0; i < count; i++) {
            BV_Init_Sparse_Empty(&fam.records[i], tn_count + 1, fill);
            fam.vectors[i] = &fam.records[i];
        }
    };
    bool lazy = k == LAZY_STAGE;
    for (int32_t i = 0; i < shape.singles; i++) family(1, 0, false);
    for (int32_t i = 0; i < shape.zero_arrays; i++) family(blocks, 0, lazy);
    for (int32_t i = 0; i < shape.one_arrays; i++) family(blocks, ~0u, lazy);
}

BV *Opt_Own_Vector(BV **vectors, int32_t index) {
    SetFamily *f = lazy_family(vectors);
    if (!f || index < 0 || index >= f->count) return vectors ? vectors[index] : nullptr;
    BV *&v = f->vectors[index];
    if (v != &f->shared) return v;
    BV *r = take_record(*f);
    BV_Init_Sparse_Empty(r, f->shared.nbits, BV_Background(&f->shared));
    v = r;
    return r;
}

void Opt_Settle_Vector(BV **vectors, int32_t index) {
    SetFamily *f = lazy_family(vectors);
    if (!f || index < 0 || index >= f->count) return;
    BV *v = f->vectors[index];
    // Sparse with no word stored: every word is the background, as in the shared record.
    if (v == &f->shared || !BV_Is_Sparse(v) || v->count != 0 || BV_Background(v) != BV_Background(&f->shared) ||
        v->nbits != f->shared.nbits)
        return;
    BV_Free_Words(v);
    f->spare.push_back(v);
    f->vectors[index] = &f->shared;
}

void Opt_Free_Stage_Sets(int32_t stage) {
    if (stage == 11) {
        for (int32_t k = 0; k < SET_STAGES; k++) free_set_stage(k);
        return;
    }
    if (stage >= 6 && stage <= 10) free_set_stage(stage - 6);
}

BV **Opt_Stage_Family(int32_t stage, int32_t index) {
    if (stage < 6 || stage > 10 || index < 0 || index >= MAX_FAMILIES) return nullptr;
    return Families[stage - 6][index].vectors;
}

void Opt_Free_Stage_Family(int32_t stage, int32_t index) {
    if (stage < 6 || stage > 10 || index < 0 || index >= MAX_FAMILIES) return;
    free_family(Families[stage - 6][index]);
}

void Opt_Graph_Reset() {
    // A run that stopped inside the optimizer may leave tables behind whose list cells and
    // blocks went with the unit's memory: the lists' rows are dropped without their cells, and
    // the chain is not touched.
    for (ARY *a : {&Pred_BBs, &Succ_BBs, &cfa::Back_Lists, &cfa::G2_Succ, &cfa::G2_Pred, &Rgn_Exits, &Rgn_Latch_Pairs}) {
        free(a->lists);
        *a = ARY{};
    }
    Opt_Last_Real_BB = nullptr;
    Opt_Free_Stage(5);
    Opt_Free_Stage_Sets(11);
    Opt_BB_Table_Size = 0;
    Cur_PHEnum = Cur_BBcnt = 0;
    Opt_No_Exit = 0;
    Opt_Real_BBs = 0;
    Rgn_Count = Last_Rgn_Num = 0;
    Made_BBs = Holder_BBs = 0;
    FFA_Recording = 0;
    FFA_Recorded = nullptr;
    FFA_Recorded_Count = 0;
}
