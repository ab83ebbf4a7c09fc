// The tree-node pool and the builders: block sizes and abandonment, the release of a unit, kid
// arrays by value, the jump-target marks, the split of very wide nodes, the folding builders
// (the plain node when the folder has nothing, else the folder's tree), and the copies.
#include <gtest/gtest.h>

#include <vector>

#include "core/unit/const_nodes.h"
#include "core/unit/expr_tree.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/core/unit/tree_unit.h"

namespace {

constexpr uint32_t JUMP_TARGET = 1u << 22;

ND leaf(int32_t op, void *value = nullptr) {
    ND n{};
    n.ND_op = int16_t(op);
    n.ND_val = value;
    return n;
}

TEST(TreePool, BlocksOfAtLeastAThousandAndTheRestOfABlockIsAbandoned) {
    TreeUnit unit;
    EXPECT_EQ(Tree_Nodes_Left(), 0);
    ND *a = Alloc_Tree_Nodes(10);
    EXPECT_EQ(Tree_Nodes_Left(), 990);
    ND *b = Alloc_Tree_Nodes(990);  // exactly what is left: the same block
    EXPECT_EQ(b, a + 10);
    EXPECT_EQ(Tree_Nodes_Left(), 0);
    ND *c = Alloc_Tree_Nodes(5);
    EXPECT_EQ(Tree_Nodes_Left(), 995);
    // 1,500 nodes do not fit in the 995 left: a block of exactly 1,500, nothing left over.
    ND *big = Alloc_Tree_Nodes(1500);
    EXPECT_EQ(Tree_Nodes_Left(), 0);
    EXPECT_TRUE(big < c || big > c + 999);
    big[1499].ND_op = TO_NOOP;  // the whole block is ours (the sanitizer build checks the bounds)
    for (int32_t i = 0; i < 1500; i++) {
        ASSERT_EQ(big[i].ND_header, 0u);
        ASSERT_EQ(big[i].ND_val, nullptr);
    }
    // The 995 nodes of the abandoned block are not handed out again.
    ND *d = Alloc_Tree_Nodes(1);
    EXPECT_TRUE(d < c || d > c + 999);
    EXPECT_EQ(Tree_Nodes_Left(), 999);
}

TEST(TreePool, ReleasingTheUnitForgetsThePool) {
    {
        TreeUnit unit;
        Alloc_Tree_Nodes(3);
        EXPECT_EQ(Tree_Nodes_Left(), 997);
    }
    EXPECT_EQ(Tree_Nodes_Left(), 0);
    TreeUnit next;
    ND *n = Alloc_Unit_Tree_Nodes(2);
    EXPECT_EQ(Tree_Nodes_Left(), 998);
    n[1].ND_op = TO_NOOP;
}

TEST(TreePool, AskingForNoNodesIsAnInternalError) {
    TreeUnit unit;
    for (int32_t n : {0, -1}) {
        auto r = mdtest::run_stopping([n] { Alloc_Tree_Nodes(n); });
        EXPECT_EQ(r.status & 0xFF, 25) << n;
    }
}

TEST(TreePool, TheEmptyStatementIsOneSharedNoopRestoredPerUnit) {
    TreeUnit unit;
    ND *e = Empty_Stmt_Node;
    EXPECT_EQ(e->ND_op, TO_NOOP);
    EXPECT_EQ(ND_Kid_Count(e), 0);
    e->ND_op = TO_NIL;  // a careless change does not outlive the unit
    Init_Tree_Statics();
    EXPECT_EQ(Empty_Stmt_Node, e);
    EXPECT_EQ(e->ND_op, TO_NOOP);
}

TEST(TreeBuild, KidsAreCopiedByValueRightAfterTheNode) {
    TreeUnit unit;
    ST a{}, b{};
    ND *x = Make_Id_Node(&a);
    ND *y = Make_Id_Node(&b);
    x->ND_header |= 1;  // the node flag travels with the copy
    ND *sum = Make_Node2(OP_IADD, x, y);
    EXPECT_EQ(sum->ND_op, OP_IADD);
    EXPECT_EQ(ND_Kid_Count(sum), 2);
    EXPECT_EQ(ND_Kid(sum, 0), sum + 1);
    EXPECT_NE(ND_Kid(sum, 0), x);
    EXPECT_EQ(ND_Kid(sum, 0)->ND_val, &a);
    EXPECT_EQ(ND_Pic(ND_Kid(sum, 0)), 1);
    EXPECT_EQ(ND_Kid(sum, 1)->ND_val, &b);
    // Deeper levels are shared: the kid copy points at the same kid array.
    ND *neg = Make_Node1(OP_INEGATE, sum);
    EXPECT_EQ(ND_Kid(neg, 0)->ND_val, sum->ND_val);
    ND *k3 = Make_Node3(TO_CALL, x, y, x);
    ND *k4 = Make_Node4(TO_BLOCK, x, y, x, y);
    EXPECT_EQ(ND_Kid_Count(k3), 3);
    EXPECT_EQ(ND_Kid_Count(k4), 4);
    EXPECT_EQ(ND_Kid(k4, 3)->ND_val, &b);
    EXPECT_EQ(k4->ND_extra, 0);
}

TEST(TreeBuild, LeafBuilders) {
    TreeUnit unit;
    ST s{};
    TY t{};
    TN tn{};
    struct Row {
        ND *node;
        int32_t op;
        void *value;
    } rows[] = {
        {Make_Id_Node(&s), TK_ID, &s},
        {Make_TN_Node(&tn), TO_TN, &tn},
        {Make_Ty_Node(&t), TO_TY, &t},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.node->ND_op, r.op);
        EXPECT_EQ(r.node->ND_val, r.value);
        EXPECT_EQ(r.node->ND_header, 0u);
    }
}

