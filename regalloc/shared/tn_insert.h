// Loads of a temporary from its home and stores of it to its home, built as IR in a scratch
// block and put into a block's instruction chain before or after a given cell.
#pragma once

#include "core/unit/bb.h"

struct ND;
struct TN;

// Keeps the IR builder's current block and insertion point while a scratch block is built.
struct Build_Point_Keeper {
    BB *bb = Current_BB;
    INSCH *cell = Current_INSCH;
    ~Build_Point_Keeper() {
        Current_BB = bb;
        Current_INSCH = cell;
    }
};

// While one lives, the stores that Insert_TN_Store makes of one TN to one home share their
// statement tree instead of building one each (one unit's insertions only: the trees are the
// unit's).
struct Store_Statement_Scope {
    Store_Statement_Scope();
    ~Store_Statement_Scope();
};

BB *Gen_TN_Load_INS(ND *home, TN *tn, BB *scratch);
void Insert_Expr_Into_TN(ND *tree, TN *tn, BB *bb, INSCH *cell);
BB *Gen_TN_Store_INS(ND *home, TN *tn, BB *scratch);
void Insert_TN_Store(ND *home, TN *tn, BB *bb, INSCH *cell);
