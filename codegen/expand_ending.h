// Block endings: the branch-condition table, the branch opcodes by condition, the label TNs of
// blocks, and the branches, returns and variable gotos that end a block's machine list.
#pragma once
#include <cstdint>

struct BB;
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

// The label TN ("L..%d") of a block, made on first use.
TN *Block_Label_TN(BB *bb);
int32_t Same_Target_BB(BB *a, BB *b);
// Appends the branches of the current block's ending to the list being built.
void Expand_BB_Ending();
