// Blocks taken out of a live range and ranges spilled whole: a constant gets no store, loses the
// definitions nothing in their block reads and is reloaded from its own home; a recomputable
// value gets its definition again; a block that loads a variable's value from the variable
// itself stores nothing back (and loses the load when it does not read it); a first use that
// only stores the value back to its home goes instead of a reload. Each case is a short chain of
// blocks 1 -> 2 -> ... whose chains are compared whole after the spill.
#include "regalloc/shared/tn_insert.h"
#include "tests/regalloc/global/spill_fixture.h"

namespace spilltest {
namespace {

std::string num(const TN *tn) { return std::to_string(tn->TN_number); }

// Compares pointers only and reads nothing from lr itself, so it also works for a range that has
// been taken off the list.
bool live(const GRA_LR *lr) {
    for (GRA_LR *l = Gra.live_list; l; l = l->LR_next)
        if (l == lr) return true;
    return false;
}

// The four blocks alternate between defining t and reading it. After the spill the defining blocks
// are empty, and each reading block has its own load from c.
TEST(GraSpillRange, AConstantIsReloadedFromItsHomeAndNeverStored) {
    SpillScope s;
    s.blocks(4);
    ND *c = s.u.home(BETYPE_I4, 40, nullptr, "c");
    TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0), *y = Gen_TN(4, 0);
    Insert_Expr_Into_TN(c, t, s.bb[1], nullptr);
    INS *def = s.bb[1]->BB_firstINSCH->INSCH_ins;
    // Insert_Expr_Into_TN does not record the load as t's definition. Without this line
    // tn_is_const_quantity would find no definition and answer 0, and the assertion below would
    // stop the test.
    t->TN_def = def;
    t->TN_flags |= TN_INVARIANT | TN_LOAD;
    fg::Add(s.bb[2], x, t, t);
    // Block 3 defines t again with the same load and leaves it to block 4.
    Insert_INS(s.bb[3], def, nullptr, 0);
    // The value x also crosses blocks, from 2 to 4, but no range is made for it, so its text stays
    // the same in both chains.
    fg::Add(s.bb[4], y, t, x);
    s.detect();
    ASSERT_EQ(tn_is_const_quantity(t), 1);
    s.set_home(t, c);
    // The flag on the range tells the spill how to treat the value. It has to match what
    // tn_is_const_quantity says about t, which is why that is asserted first.
    GRA_LR *lr = s.range(t, LRF_CONST);
    ASSERT_EQ(lr->LR_n_bbs, 4);
    full_spill_lr(lr);
    std::string load = "OP_LOAD " + s.n(t) + " = sp, 40";
    EXPECT_EQ(s.cells(1), Strings{});
    EXPECT_EQ(s.cells(2), (Strings{load, "OP_IADD " + s.n(x) + " = " + s.n(t) + ", " + s.n(t)}));
    EXPECT_EQ(s.cells(3), Strings{});
    EXPECT_EQ(s.cells(4), (Strings{load, "OP_IADD " + s.n(y) + " = " + s.n(t) + ", " + s.n(x)}));
    std::string tn = num(t);
    // The whole trace is compared, so the order counts as well: blocks are handled from 1 to 4,
    // and each deletion is reported right after the line that calls the constant spilled.
    EXPECT_EQ(s.trace(), "* * Full-Spill of  LR0, TN" + tn + ", 4 bytes, 4 BBs: 1..4, pri=0.000000,  #avail=0 (sym \"c\")\n"
                         "SPILL: Constant TN" + tn + " in BB:1 'spilled'\n"
                         "       DEF of Constant tn" + tn + " in BB:1 deleted\n"
                         "SPILL: Insert  load of (4 bytes) TN" + tn + " in BB:2 (nest 0)\n"
                         "SPILL: Constant TN" + tn + " in BB:3 'spilled'\n"
                         "       DEF of Constant tn" + tn + " in BB:3 deleted\n"
                         "SPILL: Insert  load of (4 bytes) TN" + tn + " in BB:4 (nest 0)\n");
    EXPECT_EQ(Gra.stores, 0);
    EXPECT_EQ(Gra.loads, 2);
    // The two deletions are in blocks 1 and 3 and the two loads in blocks 2 and 4, which accounts
    // for every block of the range.
    EXPECT_EQ(Gra.defs_deleted, 2);
    EXPECT_EQ(Gra.spills_happened, 1);
    EXPECT_FALSE(live(lr));
    EXPECT_EQ(lr->LR_n_bbs, 0);
    EXPECT_EQ(Gra.full_spill_mode, 0) << "the mode is put back";
}

// No home is set here, since the value never goes through memory. Both later blocks get the
// definition itself, in block 3 for the sake of the return alone.
TEST(GraSpillRange, ARecomputableValueGetsItsDefinitionAgain) {
    SpillScope s;
    s.blocks(3);
    TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0), *z = Gen_TN(4, 0);
    INS *def = fg::Ins(s.bb[1], OP_UADD, t, {Sp_TN, fg::Lit(16)});
    fg::Ildlit(s.bb[2], z, 3);
    fg::Add(s.bb[2], x, t, z);
    fg::Return(s.bb[3], t);
    s.detect();
    ASSERT_EQ(def_is_recomputable(t), 1);
    GRA_LR *lr = s.range(t, LRF_RECOMPUTE);
    full_spill_lr(lr);
    // Nothing in block 1 reads t, so its definition goes there, although the same instruction is
    // put to use again in the blocks after it.
    EXPECT_EQ(s.cells(1), Strings{});
    std::string again = "OP_UADD " + s.n(t) + " = sp, 16";
    EXPECT_EQ(s.cells(2), (Strings{"OP_ILDLIT " + s.n(z) + " = 3", again, "OP_IADD " + s.n(x) + " = " + s.n(t) + ", " + s.n(z)}));
    EXPECT_EQ(s.cells(3), Strings{again});
    // The pointers are compared, not the text: the cell deleted from block 1 did not take the INS
    // with it, and block 3 links that same INS.
    EXPECT_EQ(s.bb[3]->BB_firstINSCH->INSCH_ins, def);
    // A recomputable value shares the trace wording of a constant when its definition is deleted.
    // Only the insert lines tell the two apart, by the word recompute in place of load.
    std::string tn = num(t);
    EXPECT_EQ(s.trace(), "* * Full-Spill of  LR0, TN" + tn + ", 4 bytes, 3 BBs: 1..3, pri=0.000000,  #avail=0 (expression)\n"
                         " TN" + tn + " :- OP_UADD(TN2<<sp>>, 16)\n"
                         "SPILL: Constant TN" + tn + " in BB:1 'spilled'\n"
                         "       DEF of Constant tn" + tn + " in BB:1 deleted\n"
                         "SPILL: Insert  \"recompute\" of (4 bytes) TN" + tn + " in BB:2 (nest 0)\n"
                         "SPILL: Insert  \"recompute\" of (4 bytes) TN" + tn + " in BB:3 (nest 0)\n");
    EXPECT_EQ(Gra.stores, 0);
}

