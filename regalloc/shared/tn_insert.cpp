// Loads of a temporary from its home and stores of it to its home for the allocators. The IR is
// built by the IR builder in a scratch block, so that it is made exactly as the reader's builder
// makes it; then its instructions move into the real block before a given cell, or to its end.
#include "regalloc/shared/tn_insert.h"

#include <vector>

#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/irb/irb_addr.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"

namespace {

// Builds in a scratch block with gen (one of the two builders below), then moves each built
// instruction before the cell, or to the block's end without one. The scratch block's cells are
// given back as their instructions move: global detection inserts a load or store for most
// values in most blocks, and the cells of the next insertion take their room.
void insert_built(BB *(*gen)(ND *, TN *, BB *), ND *tree, TN *tn, BB *bb, INSCH *cell) {
    Build_Point_Keeper keep;
    BB scratch{};
    gen(tree, tn, &scratch);
    for (INSCH *c = scratch.BB_firstINSCH; c;) {
        INSCH *next = c->INSCH_next;
        if (cell)
            Insert_INS(bb, c->INSCH_ins, cell, 1);
        else
            Insert_INS(bb, c->INSCH_ins, nullptr, 0);
        Free_INSCH(c);
        c = next;
    }
}

// The statements of the stores made inside a Store_Statement_Scope, by TN number. Trees are
// never changed once built, so a TN stored after each of its definitions, in block after block,
// names one statement as long as its home and its source tree read as the ones that statement
// copied (a statement holds copies of both nodes).
std::vector<ND *> Shared_Stmts;
int32_t Stmt_Scope_Depth = 0;

bool same_node(const ND &a, const ND &b) {
    return a.ND_header == b.ND_header && a.ND_op == b.ND_op && a.ND_val == b.ND_val && a.ND_extra == b.ND_extra;
}

ND *store_statement(ND *home, TN *tn) {
    ND *source = tn->TN_def->INS_AST;
    size_t n = size_t(tn->TN_number);
    if (!Stmt_Scope_Depth || tn->TN_number < 2) return Make_Node2(TO_LET, home, source);
    if (n >= Shared_Stmts.size()) Shared_Stmts.resize(n + 1 > size_t(Current_TN) ? n + 1 : size_t(Current_TN), nullptr);
    ND *&slot = Shared_Stmts[n];
    if (slot && same_node(*ND_Kid(slot, 0), *home) && same_node(*ND_Kid(slot, 1), *source)) return slot;
    slot = Make_Node2(TO_LET, home, source);
    return slot;
}

}  // namespace

Store_Statement_Scope::Store_Statement_Scope() { Stmt_Scope_Depth++; }

Store_Statement_Scope::~Store_Statement_Scope() {
    if (--Stmt_Scope_Depth == 0) std::vector<ND *>().swap(Shared_Stmts);
}

BB *Gen_TN_Load_INS(ND *home, TN *tn, BB *scratch) {
    BB *prev = Init_BB(scratch);
    Irb_Expr_Into_TN(home, tn);
    return prev;
}

void Insert_Expr_Into_TN(ND *tree, TN *tn, BB *bb, INSCH *cell) { insert_built(Gen_TN_Load_INS, tree, tn, bb, cell); }

BB *Gen_TN_Store_INS(ND *home, TN *tn, BB *scratch) {
    // The statement names the TN by its source tree; a TN without a defining instruction gets a
    // placeholder, and one whose definition has no tree takes the home as its tree.
    if (!tn->TN_def) tn->TN_def = Make_INS(nullptr, OP_PLACEHOLDER, nullptr, 4, 1, 0, 0);
    if (!tn->TN_def->INS_AST) tn->TN_def->INS_AST = home;
    ND *stmt = store_statement(home, tn);
    BB *prev = Init_BB(scratch);
    Irb_Store_TN(stmt, home, tn);
    return prev;
}

void Insert_TN_Store(ND *home, TN *tn, BB *bb, INSCH *cell) { insert_built(Gen_TN_Store_INS, home, tn, bb, cell); }
