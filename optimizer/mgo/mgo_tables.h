// The work tables that Main_Global_Opt makes for the steps that follow its decisions: the
// application of the decisions with strength reduction, the replacement of loop induction
// variables and the hoisting of loads across iterations. Main_Global_Opt makes them before the
// application and frees them when its domain is done; the steps fill and read them. A table that
// its switch leaves out stays null or empty, so a reader tests it before use.
//
// Widths: "by expression" tables have one bit or entry per expression number of the domain
// (Fsa_Top->tncnt + 1 at first, widened by mgo_grow_for_new_tn); "by TN" tables one per TN number
// below Max_TNcnt (grown with it); "by region" tables one entry per region number (Rgn_Count).
#pragma once
#include <cstdint>
#include <vector>

#include "core/support/bitvec.h"
#include "core/support/lists.h"

struct INSCH;
struct TN;
struct ND;

// --- The application of the decisions --------------------------------------------------------
// By region, by expression: the expressions whose insertion and deletion the application
// cancelled because the computation would only move within a straight stretch; read again when
// code is moved into a pre-header. Not made under -tt26,0x40 (base null).
extern BV_ARRAY Mgo_Kept_Sets;
// By expression (Mgo_Expr_Words entries, zero at first): the increment of a derived expression,
// as the TN that holds it and its source tree; computed once and reused by every update.
extern TN **Mgo_Incr_TN;
extern ND **Mgo_Incr_Tree;
extern int32_t Mgo_Expr_Words;

// --- Induction-variable replacement (made when Mgo_Do_IVR) ---------------------------------------
// By region, by expression: the candidate derived expressions of the region.
extern BV_ARRAY Ivr_Cand_Sets;
// One update of a strength-reduced temporary placed for replacement: the chain cell of the
// inserted update, the induction step (register copy) it follows, the derived expression.
struct IVR_UPDATE {
    INSCH *cell;
    INSCH *step;
    int32_t expr;
};
// By region: the updates in the order they were placed.
extern std::vector<std::vector<IVR_UPDATE>> Ivr_Updates;

// --- Hoisting of loads across iterations (made when Mgo_Do_Hoist) ---------------------------------
// By region: the updates i = i op c recorded as the region's steps (chain cells of the updates).
extern std::vector<std::vector<INSCH *>> Hoist_Steps;
// By region: the recorded loads (chain cells) and, in parallel, the block number of each.
extern std::vector<std::vector<INSCH *>> Hoist_Loads;
extern std::vector<std::vector<int32_t>> Hoist_Load_BBs;
// By region, by TN: the TNs that a store of the region or of a region nested in it may modify.
extern BV_ARRAY Hoist_Stored;
// Mgo_Loads_Recorded (mgo_data.h) says whether any load was recorded.

// --- Strength reduction (made when Mgo_Do_SR) -----------------------------------------------------
// By TN: the TNs placed so far in the current block.
extern BV *Sr_Placed_TNs;
// By TN (Max_TNcnt lists): for a derived expression's TN, its shadow TN numbers, the last
// current, and in parallel the region number each shadow was made for.
extern ARY Sr_Shadow_TNs;
extern ARY Sr_Shadow_Rgns;

// Makes the tables of one domain (step 6 of Main_Global_Opt): `width` bits by expression.
void Mgo_Make_Tables(int32_t width);
// Each frees one group; freeing a freed group does nothing.
void Mgo_Free_Incr_Words();
void Mgo_Free_Hoist_Tables();
void Mgo_Free_IVR_Tables();
void Mgo_Free_Other_Tables();  // the kept sets and the strength-reduction tables
// The growth of mgo_grow_for_new_tn: each table by expression (the kept sets, the candidate sets
// of replacement, the two word arrays) narrower than `need` entries grows to `bits`; the tables
// by TN to `tn_bits` (sets and list arrays).
void Mgo_Widen_Expr_Tables(int32_t need, int32_t bits);
void Mgo_Widen_TN_Tables(int32_t tn_bits);
