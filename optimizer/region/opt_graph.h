// The optimizer's own flow graph of the current unit: a block table by optimizer number (0 the
// dummy entry, 1 .. n the real blocks in chain order, n + 1 the dummy exit, made blocks above),
// predecessor and successor lists by number, the region records and tables that the region
// analysis fills, and the optimizer's work storage by stage.
#pragma once
#include <cstdint>

#include "core/support/lists.h"

struct BB;
struct BV;
struct TN;
struct INS;
struct ND;

// Block flag bits of the optimizer's graph (the low bits belong to the IR).
enum : uint32_t {
    BBF_PH_SINGLE_PRED = 0x2000,     // the single predecessor of a PH (RGNS domain)
    BBF_SAFE = 0x4000,               // executed on every iteration of its region
    BBF_PREHOLDER = 0x8000,          // real block made in front of a region header
    BBF_POSTHOLDER = 0x10000,        // real block made behind a region exit
    BBF_ENTRY_BOUND = 0x20000,       // placement: Xpp_In fixed empty (flow-sensitive analysis)
    BBF_EXIT_BOUND = 0x40000,        // placement: Xpp_Out fixed empty (and Xpp_In for a PE)
    BBF_INNERMOST = 0x80000,         // block of an innermost region
    BBF_PROPER = 0x100000,           // block of a proper region
    BBF_PROPER_HDR = 0x200000,       // header of a proper region
    BBF_IMPROPER_HDR = 0x400000,     // header of an improper region
    BBF_LATCH = 0x800000,            // source of a back edge
    BBF_RGN_EXIT = 0x1000000,        // exit block of a region
    BBF_GRAPH_EXIT = 0x2000000,      // a RETURN block
    BBF_PH = 0x4000000,              // made block standing for a nested region
    BBF_PE = 0x8000000,              // made block standing for an exit of a region
    BBF_DUMMY_ENTRY = 0x10000000,
    BBF_DUMMY_EXIT = 0x20000000,
};

// Region flags.
enum : uint16_t {
    RGNF_PROPER = 0x1, RGNF_IMPROPER = 0x2, RGNF_OAR = 0x4, RGNF_DAR = 0x8, RGNF_OCR = 0x10,
    RGNF_INNERMOST = 0x20, RGNF_DO = 0x40, RGNF_CALLS = 0x80, RGNF_COND = 0x100, RGNF_MULTI_EXIT = 0x200,
};

struct RGN {
    RGN *nextrgn;
    RGN *prevrgn;
    int16_t rgnnum;
    int16_t parntrgnnum;
    int16_t outerrgnnum;
    int16_t rgnlev;
    uint16_t flags;
    int32_t tncnt;
    int32_t bbcnt;
    int32_t allbbcnt;
    int32_t hdrbbnum;
    int32_t lastbbnum;
    int32_t phbbnum;
};

// --- The graph (stage 1) --------------------------------------------------------------------
extern BB **Opt_BB_Table;        // block by optimizer number
extern int32_t Opt_BB_Table_Size;
extern ARY Pred_BBs;
extern ARY Succ_BBs;
extern int32_t Cur_PHEnum;       // the last number handed out
extern int32_t Cur_BBcnt;        // numbers in use (0 .. Cur_BBcnt - 1) after the region analysis
extern int32_t Opt_No_Exit;      // set by the caller, cleared by the graph builder at a RETURN
extern int32_t Opt_Real_BBs;     // n of the current graph
extern BB *Opt_Last_Real_BB;     // the chain is cut behind it on release

// --- Regions (stages 2, 3) ------------------------------------------------------------------
extern RGN **Rgn_Table;
extern RGN *Root_RGN;
extern int32_t Rgn_Count;        // regions including region 0
extern int32_t Last_Rgn_Num;
extern int32_t *Rgn_BBs;         // region slices, each header first, in the final numbering
extern ARY Rgn_Exits;            // by region: its PE blocks; list 0 the dummy exit
extern ARY Rgn_Latch_Pairs;      // by region: latch, header, latch, header ... (final numbers)
extern int32_t *BB_Rgn;          // by final number: the region whose slice holds the block
extern int32_t *PE_Origin;       // by final number: for a PE the block whose exit it stands for
extern int32_t *PH_Region;       // by final number: for a PH the region it stands for, else -1
extern int32_t *New_To_Old;      // by final number: the number before the analysis, -1 for made
extern int32_t Made_BBs;         // blocks made by the analysis (holders, PH and PE blocks)
extern int32_t Holder_BBs;       // of them pre- and post-holders

// --- Storage stages -------------------------------------------------------------------------
void Opt_Alloc_Stage(int32_t stage, int32_t size);
void Opt_Free_Stage(int32_t stage);
void Opt_Alloc_Stage_Sets(int32_t stage, int32_t first_bb, int32_t last_bb, int32_t tn_count);
void Opt_Free_Stage_Sets(int32_t stage);
// The vectors of one family of a stage's sets (index: the singles first, then the arrays of
// zeros, then the arrays of ones, in allocation order), one per block of the range; null when
// not held. A family can be released alone.
BV **Opt_Stage_Family(int32_t stage, int32_t index);
void Opt_Free_Stage_Family(int32_t stage, int32_t index);
// The families of stage 6 share one record among the vectors that hold only the family's
// background (the fill it was made with). A caller about to change vector `index` of a family
// takes it with Opt_Own_Vector, which gives it a record of its own first; Opt_Settle_Vector
// lets it share again once it holds the background only. Both take any family: the vectors of
// the other stages are always their own.
BV *Opt_Own_Vector(BV **family, int32_t index);
void Opt_Settle_Vector(BV **family, int32_t index);
// The driver's two TN maps of stage 5 (Max_TNcnt entries each): TN number to expression number
// and back, identity in whole-graph mode.
extern int32_t *Opt_TN_Expr;
extern int32_t *Opt_Expr_TN;
extern int32_t Opt_Map_Size;
// Bytes held by the stages now (tests: nothing is left behind).
int64_t Opt_Stage_Bytes();

// --- The graph ------------------------------------------------------------------------------
// -1, or the number of the first block whose ending type is outside 1 .. 6.
int32_t Build_Opt_Flowgraph(int32_t n);
// 1 when every block of the graph is reached from the dummy entry.
int32_t Opt_Graph_Connected();
void Opt_Build_DFS_Orders(int32_t entries, int32_t exits);
// Adds the edge a -> b (each list without duplicates).
void Opt_Add_Edge(int32_t a, int32_t b);
// The next made-block number; every table grows by 256 entries when it reaches the table size.
int32_t Opt_Next_Number();
// The successors of a block as its ending gives them, in the builder's order (exit = the dummy
// exit's number, used for RETURN).
void Opt_Ending_Succs(BB *bb, int32_t exit, void (*add)(void *ctx, BB *target), void *ctx);

ND *TN_Value_Tree(TN *tn);
// The flow-free analysis's recording of instructions, searched by Forget_INS.
extern int32_t FFA_Recording;
extern INS **FFA_Recorded;
extern int32_t FFA_Recorded_Count;
void Forget_INS(INS *ins);

// --- Region analysis ------------------------------------------------------------------------
// 1 when a region without exit was found.
int32_t cfa_find_regions_entry(int32_t mode);
int32_t find_regions();
void cfa_order_and_nest(int32_t mode);
// Test seams for the two internal errors (never reached by a program).
extern int32_t Cfa_Test_Count_Skew;
extern int32_t Cfa_Test_Header_Skew;

// Back to the start of a run (tests).
void Opt_Graph_Reset();
