// The TN side of the parameter-register convention: four rows, one per kind (1 single
// registers, 2 register pairs, 3 float registers, 4 double registers), each with up to 13
// entries {stack-slot offset, first-column TN, second-column TN} and two result TNs. The
// unit's parameter TNs are consecutive TNs of its TN table, bound here to the kind's registers.
#pragma once
#include <cstdint>

#include "regalloc/shared/regset.h"

struct TN;

constexpr int32_t PARM_KIND_COUNT = 4;
constexpr int32_t PARM_ENTRY_MAX = 13;

struct PARM_ENTRY {
    int32_t offset;  // stack-slot offset
    TN *tn1;         // first column
    TN *tn2;         // second column
};

struct PARM_ROW {
    int32_t count;
    int32_t nresults;
    PARM_ENTRY entries[PARM_ENTRY_MAX];
    TN *results[2];
};

// Indexed by kind 1..4; entry 0 is unused.
extern PARM_ROW Parm_Reg_Rows[PARM_KIND_COUNT + 1];

// The number of parameter TNs a unit has: 84 with hardware floating point, else 28.
int32_t Parm_TN_Run_Length();
// Fills the four rows from the TNs numbered first_tn onwards; a run that is not made of regular
// TNs of the unit (2 .. Current_TN - 1) stops the run as a malformed IR file.
void Parm_Reg_Table(int32_t first_tn);
// Fills one row from the running position; returns the position after it.
int32_t Fill_Parm_Reg_Row(int32_t kind, int32_t count, int32_t step, int32_t nresults, int32_t position);
TN *Parm_Reg_TN(int32_t kind, int32_t offset);
TN *Parm_Reg_TN2(int32_t kind, int32_t offset);
TN *Result_Reg_TN(const TN *like, int32_t floating, int32_t index);
TN *Result_Reg_TN2(const TN *like, int32_t floating, int32_t index);
// The result register a RETURN ending copies its value (slot 0) or second value (slot 1) into: a
// first floating value goes to the floating results only with hardware floating point.
TN *Return_Value_Reg_TN(const TN *value, int32_t slot);
TN *First_Parm_Reg_TN();
int32_t Is_Parm_Reg_TN(const TN *tn);
int32_t Is_Parm_Reg_TN2(const TN *tn);
void Parm_Regs_Set(REGSET *set);
void Print_Parm_Reg_Tables();

// Empty rows (tests).
void Parm_Reg_Rows_Reset();
