// Blocks and chains: insertion and deletion at every place, the insertion point, prefix code,
// empty blocks, block numbering and its limit, the size check of copies, the LOGIF ending's
// trace, word stacks and symbol texts; and two units with the unit's memory released between.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/unit/bb.h"
#include "core/unit/ending_targets.h"
#include "core/run/configure.h"
#include "core/irb/irb_state.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/unit/tn_helpers.h"
#include "core/unit/tree_node.h"
#include "core/support/word_stack.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

using irtest::TraceCapture;
using irtest::UnitScope;

// Builds small units of blocks and instructions by hand, then checks the links, numbers, trace
// texts and fatal stops that result. The tests hold a UnitScope while they build, because blocks,
// instructions and TNs belong to the unit. New_BB makes its block current and Append_INS adds at
// Current_INSCH, so the order of calls decides where code lands. Instructions made here carry a
// tag in INS_mark, and chain reads the tags back, so an order can be compared as a list of
// integers. Expected stops run inside mdtest::run_stopping, and trace output is caught by a
// TraceCapture.
INS *placeholder(int32_t tag) {
    INS *ins = Gen_INS(0);
    ins->INS_opcode = OP_PLACEHOLDER;
    ins->INS_mark = tag;
    return ins;
}

// The tags of the block's chain, checked in both directions.
std::vector<intptr_t> chain(const BB *bb) {
    std::vector<intptr_t> fwd, back;
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) fwd.push_back(c->INSCH_ins->INS_mark);
    // Putting each tag in front turns the backward walk into forward order, so a broken INSCH_prev
    // or a stale BB_lastINSCH makes the two lists differ.
    for (INSCH *c = bb->BB_lastINSCH; c; c = c->INSCH_prev) back.insert(back.begin(), c->INSCH_ins->INS_mark);
    EXPECT_EQ(fwd, back);
    return fwd;
}

using V = std::vector<intptr_t>;

TEST(Blocks, InsertAtEveryPlace) {
    UnitScope unit;
    BB *other = New_BB();
    // A cell of another block, used below as the given position; that block must stay unchanged.
    INSCH *foreign = Insert_INS_In_BB(other, placeholder(99), 0);
    BB *bb = New_BB();
    // An empty block takes the cell as its only one, whatever cell was given.
    INSCH *c1 = Insert_INS(bb, placeholder(1), foreign, 1);
    EXPECT_EQ(bb->BB_firstINSCH, c1);
    EXPECT_EQ(bb->BB_lastINSCH, c1);
    EXPECT_EQ(c1->INSCH_line, 0);
    EXPECT_EQ(c1->INSCH_zone, 1);
    EXPECT_EQ(chain(other), V({99}));
    // For Insert_INS_In_BB a last argument of 0 adds at the end of the block and 1 at the start.
    Insert_INS_In_BB(bb, placeholder(3), 0);
    Insert_INS_In_BB(bb, placeholder(0), 1);
    // For Insert_INS the last argument picks the side of the given cell: 0 puts the new one after
    // it, 1 before it. The two calls that follow do this at the last and first cell, where the
    // block's own end pointers must move too.
    INSCH *c2 = Insert_INS(bb, placeholder(2), c1, 0);
    Insert_INS(bb, placeholder(4), bb->BB_lastINSCH, 0);
    Insert_INS(bb, placeholder(-1), bb->BB_firstINSCH, 1);
    EXPECT_EQ(chain(bb), V({-1, 0, 1, 2, 3, 4}));
    Delete_INSCH(bb, bb->BB_firstINSCH);
    Delete_INSCH(bb, bb->BB_lastINSCH);
    // Deleted last of the three, since the insertion below expects to get exactly this cell back.
    Delete_INSCH(bb, c2);
    EXPECT_EQ(chain(bb), V({0, 1, 3}));
    // Freed cells are used again first.
    INSCH *again = Insert_INS_In_BB(bb, placeholder(5), 0);
    EXPECT_EQ(again, c2);
    EXPECT_GE(INS_Stats.cells_reused, 1);
}

