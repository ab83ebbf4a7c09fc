// The register side of the machine description: the register table CRDT in allocation order
// (a register is named everywhere by its row, 0-89), the register classes, the class copy
// table, the static register sets and the register lists of the parameter convention.
// The hardware number is a column of the row and is used only when text is written.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/support/bitvec.h"

constexpr int32_t CRDT_ROW_COUNT = 90;
constexpr int32_t RCLASS_COUNT = 12;
constexpr int32_t REG_KIND_COUNT = 4;  // 0 general, 1 floating, 2 condition fields and c9, 3 cr_all

// CRDT flag word.
enum : uint16_t {
    CRF_SINGLE = 1u << 0,
    CRF_DEDICATED = 1u << 1,
    CRF_ALLOC = 3u << 2,        // allocatable (configuration clears it for reserved registers)
    CRF_PARM1 = 1u << 4,        // parameter register, first column
    CRF_PARM2 = 1u << 5,        // parameter register, second column
    CRF_RESULT1 = 1u << 6,
    CRF_RESULT2 = 1u << 7,
    CRF_LINK = 1u << 8,
    CRF_PRESERVED = 1u << 10,   // preserved across calls
    CRF_CLOBBERED = 1u << 11,   // changed by calls
    CRF_GPR = 1u << 13,
};

// RCLASS flag word.
enum : uint32_t {
    RCF_ALLOCATABLE = 1u << 28,
    RCF_COMPOSITE = 1u << 31,  // low bits name the member classes
};

struct TN;

struct CRDT {
    BV *CRDT_non_overlap;   // rows sharing no component with this one (row 0 in every such set)
    BV *CRDT_base;          // base components: the row itself, or a pair's two single rows
    int32_t CRDT_hw;        // number printed in assembly
    int32_t CRDT_row;
    const char *CRDT_name;
    uint32_t CRDT_types;    // bit n: can hold BETYPE n
    int32_t CRDT_width;
    int32_t CRDT_ncomp;
    int16_t CRDT_comp[4];   // component rows, -1 when absent
    uint16_t CRDT_flags;
    uint32_t CRDT_classes;  // bit k-1: member of class k
    TN *CRDT_tn;            // dedicated TN bound for the current unit
};

struct RCLASS {
    uint32_t RC_bit;
    uint32_t RC_types;
    BV *RC_set;
    int32_t RC_number;
    uint32_t RC_flags;
    int32_t RC_arg_reg[2];  // first argument register, read by configuration
    int32_t RC_scratch;     // scratch register of code expansion, 0 = none
};

extern CRDT CRDT_Rows[CRDT_ROW_COUNT];
extern RCLASS RClass_Rows[RCLASS_COUNT];
extern const int16_t RClass_Copy[RCLASS_COUNT][RCLASS_COUNT];  // copy opcode, 0 = none

// Static sets. The two run-wide sets start with rows 1-83; per kind, sets 0 and 1 start empty
// (configuration fills them) and set 2 with the kind's allocatable registers.
extern BV MD_Run_Sets[2];
extern BV MD_Kind_Sets[REG_KIND_COUNT][3];
extern int32_t MD_Kind_Counts[REG_KIND_COUNT][3];

// Register groups by class (1-11; row 0 unused): the groups a value of the class may take, in
// order of preference, -1 ending the list, and the registers the value occupies in each group.
// Classes of single condition fields, l8 and c9 alone take no group.
extern const int8_t MD_Class_Groups[RCLASS_COUNT][REG_KIND_COUNT];
extern const int8_t MD_Class_Group_Regs[RCLASS_COUNT][REG_KIND_COUNT];
// Builds every register set of the tables from the rows (done at start-up); tests call it to
// put the tables back after changing them.
void MD_Init_Register_Sets();

void fPrint_Reg(FILE *f, int32_t row);
void Print_Reg(int32_t row);
int32_t Reg_Class(int32_t row);
int32_t Class_For_Type(int32_t rclass, int32_t betype);
// The widest BETYPE (by size) that the register can hold; BETYPE_BAD when none.
int32_t Reg_Widest_BEType(int32_t row);

// Register lists of the parameter convention, one per kind (1 single registers, 2 pairs,
// 3 float registers, 4 double registers): rows in list order, and the two result rows.
struct PARM_REG_LIST {
    int32_t count1;     // first-column registers
    int32_t count2;     // second-column registers
    int16_t first[13];
    int16_t second[13];
    int16_t result1;    // 0 when none
    int16_t result2;
};
// Built once from the flag words; kinds 3 and 4 stay empty without hardware floating point,
// and kind 4 takes single-precision registers when doubles are treated as single.
// The result is indexed by kind (1..4; entry 0 is unused).
const PARM_REG_LIST *Parm_Reg_Lists(int32_t hard_float, int32_t double_is_single);
void Parm_Reg_Lists_Reset();
