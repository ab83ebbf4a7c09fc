// The optimizer's work storage by stage: each stage is taken when the driver or a phase starts
// to need it and given back as a whole, so that every path out of the optimizer leaves nothing
// behind and the chain holds no dummy or made pseudo block.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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
constexpr int32_t SET_STAGES = 5;
constexpr int32_t MAX_FAMILIES = 12;
struct SetFamily {
    BV **vectors;  // count vectors, or one for a single set
    BV *records;   // the vectors' records, one block
    int32_t count;
};
SetFamily Families[SET_STAGES][MAX_FAMILIES] = {};

// Per stage: single sets, arrays of zeros, arrays of ones.
struct SetShape {
    int32_t singles, zero_arrays, one_arrays;
};
constexpr SetShape Shapes[SET_STAGES] = {{5, 5, 2}, {0, 0, 2}, {0, 0, 2}, {0, 2, 0}, {0, 3, 0}};

void free_family(SetFamily &f) {
    if (!f.vectors) return;
    for (int32_t i = 0; i < f.count; i++) BV_Free_Words(&f.records[i]);
    Opt_Free(f.records);
    Opt_Free(f.vectors);
    f = SetFamily{};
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
    auto family = [&](int32_t count, uint32_t fill) {
        SetFamily &fam = Families[k][f++];
        fam.count = count;
        fam.vectors = static_cast<BV **>(Take(int64_t(count > 0 ? count : 1) * int64_t(sizeof(BV *))));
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
    for (int32_t i = 0; i < shape.singles; i++) family(1, 0);
    for (int32_t i = 0; i < shape.zero_arrays; i++) family(blocks, 0);
    for (int32_t i = 0; i < shape.one_arrays; i++) family(blocks, ~0u);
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
