// Tree builders. A new node's kids are copies of the nodes passed in (all four words), laid out
// right after the node itself; deeper levels stay shared. The folding builders offer the node to
// the folder first and build it as written when the folder has nothing better.
#include <vector>

#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/fold/fold.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"

namespace {

constexpr int32_t MAX_KIDS = 32767;
constexpr uint32_t ST_JUMP_TARGET = 1u << 22;  // in ST_moreflags

// A jump to a label leaf marks the label as a branch target.
void mark_jump_target(const ND *kid) {
    if (kid && kid->ND_op == TK_LABEL && ND_Kid_Count(kid) == 0 && kid->ND_val)
        static_cast<ST *>(kid->ND_val)->ST_moreflags |= ST_JUMP_TARGET;
}

ND *build(int32_t op, int32_t n, const ND *const *kids) {
    ND *node = Alloc_Tree_Nodes(n + 1);
    node->ND_op = int16_t(op);
    node->ND_header = uint32_t(n) << 1;
    if (n > 0) {
        ND *array = node + 1;
        for (int32_t i = 0; i < n; i++) {
            if (!kids[i]) VX_INTERNAL_ERROR("Kid %d of a %s node is missing", int(i), Op_Name(op));
            array[i] = *kids[i];
        }
        node->ND_val = array;
    }
    return node;
}

ND *leaf(int32_t op, void *value) {
    ND *node = Alloc_Tree_Nodes(1);
    node->ND_op = int16_t(op);
    node->ND_val = value;
    return node;
}

}  // namespace

ND *Make_Node1(int32_t op, const ND *kid) {
    if (op == TO_GOTO) mark_jump_target(kid);
    const ND *kids[1] = {kid};
    return build(op, 1, kids);
}

ND *Make_Node2(int32_t op, const ND *kid0, const ND *kid1) {
    const ND *kids[2] = {kid0, kid1};
    return build(op, 2, kids);
}

ND *Make_Node3(int32_t op, const ND *kid0, const ND *kid1, const ND *kid2) {
    const ND *kids[3] = {kid0, kid1, kid2};
    return build(op, 3, kids);
}

ND *Make_Node4(int32_t op, const ND *kid0, const ND *kid1, const ND *kid2, const ND *kid3) {
    const ND *kids[4] = {kid0, kid1, kid2, kid3};
    return build(op, 4, kids);
}

ND *Make_NodeN(int32_t op, int32_t n, ND **kids) {
    if (n < 0) VX_INTERNAL_ERROR("Make_NodeN(%s, %d)", Op_Name(op), int(n));
    // Every label of the whole array is marked, including those that a split moves into the block.
    if (op == TO_TABLE_JUMP || op == TO_COMPGOTO)
        for (int32_t i = 0; i < n; i++) mark_jump_target(kids[i]);
    if (n <= MAX_KIDS) return build(op, n, kids);
    // The first n - 32,766 kids become one TO_BLOCK that takes the place of kid n - 32,767.
    int32_t at = n - MAX_KIDS;
    ND *block = Make_NodeN(TO_BLOCK, n - (MAX_KIDS - 1), kids);
    ND *saved = kids[at];
    kids[at] = block;
    ND *node = build(op, MAX_KIDS, kids + at);
    kids[at] = saved;
    return node;
}

ND *Make_Id_Node(ST *symbol) { return leaf(TK_ID, symbol); }
ND *Make_TN_Node(TN *tn) { return leaf(TO_TN, tn); }
ND *Make_Ty_Node(TY *type) { return leaf(TO_TY, type); }

ND *Make_Folded_Node1(int32_t op, ND *kid) {
    if (ND *folded = Make_Folded_Node(op, kid, nullptr, nullptr)) return folded;
    return Make_Node1(op, kid);
}

ND *Make_Folded_Node2(int32_t op, ND *kid0, ND *kid1) {
    if (ND *folded = Make_Folded_Node(op, kid0, kid1, nullptr)) return folded;
    return Make_Node2(op, kid0, kid1);
}

ND *Make_Folded_Node3(int32_t op, ND *kid0, ND *kid1, ND *kid2) {
    if (ND *folded = Make_Folded_Node(op, kid0, kid1, kid2)) return folded;
    return Make_Node3(op, kid0, kid1, kid2);
}

ND *Make_Folded_Node4(int32_t op, ND *kid0, ND *kid1, ND *kid2, ND *kid3) {
    ND *node = Make_Node4(op, kid0, kid1, kid2, kid3);
    Refold_Node(node);
    return node;
}

ND *Copy_Node(const ND *node) {
    if (!node) return nullptr;
    ND *copy = Alloc_Tree_Nodes(1);
    *copy = *node;
    return copy;
}

namespace {

// Gives every kid in the array that has kids a fresh copy of its own kid array.
void copy_tree_kids(ND *array, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        int32_t k = ND_Kid_Count(&array[i]);
        if (k == 0 || !array[i].ND_val) continue;
        ND *kids = Alloc_Tree_Nodes(k);
        const ND *from = static_cast<const ND *>(array[i].ND_val);
        for (int32_t j = 0; j < k; j++) kids[j] = from[j];
        array[i].ND_val = kids;
        copy_tree_kids(kids, k);
    }
}

}  // namespace

ND *Copy_Tree(const ND *tree) {
    if (!tree) return nullptr;
    ND *copy = Copy_Node(tree);
    copy_tree_kids(copy, 1);
    return copy;
}
