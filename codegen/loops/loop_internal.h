// What the steps of the simple loop rewriting share (single_bb_loops.cpp and the loop_*.cpp
// files): the loop being looked at, the three sets over TN numbers, the induction-variable
// records and the small questions every step asks about a TN. The pass works on the IR cells of
// one unit before global detection; nothing here lives beyond one call of the pass.
#pragma once
#include <cstdint>

struct BB;
struct BV;
struct INS;
struct INSCH;
struct TN;

// A memory access of the latch addressed through an induction variable. Cells are pointers,
// which the integer lists cannot hold on this host, so the accesses chain in the pass arena.
struct IV_ACCESS {
    INSCH *cell;
    IV_ACCESS *next;
};

struct IV_REC {
    TN *iv;               // null once the record is dropped
    TN *step;             // a literal or a TN the loop does not change
    INSCH *update;        // the cell iv = iv + step
    IV_REC *next;
    IV_ACCESS *accesses;  // the last in program order first
    int32_t used_other;   // read by a cell that is neither load nor store, or by the ending
    int32_t used_value;   // ... by such a cell that is not a copy, or compared with a changing TN
    int32_t read_by_cell; // read by some cell other than its accesses and its update
};

// The loop of the current block and the pass's sets. P is remembered from block to block.
struct LOOP_STATE {
    BB *pre;                  // P: falls or branches into the loop
    BB *entry;                // L: P's successor one level deeper
    BB *latch;                // b: branches back to L (b = L for one block)
    int32_t blocks;           // blocks from L to b
    int32_t side_exit;        // a block before b returns or leaves the loop
    BB *exit;                 // E: b's next block when only the loop reaches it
    BV *defined;              // TNs written in b; their complement once records exist
    int32_t defined_inverted; // defined holds the invariant set
    int32_t defined_complete; // the walk that filled defined saw every cell of b
    BV *ivs;                  // TNs of the live records
    BV *copies;               // scratch of the walk that lets accesses use the variable
    int32_t set_bits;         // size of the three sets; TNs numbered beyond were made since
    IV_REC *records;
    int32_t record_count;
    int32_t negated_sub;      // a subtract of a literal became an add of its negation
    int32_t conversions;      // count loops made by this call of the pass
};
extern LOOP_STATE Loop_Pass;

// The pass's start (the sets, the ".any.int." tree, the block numbers and flow lists, nothing
// remembered) and end (lists and sets freed); the driver calls them around its walk.
void Loop_Pass_Begin();
void Loop_Pass_End();

// The steps, in the order the pass calls them.
BB *Find_Loop(BB *x);
void Find_Induction_Vars(BB *b);
IV_REC *Note_Induction_Var(INSCH *cell);
int32_t Swap_Add_Copy(INSCH *cell);
void Forward_Stored_Value(INSCH *cell);
int32_t Collect_IV_Accesses(BB *b, BB *P);
int32_t Use_Update_Forms(IV_REC *r, BB *b, BB *P);
void Restore_Negative_Adds(BB *b, BB *P);
void Convert_To_Count_Loop(BB *b, BB *P);
TN *Build_Trip_Count(INSCH *I, INSCH *D, TN *v, TN *limit, BB *b, BB *P, int32_t swapped);

// Editing helpers.
int32_t TN_Unchanged_In_Range(TN *tn);
INS *Make_Add_Const_INS(TN *x, int32_t c, TN *target);
void Append_Add_Const(BB *bb, int32_t c, TN *x, TN *target);
// A new instruction writing a new 4-byte TN (its defining instruction), appended to the block.
INS *Loop_Append_New(BB *bb, int32_t opcode, TN *a, TN *b);
// Puts ins into the cell; a result whose defining instruction was the cell's old one follows it
// when the result stays the same TN, and keeps no definition otherwise.
void Loop_Set_Cell_INS(INSCH *cell, INS *ins);
// 1 when the cell's instruction writes tn.
int32_t Loop_Cell_Writes(const INSCH *cell, const TN *tn);
// 1 when the cell's instruction reads tn among its operands.
int32_t Loop_Cell_Reads(const INSCH *cell, const TN *tn);

// Questions about TNs.
int32_t Loop_Is_Number(const TN *tn);             // a literal with a numeric value
int32_t Loop_Written_In_Latch(TN *tn);            // by the set, or by searching b
int32_t Loop_Written_In_Loop(TN *tn);             // in b, or in a block from L up to b
int32_t Loop_Invariant(TN *tn);                   // a literal, or not written in b
int32_t Loop_Same_Operand(const TN *a, const TN *b);  // the same TN, or literals of one value

// Whether an opcode loads, or stores.
int32_t Loop_Is_Load(int32_t opcode);
int32_t Loop_Is_Store(int32_t opcode);
int32_t Update_Form_Opcode(int32_t opcode);
// 1 for the update form of a load, 2 for that of a store, 0 for any other opcode.
int32_t Loop_Update_Form_Kind(int32_t opcode);

// What a counted loop needs to know of the integer conditions 1 ("==") to 10 ("u<="); their
// inverse and swapped forms are the block endings' condition table's.
struct LOOP_COND {
    int32_t cond;
    int32_t direction;  // 1 counts up, -1 counts down, 0 neither
    int32_t inclusive;
    int32_t is_unsigned;
};
const LOOP_COND *Loop_Cond(int32_t cond);