// Both passes leave memory as it was, because v already holds the value. They differ in whether
// the load in block 1 still has a reader.
TEST(GraSpillRange, AValueLoadedFromItsVariableIsNotStoredBack) {
    for (bool read_in_block : {false, true}) {
        SCOPED_TRACE(read_in_block ? "block 1 reads the loaded value" : "nothing in block 1 reads it");
        SpillScope s;
        s.blocks(2);
        ND *v = s.u.home(BETYPE_I4, 44, nullptr, "v");
        TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0), *w = Gen_TN(4, 0);
        t->TN_flags |= TN_RADICAL;
        Insert_Expr_Into_TN(v, t, s.bb[1], nullptr);
        std::string load = "OP_LOAD " + s.n(t) + " = sp, 44";
        if (read_in_block) fg::Add(s.bb[1], w, t, t);
        fg::Add(s.bb[2], x, t, t);
        s.detect();
        ASSERT_EQ(tn_home_is_valid(t, v), 1);
        s.set_home(t, v);
        // LRF_MEM_IMAGE marks the range as one whose value can be found in its variable. The
        // validity of v as home is asserted before it is set.
        full_spill_lr(s.range(t, LRF_MEM_IMAGE));
        std::string tn = num(t);
        // A load made by the insertion tools is no TN's defining instruction: the range line
        // names no variable.
        std::string range = "* * Full-Spill of  LR0, TN" + tn + ", 4 bytes, 2 BBs: 1..2, pri=0.000000,  #avail=0 (expression)\n";
        std::string add2 = "OP_IADD " + s.n(x) + " = " + s.n(t) + ", " + s.n(t);
        if (read_in_block) {
            EXPECT_EQ(s.cells(1), (Strings{load, "OP_IADD " + s.n(w) + " = " + s.n(t) + ", " + s.n(t)}));
            EXPECT_EQ(s.trace(), range + "skip STORE of TN" + tn + " in BB:1\n"
                                 "SPILL: Insert  load of (4 bytes) TN" + tn + " in BB:2 (nest 0)\n");
            // The add that makes w needs t in a register, so the load stays and only the store is
            // left out.
            EXPECT_EQ(Gra.defs_deleted, 0);
        } else {
            EXPECT_EQ(s.cells(1), Strings{});
            // The load is deleted first and the store skipped after it, so the decision to skip
            // has to hold even when the load is no longer in the chain.
            EXPECT_EQ(s.trace(), range + "delete LOAD of TN" + tn + " in BB:1\n"
                                 "skip STORE of TN" + tn + " in BB:1\n"
                                 "SPILL: Insert  load of (4 bytes) TN" + tn + " in BB:2 (nest 0)\n");
            EXPECT_EQ(Gra.defs_deleted, 1);
            EXPECT_FALSE(s.in(EDEF, 1, t));
        }
        // Block 2 looks the same in both passes, since its reload does not depend on what happened
        // to the load in block 1.
        EXPECT_EQ(s.cells(2), (Strings{load, add2}));
        EXPECT_EQ(Gra.stores, 0);
    }
}

