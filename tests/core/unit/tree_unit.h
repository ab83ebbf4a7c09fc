// One unit's worth of tree nodes for tree tests, released at the end as main releases a unit.
#pragma once

#include "core/support/memory.h"
#include "core/ir/symtab.h"
#include "core/unit/expr_tree.h"

struct TreeUnit {
    TreeUnit() {
        pu_release();
        Init_Tree_Statics();
        Literal_Hash_Reset();
    }
    // Constants made here carry whatever type table the test had; the next test must not meet them.
    ~TreeUnit() {
        Literal_Hash_Reset();
        pu_release();
    }
};
