// The two condition tables of block endings: per condition its swapped, inverse and
// compare-with-zero forms, and the branch opcodes of the machine description by condition.
// Branch merging reads both too; the per-unit copy of the first may lose the inverses of the
// ordered floating conditions, whose inverse is wrong for unordered operands.
#include <cstring>

#include "codegen/expand/expand_ending.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"

// {cond, swapped, inverse, with zero}; written once for the built table and the per-unit copy.
// Rows: 0; integer ==, !=, >, <, >=, <=; unsigned >, <, >=, <= (against 0 "u<" never holds and
// "u>=" always does); the floating groups single-single, single-double, double-single,
// double-double; bit0, bit1, --bne0; condition register ==, !=, >, <, >=, <=, ov, nv; against
// zero ==0, !=0, >0, <0, >=0, <=0.
#define COND_TABLE_INIT                                                                           \
    {{0, 0, 0, 0},                                                                                \
     {1, 1, 2, 46},   {2, 2, 1, 47},   {3, 4, 6, 48},   {4, 3, 5, 49},   {5, 6, 4, 50},           \
     {6, 5, 3, 51},   {7, 8, 10, 47},  {8, 7, 9, 58},   {9, 10, 8, 56},  {10, 9, 7, 46},          \
     {11, 11, 12, 0}, {12, 12, 11, 0}, {13, 14, 16, 0}, {14, 13, 15, 0}, {15, 16, 14, 0},         \
     {16, 15, 13, 0}, {17, 23, 18, 0}, {18, 24, 17, 0}, {19, 26, 22, 0}, {20, 25, 21, 0},         \
     {21, 28, 20, 0}, {22, 27, 19, 0}, {23, 17, 24, 0}, {24, 18, 23, 0}, {25, 20, 28, 0},         \
     {26, 19, 27, 0}, {27, 22, 26, 0}, {28, 21, 25, 0}, {29, 29, 30, 0}, {30, 30, 29, 0},         \
     {31, 32, 34, 0}, {32, 31, 33, 0}, {33, 34, 32, 0}, {34, 33, 31, 0}, {35, 0, 36, 0},          \
     {36, 0, 35, 0},  {37, 0, 0, 0},   {38, 38, 39, 0}, {39, 39, 38, 0}, {40, 41, 43, 0},         \
     {41, 40, 42, 0}, {42, 43, 41, 0}, {43, 42, 40, 0}, {44, 0, 45, 0},  {45, 0, 44, 0},          \
     {46, 0, 47, 0},  {47, 0, 46, 0},  {48, 0, 51, 0},  {49, 0, 50, 0},  {50, 0, 49, 0},          \
     {51, 0, 48, 0}}

namespace {

const COND_ROW Cond_Table_Built[COND_TABLE_ROWS] = COND_TABLE_INIT;

int32_t cond_column(int32_t cond, int16_t COND_ROW::*column) {
    if (cond < 0 || cond >= COND_TABLE_ROWS) return 0;
    return Cond_Table[cond].*column;
}

}  // namespace

COND_ROW Cond_Table[COND_TABLE_ROWS] = COND_TABLE_INIT;
int32_t Cond_Float_Order_Exact = 0;

void Cond_Table_Unit_Setup(int32_t clear_float_inverses) {
    memcpy(Cond_Table, Cond_Table_Built, sizeof Cond_Table);
    Cond_Float_Order_Exact = clear_float_inverses != 0;
    if (!clear_float_inverses) return;
    // The ordered relations of each floating group (its last four); == and != keep theirs.
    for (int32_t group = 11; group <= 29; group += 6)
        for (int32_t c = group + 2; c <= group + 5; c++) Cond_Table[c].inverse = 0;
}

int32_t Cond_Float_Inverses_Cleared() {
    return Object_Format == OFORM_WINCE || Object_Format == OFORM_XML || Ctrl_Int(CTRL_fltedge) < 2;
}

int32_t Cond_Swapped(int32_t cond) { return cond_column(cond, &COND_ROW::swapped); }
int32_t Cond_Inverse(int32_t cond) { return cond_column(cond, &COND_ROW::inverse); }
int32_t Cond_With_Zero(int32_t cond) { return cond_column(cond, &COND_ROW::with_zero); }