// Block 2 begins by storing t to v, which is also t's home. Once block 1 stores the value after
// defining it, that store repeats work already done, and reloading t just to write it back would
// be pointless.
TEST(GraSpillRange, AUseThatStoresTheValueToItsHomeReplacesTheReload) {
    for (bool used_later : {false, true}) {
        SCOPED_TRACE(used_later ? "block 2 reads t again" : "the store is block 2's only read");
        SpillScope s;
        s.blocks(2);
        ND *v = s.u.home(BETYPE_I4, 48, nullptr, "v");
        TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0);
        t->TN_flags |= TN_RADICAL;
        // The tree v ties the result to the variable, but the value is computed and not loaded.
        // Memory does not hold it yet, so block 1 will need a real store.
        fg::Ins(s.bb[1], OP_IADD, t, {Sp_TN, fg::Lit(1)}, 1, v);
        Insert_TN_Store(v, t, s.bb[2], nullptr);
        if (used_later) fg::Add(s.bb[2], x, t, t);
        s.detect();
        s.set_home(t, v);
        INSCH *store = s.bb[2]->BB_firstINSCH;
        EXPECT_EQ(exposed_store_to_home(s.bb[2], t), store);
        // The first question asks only whether the exposed use is a store to the home. This one
        // also requires that nothing else in the block reads t, so the later add turns its answer
        // into null.
        EXPECT_EQ(use_is_store_to_home(s.bb[2], t), used_later ? nullptr : store);
        GRA_LR *lr = s.range(t);
        s.trace();  // the builder's own trace of the store made above
        // Outside full-spill mode the block leaves the range's set, list and count.
        remove_bb_from_lr(lr, 2);
        // Set, list and count describe the same blocks and have to change together: with block 2
        // gone, only block 1 is left in all three.
        EXPECT_EQ(lr->LR_n_bbs, 1);
        EXPECT_EQ(BV_Bit(&lr->LR_bbs, 2), 0);
        EXPECT_EQ(List_Member(&lr->LR_bb_list, 2), 0);
        std::string tn = num(t);
        if (used_later) {
            // The store is gone, but the add still needs t, so a reload takes the place of the
            // store at the head of the block.
            EXPECT_EQ(s.cells(2), (Strings{"OP_LOAD " + s.n(t) + " = sp, 48", "OP_IADD " + s.n(x) + " = " + s.n(t) + ", " + s.n(t)}));
            EXPECT_EQ(s.trace(), "delete STORE of TN" + tn + " in BB:2\n"
                                 "SPILL: Insert  load of (4 bytes) TN" + tn + " in BB:2 (nest 0)\n");
            EXPECT_EQ(Gra.loads, 1);
        } else {
            EXPECT_EQ(s.cells(2), Strings{});
            EXPECT_EQ(s.trace(), "skip LOAD of TN" + tn + " in BB:2\n");
            EXPECT_EQ(Gra.loads, 0);
            // The store was the last read of t in block 2, so the exposed use has to be cleared
            // along with it.
            EXPECT_FALSE(s.in(EUSE, 2, t));
        }
        EXPECT_EQ(Gra.uses_deleted, 1);
        // Block 1 defines t: its value goes to the home after the definition.
        remove_bb_from_lr(lr, 1);
        EXPECT_EQ(lr->LR_n_bbs, 0);
        // The definition stays first and the store follows it. Only the opcode at the start of the
        // text is compared, and the operand check shows that the stored value is t.
        Strings one = s.cells(1);
        ASSERT_EQ(one.size(), 2u);
        EXPECT_EQ(one[1].rfind("OP_STORE ", 0), 0u) << one[1];
        EXPECT_EQ(s.bb[1]->BB_lastINSCH->INSCH_ins->INS_opnd[0], t);
        // Only the spill's store in block 1 counts. The one the test built in block 2 through
        // Insert_TN_Store never entered the counter.
        EXPECT_EQ(Gra.stores, 1);
    }
}

