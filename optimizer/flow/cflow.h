// The pieces of the flow-graph clean-up that block reordering shares and that tests call one by
// one: the per-call tables by block number (pass arena), the label tests, the change flag, and
// the single steps of a clean-up pass. Compress_BBs (compress.h) is the one entry that other
// phases call.
#pragma once
#include <cstdint>

struct BB;
struct TN;

// BB_flag and BB_moreflag bits that the clean-up and reordering read or set.
enum : uint32_t {
    CFB_ENTRY = 0x1,
    CFB_DELETED = 0x2,
    CFB_CONTENTS = 0x8 | 0x20,  // received instructions, holds a call: facts about the contents
    CFB_NO_ABSORB = 0x10,       // may not absorb its successor
    CFB_RET_BOUND = 0x40,       // return-bound mark of reordering
    CFB_KEEP = 0x200,           // emptied instead of removed, never moved
    CFB_PLACEHOLDER = 0x400,    // emptied: a GOTO without target
};
enum : uint32_t {
    CFM_MERGE_CLASS = 0x20,     // merge partners agree in it; with an address-taken label it stops bypassing
    CFM_PLACE_BEFORE = 0x80,    // placed only before a block that has it too
    CFM_DEAD = 0x800,           // on Dead_BBs
};

// Tables by block number, BB_Count rows, rebuilt by cflow_index_bbs; they live in the pass arena
// and are gone once Compress_BBs or Reorder_BBs returns.
extern BB **BB_By_Number;   // the block with that number, or null
extern BB **BB_Chain_Pred;  // the block before it in the chain, null for the first

// Set by every step that alters an ending, a target, the chain or a block's contents.
extern int32_t Cflow_Changed;
// Set when a block left the chain during the current Compress_BBs call.
extern int32_t Compress_Removed_Blocks;

// A branch condition of two known 32-bit values: 1 true, 0 false, -1 for a condition the values
// do not decide. Conditions 1 to 10 are always decided.
int32_t Compare_Known_Values(int32_t cond, int32_t x, int32_t y);

// Conditions 1 to 10 of two known integers of one width, each given sign-extended and
// zero-extended: 1 true, 0 false.
int32_t Compare_Int_Condition(int32_t cond, int64_t sx, int64_t sy, uint64_t ux, uint64_t uy);

// Conditions 11 to 34 of two known floating values, neither a NaN (so every form of a test, the
// negated and unordered ones too, agrees with its plain relation): 1 true, 0 false.
int32_t Compare_Float_Condition(int32_t cond, double x, double y);

// Raises BB_Count above the highest block number of the chain (never lowers it) and fills the
// two tables. A chain with a number below 1 or a number given twice is numbered 1 .. n first, so
// that the tables never mix up two blocks.
void cflow_index_bbs();
// Forgets the tables; called after the pass arena was released.
void cflow_forget_tables();

// Label tests of a block (false when it has no label).
bool BB_Label_Pinned(const BB *bb);         // never bypassed, merged into its predecessor or moved
bool BB_Label_Addr_Taken(const BB *bb);     // a target of VARGOTOs without a table
bool BB_Label_Must_Survive(const BB *bb);   // kept on Dead_BBs when its block is removed
bool BB_Label_Entered(const BB *bb);        // entered from outside the routine
bool BB_Label_Root(const BB *bb);           // reached from outside the graph's edges

// Makes bb a GOTO to target (its other exit words cleared).
void cflow_make_goto(BB *bb, BB *target);
// Empties a block that must stay: every instruction but the scope markers goes, and it becomes
// a placeholder GOTO without target (BB_flag 0x400). 1 when that changed it.
int32_t cflow_empty_bb(BB *bb);

// Known integer value of a TN for branch folding (fold.cpp); with_bor allows OP_BOR of two
// known values.
bool cflow_known_value(const TN *tn, int32_t *value, bool with_bor);

// The steps of one clean-up pass and their helpers.
BB *skip_empty_gotos(BB *target);
int32_t fold_known_logif(BB *bb);
int32_t fold_known_vargoto(BB *bb);
void delete_empty_branches();
void mark_reachable(uint8_t *reachable);
void delete_unreachable_branches();
void merge_bb_into(BB *bb, BB *t);
void delete_merge_branches();

// 1 while numbered switch 52 restricts merging to targets that end in GOTO (read once per call).
extern int32_t Merge_Only_Gotos;