TEST(TreeBuild, JumpsMarkTheirLabelsAsTargets) {
    TreeUnit unit;
    ST l1{}, l2{}, l3{}, var{};
    ND label1 = leaf(TK_LABEL, &l1), label2 = leaf(TK_LABEL, &l2), label3 = leaf(TK_LABEL, &l3);
    ND id = leaf(TK_ID, &var);
    Make_Node1(TO_RETURN, &label3);  // not a jump
    EXPECT_EQ(l3.ST_moreflags & JUMP_TARGET, 0u);
    Make_Node1(TO_GOTO, &label1);
    EXPECT_NE(l1.ST_moreflags & JUMP_TARGET, 0u);
    Make_Node1(TO_GOTO, &id);  // a goto through a variable marks nothing
    EXPECT_EQ(var.ST_moreflags & JUMP_TARGET, 0u);
    for (int32_t op : {TO_TABLE_JUMP, TO_COMPGOTO}) {
        l2.ST_moreflags = l3.ST_moreflags = 0;
        ND *kids[3] = {&id, &label2, &label3};
        Make_NodeN(op, 3, kids);
        EXPECT_NE(l2.ST_moreflags & JUMP_TARGET, 0u) << op;
        EXPECT_NE(l3.ST_moreflags & JUMP_TARGET, 0u) << op;
    }
    l2.ST_moreflags = 0;
    ND *kids[1] = {&label2};
    Make_NodeN(TO_BLOCK, 1, kids);
    EXPECT_EQ(l2.ST_moreflags & JUMP_TARGET, 0u);
}

TEST(TreeBuild, MoreThan32767KidsSplitIntoALeadingBlock) {
    TreeUnit unit;
    constexpr int32_t N = 40000;
    std::vector<ND> leaves(N);
    std::vector<ND *> kids(N);
    for (int32_t i = 0; i < N; i++) {
        leaves[i] = leaf(TK_SLABEL);
        leaves[i].ND_extra = i;  // which kid this is
        kids[i] = &leaves[i];
    }
    std::vector<ND *> before = kids;
    ND *node = Make_NodeN(TO_COMPGOTO, N, kids.data());
    EXPECT_EQ(kids, before);  // the caller's array is unchanged
    EXPECT_EQ(ND_Kid_Count(node), 32767);
    const ND *block = ND_Kid(node, 0);
    EXPECT_EQ(block->ND_op, TO_BLOCK);
    EXPECT_EQ(ND_Kid_Count(block), 7234);
    for (int32_t i = 0; i < 7234; i++) ASSERT_EQ(ND_Kid(block, i)->ND_extra, i);
    for (int32_t i = 1; i < 32767; i++) ASSERT_EQ(ND_Kid(node, i)->ND_extra, 7233 + i);
    // Twice the limit splits again inside the block.
    std::vector<ND *> many(70000, &leaves[0]);
    ND *wide = Make_NodeN(TO_BLOCK, 70000, many.data());
    const ND *outer = ND_Kid(wide, 0);
    EXPECT_EQ(ND_Kid_Count(wide), 32767);
    EXPECT_EQ(ND_Kid_Count(outer), 32767);
    EXPECT_EQ(ND_Kid(outer, 0)->ND_op, TO_BLOCK);
    EXPECT_EQ(ND_Kid_Count(ND_Kid(outer, 0)), 70000 - 32766 - 32766);
    EXPECT_EQ(ND_Kid_Count(Make_NodeN(TO_BLOCK, 32767, many.data())), 32767);
    EXPECT_EQ(ND_Kid_Count(Make_NodeN(TO_BLOCK, 0, many.data())), 0);
}

