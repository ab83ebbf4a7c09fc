// Entry points of constant folding that the tree builders call.
#pragma once
#include <cstdint>

struct ND;

// The folded tree of op over the kids (kid1 and kid2 may be missing), or null when the node is to
// be built as written.
ND *Make_Folded_Node(int32_t op, ND *kid0, ND *kid1, ND *kid2);
// Folds a node in place.
void Refold_Node(ND *node);
// Reads the folder's trace switches (once per unit).
void Init_Fold_Traces();
