// The per-unit pool of tree nodes: blocks of at least 1000 nodes from the heap, cut by a cursor
// and registered on the unit arena, whose release forgets the pool. A request that does not fit
// abandons the rest of the current block, so a kid array is always one run of nodes.
#include <cstdlib>
#include <cstring>

#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/fold/fold.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"

namespace {

ND *pool_cursor = nullptr;
int32_t pool_left = 0;

void forget_pool(void *) {
    pool_cursor = nullptr;
    pool_left = 0;
}

ND empty_stmt_record;

}  // namespace

ND *Empty_Stmt_Node = &empty_stmt_record;

ND *Alloc_Tree_Nodes(int32_t n) {
    if (n < 1) VX_INTERNAL_ERROR("Alloc_Tree_Nodes(%d)", int(n));
    if (n > pool_left) {
        int32_t size = n > 1000 ? n : 1000;
        ND *block = static_cast<ND *>(calloc(size_t(size), sizeof(ND)));
        if (!block) {
            Report_Msg(MSG_OUT_OF_MEMORY, "Alloc_Tree_Nodes");  // fatal: does not come back
            Vx_Exit(MSG_OUT_OF_MEMORY);
        }
        pu_mark(block, forget_pool);
        pool_cursor = block;
        pool_left = size;
    }
    ND *first = pool_cursor;
    memset(static_cast<void *>(first), 0, size_t(n) * sizeof(ND));
    pool_cursor += n;
    pool_left -= n;
    return first;
}

ND *Alloc_Unit_Tree_Nodes(int32_t n) {
    Init_Tree_Statics();
    return Alloc_Tree_Nodes(n);
}

void Init_Tree_Statics() {
    // Whole records: a shared leaf that someone changed must not carry the change into the unit.
    empty_stmt_record = ND{};
    empty_stmt_record.ND_op = TO_NOOP;
    Empty_Stmt_Node = &empty_stmt_record;
    Init_Fold_Traces();
}

int32_t Tree_Nodes_Left() { return pool_left; }
