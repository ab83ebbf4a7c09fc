// Spill code of the global allocator placed in one block: where a reload goes (right before the
// use, two instructions ahead under scheduling unless a call is in the way, before the call
// sequence for an argument), where a store goes, what a constant gets instead, the exact trace
// lines and counters, and the exposed sets kept true when a cell is deleted. Block 1 defines the
// global t, block 2 is the block under test, block 3 keeps t live past it where needed.
#include <functional>

#include "regalloc/shared/tn_insert.h"
#include "tests/regalloc/global/spill_fixture.h"

namespace spilltest {
namespace {

// The builders run before the spill code exists, so they put this marker where the new instruction
// should appear. The markers are compared by content, as std::string against a C string, so they
// must never equal the text of a real instruction.
const char *const LOAD = "<load>";
const char *const STORE = "<store>";

// The expected chain with the reload or store line put in for its marker.
Strings expand(const Strings &want, const std::string &load, const std::string &store) {
    // Text that is no marker passes through unchanged. A caller passes an empty string for the
    // marker its chains do not contain.
    Strings out;
    for (const std::string &w : want) out.push_back(w == LOAD ? load : w == STORE ? store : w);
    return out;
}

// Each row fills block 2 and states the chain it should have after exactly one insert_spill_load
// for t. The expected text is made while the block is built, because the operand names come from
// TNs that are created in the same step.
TEST(GraSpillCode, ReloadPositions) {
    struct Row {
        const char *what;
        int32_t sched;
        // Builds block 2 around t; returns the chain expected after the reload (LOAD marks it).
        std::function<Strings(SpillScope &, TN *)> build;
    };
    // Appends a literal load and returns both its result, for a later instruction to read, and its
    // expected line. Rows use these as filler that the reload may or may not move across.
    auto lit = [](SpillScope &s, int32_t v) {
        TN *x = Gen_TN(4, 0);
        fg::Ildlit(s.bb[2], x, v);
        return std::make_pair(x, "OP_ILDLIT " + s.n(x) + " = " + std::to_string(v));
    };
    auto add = [](SpillScope &s, TN *t, TN *x) {
        TN *r = Gen_TN(4, 0);
        fg::Add(s.bb[2], r, t, x);
        return "OP_IADD " + s.n(r) + " = " + s.n(t) + ", " + s.n(x);
    };
    // fg::Call leaves two cells in the block, OP_INITCALL and OP_CALL, so a row containing a call
    // expects two lines for it. Rows that need a pushed argument build the sequence by hand
    // instead.
    auto call = [](SpillScope &s) {
        TN *r = fg::Call(s.bb[2]);
        return Strings{"OP_INITCALL _ = 0", "OP_CALL " + s.n(r) + " = 0"};
    };
    const Row rows[] = {
        {"without scheduling: right before the use", 0,
         [&](SpillScope &s, TN *t) {
             // Declarators are evaluated from left to right, so the literals enter the block as 1,
             // then 2. The expected chains depend on that order.
             auto a = lit(s, 1), b = lit(s, 2);
             std::string c = add(s, t, a.first);
             return Strings{a.second, b.second, LOAD, c};
         }},
        {"with scheduling: two instructions ahead", 1,
         [&](SpillScope &s, TN *t) {
             // The use is the third cell. Two instructions ahead of it is the place before the
             // literal 1, which here is also the start of the block.
             auto a = lit(s, 1), b = lit(s, 2);
             std::string c = add(s, t, a.first);
             return Strings{LOAD, a.second, b.second, c};
         }},
        {"with scheduling, one instruction before the use: before it", 1,
         [&](SpillScope &s, TN *t) {
             // Only one cell precedes the use, so the walk of two instructions stops at the first
             // cell of the block.
             auto a = lit(s, 1);
             std::string c = add(s, t, a.first);
             return Strings{LOAD, a.second, c};
         }},
        {"with scheduling, the use first in the block", 1,
         [&](SpillScope &s, TN *t) {
             // The add reads t through both operands, yet one reload serves both.
             std::string c = add(s, t, t);
             return Strings{LOAD, c};
         }},
        {"with scheduling, a call right before the use: after the call", 1,
         [&](SpillScope &s, TN *t) {
             // The add directly follows OP_CALL, so the reload cannot move up at all, although
             // scheduling is on.
             Strings out = call(s);
             out.push_back(LOAD);
             out.push_back(add(s, t, t));
             return out;
         }},
        {"with scheduling, a call two before the use: one ahead only", 1,
         [&](SpillScope &s, TN *t) {
             // The reload may cross the literal but not the OP_CALL before it. It therefore moves
             // up one place instead of two, and the order is call, reload, literal, add.
             Strings out = call(s);
             auto a = lit(s, 1);
             out.push_back(LOAD);
             out.push_back(a.second);
             out.push_back(add(s, t, a.first));
             return out;
         }},
        {"an argument of a call: before the call sequence", 0,
         [&](SpillScope &s, TN *t) {
             // The instruction that reads t is OP_PUSHARG, but the reload must not split the
             // sequence that OP_INITCALL opens. It lands between the literal and OP_INITCALL, one
             // cell further up than right before the use.
             auto a = lit(s, 1);
             fg::Ins(s.bb[2], OP_INITCALL, nullptr, {fg::Lit(0)});
             fg::Ins(s.bb[2], OP_PUSHARG, nullptr, {t});
             TN *r = Gen_TN(4, 0);
             fg::Ins(s.bb[2], OP_CALL, r, {fg::Lit(0)});
             return Strings{a.second, LOAD, "OP_INITCALL _ = 0", "OP_PUSHARG _ = " + s.n(t), "OP_CALL " + s.n(r) + " = 0"};
         }},
        {"an argument of a call, with scheduling: still right before the call sequence", 1,
         [&](SpillScope &s, TN *t) {
             // The push of t comes second, so the reload also has to climb over the unrelated push
             // of b. The two literals would leave room for two more steps up, but an argument's
             // reload takes none of them.
             auto a = lit(s, 1), b = lit(s, 2);
             fg::Ins(s.bb[2], OP_INITCALL, nullptr, {fg::Lit(0)});
             fg::Ins(s.bb[2], OP_PUSHARG, nullptr, {b.first});
             fg::Ins(s.bb[2], OP_PUSHARG, nullptr, {t});
             TN *r = Gen_TN(4, 0);
             fg::Ins(s.bb[2], OP_CALL, r, {fg::Lit(0)});
             return Strings{a.second, b.second, LOAD, "OP_INITCALL _ = 0", "OP_PUSHARG _ = " + s.n(b.first),
                            "OP_PUSHARG _ = " + s.n(t), "OP_CALL " + s.n(r) + " = 0"};
         }},
        {"a use by the block's ending only: at the block's end", 1,
         [&](SpillScope &s, TN *t) {
             // The compare belongs to the block's ending and not to its cells, so the expected
             // chain has no line for it. The reload becomes the last cell and stays behind the
             // literal even with scheduling on.
             auto a = lit(s, 1);
             fg::Logif(s.bb[2], 1, t, a.first, s.bb[3], s.bb[3]);
             return Strings{a.second, LOAD};
         }},
    };
    // Every row gets its own SpillScope. The checks below expect counters of exactly one load, so
    // nothing may carry over from the row before.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        SpillScope s;
        s.blocks(3);
        TN *t = Gen_TN(4, 0);
        fg::Ildlit(s.bb[1], t, 7);
        // The block has to be filled before detect(), because the exposed sets are worked out from
        // the instructions present at that time.
        Strings want = r.build(s, t);
        s.detect();
        // The reload answers a read of t that no definition in block 2 precedes. If a row failed
        // to produce such a read, the checks after it would mean nothing, so the test stops here.
        ASSERT_TRUE(s.in(EUSE, 2, t));
        // The offset 24 given to the home is what appears as the last operand of the expected
        // OP_LOAD.
        s.set_home(t, s.u.home(BETYPE_I4, 24));
        Gra.sched_on = r.sched;
        // The nest level weights the counter: one load at nest 2 adds 3 to Gra.loads_w, and one
        // store at nest 1 adds 2 to Gra.stores_w in the store test below. The plain counters rise
        // by 1 whatever the nest.
        s.bb[2]->BB_nest = 2;
        insert_spill_load(s.bb[2], 0, t);
        EXPECT_EQ(s.cells(2), expand(want, "OP_LOAD " + s.n(t) + " = sp, 24", ""));
        EXPECT_EQ(s.trace(), "SPILL: Insert  load of (4 bytes) TN" + std::to_string(t->TN_number) + " in BB:2 (nest 2)\n");
        EXPECT_EQ(s.stats[2].loads, 1);
        EXPECT_EQ(Gra.loads, 1);
        EXPECT_EQ(Gra.loads_w, 3);
    }
}

// No home is set for t here: repeating the definition reads no memory. The second argument of
// insert_spill_load is 1 instead of 0, which selects the repeated definition.
TEST(GraSpillCode, RecomputeRepeatsTheDefinition) {
    SpillScope s;
    s.blocks(3);
    TN *t = Gen_TN(4, 0);
    // The stack base plus a literal can be evaluated again in another block, since neither operand
    // depends on a value computed in block 1.
    INS *def = fg::Ins(s.bb[1], OP_UADD, t, {Sp_TN, fg::Lit(16)});
    TN *a = Gen_TN(4, 0);
    fg::Ildlit(s.bb[2], a, 1);
    fg::Add(s.bb[2], Gen_TN(4, 0), t, a);
    // Block 3 only returns t: no instruction uses it there.
    fg::Return(s.bb[3], t);
    s.detect();
    ASSERT_EQ(def_is_recomputable(t), 1);
    // Each pass expects only its own line, so trace() has to hand over the text gathered since the
    // last call and start afresh.
    for (int32_t b : {2, 3}) {
        insert_spill_load(s.bb[b], 1, t);
        EXPECT_EQ(s.trace(), "SPILL: Insert  \"recompute\" of (4 bytes) TN" + std::to_string(t->TN_number) + " in BB:" +
                                 std::to_string(b) + " (nest 0)\n");
    }
    // Before the use in block 2, at the start of block 3; the very instruction, no new one.
    EXPECT_EQ(s.bb[2]->BB_firstINSCH->INSCH_next->INSCH_ins, def);
    EXPECT_EQ(s.bb[3]->BB_firstINSCH->INSCH_ins, def);
    // Block 3 had no cells before, only an ending that returns t, so the repeated definition is
    // both its first and its last cell. The cells of blocks 1, 2 and 3 share one INS, and a change
    // made through one of them shows in the others.
    EXPECT_EQ(s.bb[3]->BB_firstINSCH, s.bb[3]->BB_lastINSCH);
    EXPECT_EQ(Gra.loads, 2);
}

// This mirrors the reload test: each row fills block 2, marks where the store belongs and calls
// insert_spill_store once. Scheduling moves a store down, away from the definition, where it moves
// a reload up, away from the use.
TEST(GraSpillCode, StorePositions) {
    struct Row {
        const char *what;
        int32_t sched;
        std::function<Strings(SpillScope &, TN *)> build;
    };
    auto lit = [](SpillScope &s, TN *x, int32_t v) {
        fg::Ildlit(s.bb[2], x, v);
        return "OP_ILDLIT " + s.n(x) + " = " + std::to_string(v);
    };
    const Row rows[] = {
        {"without scheduling: right after the last definition", 0,
         [&](SpillScope &s, TN *t) {
             // Both d1 and d2 define t. Only the value 5 from d2 leaves the block, so a store
             // placed after d1 would save the overwritten 4.
             std::string d1 = lit(s, t, 4), d2 = lit(s, t, 5), a = lit(s, Gen_TN(4, 0), 1), b = lit(s, Gen_TN(4, 0), 2),
                         c = lit(s, Gen_TN(4, 0), 3);
             return Strings{d1, d2, STORE, a, b, c};
         }},
        {"with scheduling: two instructions further down", 1,
         [&](SpillScope &s, TN *t) {
             // Three fillers follow the definition, one more than the store may cross. The third
             // shows that it stops after two and does not run on to the end of the block.
             std::string d = lit(s, t, 5), a = lit(s, Gen_TN(4, 0), 1), b = lit(s, Gen_TN(4, 0), 2),
                         c = lit(s, Gen_TN(4, 0), 3);
             return Strings{d, a, b, STORE, c};
         }},
        {"with scheduling, the definition last: at the end", 1,
         [&](SpillScope &s, TN *t) { return Strings{lit(s, t, 5), STORE}; }},
        {"with scheduling, never past a call", 1,
         [&](SpillScope &s, TN *t) {
             // Two steps down would put the store behind OP_INITCALL, inside the call sequence. It
             // stops after the first step, between the literal and OP_INITCALL.
             std::string d = lit(s, t, 5), a = lit(s, Gen_TN(4, 0), 1);
             TN *r = fg::Call(s.bb[2]);
             return Strings{d, a, STORE, "OP_INITCALL _ = 0", "OP_CALL " + s.n(r) + " = 0"};
         }},
        {"a call's result: behind the call's second result", 0,
         [&](SpillScope &s, TN *t) {
             // OP_CALL2 takes a second result from the same call and has to stay directly behind
             // OP_CALL. Storing t right after its own definition would separate the two.
             fg::Ins(s.bb[2], OP_INITCALL, nullptr, {fg::Lit(0)});
             fg::Ins(s.bb[2], OP_CALL, t, {fg::Lit(0)});
             TN *r2 = Gen_TN(4, 0);
             fg::Ins(s.bb[2], OP_CALL2, r2, {fg::Lit(0)});
             std::string a = lit(s, Gen_TN(4, 0), 1);
             return Strings{"OP_INITCALL _ = 0", "OP_CALL " + s.n(t) + " = 0", "OP_CALL2 " + s.n(r2) + " = 0", STORE, a};
         }},
        {"no definition in the block: before its first cell", 1,
         [&](SpillScope &s, TN *) {
             // The value of t arrives from block 1 and is not redefined, so it can be stored at
             // once on entry. Scheduling is on in this row and still does not move the store below
             // the literal.
             std::string a = lit(s, Gen_TN(4, 0), 1);
             return Strings{STORE, a};
         }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        SpillScope s;
        s.blocks(3);
        TN *t = Gen_TN(4, 0);
        fg::Ildlit(s.bb[1], t, 7);
        Strings want = r.build(s, t);
        // The read in block 3 keeps t live out of block 2, which is what makes a store there
        // necessary.
        fg::Add(s.bb[3], Gen_TN(4, 0), t, t);
        s.detect();
        ND *home = s.u.home(BETYPE_I4, 28);
        s.set_home(t, home);
        Gra.sched_on = r.sched;
        s.bb[2]->BB_nest = 1;
        insert_spill_store(t, 0, s.bb[2]);
        // The expected line is described from the store that is found, so comparing the chain
        // proves only its position. The checks on operand 0 and on the symbol in its tree then
        // prove that it stores t, and to the home set above.
        INSCH *store = nullptr;
        for (INSCH *c = s.bb[2]->BB_firstINSCH; c; c = c->INSCH_next)
            if (c->INSCH_ins->INS_opcode == OP_STORE) store = c;
        // The checks below dereference the cell, so a missing store has to end the test here.
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(s.cells(2), expand(want, "", utiltest::describe(store->INSCH_ins)));
        EXPECT_EQ(store->INSCH_ins->INS_opnd[0], t);
        EXPECT_EQ(ND_Kid(store->INSCH_ins->INS_AST, 0)->ND_val, home->ND_val);
        // The builder's own store trace follows the line.
        std::string line = "SPILL: Insert store of (4 bytes) TN" + std::to_string(t->TN_number) + " in BB:2 (nest 1)\n";
        // Only the start of the trace is compared, since its length depends on what the builder
        // adds.
        EXPECT_EQ(s.trace().substr(0, line.size()), line);
        EXPECT_EQ(s.stats[2].stores, 1);
        EXPECT_EQ(Gra.stores, 1);
        EXPECT_EQ(Gra.stores_w, 2);
    }
}

// Block 2 loads the same literal again. With LRF_CONST nothing is written to memory, so without a
// reader in the block that definition has no purpose left.
TEST(GraSpillCode, AConstantGetsNoStoreAndLosesItsUnusedDefinition) {
    for (bool used : {false, true}) {
        SCOPED_TRACE(used ? "block 2 uses it too" : "block 2 only defines it");
        SpillScope s;
        s.blocks(3);
        TN *t = Gen_TN(4, 0);
        fg::Ildlit(s.bb[1], t, 7);
        fg::Ildlit(s.bb[2], t, 7);
        if (used) fg::Add(s.bb[2], Gen_TN(4, 0), t, t);
        fg::Add(s.bb[3], Gen_TN(4, 0), t, t);
        s.detect();
        ASSERT_TRUE(s.in(EDEF, 2, t));
        std::string tn = std::to_string(t->TN_number);
        insert_spill_store(t, LRF_CONST, s.bb[2]);
        if (used) {
            // The literal load and the add both remain. The add reads the value in this block, so
            // the definition cannot go.
            EXPECT_EQ(s.cells(2).size(), 2u);
            EXPECT_EQ(s.trace(), "SPILL: Constant TN" + tn + " in BB:2 'spilled'\n");
            EXPECT_EQ(Gra.defs_deleted, 0);
        } else {
            EXPECT_EQ(s.bb[2]->BB_firstINSCH, nullptr);
            EXPECT_EQ(s.trace(), "SPILL: Constant TN" + tn + " in BB:2 'spilled'\n       DEF of Constant tn" + tn +
                                     " in BB:2 deleted\n");
            EXPECT_EQ(Gra.defs_deleted, 1);
            // The cell and its bit in the exposed definitions go together. A bit left behind would
            // claim a definition of t that block 2 no longer has.
            EXPECT_FALSE(s.in(EDEF, 2, t));
        }
        EXPECT_EQ(Gra.stores, 0);
    }
}

// The rows differ from the first in one point each: the kind of definition or the flags on t. Only
// a true load from t's own home proves that memory already holds the value.
TEST(GraSpillCode, AStoreOfAValueJustLoadedFromItsVariableIsSkipped) {
    struct Row {
        const char *what;
        uint32_t flags;
        int32_t def;  // 0 a load of v, 1 a copy whose tree is v, 2 a load of another variable
        bool redundant;
    };
    const Row rows[] = {
        {"a load from its own variable", TN_RADICAL, 0, true},
        {"a copy is never taken as coming from the home", TN_RADICAL, 1, false},
        {"a load from another variable", TN_RADICAL, 2, false},
        {"not a variable's register copy", 0, 0, false},
        {"volatile", TN_RADICAL | TN_VOLATILE, 0, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        SpillScope s;
        s.blocks(3);
        TN *t = Gen_TN(4, 0);
        t->TN_flags |= r.flags;
        fg::Ildlit(s.bb[1], t, 7);
        ND *v = s.u.home(BETYPE_I4, 32, nullptr, "v"), *w = s.u.home(BETYPE_I4, 36, nullptr, "w");
        if (r.def == 1) {
            TN *x = Gen_TN(4, 0);
            fg::Ildlit(s.bb[2], x, 3);
            // The tree on this copy names v, but the value comes from x. The tree alone therefore
            // does not prove that the register and the memory of v agree.
            fg::Ins(s.bb[2], OP_COPY, t, {x}, 0, v);
        } else {
            Insert_Expr_Into_TN(r.def == 2 ? w : v, t, s.bb[2], nullptr);
        }
        fg::Add(s.bb[3], Gen_TN(4, 0), t, t);
        s.detect();
        s.set_home(t, v);
        // Remembered before the spill: a store would be appended behind this cell, so an unchanged
        // last cell afterwards means that none was made. It is also the defining load that
        // store_is_redundant returns when the store can be dropped.
        INSCH *last = s.bb[2]->BB_lastINSCH;
        EXPECT_EQ(store_is_redundant(s.bb[2], t), r.redundant ? last : nullptr);
        insert_spill_store(t, 0, s.bb[2]);
        EXPECT_EQ(s.bb[2]->BB_lastINSCH == last, r.redundant);
        EXPECT_EQ(Gra.stores, r.redundant ? 0 : 1);
    }
}

// Cells are deleted one at a time, and after each step the bits must agree with what remains. A
// use bit stays while another exposed read is left, and a definition bit while another definition
// is left.
TEST(GraSpillCode, DeletedCellsKeepTheExposedSetsTrue) {
    SpillScope s;
    s.blocks(3);
    TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0);
    fg::Ildlit(s.bb[1], t, 7);
    fg::Ildlit(s.bb[1], x, 8);
    // Block 2: c1 reads t, c2 reads t, c3 and c4 define x; the ending compares x.
    INSCH *c1 = fg::Append_Cell(s.bb[2], fg::Make_Ins(OP_IADD, Gen_TN(4, 0), {t, fg::Lit(1)}));
    INSCH *c2 = fg::Append_Cell(s.bb[2], fg::Make_Ins(OP_IADD, Gen_TN(4, 0), {t, fg::Lit(2)}));
    INSCH *c3 = fg::Append_Cell(s.bb[2], fg::Make_Ins(OP_ILDLIT, x, {fg::Lit(3)}));
    INSCH *c4 = fg::Append_Cell(s.bb[2], fg::Make_Ins(OP_ILDLIT, x, {fg::Lit(4)}));
    fg::Logif(s.bb[2], 1, x, t, s.bb[3], s.bb[3]);
    fg::Add(s.bb[3], Gen_TN(4, 0), t, x);
    s.detect();
    ASSERT_TRUE(s.in(EUSE, 2, t));
    ASSERT_TRUE(s.in(EDEF, 2, x));
    // The sets are corrected while the cell is still linked in its block, because the remaining
    // cells around it decide whether a bit may be cleared. Delete_INSCH has to come second.
    auto drop = [&](INSCH *c) {
        fix_sets_for_deleted_insch(s.bb[2], c);
        Delete_INSCH(s.bb[2], c);
    };
    drop(c1);
    EXPECT_TRUE(s.in(EUSE, 2, t)) << "c2 still reads t first";
    drop(c2);
    EXPECT_TRUE(s.in(EUSE, 2, t)) << "the ending reads t";
    drop(c4);
    EXPECT_TRUE(s.in(EDEF, 2, x)) << "c3 still defines x";
    drop(c3);
    // Both definitions of x are gone now. The ending still compares x, but a read does not keep a
    // definition bit set.
    EXPECT_FALSE(s.in(EDEF, 2, x));
    // Without the ending's read, the last reader's deletion clears the exposed use.
    fg::Goto(s.bb[2], s.bb[3]);
    // All four earlier cells are gone, and the bit for t is still set from detect(). This cell is
    // the one read ahead of the new definition in c6.
    INSCH *c5 = fg::Append_Cell(s.bb[2], fg::Make_Ins(OP_IADD, Gen_TN(4, 0), {t, fg::Lit(5)}));
    INSCH *c6 = fg::Append_Cell(s.bb[2], fg::Make_Ins(OP_ILDLIT, t, {fg::Lit(6)}));
    fg::Append_Cell(s.bb[2], fg::Make_Ins(OP_IADD, Gen_TN(4, 0), {t, fg::Lit(7)}));
    drop(c5);
    EXPECT_FALSE(s.in(EUSE, 2, t)) << "the later read follows c6's new value";
    // With c5 unlinked, c6 heads the chain, so t is defined before anything in the block reads it.
    EXPECT_EQ(s.bb[2]->BB_firstINSCH, c6);
}

}  // namespace
}  // namespace spilltest
