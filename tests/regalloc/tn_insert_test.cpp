// Loads and stores of homes for the allocators: the IR built in a scratch block and moved before
// a cell or to the block's end, the placeholder definition of a TN stored without one, the
// machine reloads and spills reduced to base and displacement (homes beyond 32 KiB included),
// the homes the builder cannot address, and the conversion of register copies.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/ppc_expand.h"
#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/ir/frame_segments.h"
#include "core/unit/ins.h"
#include "core/irb/irb_addr.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/ir/type_codes.h"
#include "regalloc/shared/reg_copies.h"
#include "regalloc/shared/tn_insert.h"
#include "regalloc/shared/tn_reload.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/regalloc/util_fixture.h"

namespace {

using Strings = std::vector<std::string>;
using utiltest::describe_cells;
using utiltest::describe_chain;

// Tests the insertion and reload routines against one scratch block and three fresh integer TNs
// made for each test. A test calls a routine with a home leaf from the unit fixture, then compares
// the textual form of the block's cells, or of the returned machine chain, with expected strings.
// Block insertions change bb, while Gen_TN_Reload and Gen_TN_Spill only return chains and must
// leave it empty. SetUp clears the global Large_Offsets_Pending so that its value reflects the
// current test alone.
struct tn_insert : ::testing::Test {
    utiltest::UtilUnit u;
    BB *bb = nullptr;
    TN *a = nullptr, *b = nullptr, *t = nullptr;
    void SetUp() override {
        bb = New_BB();
        a = Gen_TN(4, 0);
        b = Gen_TN(4, 0);
        t = Gen_TN(4, 0);
        Large_Offsets_Pending = 0;
    }
    std::string n(const TN *tn) { return utiltest::tn_name(tn); }
    // The null cell means the end of the block.
    INSCH *append(INS *ins) { return Insert_INS(bb, ins, nullptr, 0); }
    INS *add(TN *result, TN *x, TN *y) { return Make_INS(nullptr, OP_IADD, result, 4, 1, 0, 2, x, y); }
};

// Uses two additions with mirrored operands, so the printed text shows on which side of the second
// one the load landed.
TEST_F(tn_insert, LoadsGoBeforeTheCellOrToTheEnd) {
    append(add(a, b, b));
    INSCH *second = append(add(b, a, a));
    Insert_Expr_Into_TN(u.home(BETYPE_I4, 24), t, bb, second);
    EXPECT_EQ(describe_cells(bb), (Strings{"OP_IADD " + n(a) + " = " + n(b) + ", " + n(b), "OP_LOAD " + n(t) + " = sp, 24",
                                           "OP_IADD " + n(b) + " = " + n(a) + ", " + n(a)}));
    Insert_Expr_Into_TN(u.home(BETYPE_I4, 28), t, bb, nullptr);
    EXPECT_EQ(describe_cells(bb).back(), "OP_LOAD " + n(t) + " = sp, 28");
    // The cell before the new load is the second addition, which proves that a null position means
    // the real end and not the place of the previous insertion.
    EXPECT_EQ(bb->BB_lastINSCH->INSCH_prev->INSCH_ins->INS_opcode, OP_IADD);
    // The builder's current block is left as it was.
    EXPECT_EQ(Current_BB, bb);
}

// A signed byte needs two instructions, a byte load into an intermediate TN and a sign extension
// into t, and both must arrive in order in a block that had no cells. The expected load opcode
// depends on whether the opcode table has a valid OP_LOADBYTE row.
TEST_F(tn_insert, AnEmptyBlockReceivesTheWholeChain) {
    BB *empty = New_BB();
    Insert_Expr_Into_TN(u.home(BETYPE_I1, 4), t, empty, nullptr);
    TN *loaded = empty->BB_firstINSCH->INSCH_ins->INS_TN;
    EXPECT_EQ(describe_cells(empty),
              (Strings{std::string(Opdt_Valid_Row(OP_LOADBYTE) ? "OP_LOADBYTE " : "OP_LOADUBYTE ") + n(loaded) + " = sp, 4",
                       "OP_SEXT14 " + n(t) + " = " + n(loaded)}));
    // The load mark belongs to the intermediate TN that the memory access defines, not to t, which
    // the extension defines.
    EXPECT_TRUE(loaded->TN_flags & TN_LOAD);
    EXPECT_EQ(empty->BB_lastINSCH->INSCH_ins->INS_TN, t);
}

TEST_F(tn_insert, AStoreOfATnWithoutDefinitionGivesItAPlaceholderWithTheHomeAsTree) {
    ND *home = u.home(BETYPE_I4, 32);
    // Precondition of the test: with a definition already present no placeholder would be made.
    ASSERT_EQ(t->TN_def, nullptr);
    INSCH *first = append(add(a, b, b));
    Insert_TN_Store(home, t, bb, first);
    ASSERT_NE(t->TN_def, nullptr);
    EXPECT_EQ(t->TN_def->INS_opcode, OP_PLACEHOLDER);
    EXPECT_EQ(t->TN_def->INS_nopnds, 0);
    EXPECT_EQ(t->TN_def->INS_TN, nullptr);
    EXPECT_EQ(t->TN_def->INS_AST, home);
    INS *store = bb->BB_firstINSCH->INSCH_ins;
    EXPECT_EQ(describe_cells(bb).front(), "OP_STORE " + n(store->INS_TN) + " = " + n(t) + ", sp, 32");
    // A store has no real result, so its result TN is a dummy that also carries TN_STORE.
    EXPECT_EQ(store->INS_TN->TN_flags & (TN_DUMMY | TN_STORE), TN_DUMMY | TN_STORE);
    ASSERT_EQ(store->INS_AST->ND_op, TO_LET);
    EXPECT_EQ(ND_Kid(store->INS_AST, 0)->ND_val, home->ND_val);
    // The value side of the statement names the home as well, because the value is described by
    // the tree of t's definition, and the placeholder has just been given the home as its tree.
    EXPECT_EQ(ND_Kid(store->INS_AST, 1)->ND_val, home->ND_val);
    EXPECT_EQ(bb->BB_firstINSCH->INSCH_next, first);
}

// Complements the placeholder case: an existing definition is kept as the same instruction, and
// only its empty tree is filled in with the home.
TEST_F(tn_insert, ADefinitionWithoutTreeTakesTheHome) {
    INS *def = add(t, a, b);
    t->TN_def = def;
    ND *home = u.home(BETYPE_I4, 36);
    Insert_TN_Store(home, t, bb, nullptr);
    EXPECT_EQ(t->TN_def, def);
    EXPECT_EQ(def->INS_AST, home);
}

TEST_F(tn_insert, TheScratchCellsOfAnInsertionServeTheNextOne) {
    ND *home = u.home(BETYPE_I4, 24);
    Insert_Expr_Into_TN(home, t, bb, nullptr);
    // Sampled after a first load, so the scratch cells that load had to make are not counted; from
    // then on they are given back and reused.
    int64_t made = INS_Stats.cells_made;
    for (int32_t i = 0; i < 4; i++) Insert_Expr_Into_TN(home, t, bb, nullptr);
    // Each load takes one new cell, its place in the block: the scratch cell is a given-back one.
    EXPECT_EQ(INS_Stats.cells_made - made, 4);
    EXPECT_EQ(describe_cells(bb).size(), 5u);
}

// Statement sharing depends on the home, on the TN's latest statement and on an open scope. Of the
// four stores inside the scope, to home, home, other and home, only the second gets an existing
// statement.
TEST_F(tn_insert, StoresOfOneValueInAScopeShareTheirStatementWhileItReadsTheSame) {
    ND *home = u.home(BETYPE_I4, 24), *other = u.home(BETYPE_I4, 28, nullptr, ".spill0002");
    // Made without a tree, so the first store gives the definition the home as its tree. All later
    // statements therefore read that first home, even the one that writes to the other home.
    t->TN_def = add(t, a, b);
    auto store = [&](ND *to) {
        Insert_TN_Store(to, t, bb, nullptr);
        return bb->BB_lastINSCH->INSCH_ins->INS_AST;
    };
    const ND *first, *again, *elsewhere, *after_other;
    {
        Store_Statement_Scope shared;
        first = store(home);
        again = store(home);
        elsewhere = store(other);
        after_other = store(home);
    }
    const ND *outside = store(home);
    EXPECT_EQ(again, first);
    EXPECT_NE(elsewhere, first);  // another home
    EXPECT_NE(after_other, first);  // the TN's statement is the last one made
    EXPECT_NE(outside, first);     // no sharing outside a scope
    for (const ND *stmt : {first, elsewhere, outside}) {
        ASSERT_EQ(stmt->ND_op, TO_LET);
        EXPECT_EQ(ND_Kid(stmt, 1)->ND_val, home->ND_val);  // the definition took the first home as its tree
    }
    EXPECT_EQ(ND_Kid(elsewhere, 0)->ND_val, other->ND_val);
}

TEST_F(tn_insert, LoadsInASharedLeavesScopeNameTheirFrameBaseByOneLeaf) {
    ND *home = u.home(BETYPE_I4, 24);
    // Measures tree nodes as the drop in the pool's remaining count. That is only meaningful while
    // all loads draw from one pool block, so a fresh block is forced first.
    auto nodes_taken = [&](int32_t loads) {
        Alloc_Tree_Nodes(1001);  // the pool's next request opens a block of its own
        Alloc_Tree_Nodes(1);
        int32_t left = Tree_Nodes_Left();
        for (int32_t i = 0; i < loads; i++) Insert_Expr_Into_TN(home, t, bb, nullptr);
        return left - Tree_Nodes_Left();
    };
    int32_t each = nodes_taken(1);
    ASSERT_GT(each, 0);
    // Baseline without a scope: the cost is strictly linear, each load making its own frame base
    // leaf.
    EXPECT_EQ(nodes_taken(4), 4 * each);
    Irb_Shared_Base_Leaves shared;
    // The first load makes the base leaf and the other three reuse it, which saves exactly three
    // nodes over four loads.
    EXPECT_EQ(nodes_taken(4), 4 * each - 3);
}

TEST_F(tn_insert, ReloadsAndSpillsAreMachineChainsOfTheHomesType) {
    struct Case {
        int32_t betype, offset;
        Strings reload;
        std::string spill;
        // Expected Large_Offsets_Pending after the reload: 1 when the displacement does not fit a
        // signed 16-bit field. 40000 is above 32767 and -40000 is below -32768, while 24 to 26
        // fit.
        int32_t pending;
    };
    const std::vector<Case> cases = {
        {BETYPE_I4, 24, {"MOP_l @ = sp, 24"}, "MOP_st", 0},
        {BETYPE_I1, 25, {"MOP_lbz @ = sp, 25", "MOP_extsb @ = @"}, "MOP_stb", 0},
        {BETYPE_U2, 26, {"MOP_lhz @ = sp, 26"}, "MOP_sth", 0},
        {BETYPE_I4, 40000, {"MOP_l @ = sp, 40000"}, "MOP_st", 1},
        {BETYPE_I4, -40000, {"MOP_l @ = sp, -40000"}, "MOP_st", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        // Reset for each case, as the far-offset cases would otherwise add to one another.
        Large_Offsets_Pending = 0;
        ND *home = u.home(c.betype, c.offset);
        CGINS *reload = Gen_TN_Reload(home, t);
        Strings want;
        for (std::string s : c.reload) {
            // Every @ stands for the name of t. In the byte case both sides of the extension are
            // t, so the reload widens the value in place and needs no second register. The loop
            // ends because a TN name contains no @.
            for (size_t p; (p = s.find('@')) != std::string::npos;) s.replace(p, 1, n(t));
            want.push_back(s);
        }
        EXPECT_EQ(describe_chain(reload), want);
        // The returned instruction is the head of the chain, so a caller can walk it forward with
        // CGINS_next.
        EXPECT_EQ(reload->CGINS_prev, nullptr);
        for (CGINS *r = reload; r; r = r->CGINS_next) {
            // Each machine instruction keeps a link to the IR cell it came from, and the result TN
            // of that IR instruction carries the load mark even for the extension.
            ASSERT_NE(r->CGINS_insch, nullptr);
            EXPECT_TRUE(r->CGINS_insch->INSCH_ins->INS_TN->TN_flags & TN_LOAD);
        }
        // Checked before the spill is generated, so the number speaks for the reload alone.
        EXPECT_EQ(Large_Offsets_Pending, c.pending);
        CGINS *spill = Gen_TN_Spill(home, t);
        // A spill is a single instruction even for a byte, since the narrow store needs no
        // extension first.
        ASSERT_EQ(spill->CGINS_next, nullptr);
        TN *dummy = spill->CGINS_ins->INS_TN;
        EXPECT_EQ(describe_chain(spill), (Strings{c.spill + " " + n(dummy) + " = " + n(t) + ", sp, " + std::to_string(c.offset)}));
        EXPECT_TRUE(dummy->TN_flags & TN_DUMMY);
        EXPECT_EQ(spill->CGINS_insch->INSCH_ins->INS_TN, dummy);
        EXPECT_EQ(bb->BB_firstINSCH, nullptr);  // nothing went into a block
    }
}

// Home_Base_Offset looks through the definition of the address TN and merges a literal found there
// with the instruction's own displacement.
TEST_F(tn_insert, HomeBaseOffsetFoldsOneLevelOfAddressArithmetic) {
    TN *p = Gen_TN(4, 0), *q = Gen_TN(4, 0), *k = Gen_TN(4, 0);
    // p is sp + 16 and q is sp + k, where k is a register loaded with 70000. These are the two
    // shapes of address arithmetic that the cases fold.
    p->TN_def = Make_INS(nullptr, OP_UADD, p, 4, 1, 0, 2, Sp_TN, Gen_Literal_TN(16, 4, 0));
    q->TN_def = Make_INS(nullptr, OP_UADD, q, 4, 1, 0, 2, Sp_TN, k);
    k->TN_def = Make_INS(nullptr, OP_ILDLIT, k, 4, 1, 0, 1, Gen_Literal_TN(70000, 4, 0));
    TN *loaded = Gen_TN(4, 0);
    // The instructions are built directly and not through the insertion routines, so the load and
    // store marks have to be set by hand.
    loaded->TN_flags |= TN_LOAD;
    TN *stored = Gen_TN(4, 0);
    stored->TN_flags |= TN_DUMMY | TN_STORE;
    struct Case {
        INS *ins;
        std::string base, disp;
    };
    // With p as the address, a displacement of 8 gives 16 + 8 = 24, a missing one gives 16, and -4
    // on the store gives 12. A lone literal address keeps its value as the displacement, on the
    // zero base.
    const std::vector<Case> cases = {
        {Make_INS(nullptr, OP_LOAD, loaded, 4, 1, 0, 2, Sp_TN, Gen_Literal_TN(8, 4, 0)), "sp", "8"},
        {Make_INS(nullptr, OP_LOAD, loaded, 4, 1, 0, 2, p, Gen_Literal_TN(8, 4, 0)), "sp", "24"},
        {Make_INS(nullptr, OP_LOAD, loaded, 4, 1, 0, 1, p), "sp", "16"},
        {Make_INS(nullptr, OP_LOAD, loaded, 4, 1, 0, 1, Gen_Literal_TN(4096, 4, 0)), "zero", "4096"},
        // A register displacement goes to the value it was loaded from.
        {Make_INS(nullptr, OP_LOAD, loaded, 4, 1, 0, 1, q), "sp", "70000"},
        // Neither part of base + register + literal is dropped: no fold.
        {Make_INS(nullptr, OP_LOAD, loaded, 4, 1, 0, 2, q, Gen_Literal_TN(4, 4, 0)), n(q), "4"},
        {Make_INS(nullptr, OP_STORE, stored, 4, 1, 0, 3, a, p, Gen_Literal_TN(-4, 4, 0)), "sp", "12"},
    };
    for (const Case &c : cases) {
        TN *base = nullptr, *disp = nullptr;
        Home_Base_Offset(c.ins, &base, &disp);
        EXPECT_EQ(n(base), c.base) << utiltest::describe(c.ins);
        EXPECT_EQ(n(disp), c.disp) << utiltest::describe(c.ins);
    }
}

// Each case has to end in the compiler's own stop with its specific message, and not return an
// instruction with a wrong address.
TEST_F(tn_insert, HomesTheBuilderCannotAddressStop) {
    mdtest::ShowInternalText show;
    ST data{};
    data.ST_name = const_cast<char *>("Data_Sym");
    ND *unassigned = u.home(BETYPE_I4, ST_OFST_UNASSIGNED);
    ST label{};
    int32_t label_number = 12;
    // For a label symbol the name field holds a pointer to the label's number instead of text, so
    // label_number has to live as long as the symbol is used.
    label.ST_name = reinterpret_cast<char *>(&label_number);
    label.ST_moreflags = CLASS_LABEL;
    ND label_leaf{};
    label_leaf.ND_op = TK_LABEL;
    label_leaf.ND_val = &label;
    struct Case {
        std::function<void()> run;
        std::string text;
    };
    const std::vector<Case> cases = {
        // A variable of no storage class on an unknown base symbol has no address.
        {[&] { Gen_TN_Reload(u.home(BETYPE_I4, 8, &data, "gvar"), t); }, "BAD TREE 0x"},
        {[&] { Gen_TN_Reload(unassigned, t); }, "has no frame offset yet"},
        {[&] { Insert_Expr_Into_TN(u.home(BETYPE_I4, 8, &u.frame, "fvar"), t, bb, nullptr); },
         "Frame_Sym addresses no frame segment in this unit"},
        {[&] { Insert_TN_Store(u.home(BETYPE_R16, 8), t, bb, nullptr); }, "Can not handle ty11"},
        {[&] { Irb_Store_TN(&label_leaf, &label_leaf, t); }, "should not be taking address of label"},
    };
    for (const Case &c : cases) {
        // The homes made inside the lambdas are built within the guarded call too, so only the
        // shared label and unassigned leaves exist beforehand.
        auto out = mdtest::run_stopping(c.run);
        EXPECT_NE(out.status, -1) << c.text;
        EXPECT_NE(out.err.find(c.text), std::string::npos) << out.err;
    }
    // A stopped insertion must not leave a partial chain in the block.
    EXPECT_EQ(bb->BB_firstINSCH, nullptr);
}

TEST_F(tn_insert, FrameBasedHomesUseTheFramePointerSegments) {
    // With the frame-pointer layout the temporaries are addressed from Frame_Sym through fp.
    u.frame.ST_name = const_cast<char *>("Frame_Sym");
    // Segments are numbered from 1 to FRAME_SEG_COUNT inclusive. The first one based on the stack
    // symbol is moved to the frame symbol with FP_tn as its register; without such a segment, a
    // home on that symbol stops, as the test above shows.
    for (int32_t s = 1; s <= FRAME_SEG_COUNT; s++)
        if (Frame_Segs[s].base_sym == &u.stack) {
            Frame_Segs[s].base_sym = &u.frame;
            Frame_Segs[s].base_tn = FP_tn;
            break;
        }
    CGINS *reload = Gen_TN_Reload(u.home(BETYPE_I4, 12, &u.frame), t);
    EXPECT_EQ(describe_chain(reload), (Strings{"MOP_l " + n(t) + " = fp, 12"}));
}

TEST_F(tn_insert, RegisterCopiesBecomePlainCopiesOfTheVariable) {
    TN *var = Gen_TN(4, 0), *var2 = Gen_TN(4, 0), *res = Gen_TN(4, 0), *res2 = Gen_TN(4, 0), *u1 = Gen_TN(4, 0);
    // The second operand of OP_REGCOPY is the variable that receives the value. Conversion
    // therefore turns res = (a, var) into var = a, and var, not res, becomes the defined TN.
    INS *regcopy = Make_INS(nullptr, OP_REGCOPY, res, 4, 1, 0, 2, a, var);
    // OP_UCOPY keeps its own result: u1 = (a, b) becomes u1 = a and the second operand is dropped.
    INS *ucopy = Make_INS(nullptr, OP_UCOPY, u1, 4, 1, 0, 2, a, b);
    INS *other = add(b, a, a);
    // A nonzero mark set in advance shows that conversion clears the marks of instructions it does
    // not rewrite.
    other->INS_mark = 77;
    append(regcopy);
    append(ucopy);
    append(other);
    // A register copy that lies in no block, found through its result.
    INS *loose = Make_INS(nullptr, OP_REGCOPY, res2, 4, 1, 0, 2, b, var2);
    // This link is the only way to reach the instruction, since it was never appended to a block.
    res2->TN_def = loose;
    Reg_Copies_Converted = 0;
    Convert_Reg_Copies();
    // Stays 1 although two register copies and one OP_UCOPY are rewritten, so it must not be read
    // as the total of rewritten instructions.
    EXPECT_EQ(Reg_Copies_Converted, 1);
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
        EXPECT_NE(c->INSCH_ins->INS_opcode, OP_REGCOPY);
        EXPECT_NE(c->INSCH_ins->INS_opcode, OP_UCOPY);
    }
    EXPECT_EQ(utiltest::describe(regcopy), "OP_COPY " + n(var) + " = " + n(a));
    // The mark remembers the old result's number: negative for a copy that lies in a block and
    // positive for one found only through its TN, so its sign tells the two apart.
    EXPECT_EQ(regcopy->INS_mark, -intptr_t(res->TN_number));
    EXPECT_EQ(var->TN_def, regcopy);
    EXPECT_EQ(utiltest::describe(ucopy), "OP_COPY " + n(u1) + " = " + n(a));
    EXPECT_EQ(ucopy->INS_mark, 0);
    EXPECT_EQ(other->INS_mark, 0);
    EXPECT_EQ(utiltest::describe(loose), "OP_COPY " + n(var2) + " = " + n(b));
    EXPECT_EQ(loose->INS_mark, intptr_t(res2->TN_number));
}

}  // namespace
