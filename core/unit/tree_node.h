// The expression-tree node ND: a header word (bit 0 the "#PIC" flag, bits 1-15 the kid count),
// a signed 16-bit operator, a pointer-sized value slot (the first kid, or what a leaf names)
// and one further word. Kids lie by value one after the other from the value slot.
#pragma once
#include <cstdint>
#include <cstdio>

struct ND {
    uint32_t ND_header;
    int16_t ND_op;
    void *ND_val;
    intptr_t ND_extra;  // zero in new nodes
};

inline int32_t ND_Kid_Count(const ND *n) { return int32_t((n->ND_header >> 1) & 0x7FFF); }
inline int32_t ND_Pic(const ND *n) { return int32_t(n->ND_header & 1); }
inline ND *ND_Kid(const ND *n, int32_t i) { return static_cast<ND *>(n->ND_val) + i; }

// One node copied into the permanent arena; its kids stay shared.
ND *Copy_Node_Perm(const ND *node);
// A permanent TK_INT_CONST leaf naming a symbol (array bounds of the symbol tables).
struct ST;
ND *Make_Bound_Leaf(ST *symbol);
// The text of a leaf in the prefix form of a tree (no brackets).
void fPrint_Leaf(FILE *stream, const ND *leaf);
// The same, but a symbol leaf that has no text of its own prints nothing and gives 0.
int32_t fPrint_Leaf_Text(FILE *stream, const ND *leaf);
