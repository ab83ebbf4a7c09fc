// The work tables of the steps after the decisions: made by Main_Global_Opt for one domain,
// freed by it group by group as the steps that read them end.
#include "optimizer/mgo/mgo_tables.h"

#include <cstring>

#include "core/diag/trace.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/opt_controls.h"
#include "optimizer/opt_malloc.h"
#include "optimizer/region/opt_graph.h"

BV_ARRAY Mgo_Kept_Sets = {};
TN **Mgo_Incr_TN = nullptr;
ND **Mgo_Incr_Tree = nullptr;
int32_t Mgo_Expr_Words = 0;
BV_ARRAY Ivr_Cand_Sets = {};
std::vector<std::vector<IVR_UPDATE>> Ivr_Updates;
std::vector<std::vector<INSCH *>> Hoist_Steps;
std::vector<std::vector<INSCH *>> Hoist_Loads;
std::vector<std::vector<int32_t>> Hoist_Load_BBs;
BV_ARRAY Hoist_Stored = {};
BV *Sr_Placed_TNs = nullptr;
ARY Sr_Shadow_TNs = {};
ARY Sr_Shadow_Rgns = {};

namespace {

void free_array(BV_ARRAY *a) {
    if (a->base) BV_Array_Free(a);
    *a = BV_ARRAY{};
}

// A set per region over every expression or TN of the unit, each holding that region's few:
// sparse, so that making and widening a table costs its members and not regions times width.
void make_array(BV_ARRAY *a, int32_t bits) {
    free_array(a);
    BV_Array_Init_Sparse(a, 0, uint32_t(Rgn_Count > 0 ? Rgn_Count : 1), bits > 0 ? bits : 1, 0);
}

void widen_array(BV_ARRAY *a, int32_t need, int32_t bits) {
    if (!a->base) return;
    for (uint32_t i = 0; i < a->count; i++)
        if (a->base[i].nbits < need) BV_Resize(&a->base[i], bits, 0);
}

void free_lists(ARY *a) {
    if (a->lists) ARY_Free_Lists(a);
    *a = ARY{};
}

template <typename T>
T **take_words(int32_t n) {
    size_t bytes = sizeof(T *) * size_t(n > 0 ? n : 1);
    T **w = static_cast<T **>(Opt_Malloc(int32_t(bytes)));
    memset(w, 0, bytes);
    return w;
}

template <typename T>
void grow_words(T ***w, int32_t old_n, int32_t n) {
    if (!*w || n <= old_n) return;
    T **g = take_words<T>(n);
    memcpy(g, *w, sizeof(T *) * size_t(old_n));
    Opt_Free(*w);
    *w = g;
}

int32_t rgn_rows() { return Rgn_Count > 0 ? Rgn_Count : 1; }

}  // namespace

void Mgo_Make_Tables(int32_t width) {
    if (!Trace_On(26, 0x40)) make_array(&Mgo_Kept_Sets, width);
    if (Mgo_Do_IVR) {
        make_array(&Ivr_Cand_Sets, width);
        Ivr_Updates.assign(size_t(rgn_rows()), {});
    }
    if (Mgo_Do_Hoist) {
        Hoist_Steps.assign(size_t(rgn_rows()), {});
        Hoist_Loads.assign(size_t(rgn_rows()), {});
        Hoist_Load_BBs.assign(size_t(rgn_rows()), {});
        make_array(&Hoist_Stored, Max_TNcnt);
        Mgo_Loads_Recorded = 0;
    }
    Mgo_Free_Incr_Words();
    Mgo_Expr_Words = width > 0 ? width : 1;
    Mgo_Incr_TN = take_words<TN>(Mgo_Expr_Words);
    Mgo_Incr_Tree = take_words<ND>(Mgo_Expr_Words);
    if (Mgo_Do_SR) {
        BV_Destroy(Sr_Placed_TNs);
        // Cleared at every block and holding that block's few placements: sparse.
        Sr_Placed_TNs = BV_Create_Sparse(Max_TNcnt > 0 ? Max_TNcnt : 1, 0);
        free_lists(&Sr_Shadow_TNs);
        free_lists(&Sr_Shadow_Rgns);
        ARY_Init_List(&Sr_Shadow_TNs, uint32_t(Max_TNcnt > 0 ? Max_TNcnt : 1));
        ARY_Init_List(&Sr_Shadow_Rgns, uint32_t(Max_TNcnt > 0 ? Max_TNcnt : 1));
    }
}

void Mgo_Free_Incr_Words() {
    Opt_Free(Mgo_Incr_TN);
    Opt_Free(Mgo_Incr_Tree);
    Mgo_Incr_TN = nullptr;
    Mgo_Incr_Tree = nullptr;
    Mgo_Expr_Words = 0;
}

void Mgo_Free_Hoist_Tables() {
    std::vector<std::vector<INSCH *>>().swap(Hoist_Steps);
    std::vector<std::vector<INSCH *>>().swap(Hoist_Loads);
    std::vector<std::vector<int32_t>>().swap(Hoist_Load_BBs);
    free_array(&Hoist_Stored);
}

void Mgo_Free_IVR_Tables() {
    free_array(&Ivr_Cand_Sets);
    std::vector<std::vector<IVR_UPDATE>>().swap(Ivr_Updates);
    Ivr_Ypp_In = Ivr_Ypp_Out = Ivr_Qdelete = Ivr_Oinsert = nullptr;
}

void Mgo_Free_Other_Tables() {
    free_array(&Mgo_Kept_Sets);
    BV_Destroy(Sr_Placed_TNs);
    Sr_Placed_TNs = nullptr;
    free_lists(&Sr_Shadow_TNs);
    free_lists(&Sr_Shadow_Rgns);
}

void Mgo_Widen_Expr_Tables(int32_t need, int32_t bits) {
    widen_array(&Mgo_Kept_Sets, need, bits);
    widen_array(&Ivr_Cand_Sets, need, bits);
    // The increments are looked up by the expression numbers that new TNs get.
    if (Mgo_Incr_TN && need > Mgo_Expr_Words) {
        grow_words(&Mgo_Incr_TN, Mgo_Expr_Words, bits);
        grow_words(&Mgo_Incr_Tree, Mgo_Expr_Words, bits);
        Mgo_Expr_Words = bits;
    }
}

void Mgo_Widen_TN_Tables(int32_t tn_bits) {
    if (Sr_Placed_TNs && Sr_Placed_TNs->nbits < tn_bits) BV_Resize(Sr_Placed_TNs, tn_bits, 0);
    widen_array(&Hoist_Stored, tn_bits, tn_bits);
    for (ARY *a : {&Sr_Shadow_TNs, &Sr_Shadow_Rgns})
        if (a->lists && a->count < uint32_t(tn_bits)) ARY_Change_Size(a, uint32_t(tn_bits));
}
