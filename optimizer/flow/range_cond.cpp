// Condition columns of known-condition propagation, one row per condition code 0 to 36.
#include "optimizer/flow/range_cond.h"

const char *const Rel_Names[REL_INT_BITS] = {" < ", " > ", " <=", " >=", " ==", " !=", " U<", " U>", "U<=", "U>="};

namespace {

struct COND_ROW {
    int8_t swapped;
    int8_t negated;
    int8_t rel;
};

constexpr int32_t COND_ROWS = 37;

// Codes: 1 "==", 2 "!=", 3 ">", 4 "<", 5 ">=", 6 "<=", 7 "u>", 8 "u<", 9 "u>=", 10 "u<=", then
// four floating groups of six in the same order (single-single, single-double, double-single,
// double-double), 35 "bit0", 36 "bit1". A mixed form swaps into its mirror group and never
// establishes a relation: its operands are compared at different precisions.
const COND_ROW Cond_Rows[COND_ROWS] = {
    /*  0 */ {0, 0, REL_NONE},
    /*  1 */ {1, 2, REL_EQ}, {2, 1, REL_NE}, {4, 6, REL_GT}, {3, 5, REL_LT}, {6, 4, REL_GE}, {5, 3, REL_LE},
    /*  7 */ {8, 10, REL_UGT}, {7, 9, REL_ULT}, {10, 8, REL_UGE}, {9, 7, REL_ULE},
    /* 11 */ {11, 12, REL_EQ}, {12, 11, REL_NE}, {14, 16, REL_GT}, {13, 15, REL_LT}, {16, 14, REL_GE}, {15, 13, REL_LE},
    /* 17 */ {23, 18, REL_NONE}, {24, 17, REL_NONE}, {26, 22, REL_NONE}, {25, 21, REL_NONE}, {28, 20, REL_NONE},
             {27, 19, REL_NONE},
    /* 23 */ {17, 24, REL_NONE}, {18, 23, REL_NONE}, {20, 28, REL_NONE}, {19, 27, REL_NONE}, {22, 26, REL_NONE},
             {21, 25, REL_NONE},
    /* 29 */ {29, 30, REL_EQ}, {30, 29, REL_NE}, {32, 34, REL_GT}, {31, 33, REL_LT}, {34, 32, REL_GE}, {33, 31, REL_LE},
    /* 35 */ {0, 36, REL_NONE}, {0, 35, REL_NONE},
};

bool in_table(int32_t cond) { return cond >= 0 && cond < COND_ROWS; }

}  // namespace

int32_t Range_Swapped_Cond(int32_t cond) { return in_table(cond) ? Cond_Rows[cond].swapped : 0; }
int32_t Range_Negated_Cond(int32_t cond) { return in_table(cond) ? Cond_Rows[cond].negated : 0; }
int32_t Range_Cond_Rel(int32_t cond) { return in_table(cond) ? int32_t(Cond_Rows[cond].rel) : int32_t(REL_NONE); }
int32_t Range_Cond_Is_Float(int32_t cond) { return cond >= 11 && cond <= 34; }
