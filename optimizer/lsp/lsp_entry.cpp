// Limited_Software_Pipelining: the step's storage and the order of its steps. The four block
// arrays exist only while the step runs; the candidate sets, the segment ends and the last cells
// are made by LSP_Select and released with them.
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/lsp/lsp_data.h"
#include "optimizer/opt_controls.h"
#include "optimizer/opt_phases.h"

BV_ARRAY Lsp_In = {}, Lsp_Out = {}, Lsp_Use = {}, Lsp_Def = {}, Lsp_Cands = {};
std::vector<std::vector<int32_t>> Lsp_Seg_Ends;
std::vector<INSCH *> Lsp_Last_Cell;
std::vector<LSP_MOVE> Lsp_Moves;
void (*Lsp_Observer)(int32_t point) = nullptr;

namespace {

void release() {
    for (BV_ARRAY *a : {&Lsp_In, &Lsp_Out, &Lsp_Use, &Lsp_Def, &Lsp_Cands})
        if (a->base) BV_Array_Free(a);
    Lsp_In = Lsp_Out = Lsp_Use = Lsp_Def = Lsp_Cands = BV_ARRAY{};
    Lsp_Seg_Ends.clear();
    Lsp_Last_Cell.clear();
}

}  // namespace

void Limited_Software_Pipelining(int32_t headers_only, int32_t interleaved) {
    Lsp_Moves.clear();
    if (!Root_RGN || !Rgn_Table || Rgn_Count <= 1 || !Opt_BB_Table) return;
    release();
    // One vector per block of the final numbering; the solver wants one for every number in use.
    int32_t blocks = Root_RGN->allbbcnt > Cur_BBcnt ? Root_RGN->allbbcnt : Cur_BBcnt;
    if (blocks < 1) blocks = 1;
    int32_t bits = Current_TN > 2 ? Current_TN : 2;
    for (BV_ARRAY *a : {&Lsp_In, &Lsp_Out, &Lsp_Use, &Lsp_Def}) BV_Array_Init(a, 0, uint32_t(blocks), bits, 0);
    // The optimizations before this step made TNs; the flow-free sets that LSP_Select reads must
    // hold them.
    if (Rgn_Inv.base && Rgn_Inv.count && Rgn_Inv.base[0].nbits < Current_TN) ffa_resize_tn_sets(Current_TN);
    if (Current_TN <= Max_TNcnt) ffa_grow_max_tables(Max_TNcnt);
    Lsp_Fill_Local_Sets();
    Region_Live_Sets();
    BACKWARD_SETS sets = {&Lsp_In, &Lsp_Out, &Lsp_Use, &Lsp_Def};
    Region_Backward_Dataflow(Root_RGN->rgnnum, 1, sets);
    LSP_Select();
    if (Lsp_Observer) Lsp_Observer(LSP_AT_SELECT);
    LSP_Apply(headers_only, interleaved);
    if (Lsp_Observer) Lsp_Observer(LSP_AFTER_APPLY);
    release();
}

void Lsp_Reset() {
    release();
    Lsp_Moves.clear();
    Lsp_Observer = nullptr;
}
