// Interprocedural register usage: what a call may change (indirect calls, callees not compiled
// yet and the per-symbol cache that keeps that answer), the records of OPEN and CLOSED units with
// the rule that demotes a unit to OPEN once a caller may have relied on it, units with two entry
// points, the registers a block keeps across its calls, what the unit's own usage gains from its
// callees and how that decides the saves, and the fatal stops of a full or refused array.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/diag/trace.h"
#include "core/md/opcode_codes.h"
#include "core/run/controls.h"
#include "core/unit/expr_tree.h"
#include "core/unit/tree_node.h"
#include "codegen/cgins.h"
#include "codegen/emit/save_restore.h"
#include "core/md/opcodes.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/ira.h"
#include "regalloc/shared/lra.h"
#include "regalloc/shared/regset.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/regalloc/util_fixture.h"

namespace ira_test {

constexpr int32_t R3 = 1, R10 = 8, R31 = 35, R30 = 36, R14 = 52, F1 = 13, F31 = 61, C2 = 79;

std::vector<int> rows_of(const REGSET *set) {
    std::vector<int> v;
    for (int r = 0; r < REGSET_BITS; r++)
        if (BV_Bit(set, r)) v.push_back(r);
    return v;
}

struct Ira : ::testing::Test {
    utiltest::UtilUnit u;
    intptr_t saved_reg = Control_Table[CTRL_reg].current;
    std::vector<ST *> syms;
    REGSET used{};