TEST(Blocks, AppendFollowsTheInsertionPoint) {
    UnitScope unit;
    BB *bb = New_BB();
    // Append_INS copies the current zone into the new cell, while the line number comes as its
    // argument. The zone is global, so it is set back to 0 at the end of the test.
    Current_Zone = 7;
    INSCH *a = Append_INS(placeholder(1), 11);
    INSCH *b = Append_INS(placeholder(2), 12);
    EXPECT_EQ(a->INSCH_zone, 7);
    EXPECT_EQ(b->INSCH_line, 12);
    // Deleting the insertion point moves it to its predecessor.
    Delete_Current_INSCH(b);
    EXPECT_EQ(Current_INSCH, a);
    Append_INS(placeholder(3), 0);
    EXPECT_EQ(chain(bb), V({1, 3}));
    // No insertion point: the cell goes first.
    Current_INSCH = nullptr;
    Append_INS(placeholder(0), 0);
    EXPECT_EQ(chain(bb), V({0, 1, 3}));
    // Making a block current puts the insertion point at its last cell, so later code is added at
    // the end. Set_Current_BB_If ignores a null block and leaves the current one.
    Set_Current_BB(bb);
    EXPECT_EQ(Current_INSCH, bb->BB_lastINSCH);
    Set_Current_BB_If(nullptr);
    EXPECT_EQ(Current_BB, bb);
    // A live result appended again is destroyed.
    TN *a1 = Gen_TN(4, 0);
    INS *ins = Make_INS(nullptr, OP_INEGATE, nullptr, 4, 0, 0, 1, a1);
    // The flag is set by hand so that the append meets a result that is already live.
    ins->INS_TN->TN_flags |= TN_LIVE;
    Append_INS(ins, 0);
    EXPECT_TRUE(ins->INS_TN->TN_flags & TN_DESTROYED);
    Current_Zone = 0;
}

TEST(Blocks, PrefixCodeGoesToTheStartInOrder) {
    UnitScope unit;
    BB *bb = New_BB();
    Append_INS(placeholder(10), 0);
    Begin_Prefix_Code();
    // Prefix code is collected in a block of its own, so appending does not touch bb until
    // End_Prefix_Code moves the cells ahead of 10 and makes bb current again.
    EXPECT_NE(Current_BB, bb);
    Append_INS(placeholder(1), 0);
    Append_INS(placeholder(2), 0);
    End_Prefix_Code(bb);
    EXPECT_EQ(Current_BB, bb);
    EXPECT_EQ(chain(bb), V({1, 2, 10}));
    // Into an empty block.
    BB *empty = New_BB();
    Begin_Prefix_Code();
    Append_INS(placeholder(5), 0);
    Append_INS(placeholder(6), 0);
    End_Prefix_Code(empty);
    EXPECT_EQ(chain(empty), V({5, 6}));
    // With no older code behind the prefix, the block's last pointer has to come from the prefix
    // itself.
    EXPECT_EQ(empty->BB_lastINSCH->INSCH_ins->INS_mark, 6);
    // The new block was current without an insertion point: building goes on after the prefix.
    EXPECT_EQ(Current_BB, empty);
    Append_INS(placeholder(7), 0);
    EXPECT_EQ(chain(empty), V({5, 6, 7}));
}

TEST(Blocks, EmptyMeansOnlyScopesAndLineNumbers) {
    UnitScope unit;
    BB *bb = New_BB();
    EXPECT_EQ(BB_Is_Empty(bb), 1);
    // Both instructions are really in the chain, so emptiness is a matter of opcodes and not of a
    // null first cell.
    for (int32_t op : {OP_SCOPE, OP_LINENO}) {
        INS *ins = Gen_INS(0);
        ins->INS_opcode = int16_t(op);
        Append_INS(ins, 0);
    }
    EXPECT_EQ(BB_Is_Empty(bb), 1);
    Append_INS(placeholder(1), 0);
    EXPECT_EQ(BB_Is_Empty(bb), 0);
}