// {holds, does not hold, two targets}
const int16_t Branch_Op_Table[BRANCH_OP_CONDS][3] = {
    {0, 0, 0},
    {MAC_BREQ, MAC_BRNE, MAC_BRDEQ},
    {MAC_BRNE, MAC_BREQ, MAC_BRDNE},
    {MAC_BRGT, MAC_BRLE, MAC_BRDGT},
    {MAC_BRLT, MAC_BRGE, MAC_BRDLT},
    {MAC_BRGE, MAC_BRLT, MAC_BRDGE},
    {MAC_BRLE, MAC_BRGT, MAC_BRDLE},
    {MAC_BRUGT, MAC_BRULE, MAC_BRDUGT},
    {MAC_BRULT, MAC_BRUGE, MAC_BRDULT},
    {MAC_BRUGE, MAC_BRULT, MAC_BRDUGE},
    {MAC_BRULE, MAC_BRUGT, MAC_BRDULE},
    // 11-16 single-single
    {MAC_BRFEQDD, MAC_BRFNEDD, MAC_BDFEQDD},
    {MAC_BRFNEDD, MAC_BRFEQDD, MAC_BDFNEDD},
    {MAC_BRFGTDD, MAC_BRFLEDD, MAC_BDFGTDD},
    {MAC_BRFLTDD, MAC_BRFGEDD, MAC_BDFLTDD},
    {MAC_BRFGEDD, MAC_BRFLTDD, MAC_BDFGEDD},
    {MAC_BRFLEDD, MAC_BRFGTDD, MAC_BDFLEDD},
    // 17-28 mixed precisions: none
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
    // 29-34 double-double
    {MAC_BRFEQDD, MAC_BRFNEDD, MAC_BDFEQDD},
    {MAC_BRFNEDD, MAC_BRFEQDD, MAC_BDFNEDD},
    {MAC_BRFGTDD, MAC_BRFLEDD, MAC_BDFGTDD},
    {MAC_BRFLTDD, MAC_BRFGEDD, MAC_BDFLTDD},
    {MAC_BRFGEDD, MAC_BRFLTDD, MAC_BDFGEDD},
    {MAC_BRFLEDD, MAC_BRFGTDD, MAC_BDFLEDD},
    // 35 bit0, 36 bit1, 37 --bne0 (no inverse)
    {MAC_BRB0, MAC_BRB1, MAC_BRDB0},
    {MAC_BRB1, MAC_BRB0, MAC_BRDB1},
    {MAC_DECBCTRNE0, 0, MAC_DECBDCTRNE0},
    // 38-43 condition register
    {MAC_BRCCEQ, MAC_BRCCNE, MAC_BRDCCEQ},
    {MAC_BRCCNE, MAC_BRCCEQ, MAC_BRDCCNE},
    {MAC_BRCCGT, MAC_BRCCLE, MAC_BRDCCGT},
    {MAC_BRCCLT, MAC_BRCCGE, MAC_BRDCCLT},
    {MAC_BRCCGE, MAC_BRCCLT, MAC_BRDCCGE},
    {MAC_BRCCLE, MAC_BRCCGT, MAC_BRDCCLE},
    // 44-45 overflow bits: none
    {0, 0, 0}, {0, 0, 0},
    // 46-51 against zero
    {GEN_BREQ0, GEN_BRNE0, MAC_BRDEQ0},
    {GEN_BRNE0, GEN_BREQ0, MAC_BRDNE0},
    {GEN_BRGT0, GEN_BRLE0, MAC_BRDGT0},
    {GEN_BRLT0, GEN_BRGE0, MAC_BRDLT0},
    {GEN_BRGE0, GEN_BRLT0, MAC_BRDGE0},
    {GEN_BRLE0, GEN_BRGT0, MAC_BRDLE0},
    // 52-55 overflow conditions: none; 56 uncond, 57 return, 58 never
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
    {GEN_BRUNC, 0, 0},
    {MOP_blr, 0, 0},
    {0, 0, 0},
};

int32_t Branch_Op(int32_t cond, int32_t column) {
    if (!MD_Root.branch_ops || cond < 0 || cond >= MD_Root.branch_cond_count || column < 0 || column > 2)
        return 0;
    return MD_Root.branch_ops[cond][column];
}
