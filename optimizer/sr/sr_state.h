// The state strength reduction keeps for one application of the decisions, shared by the files
// of optimizer/sr/: the regions' strength-reduced sets, the step chains of the shadows, the
// pending queue, the active steps and TNs, and the liveness of derived uses. Also the small
// guarded lookups every file uses, so that a table that is missing or too short reads as empty.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "core/support/bitvec.h"
#include "core/support/lists.h"

struct BB;
struct INS;
struct INSCH;
struct TN;

// A pending entry: an instruction waiting until its operands' shadows are placed, or a
// candidate TN waiting to be processed once it is placed or available on entry.
enum : int32_t { SR_DONE = 0, SR_WAIT_INS = 1, SR_WAIT_TN = 2 };
struct SR_PENDING {
    INS *ins;
    int32_t tn;
    int32_t expr;
    int32_t state;
    int32_t region;
    int32_t active;
};

// A step (register copy into a stepped variable) that the candidate chain being processed
// depends on, with the depth of the chain at which it was entered.
struct SR_ACTIVE_STEP {
    INSCH *step;
    int32_t depth;
};

// Flags of process_ebcand_or_ccand.
enum : int32_t {
    SR_DERIVED = 1,  // called for a candidate built on one just given a shadow
};

struct SR_STATE {
    std::vector<std::set<int32_t>> reduced;           // by region: candidate TNs given a shadow there
    std::map<int32_t, std::vector<int32_t>> chains;   // shadow TN -> TNs back to the stepped variable
    std::map<int32_t, int32_t> shadow_active;         // shadow TN -> active step it was made under
    std::vector<SR_PENDING> pending;
    std::vector<SR_ACTIVE_STEP> active_steps;
    std::vector<int32_t> active_tns;
    std::vector<std::set<int32_t>> step_values;       // by region: step values whose placement was noted
    std::vector<std::set<int32_t>> update_seen;       // by region: expressions with an update met
    std::vector<std::set<int32_t>> no_hoist;          // by region: expressions whose updates are not recorded
    std::map<std::tuple<int32_t, int32_t, int64_t>, TN *> incr;  // (region, expression, amount) -> increment
    int32_t placed_bb = -1;                           // the block Sr_Placed_TNs describes
    // Candidates of the current block whose value only their shadow holds so far: a reader
    // placed after the shadow's initialisation gets the value copied out first.
    std::map<int32_t, TN *> shadow_only;
    int32_t first_tn = 0;                             // Current_TN when the set-up ran
    bool made = false;
};
extern SR_STATE Sr;

// Guarded lookups.
TN *Sr_TN(int32_t n);
bool Sr_In(const BV *s, int32_t n);
bool Sr_In_Rgn(BV_ARRAY *a, int32_t r, int32_t n);
BV *Sr_Rgn_Set(BV_ARRAY *a, int32_t r);
LIST *Sr_List(ARY *a, int32_t i);
bool Sr_List_Has(ARY *a, int32_t i, int32_t v);
std::vector<int32_t> Sr_List_Values(ARY *a, int32_t i);
BB *Sr_BB(int32_t n);
int32_t Sr_Num(const TN *t);
bool Sr_Is_Add(int32_t op);
bool Sr_Is_Sub(int32_t op);
bool Sr_Is_Mul(int32_t op);
bool Sr_Is_Copy(int32_t op);

// The rows of the by-region tables exist for region r.
void Sr_Room(int32_t r);
// The current shadow of candidate TN t made for region r or, failing that, for the nearest
// region enclosing r that has one; null without.
TN *Sr_Shadow(int32_t t, int32_t r);
// Enters shadow T of candidate t made for region r.
void Sr_Add_Shadow(int32_t t, TN *T, int32_t r);
// The block whose placed TNs Sr_Placed_TNs holds (the application clears it per block).
void Sr_Enter_Block(BB *bb);
bool Sr_Placed(int32_t t);
void Sr_Mark_Placed(int32_t t);
// The operand of candidate d that holds its base (the side Rgn_Cand_Inv_First does not name).
TN *Sr_Base_Of(INS *def, int32_t d, int32_t r);
TN *Sr_Inv_Of(INS *def, int32_t d, int32_t r);
// For a copy-derived candidate v of region r (a variable a register copy assigns from a
// candidate), the candidate it is copied from; null otherwise.
TN *Sr_Copy_Source(int32_t v, int32_t r);
// The limits, narrowed by Sr_Test_Limits.
int32_t Sr_Pending_Limit();
int32_t Sr_Active_TN_Limit();
int32_t Sr_Active_Step_Limit();
int32_t Sr_Shadow_Limit();
// Expression e is in the block's decision vector (null family reads as empty).
bool Sr_Decided(BV **family, int32_t bb, int32_t e);

// Places the register copy shadow -> operand in front of a reader when the operand is a candidate
// given a shadow for region r that bb has not placed yet (or one whose only value is its shadow's).
void Sr_Copy_Out_Operand(TN *o, int32_t r, BB *bb);