TEST(Blocks, StartingCopiesBuilderStateAndLinksAfterTheCurrent) {
    UnitScope unit;
    BB *a = New_BB();
    BB *c = New_BB();
    // Goes back to the first block, so the next New_BB must link between a and c and not at the
    // end.
    Set_Current_BB(a);
    Irb_Guarded_Region = 1;
    Irb_Block_Flag7 = 1;
    Irb_Try_Block = 0x33;
    BB *b = New_BB();
    // Cleared before the checks so that later blocks do not inherit the state; b keeps what it
    // copied when it was made.
    Irb_Guarded_Region = Irb_Block_Flag7 = Irb_Try_Block = 0;
    EXPECT_EQ(First_BB, a);
    EXPECT_EQ(a->BB_next, b);
    EXPECT_EQ(b->BB_next, c);
    // Numbers follow the order of creation, not the place in the list: b stands second but was
    // made third.
    EXPECT_EQ(b->BB_id, 3);
    EXPECT_EQ(b->BB_num, 3);
    EXPECT_EQ(b->BB_moreflag, (1u << 9) | (1u << 7));
    EXPECT_EQ(b->BB_tb, 0x33);
    // A new block has no cells, so there is no insertion point yet.
    EXPECT_EQ(Current_INSCH, nullptr);
}

TEST(Blocks, BlockNumbersRunOutBeforeTheyWrap) {
    UnitScope unit;
    // Sets the counter next to its limit instead of making two billion blocks. One more block
    // still gets a number, INT32_MAX - 1, and the following request must stop.
    BB_Count = INT32_MAX - 1;
    BB *last = New_BB();
    EXPECT_EQ(last->BB_id, INT32_MAX - 1);
    auto r = mdtest::run_stopping([] { New_BB(); });
    // Only the low eight bits of the status are compared, so 1048 is checked as 24.
    EXPECT_EQ(r.status & 0xFF, 1048 & 0xFF);
    EXPECT_NE(r.err.find("Program too big: ran out of basic block numbers"), std::string::npos) << r.err;
    EXPECT_EQ(BB_Count, INT32_MAX);
}

TEST(Blocks, LogifEndingAndItsTrace) {
    UnitScope unit;
    BB *bb = New_BB();
    BB *t = New_BB();
    BB *f = New_BB();
    Set_Current_BB(bb);
    TN *a = Gen_TN(4, 0);
    // This bit turns on the trace line of the ending; it is cleared again right after the call
    // because Trace_State is global.
    Trace_State.kind[6] |= 0x400;
    TraceCapture cap;
    End_BB_With_LOGIF_TNs(a, 9, Gen_Literal_TN(0, 4, 0), t, f);
    Trace_State.kind[6] &= ~0x400u;
    // Condition 9 prints as u>=, the literal as its bare value 0, and the block taken when the
    // condition holds comes first.
    EXPECT_EQ(cap.text(), " BB1 --> (TN2 u>= 0) ? BB2 : BB3\n");
    EXPECT_EQ(bb->BB_ending_type, BB_LOGIF);
    EXPECT_EQ(BB_condition(bb), 9);
    EXPECT_EQ(BB_condval1(bb), a);
    EXPECT_EQ(BB_condval2(bb)->TN_litvalue, 0);
    EXPECT_EQ(BB_branch(bb, 0), t);
    EXPECT_EQ(BB_branch(bb, 1), f);
}

// Holds a block with two copies from 4-byte sources. The OP_COPY writes dst_size bytes, so it
// agrees only when dst_size is 4; the OP_ILDLIT writes 8 bytes and disagrees for any dst_size. The
// UnitScope is a member, so the unit lives as long as the object.
struct CopySizes {
    UnitScope unit;
    BB *bb;
    CopySizes(int32_t dst_size) {
        bb = New_BB();
        bb->BB_ending_type = BB_GOTO;
        TN *src = Gen_TN(4, 0);
        Append_INS(Make_INS(nullptr, OP_COPY, nullptr, dst_size, 0, 0, 1, src), 0);
        // A literal source without a tree has no type to fall back on.
        Append_INS(Make_INS(nullptr, OP_ILDLIT, nullptr, 8, 0, 0, 1, Gen_Literal_TN(1, 4, 0)), 0);
    }
};