TEST(TreeBuild, FoldingBuildersBuildThePlainNodeWhenNothingFolds) {
    TreeUnit unit;
    ST s{};
    ND *x = Make_Id_Node(&s);
    struct Row {
        ND *node;
        int32_t op, kids;
    } rows[] = {
        {Make_Folded_Node1(OP_INEGATE, x), OP_INEGATE, 1},
        {Make_Folded_Node2(OP_IADD, x, x), OP_IADD, 2},
        {Make_Folded_Node3(TO_CALL, x, x, x), TO_CALL, 3},
        {Make_Folded_Node4(TO_BLOCK, x, x, x, x), TO_BLOCK, 4},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.node->ND_op, r.op);
        EXPECT_EQ(ND_Kid_Count(r.node), r.kids);
        EXPECT_NE(r.node, x);
        EXPECT_EQ(ND_Kid(r.node, r.kids - 1)->ND_val, &s);
    }
    ND *again = Make_Folded_Node4(TO_BLOCK, x, x, x, x);
    EXPECT_NE(again, rows[3].node);  // always a new node
    // When the folder has a tree, the builder gives it: x + 0 gives x.
    ND *sum = Make_Folded_Node2(OP_IADD, x, Make_Int_Const_Node(0, BETYPE_I4));
    EXPECT_EQ(sum->ND_op, TK_ID);
    EXPECT_EQ(sum->ND_val, &s);
}

TEST(TreeBuild, CopiesShareLeavesButNotKidArrays) {
    TreeUnit unit;
    EXPECT_EQ(Copy_Tree(nullptr), nullptr);
    EXPECT_EQ(Copy_Node(nullptr), nullptr);
    ST a{}, b{};
    a.ST_moreflags = b.ST_moreflags = CLASS_VAR;
    ND *sum = Make_Node2(OP_IADD, Make_Id_Node(&a), Make_Id_Node(&b));
    ND *tree = Make_Node2(TO_LET, Make_Id_Node(&a), sum);
    tree->ND_header |= 0x10000;  // high header bits are carried along
    ND *node = Copy_Node(tree);
    EXPECT_EQ(node->ND_val, tree->ND_val);
    EXPECT_EQ(node->ND_header, tree->ND_header);
    ND *copy = Copy_Tree(tree);
    EXPECT_NE(copy, tree);
    EXPECT_EQ(copy->ND_header, tree->ND_header);
    EXPECT_NE(copy->ND_val, tree->ND_val);
    EXPECT_NE(ND_Kid(copy, 1)->ND_val, sum->ND_val);  // the grandchildren are new too
    EXPECT_EQ(ND_Kid(ND_Kid(copy, 1), 1)->ND_val, &b);
    EXPECT_TRUE(Same_Tree(copy, tree));
    // Changing the copy leaves the original alone.
    ND_Kid(ND_Kid(copy, 1), 0)->ND_val = &b;
    EXPECT_EQ(ND_Kid(sum, 0)->ND_val, &a);
    ND leaf_node = leaf(TO_NOOP);
    ND *leaf_copy = Copy_Tree(&leaf_node);
    EXPECT_EQ(leaf_copy->ND_op, TO_NOOP);
    EXPECT_NE(leaf_copy, &leaf_node);
}

}  // namespace
