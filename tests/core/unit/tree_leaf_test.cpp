// Leaves that name IR records: a TO_TN leaf prints the TN's dump, a TO_INSCH leaf the
// instruction line, and an instruction's tree follows its line in the dumps. A TN whose defining
// tree names the TN again is printed short inside, so the dump ends.
#include <gtest/gtest.h>

#include <string>

#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/md/opcode_codes.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "tests/core/ir_unit_fixture.h"

namespace {

using irtest::capture;
using irtest::TraceCapture;
using irtest::UnitScope;

TEST(TreeLeaves, TnAndInstructionLeaves) {
    UnitScope unit;
    Init_Tree_Statics();
    TN *a = Gen_TN(4, 0);
    TN *b = Gen_TN(4, 0);
    ND *ta = Make_TN_Node(a), *tb = Make_TN_Node(b);
    std::string dump_a = capture([&](FILE *f) { Dump_TN(f, a); });
    EXPECT_EQ(capture([&](FILE *f) { fPrint_Tree(f, ta); }), "<" + dump_a + ">");
    // The sum's tree names its own result: the inner leaf prints the TN's short text.
    ND *tree = Make_Node2(OP_IADD, ta, tb);
    INS *ins = Make_INS(tree, OP_IADD, nullptr, 4, 0, 1, 2, a, b);
    TN *sum = ins->INS_TN;
    ND *self = Make_Node2(TO_LET, Make_TN_Node(sum), tree);
    ins->INS_AST = self;
    std::string text = capture([&](FILE *f) { Dump_TN(f, sum); });
    std::string short_sum = capture([&](FILE *f) { fPrint_TN(f, sum); });
    EXPECT_NE(text.find(" <TO_LET <" + short_sum + ">"), std::string::npos) << text;
    // As a leaf, the TN prints its whole dump once, with the self-reference inside it short.
    std::string as_leaf = capture([&](FILE *f) { fPrint_Tree(f, Make_TN_Node(sum)); });
    EXPECT_EQ(as_leaf.rfind("<TN4::sz4 TN4 :- OP_IADD(TN2, TN3) <TO_LET <" + short_sum + "> <OP_IADD <", 0), 0u) << as_leaf;
    INSCH cell{};
    cell.INSCH_ins = ins;
    ND *insch = Make_TN_Node(nullptr);
    insch->ND_op = TO_INSCH;
    insch->ND_val = &cell;
    std::string line = capture([&](FILE *f) { Print_INSCH(f, &cell); });
    EXPECT_EQ(capture([&](FILE *f) { fPrint_Tree(f, insch); }), "<" + line + ">");
    // The chain dump writes each instruction's tree after its line.
    TraceCapture trace;
    Print_INSCH_List(&cell);
    std::string tree_text = capture([&](FILE *f) { fPrint_Tree(f, self); });
    EXPECT_EQ(trace.text(), line + tree_text + "\n");
}

TEST(TreeLeaves, NodeFlagIsPrintedAfterTheOperatorAndTheName) {
    UnitScope unit;
    Init_Tree_Statics();
    char name[] = "g";
    ST g{};
    g.ST_name = name;
    g.ST_moreflags = CLASS_VAR;
    g.ST_scope = 3;
    ND *id = Make_Id_Node(&g);
    id->ND_header |= 1;
    ND *neg = Make_Node1(OP_INEGATE, id);
    neg->ND_header |= 1;
    EXPECT_EQ(capture([&](FILE *f) { fPrint_Tree(f, neg); }), " <OP_INEGATE#PIC <  3:g#PIC>>");
}

}  // namespace