// Each ending kind's targets in the ending's order, a missing one skipped and a repeated one
// passed again; a VARGOTO without a table and a RETURN name none.
TEST(Blocks, EndingTargetsInTheEndingsOrder) {
    UnitScope unit;
    BB *a = New_BB(), *b = New_BB(), *c = New_BB(), *bb = New_BB();
    // Has a hole and c twice, so the expected result is c, a, c: the null is skipped, the order
    // kept and the repeat passed on.
    BB *table[] = {c, nullptr, a, c};
    struct Case {
        const char *what;
        int16_t ending;
        BB *exit0, *exit1, *exit2;
        intptr_t count;
        BB **branches;
        std::vector<BB *> want;
    } cases[] = {
        {"goto", BB_GOTO, b, nullptr, nullptr, 0, nullptr, {b}},
        {"dohead: the tail link is no target", BB_DOHEAD, a, c, nullptr, 0, nullptr, {a}},
        {"dotail", BB_DOTAIL, c, nullptr, nullptr, 0, nullptr, {c}},
        {"logif: branch 0 first", BB_LOGIF, nullptr, c, a, 0, nullptr, {c, a}},
        {"logif: one target twice", BB_LOGIF, nullptr, b, b, 0, nullptr, {b, b}},
        {"logif: a missing branch", BB_LOGIF, nullptr, nullptr, a, 0, nullptr, {a}},
        {"vargoto table", BB_VARGOTO, nullptr, nullptr, nullptr, 4, table, {c, a, c}},
        {"vargoto without a table", BB_VARGOTO, nullptr, nullptr, nullptr, 0, nullptr, {}},
        {"return", BB_RETURN, nullptr, nullptr, nullptr, 0, nullptr, {}},
    };
    for (const Case &k : cases) {
        // The same block serves all rows, so the exits of the row before are wiped first;
        // otherwise a row could pass on leftover pointers.
        for (BB_EXIT &e : bb->BB_exit) e.word = 0;
        bb->BB_ending_type = k.ending;
        // A VARGOTO keeps a count and a pointer to a table, while the other endings name their
        // blocks in the exit slots. For a LOGIF, branch 0 is in slot 1 and branch 1 in slot 2.
        if (k.ending == BB_VARGOTO) {
            BB_vargoto_cnt(bb) = k.count;
            BB_vargoto_branches(bb) = k.branches;
        } else {
            bb->BB_exit[0].bb = k.exit0;
            bb->BB_exit[1].bb = k.exit1;
            bb->BB_exit[2].bb = k.exit2;
        }
        std::vector<BB *> got;
        For_Each_Ending_Target(bb, [&](BB *t) { got.push_back(t); });
        EXPECT_EQ(got, k.want) << k.what;
    }
}

TEST(CopySizeCheck, MismatchStopsCheckBbAndIsReportedWithTheSwitch) {
    {
        // With size 4 the OP_COPY agrees, so a result of 0 below can come from the literal copy
        // alone.
        CopySizes u(4);
        EXPECT_EQ(Check_Copy_Sizes(u.bb, 0), 1);  // nothing checked without the switch or report
        EXPECT_EQ(Check_Copy_Sizes(u.bb, 1), 0);  // the literal copy disagrees
    }
    {
        CopySizes u(8);
        TraceCapture cap;
        // Check_BB ends in a fatal stop on a mismatch, so it has to run inside run_stopping. The
        // trace caught here still names the block.
        auto r = mdtest::run_stopping([&] { Check_BB(u.bb); });
        EXPECT_EQ(r.status & 0xFF, 25);
        EXPECT_NE(cap.text().find("BB:1  /1"), std::string::npos);
    }
    {
        CopySizes u(8);
        // With the internal texts shown, the stop prints its message to the error output, while
        // the details of the mismatches go to the trace.
        mdtest::ShowInternalText show;
        TraceCapture cap;
        auto r = mdtest::run_stopping([&] { Check_BB(u.bb); });
        EXPECT_NE(r.err.find("Inconsistent TN Sizes in instructions of BB:1"), std::string::npos) << r.err;
        std::string text = cap.text();
        EXPECT_NE(text.find("Mismatched TN sizes for opcode OP_COPY (src & dst: 4 & 8 bytes):\n"
                            "     source: TN2\n"
                            "destination: TN3(8)\n"),
                  std::string::npos)
            << text;
        // The second report shows that the check goes on after the first mismatch. A literal
        // source is printed as its value, 1, and not as a TN number.
        EXPECT_NE(text.find("Mismatched TN sizes for opcode OP_ILDLIT (src & dst: 4 & 8 bytes):\n"
                            "     source: 1\n"
                            "destination: TN4(8)\n"),
                  std::string::npos)
            << text;
    }
}

