// Types of tree nodes. The type rules of the operators are not here yet: no tree has a type, so
// none is floating and none is a volatile access.
#include "core/tree_types.h"

TY *Tree_Type(const ND *) { return nullptr; }
int32_t Is_Float_Tree(const ND *) { return 0; }
int32_t Is_Volatile_Access(const ND *) { return 0; }
