// State the simple binder's files share while one block is bound: the entry table, the call
// marker, the careful flag, the block's spill homes and the small queries over the machine list
// that the register choice, eviction and the finishing pass all ask.
#pragma once
#include <cstdint>
#include <vector>

#include "regalloc/shared/regset.h"

struct BB;
struct CGINS;
struct ND;
struct TN;

// A TN bound live on entry (dedicated TNs excluded): its register on entry and the cycle of its
// last use before its first definition in the block (-1 when none).
struct SIMPLE_ENTRY {
    TN *tn;
    int32_t reg;
    int32_t last_use;
    int32_t work;
};

// A spill home the binder made in this block, with the reload it last built from it.
struct SIMPLE_HOME {
    TN *tn;
    ND *home;
};

struct SIMPLE_BLOCK {
    BB *bb;
    std::vector<SIMPLE_ENTRY> entries;
    std::vector<SIMPLE_HOME> homes;
    CGINS *call_marker;    // nearest call above the current point
    CGINS *current;        // the instruction being bound
    CGINS *reload_point;   // where a live-out value evicted without a later use is reloaded
    int32_t careful;
    int32_t released_reg;  // register the current instruction's result released, 0 none
    REGSET non_parm_regs;  // strict mode: registers named by no PARM TN of the block
    REGSET ira_kept;       // the registers every call of the block leaves alone
};

extern SIMPLE_BLOCK Simple_Block;
// Strict mode: every register overlapping a parameter or result register of the convention.
extern REGSET Simple_Parm_Overlap;
// The registers a call may change (complement of Call_Preserved_Regs).
extern REGSET Simple_Volatile_Regs;

// The register the TN holds during binding (its allocator word), 0 none.
int32_t Simple_TN_Reg(const TN *tn);
void Simple_Set_TN_Reg(TN *tn, int32_t reg);

// The register class the binder chooses from: the one expansion recorded, else the rclass.
int32_t Simple_TN_Class(const TN *tn);
// 1 when the class holds neither general nor floating registers (count, link and condition
// registers), whose values branches and moves may read without naming them.
int32_t Simple_Special_Class(const TN *tn);
int32_t Simple_Cycle(const CGINS *cg);
int32_t Simple_Refers_To(const CGINS *cg, const TN *tn);
int32_t Simple_Uses(const CGINS *cg, const TN *tn);
int32_t Simple_Is_Copy(const CGINS *cg);
int32_t Simple_Is_Zero_TN(const TN *tn);
int32_t Simple_Is_Asm_Call(const CGINS *cg);
// The instruction above cg defining tn (the first half of a split pair), or null.
CGINS *Simple_Prev_Def(CGINS *cg, const TN *tn);
// The other half of a split pair, or null.
CGINS *Simple_Pair_Mate(CGINS *cg);
// The register of a pair register row that holds the high word (or the low word) of its value;
// reg itself when it is no pair.
int32_t Simple_Pair_Component(int32_t reg, bool high);
SIMPLE_ENTRY *Simple_Find_Entry(const TN *tn);
// 1 when a call lies between def (the block start when null) and the current point.
int32_t Simple_Call_Between(const CGINS *def);

// The references above the current point, kept per TN as the walk goes up (simple_refs.cpp).
// Block set-up forgets them; the walk tells when it reaches an instruction, links one in or
// unlinks one.
void Simple_Refs_Reset();
void Simple_Refs_Pass(CGINS *cg);
void Simple_Refs_Inserted(CGINS *cg);
void Simple_Refs_Removed(CGINS *cg);
// The cycle of tn's nearest reference above the current point, -1 when none.
int32_t Simple_Prev_Ref_Cycle(const TN *tn);
// Simple_Prev_Def for from the current instruction or a definition of tn above it.
CGINS *Simple_Prev_Def_Near(CGINS *from, const TN *tn);

// Register choice (simple_choose.cpp).
int32_t Simple_Choose_Reg(TN *tn, int32_t preferred, int32_t at_result);
int32_t Simple_Pick_Victim(TN *tn, int32_t rclass, int32_t across_call);
void Spill_Across_Calls(TN *tn, CGINS *def);

// Eviction (simple_evict.cpp).
void Simple_Evict_Overlapping(int32_t reg, const TN *keep);
void Simple_Evict(TN *owner, int32_t reg);
ND *Simple_Block_Home(TN *tn, int32_t make);
CGINS *Simple_Insert_Reload(TN *tn, ND *home, CGINS *before, int32_t reg);
CGINS *Clone_CGINS_Before(CGINS *first, CGINS *before);
void Simple_Insert_Spill(TN *tn, ND *home, CGINS *def);
void Simple_Note_Entry_Use(TN *tn, int32_t cycle);

// Finishing pass (simple_finish.cpp).
void Simple_Finish_BB(BB *bb);
