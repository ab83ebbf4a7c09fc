// Block endings: the branch-condition table, the branch opcodes by condition, the label TNs of
// blocks, and the branches, returns and variable gotos that end a block's machine list.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;
struct TN;

// One row per branch condition 0..51: the condition, its swapped form (operands exchanged), its
// inverse and its compare-with-zero form; 0 means none.
struct COND_ROW {
    int16_t cond;
    int16_t swapped;
    int16_t inverse;
    int16_t with_zero;
};
constexpr int32_t COND_TABLE_ROWS = 52;
extern COND_ROW Cond_Table[COND_TABLE_ROWS];
// Per unit: the table as built, with the inverses of the ordered floating conditions cleared
// when asked (CG_Expand_PU_Setup decides).
void Cond_Table_Unit_Setup(int32_t clear_float_inverses);
// Whether the unit's settings clear those inverses: NaNs take the same edge of an ordered
// floating test and of its inverse under object formats 6 and 7 and below fltedge 2.
int32_t Cond_Float_Inverses_Cleared();
// Set with those inverses cleared: the branches on and the values of floating >= and <= are then
// made NaN-exact (Exact_Order_Rows), since no test is inverted that would undo it.
extern int32_t Cond_Float_Order_Exact;
// The columns of a condition; every column is 0 for a condition without a row (52 and above,
// or outside the table).
int32_t Cond_Swapped(int32_t cond);
int32_t Cond_Inverse(int32_t cond);
int32_t Cond_With_Zero(int32_t cond);

// The machine description's branch opcodes by condition 0..58 (the root record's branch slot):
// branch when the condition holds, branch when it does not hold, and the two-target form.
constexpr int32_t BRANCH_OP_CONDS = 59;
enum : int32_t { BR_HOLDS = 0, BR_NOT_HOLDS = 1, BR_TWO_TARGETS = 2 };
extern const int16_t Branch_Op_Table[BRANCH_OP_CONDS][3];
// The opcode of a column through the root record; 0 when there is none.
int32_t Branch_Op(int32_t cond, int32_t column);

// Block flags of the endings: a block that gets no ending, a block whose label a branch names
// (the emitter writes it), and a block whose one-target conditional branch goes backward.
enum : uint32_t {
    BBF_NO_ENDING = 1u << 10,
    BBF_BRANCH_TARGET = 1u << 11,
    BBMF_BACKWARD_BRANCH = 1u << 8,
};

// The label TN ("L..%d") of a block, made on first use.
TN *Block_Label_TN(BB *bb);
int32_t Same_Target_BB(BB *a, BB *b);
// Appends the branches of the current block's ending to the list being built.
void Expand_BB_Ending();
// Where the endings hand every branch they make: Reexpand_CGINS (tests look at the branch).
extern CGINS *(*Ending_Reexpand)(CGINS *cg);

// RETURN ending: the copies of the returned values into the result registers, then the copy of
// the block's return address into the unit's return-address TN.
void Copy_To_Result_Regs(TN *value, TN *value2);
void Expand_Return_Ending(BB *bb);
