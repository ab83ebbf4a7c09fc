// Renaming for the pre-bound globals: over a stretch of instructions that other blocks share,
// between a block's definitions, a dedicated TN block by block, and a dedicated TN whose only
// call blocks have rare calls, moved around them in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regalloc/global/gra_prebound.h"
#include "tests/regalloc/global/prebound_fixture.h"

namespace {

using Strings = std::vector<std::string>;

TEST(GraRename, StretchesChangeCopiesOfSharedInstructions) {
    prebound::Unit u(2);
    TN *t = u.tn("t"), *a = u.tn("a"), *y = u.tn("y");
    INS *use = fg::Make_Ins(OP_IADD, y, {t, t});
    INS *def = fg::Make_Ins(OP_IADD, t, {a, fg::Lit(2)});
    // Value numbering gave both blocks the same two instructions.
    for (int32_t b : {1, 2}) {
        fg::Append_Cell(u[b], use);
        fg::Append_Cell(u[b], def);
    }
    TN *n = u.tn("n");
    INSCH *first = u[1]->BB_firstINSCH, *last = u[1]->BB_lastINSCH;

    rename_tn_uses_in_range(t, n, first, last);
    rename_tn_results_in_range(first, last, t, n);

    EXPECT_EQ(u.cells(1), (Strings{"add y = n, n", "add n = a, 2"}));
    EXPECT_EQ(u.cells(2), (Strings{"add y = t, t", "add t = a, 2"}));
    EXPECT_NE(first->INSCH_ins, use);
    EXPECT_NE(last->INSCH_ins, def);
    EXPECT_EQ(n->TN_def, last->INSCH_ins) << "the first changed result defines the new TN";

    // A new TN that has a definition keeps it; a stretch of one cell changes that cell only.
    TN *m = u.tn("m");
    INS *m_def = fg::Make_Ins(OP_COPY, m, {fg::Lit(0)});
    m->TN_def = m_def;
    INSCH *second = u[2]->BB_lastINSCH;
    rename_tn_results_in_range(second, second, t, m);
    rename_tn_uses_in_range(t, m, second, second);
    EXPECT_EQ(u.cells(2), (Strings{"add y = t, t", "add m = a, 2"}));
    EXPECT_EQ(m->TN_def, m_def);
}

TEST(GraRename, DefinitionsBetweenCallsMoveToTheBlocksOwnTn) {
    struct Case {
        const char *what;
        const char *ops;  // d definition of t, i increment of t, u use of t
        int32_t out;
        Strings want;
        const char *returned;
    };
    const Case cases[] = {
        {"live out: up to the last definition, which still makes t", "dudu", 1,
         {"add n = a, 2", "add y = n, 1", "add t = a, 2", "add y = t, 1"}, "t"},
        {"live out: the last definition reads the renamed value", "diu", 1,
         {"add n = a, 2", "add t = n, 1", "add y = t, 1"}, "t"},
        {"live out: the first definition still reads the value that arrived", "iud", 1,
         {"add n = t, 1", "add y = n, 1", "add t = a, 2"}, "t"},
        {"not live out: to the block's end and its ending", "dudu", 0,
         {"add n = a, 2", "add y = n, 1", "add n = a, 2", "add y = n, 1"}, "n"},
        {"one definition, not live out", "udu", 0, {"add y = t, 1", "add t = a, 2", "add y = t, 1"}, "t"},
        {"one definition, live out", "udu", 1, {"add y = t, 1", "add t = a, 2", "add y = t, 1"}, "t"},
        {"no definition", "uu", 1, {"add y = t, 1", "add y = t, 1"}, "t"},
    };
    for (const Case &c : cases) {
        prebound::Unit u(1);
        TN *t = u.tn("t"), *a = u.tn("a"), *y = u.tn("y"), *n = u.tn("n");
        for (const char *p = c.ops; *p; p++) {
            if (*p == 'd') fg::Ins(u[1], OP_IADD, t, {a, fg::Lit(2)}, 0);
            if (*p == 'i') fg::Ins(u[1], OP_IADD, t, {t, fg::Lit(1)}, 0);
            if (*p == 'u') fg::Add(u[1], y, t, fg::Lit(1));
        }
        fg::Return(u[1], t);

        rename_defs_after_calls(t, u[1], c.out, n);

        EXPECT_EQ(u.cells(1), c.want) << c.what;
        EXPECT_EQ(u.name(BB_return_tn(u[1])), c.returned) << c.what;
    }
}

TEST(GraRename, DedicatedTnsGiveWayWhereTheirRegisterNeedNotHoldThem) {
    // Block 1 defines d twice and passes the second value on; block 2 reads it, then makes a
    // value of its own; block 3 makes and reads one that never leaves.
    for (int32_t every_block : {0, 1}) {
        prebound::Unit u(3);
        TN *d = u.reg_tn("d", "r3");
        u.dedicated();
        TN *a = u.tn("a"), *y = u.tn("y");
        fg::Ins(u[1], OP_IADD, d, {a, fg::Lit(2)}, 0);
        fg::Add(u[1], y, d, fg::Lit(1));
        fg::Ins(u[1], OP_IADD, d, {a, fg::Lit(2)}, 0);
        fg::Add(u[2], y, d, fg::Lit(1));
        fg::Ins(u[2], OP_IADD, d, {a, fg::Lit(2)}, 0);
        fg::Add(u[2], y, d, fg::Lit(1));
        fg::Ins(u[3], OP_IADD, d, {a, fg::Lit(2)}, 0);
        fg::Add(u[3], y, d, fg::Lit(1));
        u.detect();
        int32_t g = TN_Gtn(d);
        ASSERT_GE(g, 0);
        ASSERT_TRUE(u.in(LIVEOUT, 1, g) && u.in(LIVEIN, 2, g) && !u.in(LIVEOUT, 2, g) && !u.in(LIVEIN, 3, g));
        int32_t before = Current_TN;

        rename_dedicated_tn(every_block ? -1 : g, d);

        ASSERT_EQ(Current_TN, before + 1) << "one fresh TN for the whole unit";
        u.names[TN_Table[before]] = "n";
        if (every_block) {
            for (int32_t b = 1; b <= 3; b++)
                for (const std::string &s : u.cells(b)) EXPECT_EQ(s.find(" d"), std::string::npos) << s;
            continue;
        }
        EXPECT_EQ(u.cells(1), (Strings{"add n = a, 2", "add y = n, 1", "add d = a, 2"}));
        EXPECT_EQ(u.cells(2), (Strings{"add y = d, 1", "add n = a, 2", "add y = n, 1"}));
        EXPECT_EQ(u.cells(3), (Strings{"add n = a, 2", "add y = n, 1"}));
    }
    // A register that no allocator hands out keeps its TN.
    prebound::Unit u(1);
    fg::Add(u[1], u.tn("y"), Sp_TN, fg::Lit(1));
    rename_dedicated_tn(-1, Sp_TN);
    EXPECT_EQ(u.cells(1), (Strings{"add y = sp, 1"}));
}

TEST(GraRename, ADedicatedTnWhoseCallsAreRareStaysBoundAndIsSavedAroundThem) {
    prebound::Unit u(3);
    TN *d = u.reg_tn("d", "r3");
    u.dedicated();
    TN *a = u.tn("a"), *y = u.tn("y");
    fg::Ins(u[2], OP_CALL, nullptr, {});
    fg::Add(u[2], y, d, fg::Lit(1));
    fg::Ins(u[2], OP_IADD, d, {a, fg::Lit(2)}, 0);
    fg::Add(u[3], y, d, fg::Lit(1));
    u.detect();
    int32_t g = TN_Gtn(d);
    ASSERT_GE(g, 0);
    ASSERT_NE(u[2]->BB_flag & BBF_HAS_CALL, 0u);
    Gra.all_call_blocks_count = 0;  // block 2 stays out of the (empty) call-block set
    Gra.sw.t4 = 1;

    std::string trace = prebound::Traced([&] { bind_prebound_global(g, d); });

    EXPECT_EQ(trace.find("copying dedicated"), std::string::npos) << trace;
    EXPECT_EQ(TN_Gtn(d), g);
    for (int32_t b = 1; b <= 3; b++) {
        GRB *grb = Find_GRB(d, u[b]);
        ASSERT_NE(grb, nullptr) << b;
        EXPECT_EQ(grb->GRB_reg, prebound::Row("r3"));
        EXPECT_EQ(grb->GRB_flags, GRB_LIVE_IN | (b < 3 ? GRB_LIVE_OUT : 0)) << b;
    }
    Strings cells = u.cells(2);
    ASSERT_EQ(cells.size(), 6u);
    u.names[u[2]->BB_firstINSCH->INSCH_next->INSCH_ins->INS_TN] = "n";
    EXPECT_EQ(u.cells(2), (Strings{"store d", "copy n = d", "call _ =", "load n", "add y = n, 1", "add d = a, 2"}));
}

}  // namespace