TEST(WordStacks, GrowKeepSwapAndRefuseEmpty) {
    UnitScope unit;
    WORD_STACK a, b;
    Word_Stack_Init(&a, 2);
    Word_Stack_Init(&b, 1);
    EXPECT_EQ(a.top, -1);
    // A push returns the index of the new word, starting at 0, because top is -1 while the stack
    // is empty. Nine pushes outgrow the initial capacity of 2, which ends at 16.
    for (intptr_t w = 0; w < 9; w++) EXPECT_EQ(Word_Stack_Push(&a, w * 10), int32_t(w));
    EXPECT_EQ(a.capacity, 16);
    // Growing must carry the older words over in order.
    for (intptr_t w = 0; w < 9; w++) EXPECT_EQ(a.words[w], w * 10);
    Word_Stack_Push(&b, -5);
    // Swaps the top words between the two stacks: a had 80 and b had -5. The words below and both
    // depths stay as they were.
    Word_Stack_Swap_Tops(&a, &b);
    EXPECT_EQ(Word_Stack_Top(&a), -5);
    EXPECT_EQ(Word_Stack_Top(&b), 80);
    Word_Stack_Set_Top(&b, 7);
    EXPECT_EQ(Word_Stack_Pop(&b), 7);
    // The plus sign turns the lambdas into plain function pointers, which gives the list a single
    // element type. b was emptied by the pop above, so each of the three must stop.
    for (auto f : {+[](WORD_STACK *s) { Word_Stack_Pop(s); }, +[](WORD_STACK *s) { Word_Stack_Top(s); },
                   +[](WORD_STACK *s) { Word_Stack_Set_Top(s, 1); }}) {
        auto r = mdtest::run_stopping([&] { f(&b); });
        EXPECT_EQ(r.status & 0xFF, 25);
    }
    EXPECT_EQ(b.top, -1);
}

TEST(SymbolText, OffsetsAndXmlSequenceNumbers) {
    UnitScope unit;
    Sym_Sequence_Reset();
    char n1[] = "alpha", n2[] = "beta";
    ST s1 = {}, s2 = {};
    s1.ST_name = n1;
    s2.ST_name = n2;
    ND leaf1 = {}, leaf2 = {};
    leaf1.ND_val = &s1;
    leaf2.ND_val = &s2;
    EXPECT_STREQ(sPrint_Sym_Ofst(0, &leaf1), "alpha");
    EXPECT_STREQ(sPrint_Sym_Ofst(8, &leaf1), "((alpha)+8)");
    EXPECT_STREQ(sPrint_Sym_Ofst(-8, &leaf1), "((alpha)-8)");
    // The magnitude 2147483648 does not fit in a signed 32-bit integer, so the offset cannot
    // simply be negated for printing.
    EXPECT_STREQ(sPrint_Sym_Ofst(INT32_MIN, &leaf1), "((alpha)-2147483648)");
    EXPECT_EQ(Sym_Sequence_Number(&s1), 1);
    // Asking for a number does not hand one out. The printing above gave s1 number 1, while s2 has
    // 0 until it is printed below and becomes 2.
    EXPECT_EQ(Sym_Sequence_Number(&s2), 0);
    int32_t saved = Object_Format;
    Object_Format = OFORM_XML;
    // Under XML the text is the symbol's number alone: offsets 4 and -4 both give @2.
    EXPECT_STREQ(sPrint_Sym_Ofst(4, &leaf2), "@2");
    EXPECT_STREQ(sPrint_Sym_Ofst(0, &leaf1), "@1");
    EXPECT_STREQ(sPrint_Sym_Ofst(-4, &leaf2), "@2");
    // The format and the symbol numbers outlive the unit, so both are put back for later tests.
    Object_Format = saved;
    Sym_Sequence_Reset();
}

