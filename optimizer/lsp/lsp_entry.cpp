// Limited_Software_Pipelining: the step's storage and the order of its steps.
#include "optimizer/lsp/lsp_data.h"
#include "optimizer/opt_phases.h"

BV_ARRAY Lsp_In = {}, Lsp_Out = {}, Lsp_Use = {}, Lsp_Def = {}, Lsp_Cands = {};
std::vector<std::vector<int32_t>> Lsp_Seg_Ends;
std::vector<INSCH *> Lsp_Last_Cell;

// Not built yet: nothing moves.
void Limited_Software_Pipelining(int32_t, int32_t) {}
void Lsp_Fill_Local_Sets() {}
void Region_Live_Sets() {}
void LSP_Select() {}
void LSP_Apply(int32_t, int32_t) {}
void Lsp_Reset() {}