// Two ranges interfere and one is spilled whole. Whether the other still counts it as a neighbour
// depends only on Gra.partial_coloring.
TEST(GraSpillRange, DuringPartialColouringAWholeSpillLeavesTheGraph) {
    for (int32_t partial : {0, 1}) {
        SCOPED_TRACE(partial ? "partial colouring in progress" : "no partial colouring");
        SpillScope s;
        s.blocks(2);
        TN *t = Gen_TN(4, 0), *u = Gen_TN(4, 0);
        fg::Ildlit(s.bb[1], t, 1);
        fg::Ildlit(s.bb[1], u, 2);
        fg::Add(s.bb[2], Gen_TN(4, 0), t, u);
        s.detect();
        GRA_LR *a = s.range(t, LRF_RECOMPUTE), *b = s.range(u, LRF_RECOMPUTE);
        // The interference is entered by hand, in both directions, with a weight of 1 on each side
        // for its single neighbour. Bit and weight have to match, or removing a would leave b with
        // a wrong count.
        BV_Set_Bit(&a->LR_neighbors, b->LR_num);
        BV_Set_Bit(&b->LR_neighbors, a->LR_num);
        a->wght_ct = b->wght_ct = 1;
        Gra.partial_coloring = partial;
        full_spill_lr(a);
        // With partial colouring on, the spilled range withdraws its bit and its weight from b, so
        // b goes from 1 to 0. Otherwise both stay as they were set.
        EXPECT_EQ(BV_Bit(&b->LR_neighbors, a->LR_num), partial ? 0 : 1);
        EXPECT_EQ(b->wght_ct, partial ? 0 : 1);
        // The spilled range leaves the live list in both passes, and its neighbour stays on it.
        EXPECT_FALSE(live(a));
        EXPECT_TRUE(live(b));
    }
}

}  // namespace
}  // namespace spilltest