TEST(TnVarName, OnlyAPlainReferenceOfAVariable) {
    UnitScope unit;
    char name[] = "counter";
    ST var = {};
    var.ST_name = name;
    var.ST_moreflags = CLASS_VAR;
    // A copy of var that differs in its class alone, so a null name for it can only come from the
    // class check.
    ST fn = var;
    fn.ST_moreflags = CLASS_FUNC;
    ND leaf = {}, fleaf = {};
    leaf.ND_val = &var;
    fleaf.ND_val = &fn;
    leaf.ND_op = fleaf.ND_op = TK_ID;
    ND two_kids[3] = {};
    two_kids[0].ND_op = TO_COMMA;
    // The header carries the number of children, 2, above its lowest bit, and ND_val points to the
    // first child.
    two_kids[0].ND_header = 2u << 1;
    two_kids[0].ND_val = &two_kids[1];
    // Both children name the variable, yet the tree as a whole is no plain reference, so no name
    // is expected.
    two_kids[1] = two_kids[2] = leaf;
    TN *t = Make_INS(&leaf, OP_LOAD, nullptr, 4, 0, 1, 0)->INS_TN;  // same tree: three instructions
    TN *f = Make_INS(&fleaf, OP_LOAD, nullptr, 4, 0, 1, 0)->INS_TN;  // same tree: three instructions
    TN *k = Make_INS(two_kids, OP_LOAD, nullptr, 4, 0, 1, 0)->INS_TN;  // same tree: three instructions
    EXPECT_STREQ(TN_Var_Name(t), "counter");
    EXPECT_EQ(TN_Var_Name(f), nullptr);
    EXPECT_EQ(TN_Var_Name(k), nullptr);
    // A TN made without any tree has nothing to take a name from.
    EXPECT_EQ(TN_Var_Name(Gen_TN(4, 0)), nullptr);
}

// Two units with the unit's memory released between: the pools start afresh and the first unit's
// records are gone (the sanitizer build sees any use after the release).
TEST(Blocks, TwoUnitsWithAReleaseBetween) {
    for (int32_t unit_no = 0; unit_no < 2; unit_no++) {
        // The argument is the first TN number of the unit: 2 in the first round, 7 in the second.
        UnitScope unit(2 + unit_no * 5);
        BB *bb = New_BB();
        bb->BB_ending_type = BB_RETURN;
        // Each round makes two TNs, the operand and the result, so a unit builds thousands of
        // records before its memory is released.
        for (int32_t i = 0; i < 3000; i++) {
            TN *a = Gen_TN(4, 0);
            Append_INS(Make_INS(nullptr, OP_INEGATE, nullptr, 4, 0, 0, 1, a), 0);
        }
        // First_BB is global; in the second round it must point to the new block and not to one of
        // the released unit.
        EXPECT_EQ(First_BB, bb);
        // The operand of the first instruction was the first TN made, so it must carry the unit's
        // starting number, 2 and then 7.
        EXPECT_EQ(bb->BB_firstINSCH->INSCH_ins->INS_opnd[0]->TN_number, 2 + unit_no * 5);
        TraceCapture cap;
        // Dumping walks the blocks of the unit, so a link left over from the first unit would be
        // followed here.
        Dump_BBs();
        EXPECT_NE(cap.text().find("THERE ARE NO DEAD BASIC BLOCKS"), std::string::npos);
    }
}

}  // namespace