    void SetUp() override {
        IRA_Reset();
        Set_Control_Value(CTRL_reg, 2);
        GRA_Choose_Modes();  // IRA_On and the volatile set
        REGSET_Init(&used);
    }
    void TearDown() override {
        IRA_Reset();
        BV_Free_Words(&used);
        for (ST *s : syms) delete s;
        Set_Control_Value(CTRL_reg, saved_reg);
        GRA_Reset();
    }
    ST *func(const char *name, uint32_t flags) {
        ST *s = new ST{};
        s->ST_name = const_cast<char *>(name);
        s->ST_moreflags = CLASS_FUNC;
        s->ST_flags = flags;
        syms.push_back(s);
        return s;
    }
    // The unit being compiled: one entry block per symbol, the first one first.
    void unit_of(std::vector<ST *> entries) {
        First_BB = nullptr;
        BB *prev = nullptr;
        for (ST *e : entries) {
            BB *bb = New_BB();
            bb->BB_flag |= BBF_ENTRY;
            bb->BB_entry = new BB_ENTRY{e, 1, 1};
            entry_records.emplace_back(bb->BB_entry);
            if (!prev) First_BB = bb;
            else prev->BB_next = bb;
            prev = bb;
        }
    }
    std::vector<std::unique_ptr<BB_ENTRY>> entry_records;
    const REGSET *set_of(std::vector<int> rows) {
        BV_Clear_All(&used);
        for (int r : rows) BV_Set_Bit(&used, r);
        return &used;
    }
    ND *call_of(ST *callee) { return Make_Node1(TO_CALL, Make_Id_Node(callee)); }
    void add_call(BB *bb, ND *tree) {
        INS *ins = Make_INS(tree, OP_VCALL, nullptr, 4, 1, 0, 0);
        Insert_INS(bb, ins, nullptr, 0);
    }
    // Compiles a unit of the given entries that writes the given registers.
    void record(std::vector<ST *> entries, std::vector<int> rows) {
        unit_of(entries);
        if (entries.size() > 1) Grow_IRA_Proc_Info(int32_t(entries.size()) - 1);
        for (ST *e : entries) IRA_Enter_Proc(e, set_of(rows));
    }
};

TEST_F(Ira, IndirectCallsAndCalleesNotYetCompiledChangeEveryVolatileRegister) {
    Init_IRA(3);
    ST *g = func("g", 0x10004);
    ST *var = func("pv", 0);
    var->ST_moreflags = CLASS_VAR;
    TN *target = Gen_TN(4, 0);
    struct Row {
        const char *what;
        ND *tree;
    };
    const Row rows[] = {
        {"no tree", nullptr},
        {"a tree without kids", Make_TN_Node(target)},
        {"through a TN", Make_Node1(TO_CALL, Make_TN_Node(target))},
        {"through a pointer variable", Make_Node1(TO_CALL, Make_Id_Node(var))},
        {"of a routine compiled later", call_of(g)},
    };
    for (const Row &r : rows) {
        const REGSET *s = IRA_Regs_Used_By_Call(r.tree);
        EXPECT_EQ(s, &All_Volatile_Regs) << r.what;
        for (int reg : {R3, R10, F1}) EXPECT_TRUE(BV_Bit(s, reg)) << r.what;
        for (int reg : {R14, R31, F31, C2}) EXPECT_FALSE(BV_Bit(s, reg)) << r.what;
    }
    // Only the named routine was looked up; the pointer variable was not.
    EXPECT_TRUE(g->ST_flags & ST_IRA_LOOKED_UP);
    EXPECT_FALSE(var->ST_flags & ST_IRA_LOOKED_UP);
}

TEST_F(Ira, ARoutineCalledBeforeItsUnitClobbersEveryVolatileRegisterAndIsOpen) {
    Init_IRA(3);
    ST *g = func("g", 0x10004), *h = func("h", 0x10004);
    // Every call of the unit compiled before g gets the answer cached on the symbol.
    for (int k = 0; k < 2; k++) EXPECT_EQ(IRA_Regs_Used_By_Call(call_of(g)), &All_Volatile_Regs);
    record({g}, {R3, R31});
    record({h}, {R3, R31});
    // g was asked about first: the caller kept values in r31 across the call, so g's record is
    // OPEN (no r31) and g saves r31 itself; h was not and is CLOSED.
    IRA_PROC_INFO *pg = Find_IRA_Proc_Info(g), *ph = Find_IRA_Proc_Info(h);
    ASSERT_NE(pg, nullptr);
    ASSERT_NE(ph, nullptr);
    EXPECT_EQ(pg->IRA_flags, 0u);
    EXPECT_EQ(rows_of(pg->IRA_regs), std::vector<int>{R3});
    EXPECT_EQ(ph->IRA_flags, IRA_CLOSED);
    EXPECT_EQ(rows_of(ph->IRA_regs), (std::vector<int>{R3, R31}));
    // Later units read the records: g's holds no register its early caller relied on.
    EXPECT_EQ(IRA_Regs_Used_By_Call(call_of(g)), pg->IRA_regs);
    EXPECT_EQ(IRA_Regs_Used_By_Call(call_of(h)), ph->IRA_regs);
}

TEST_F(Ira, OnlyAStaticRoutineNobodyAskedAboutOrTookTheAddressOfIsClosed) {
    Init_IRA(8);
    struct Row {
        const char *name;
        uint32_t flags;
        bool closed;
    };
    const Row rows[] = {
        {"closed", 0x10004, true},
        {"extern", 0x10000, false},
        {"address taken", 0x10084, false},
        {"flag from the file", 0x1000C, false},
    };
    FILE *saved = Trace_File;
    Trace_File = tmpfile();
    Set_Trace(14, 0x4000);
    for (const Row &r : rows) {
        ST *s = func(r.name, r.flags);
        record({s}, {R3, R14, R31, F31, C2});
        IRA_PROC_INFO *p = Find_IRA_Proc_Info(s);
        ASSERT_NE(p, nullptr) << r.name;
        EXPECT_EQ(p->IRA_flags == IRA_CLOSED, r.closed) << r.name;
        EXPECT_EQ(IRA_Unit_Is_Closed() != 0, r.closed) << r.name;
        // An OPEN set holds no register that calls preserve.
        std::vector<int> want = r.closed ? std::vector<int>{R3, R31, R14, F31, C2} : std::vector<int>{R3};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(rows_of(p->IRA_regs), want) << r.name;
        EXPECT_TRUE(s->ST_flags & ST_IRA_LOOKED_UP) << r.name;
        EXPECT_EQ(IRA_Regs_Used_By_Call(call_of(s)), p->IRA_regs) << r.name;
    }
    Clear_Trace(14, 0x4000);
    rewind(Trace_File);
    std::string text;
    for (int ch; (ch = fgetc(Trace_File)) != EOF;) text += char(ch);
    fclose(Trace_File);
    Trace_File = saved;
    for (const char *line : {"Procedure \"closed\" is CLOSED\n", "Procedure \"extern\" is OPEN\n",
                             "Procedure \"address taken\" is OPEN\n", "Registers used by \"closed\""})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(Ira, TwoEntryPointsGetTwoEntriesWithOneSet) {
    Init_IRA(2);
    ST *f = func("f", 0x10004), *f2 = func("f2", 0x10004);
    record({f, f2}, {R3, R31});
    IRA_PROC_INFO *p = Find_IRA_Proc_Info(f), *p2 = Find_IRA_Proc_Info(f2);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p2, nullptr);
    EXPECT_NE(p, p2);
    EXPECT_EQ(p->IRA_regs, p2->IRA_regs);
    EXPECT_EQ(p2->IRA_flags, IRA_CLOSED);
    EXPECT_EQ(rows_of(p2->IRA_regs), (std::vector<int>{R3, R31}));
    EXPECT_EQ(IRA_Proc_Count, 3);

    // One entry point asked about before: callers through it kept values in r31, so neither
    // entry may leave r31 to its callers.
    ST *k = func("k", 0x10004), *k2 = func("k2", 0x10004);
    EXPECT_EQ(IRA_Regs_Used_By_Call(call_of(k2)), &All_Volatile_Regs);
    record({k, k2}, {R3, R31});
    EXPECT_EQ(Find_IRA_Proc_Info(k)->IRA_flags, 0u);
    EXPECT_EQ(rows_of(Find_IRA_Proc_Info(k)->IRA_regs), std::vector<int>{R3});
}

TEST_F(Ira, ABlockKeepsWhatNoneOfItsCallsChanges) {
    Init_IRA(3);
    ST *g = func("g", 0x10004), *f = func("f", 0x10000), *main_sym = func("m", 0);
    record({g}, {R3, R31});
    record({f}, {R3, R10, R30});
    unit_of({main_sym});
    BB *bb = First_BB;
    add_call(bb, call_of(g));
    add_call(bb, call_of(f));
    std::vector<int> kept = rows_of(IRA_Regs_Kept_In_BB(bb->BB_num));
    auto has = [&](int r) { return std::find(kept.begin(), kept.end(), r) != kept.end(); };
    EXPECT_FALSE(has(R3));
    EXPECT_FALSE(has(R10));
    EXPECT_FALSE(has(R31));  // CLOSED g writes it
    EXPECT_TRUE(has(R30));   // OPEN f saves it itself
    EXPECT_TRUE(has(4));     // r6: neither callee uses it
    // An indirect call in the block: every volatile register goes.
    add_call(bb, Make_Node1(TO_CALL, Make_TN_Node(Gen_TN(4, 0))));
    EXPECT_FALSE(BV_Bit(IRA_Regs_Kept_In_BB(bb->BB_num), 4));
    // Without IRA a block keeps what calls preserve.
    IRA_On = 0;
    EXPECT_EQ(IRA_Regs_Kept_In_BB(bb->BB_num), &Call_Preserved_Regs);
    EXPECT_EQ(gra_false_pred(), 0);
}

TEST_F(Ira, ACallerRecordsAndSavesWhatItsClosedCalleeLeavesToIt) {
    Init_IRA(2);
    ST *g = func("g", 0x10004), *caller = func("caller", 0x10000);
    // g: a CLOSED unit that writes r31 and r14 saves neither (the frame pointer r31 excepted).
    unit_of({g});
    Primary_Entry_Sym = g;
    Use_Simple_Binder = 1;
    Init_Reg_Usage();
    Mark_Reg_Used(R14);
    Mark_Reg_Used(R30);
    Finish_Reg_Usage();
    EXPECT_TRUE(IRA_Unit_Is_Closed());
    std::vector<int> saved;
    for (int r = 0; r < 90; r++)
        if (Save_Restore_Vector[r]) saved.push_back(r);
    EXPECT_EQ(saved, std::vector<int>{});
    // A register marked after the record was made still reaches it.
    Mark_Reg_Used(R31);
    EXPECT_TRUE(BV_Bit(Find_IRA_Proc_Info(g)->IRA_regs, R31));

    // The caller writes only r3 but calls g: it saves r14 and r30 for g and is OPEN itself.
    unit_of({caller});
    Primary_Entry_Sym = caller;
    add_call(First_BB, call_of(g));
    Init_Reg_Usage();
    Mark_Reg_Used(R3);
    Finish_Reg_Usage();
    EXPECT_FALSE(IRA_Unit_Is_Closed());
    saved.clear();
    for (int r = 0; r < 90; r++)
        if (Save_Restore_Vector[r]) saved.push_back(r);
    EXPECT_EQ(saved, (std::vector<int>{R31, R30, R14}));
    const REGSET *mine = Find_IRA_Proc_Info(caller)->IRA_regs;
    EXPECT_TRUE(BV_Bit(mine, R3));
    for (int r : {R14, R30, R31}) EXPECT_FALSE(BV_Bit(mine, r)) << r;
    Primary_Entry_Sym = nullptr;
}

// A call that expansion made for another instruction (a run-time routine) has no record: the
// unit's callers learn that it may change every volatile register.
TEST_F(Ira, ARunTimeRoutineCallChangesEveryVolatileRegister) {
    Init_IRA(2);
    ST *plain = func("plain", 0x10000), *helper_user = func("helper_user", 0x10000);
    Use_Simple_Binder = 1;
    for (ST *s : {plain, helper_user}) {
        unit_of({s});
        Primary_Entry_Sym = s;
        if (s == helper_user) {
            CGINS *bl = Gen_CGINS(MOP_bl, nullptr, nullptr, 4, 1, 1, Gen_String_Literal_TN("__divdi3", 1));
            bl->CGINS_flags |= CGF_CALL;
            Insert_CGINS(First_BB, bl, nullptr, 0);
        }
        Init_Reg_Usage();
        Mark_Reg_Used(R3);
        Finish_Reg_Usage();
    }
    Primary_Entry_Sym = nullptr;
    EXPECT_FALSE(BV_Bit(Find_IRA_Proc_Info(plain)->IRA_regs, R10));
    const REGSET *helper = Find_IRA_Proc_Info(helper_user)->IRA_regs;
    for (int r : {R3, R10, F1}) EXPECT_TRUE(BV_Bit(helper, r)) << r;
    EXPECT_FALSE(BV_Bit(helper, R31));
}

TEST_F(Ira, WithoutAnArrayNothingIsRecorded) {
    struct Row {
        const char *what;
        int32_t units, reg;
    };
    const Row rows[] = {{"one unit", 0, 2}, {"reg 1", 3, 1}, {"reg 0", 3, 0}};
    for (const Row &r : rows) {
        IRA_Reset();
        Set_Control_Value(CTRL_reg, r.reg);
        Init_IRA(r.units);
        EXPECT_EQ(IRA_Proc_Info, nullptr) << r.what;
        EXPECT_EQ(IRA_Unit_Count, r.units) << r.what;
        ST *s = func("lonely", 0x10004);
        record({s}, {R3});
        Grow_IRA_Proc_Info(2);
        EXPECT_EQ(IRA_Proc_Count, 0) << r.what;
        EXPECT_EQ(Find_IRA_Proc_Info(s), nullptr) << r.what;
        EXPECT_FALSE(IRA_Unit_Is_Closed()) << r.what;
    }
}

void *refuse(size_t, size_t) { return nullptr; }

TEST_F(Ira, AFullOrRefusedArrayStops) {
    struct Row {
        const char *what, *message;
        void (*run)(Ira *);
    };
    const Row rows[] = {
        {"refused", "Out of memory in Init_IRA",
         [](Ira *) {
             IRA_Calloc = refuse;
             Init_IRA(2);
         }},
        {"full", "No space in IRA_Proc_Info array",
         [](Ira *t) {
             Init_IRA(1);
             t->record({t->func("a", 0)}, {R3});
             t->record({t->func("b", 0)}, {R3});
         }},
        {"secondary entry", "no space for entry-point IRA info",
         [](Ira *t) {
             Init_IRA(1);
             t->record({t->func("a", 0)}, {R3});
             t->unit_of({t->func("b", 0), t->func("b2", 0)});
             IRA_Proc_Info[0].IRA_name = "b";  // b recorded in the only entry, no room for b2
             IRA_Enter_Proc(t->syms.back(), t->set_of({R3}));
         }},
    };
    // Internal errors print their text under the internal-check word.
    Set_Trace(TK_WORD4, 4);
    for (const Row &r : rows) {
        IRA_Reset();
        mdtest::StopResult stop = mdtest::run_stopping([&] { r.run(this); });
        IRA_Calloc = calloc;
        EXPECT_NE(stop.status, -1) << r.what;
        EXPECT_NE(stop.status, 0) << r.what;
        EXPECT_NE(stop.err.find(r.message), std::string::npos) << r.what << ": " << stop.err;
    }
    Clear_Trace(TK_WORD4, 4);
}

}  // namespace ira_test
