// The pieces of branch merging that its files share and that tests call one by one: the tests of
// a block's ending, the block-number table and lists of one repetition, the known-value query,
// the diamond merge and the block queries it is made of.
#pragma once
#include <cstdint>
#include <vector>

struct BB;
struct INS;
struct TN;

// --- Tests of a LOGIF ending --------------------------------------------------------------------

// The second operand is zero: the unit's 4-byte literal 0, the zero TNs or a literal of value 0.
bool BM_Zero_Operand(BB *b);
// The first operand is no floating value.
bool BM_Integer_Test(BB *b);
// A condition that may count as repeating or inverting another: 1 to 51 without "--bne0",
// which also counts the loop down.
bool BM_Repeatable_Cond(int32_t cond);
// b repeats the test of a (same operands; the same condition, or one whose inverse is a's).
bool BM_Same_Or_Inverse_Test(BB *a, BB *b);

// Chaining passes until one changes nothing (or the bound is met); 1 when a target moved.
int32_t BM_Chain_Targets();

// --- One repetition's lists ---------------------------------------------------------------------

// The blocks by number after BM_Build_Lists.
extern std::vector<BB *> BM_By_Number;
// Numbers the chain 1 .. n, builds the predecessor and successor lists (which may remove
// blocks nothing reaches) and the table by number.
void BM_Build_Lists();
// Frees both lists and forgets the table.
void BM_Free_Lists();
// The block a list entry names, or null.
BB *BM_Block(int32_t id);

// --- Known values -------------------------------------------------------------------------------

// Forgets every answer: each question (a TN at the end of a block) starts afresh.
void Known_Value_Memo_Clear();
// The memo and the walk's stack freed (tests).
void Known_Value_Reset();
// Whether t is known zero or known nonzero once the last instruction of x has run; 1 when known,
// with *nonzero set.
int32_t Known_Value_At_End(TN *t, BB *x, int32_t *nonzero);
// What the edge from pred to x alone tells about t: 1 when pred's own test of t against zero
// decides it on that edge, with *nonzero set; 0 when the edge tells nothing (the value at the end
// of pred then holds on it).
int32_t Edge_Known_Nonzero(TN *t, BB *pred, BB *x, int32_t *nonzero);

// --- Merging ------------------------------------------------------------------------------------

// Off while trace kind 25 bit 0x40 is on; 1 when any diamond was merged.
int32_t Merge_Adjacent_Branches();
// Merges the if-else shape ending at b into the one that a's test opens; 1 when merged.
int32_t Merge_Diamonds(BB *a, BB *b);

// --- Block queries ------------------------------------------------------------------------------

// The last instruction of b that writes t (its result, or the destination of an OP_REGCOPY);
// null when none does or t is a literal.
INS *Block_Defines_TN(BB *b, TN *t);
// 1 when an instruction of b, or its ending, reads t.
int32_t Block_Uses_TN(BB *b, TN *t);
// With strong 0: 1 when b loads, stores, calls or has a volatile access or a machine
// instruction without result. With strong 1 the plain loads do not count.
int32_t Block_Touches_Memory(BB *b, int32_t strong);
// 1 when x's instructions may not move behind y's: a destination of x that y writes or reads,
// or a destination of y that x reads.
int32_t Blocks_Conflict(BB *x, BB *y);
// 1 when the predecessors of b are exactly x and y (one block when they are the same).
int32_t Preds_Are(BB *b, BB *x, BB *y);
// Puts the instructions of source at the start or the end of destination in their order; the
// scope markers leave source, the other cells stay behind for the clean-up to drop with it.
void Move_Block_Code(BB *source, BB *destination, int32_t at_start);

// --- Counters (tests) ---------------------------------------------------------------------------

struct BRANCH_MERGE_STATS {
    int32_t chained;         // targets moved past a repeated test
    int32_t decided;         // zero tests that became GOTOs
    int32_t merged;          // diamonds merged
    int32_t repetitions;     // passes over the survey, summed over calls
    int32_t limit_reached;   // times a chaining or repetition limit stopped the work
};
extern BRANCH_MERGE_STATS Branch_Merge_Stats;
