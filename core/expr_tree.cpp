// Expression trees. Until the tree module proper exists, two trees are equal only when they are
// the same node, and a dump writes no tree text after an instruction line.
#include "core/expr_tree.h"

int32_t Same_Tree(const ND *a, const ND *b) { return a == b; }

void fPrint_Tree(FILE *, const ND *) {}
