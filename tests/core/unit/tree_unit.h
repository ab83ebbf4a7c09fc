// One unit's worth of tree nodes for tree tests, released at the end as main releases a unit.
#pragma once

#include "core/support/memory.h"
#include "core/unit/expr_tree.h"

struct TreeUnit {
    TreeUnit() {
        pu_release();
        Init_Tree_Statics();
    }
    ~TreeUnit() { pu_release(); }
};
