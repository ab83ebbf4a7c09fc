// Compares hoisted into condition-register fields, and the per-unit table of those fields.
#pragma once
#include <cstdint>

struct BB;
struct TN;

// Rows of c0, c1, c6, c7, c4, c2, c3, c5 in this order (0 where a name is missing). Index i
// answers to bit 1 << i of a block's free mask.
extern int32_t CR_Field_Rows[8];
void Cache_CR_Fields();

// The condition-register relation (38 .. 43) that a LOGIF block's relation becomes when its
// compare is kept in a field, 0 when the relation has none; the compare opcode in *opcode.
int32_t LOGIF_Compare_Kind(BB *bb, int32_t *opcode = nullptr);

// One candidate LOGIF block with the block its compare can move to.
struct COMPARE_REC {
    COMPARE_REC *next;
    BB *logif;
    BB *home;
    TN *tn1;
    TN *tn2;
    TN *cr;          // the field's TN once bound
    int32_t relation;
    int16_t opcode;
    uint8_t processed;
    uint8_t bound;
};

// The record of a LOGIF block whose compare can move to an earlier block, or null.
COMPARE_REC *Find_Compare_Home(BB *bb);
// The block where the global's value is final for the LOGIF block b, -1 when none; *pred_mark is
// set when the answer came from b's predecessors.
int32_t Compare_Home_Block(int32_t gtn, BB *b, int32_t *pred_mark);
// Deepest LOGIF block first, then the shorter distance to the home; stable.
COMPARE_REC *Order_Compare_Records(COMPARE_REC *list);
// The field's TN for the record (a new one, or the TN of an earlier record with the same compare
// that can be shared), null when no field is free on the whole path; *reused tells which.
TN *Alloc_Compare_CR(COMPARE_REC *rec, int32_t *reused);
// Binds the field along the path of the last Alloc_Compare_CR.
void Bind_Compare_CR(TN *cr);
// The home block's own LOGIF reads the field when it compares the same operands.
void Retarget_Home_LOGIF(int32_t opcode, TN *cr, TN *tn1, TN *tn2, BB *bb);

// Moves each LOGIF block's compare to the block where its operands are final; 1 when anything
// changed. Run by the pruning step of global detection.
int32_t Hoist_Compares();

// The mask of free fields for a block with a call in non-volatile mode: the fields among c4, c2,
// c3 and c5 whose registers calls preserve.
uint8_t Call_Block_CR_Mask();
// Back to the start of a run (tests).
void Hoist_Compares_Reset();
