// The promotion of a region's variables and the stores placed at its exits, given the sets the
// store motion's analysis chooses: a hook at the end of the first motion picks, for the loop
// of a small unit, every safe load and every store as the analysis would for a variable loaded
// and stored on every path, and runs the promotion and the placement; the unit's blocks are
// then read right after the flow-free analysis.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/ffa/ffa_iv_walk.h"
#include "optimizer/ffa/ffa_tables.h"
#include "optimizer/motion/motion_data.h"
#include "optimizer/opt_controls.h"
#include "optimizer/region/opt_graph.h"
#include "tests/optimizer/ffa/ffa_snapshot.h"

namespace sm_promote_test_impl {

// for (i = 0; i < n; i++) BODY over globals, in the front end's form; VARS and TNS are spliced
// in, each global's address TN a_X is set in the entry block.
std::string loop_unit(const std::string &syms, const std::string &tns, const std::string &addrs,
                      const std::string &body) {
    return "file \"p.c\"\nsym f class=func sclass=defined type=I4\n" + syms +
           "unit f stack=16\n"
           "  tn sp dedicated=Sp_TN\n"
           "  tn ra dedicated=Rp_TN\n"
           "  tn ctr dedicated=Ctr_TN\n"
           "  formal n type=I4 parm=1\n"
           "  lit k0 value=0\n"
           "  lit k1 value=1\n"
           "  tn i flags=0x400\n"
           "  local vi type=I4 base=stack ofst=8 copy=i\n"
           "  tn w\n"
           "  tn d1 flags=0x4\n"
           "  tn d2 flags=0x4\n" +
           tns +
           "  block B1 entry=f lines=1..1 logif=PRE..EXIT cond=4 a=i b=n\n"
           "    ins d1 = OP_REGCOPY k0 i line=1\n" +
           addrs +
           "  block PRE lines=2..2 dohead goto=LOOP dotail=TAIL\n"
           "  block LOOP lines=3..4 logif=LOOP..TAIL cond=4 a=i b=n\n" +
           body +
           "    ins w = OP_IADD i k1 line=4\n"
           "    ins d2 = OP_REGCOPY w i line=4\n"
           "  block TAIL lines=5..5 dotail ivar=i goto=EXIT\n"
           "  block EXIT lines=6..6 return=k0\n";
}

// A global X of type TYPE, loaded by LOADOP, incremented by i and stored back by STOREOP.
struct Global {
    std::string name, type, loadop, storeop;
};

std::string unit_of(const std::vector<Global> &gs) {
    std::string syms, tns, addrs, body;
    for (const Global &g : gs) {
        const std::string &x = g.name;
        syms += "sym " + x + " class=var sclass=extern type=" + g.type + " more=0x400000\n";
        tns += "  lit s_" + x + " str=\"" + x + "\"\n  tn a_" + x + "\n  tn m_" + x + " flags=0x88 xtn=2 match=m_" + x +
               "\n  tn t_" + x + "\n  tn st_" + x + " flags=0x14 share=m_" + x + "\n";
        addrs += "    ins a_" + x + " = OP_COPY s_" + x + " line=1\n";
        body += "    ins m_" + x + " = " + g.loadop + " a_" + x + " k0 unique tree=(TK_ID " + x + ") line=3\n"
                "    ins t_" + x + " = OP_IADD m_" + x + " i line=3\n"
                "    ins st_" + x + " = " + g.storeop + " t_" + x + " a_" + x + " k0 unique tree=(TO_LET (TK_ID " + x +
                ") (TO_TN t_" + x + ")) line=3\n";
    }
    return loop_unit(syms, tns, addrs, body);
}

// What the hook saw and did.
std::vector<std::pair<int32_t, int32_t>> Store_Vars;  // (store, variable) read after the placement

void drive(int32_t first) {
    if (!first || Rgn_Count < 2 || !Sm_Sink) return;
    RGN *g = Rgn_Table[1];
    std::vector<int32_t> stores;
    for (int32_t b = g->hdrbbnum; b <= g->lastbbnum; b++) {
        BB *bb = Opt_BB_Table[b];
        if (!bb || (bb->BB_flag & (BBF_PH | BBF_PE))) continue;
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
            TN *t = c->INSCH_ins->INS_TN;
            if (!t) continue;
            int32_t n = t->TN_number;
            if ((t->TN_flags & TN_LOAD) && (t->TN_flags & TN_FIXED_LOC)) {
                Ffa_Set(Sm_Loads, n);
                Ffa_Set(Sm_Entry_Loads, n);
                Sm_Load_Ins[n] = c;
            } else if (t->TN_flags & TN_STORE) {
                Ffa_Set(Sm_Sink, n);
                Ffa_Set(Sm_Must_Exit, n);
                Sm_Store_Ins[n] = c;
                stores.push_back(n);
            }
        }
    }
    Sm_Promoting = 1;
    Sm_Promote_And_Sink(1);
    Store_Vars.clear();
    for (int32_t s : stores) Store_Vars.emplace_back(s, Store_Var[s]);
}

struct Hooked {
    Hooked() {
        Qxv_Observer = drive;
    }
    ~Hooked() { Qxv_Observer = nullptr; }
};

const FfaInsn *find_op(const FfaBlock &b, int32_t op, int32_t opnd1 = -1) {
    for (const FfaInsn &x : b.insns)
        if (x.opcode == op && (opnd1 < 0 || (x.opnds.size() > 1 && x.opnds[1] == opnd1))) return &x;
    return nullptr;
}

// The blocks of the run's unit, with the loop's block, its pre-holder and its exit block.
struct Shape {
    const FfaBlock *loop = nullptr, *pre = nullptr, *exit = nullptr;
};

Shape shape_of(const FfaSnapshot &s) {
    Shape r;
    for (const FfaBlock &b : s.blocks)
        if (b.rgn == 1 && !(b.flags & (BBF_PH | BBF_PE)) && !r.loop) r.loop = &b;
    // The pre-holder: the one predecessor of the PH that stands for the loop.
    for (const FfaBlock &b : s.blocks)
        if ((b.flags & BBF_PH) && b.preds.size() == 1) r.pre = &s.blocks[size_t(b.preds[0])];
    for (const FfaBlock &b : s.blocks)
        if (b.rgn == 0 && b.num > 0 && !(b.flags & (BBF_PH | BBF_PE)))
            for (int32_t p : b.preds)
                if (s.blocks[size_t(p)].flags & BBF_PE) r.exit = &b;
    return r;
}

}  // namespace sm_promote_test_impl

using namespace sm_promote_test_impl;

// Each global's load goes to the pre-holder, its store becomes a register copy of the stored
// value (extended as the variable's load extends) into the load's TN with a DUMMY result, and
// the exit block starts with one store of the TN per variable.
TEST(SmPromote, LoadsHoistedStoresCopiedAndSunk) {
    struct Row {
        std::vector<Global> globals;
        std::vector<int32_t> extensions;  // per global: the extension before the copy, 0 for none
    } rows[] = {
        {{{"g", "I4", "OP_LOAD", "OP_STORE"}}, {0}},
        {{{"uc", "U1", "OP_LOADUBYTE", "OP_STOREBYTE"}, {"sh", "I2", "OP_LOADHALF", "OP_STOREHALF"}},
         {OP_ZEXT14, OP_SEXT24}},
    };
    for (const Row &row : rows) {
        Hooked hook;
        FfaRun run = Run_Ffa_Fixture(unit_of(row.globals), {"-Xmopt=3", "-Xfcm=1", "-tt10,2"}, true);
        ASSERT_EQ(run.units.size(), 1u) << run.err;
        const FfaSnapshot &s = run.units[0];
        Shape sh = shape_of(s);
        ASSERT_TRUE(sh.loop && sh.pre && sh.exit);
        for (size_t k = 0; k < row.globals.size(); k++) {
            const std::string &x = row.globals[k].name;
            int32_t m = tn(s, "m_" + x), st = tn(s, "st_" + x), t = tn(s, "t_" + x);
            SCOPED_TRACE(x);
            for (const FfaInsn &i : sh.loop->insns) {
                EXPECT_NE(i.result, m) << "a load of the promoted variable is left in the loop";
                EXPECT_NE(i.result, st) << "the store is left in the loop";
            }
            bool in_pre = false;
            for (const FfaInsn &i : sh.pre->insns) in_pre = in_pre || i.result == m;
            EXPECT_TRUE(in_pre);
            const FfaInsn *copy = find_op(*sh.loop, OP_REGCOPY, m);
            ASSERT_TRUE(copy);
            EXPECT_TRUE(s.tns.at(copy->result).flags & TN_DUMMY);
            if (row.extensions[k]) {
                const FfaInsn *ext = find_op(*sh.loop, row.extensions[k]);
                ASSERT_TRUE(ext);
                EXPECT_EQ(ext->opnds[0], t);
                EXPECT_EQ(copy->opnds[0], ext->result);
            } else {
                EXPECT_EQ(copy->opnds[0], t);
            }
            // One store of m at the exit, in a new DUMMY STORE TN that shares the old one's access.
            int32_t stores_of_m = 0;
            for (const FfaInsn &i : sh.exit->insns)
                if (!i.opnds.empty() && i.opnds[0] == m && i.result > 0 && (s.tns.at(i.result).flags & TN_STORE)) {
                    stores_of_m++;
                    EXPECT_NE(i.result, st);
                    EXPECT_EQ(s.tns.at(i.result).match, m);
                }
            EXPECT_EQ(stores_of_m, 1);
        }
    }
}

// A literal stored into a sub-word variable is extended at compile time: a new literal when the
// extension changes it. The literal's store lies in a later block than the load, so that its
// extension is chosen after the walk has taken the load away and reused its cell.
TEST(SmPromote, LiteralValuesFoldedThroughTheExtension) {
    struct Row {
        const char *type, *loadop, *storeop;
        int32_t value, expect;
    } rows[] = {
        {"I2", "OP_LOADHALF", "OP_STOREHALF", 40000, -25536},
        {"U2", "OP_LOADUHALF", "OP_STOREHALF", 70000, 4464},
        {"U1", "OP_LOADUBYTE", "OP_STOREBYTE", 200, 200},
        {"U1", "OP_LOADUBYTE", "OP_STOREBYTE", -1, 255},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.value) + " " + row.loadop);
        std::string ld = row.loadop, sto = row.storeop;
        // for (i = 0; i < n; i++) { x = x + i; if (i == 3) x = VALUE; }
        std::string text =
            "file \"p.c\"\nsym f class=func sclass=defined type=I4\n"
            "sym x class=var sclass=extern type=" + std::string(row.type) + " more=0x400000\n"
            "unit f stack=16\n"
            "  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n  tn ctr dedicated=Ctr_TN\n"
            "  formal n type=I4 parm=1\n"
            "  lit k0 value=0\n  lit k1 value=1\n  lit k3 value=3\n"
            "  lit kv value=" + std::to_string(row.value) + "\n  lit s_x str=\"x\"\n"
            "  tn i flags=0x400\n  local vi type=I4 base=stack ofst=8 copy=i\n"
            "  tn a_x\n  tn m flags=0x88 xtn=2 match=m\n  tn u\n"
            "  tn st0 flags=0x14 share=m\n  tn st flags=0x14 share=m\n"
            "  tn w\n  tn d1 flags=0x4\n  tn d2 flags=0x4\n"
            "  block B1 entry=f lines=1..1 logif=PRE..EXIT cond=4 a=i b=n\n"
            "    ins d1 = OP_REGCOPY k0 i line=1\n"
            "    ins a_x = OP_COPY s_x line=1\n"
            "  block PRE lines=2..2 dohead goto=LOOP dotail=TAIL\n"
            "  block LOOP lines=3..3 logif=SET..NEXT cond=1 a=i b=k3\n"
            "    ins m = " + ld + " a_x k0 unique tree=(TK_ID x) line=3\n"
            "    ins u = OP_IADD m i line=3\n"
            "    ins st0 = " + sto + " u a_x k0 unique tree=(TO_LET (TK_ID x) (TO_TN u)) line=3\n"
            "  block SET lines=4..4 goto=NEXT\n"
            "    ins st = " + sto + " kv a_x k0 unique tree=(TO_LET (TK_ID x) (TO_TN kv)) line=4\n"
            "  block NEXT lines=5..5 logif=LOOP..TAIL cond=4 a=i b=n\n"
            "    ins w = OP_IADD i k1 line=5\n"
            "    ins d2 = OP_REGCOPY w i line=5\n"
            "  block TAIL lines=6..6 dotail ivar=i goto=EXIT\n"
            "  block EXIT lines=7..7 return=k0\n";
        Hooked hook;
        FfaRun run = Run_Ffa_Fixture(text, {"-Xmopt=3", "-Xfcm=1", "-tt10,2"}, true);
        ASSERT_EQ(run.units.size(), 1u) << run.err;
        const FfaSnapshot &s = run.units[0];
        const FfaInsn *copy = nullptr;
        for (const FfaBlock &b : s.blocks)
            for (const FfaInsn &i : b.insns)
            if (i.opcode == OP_REGCOPY && i.opnds.size() == 2 && i.opnds[1] == tn(s, "m") && i.opnds[0] == 1) copy = &i;
        ASSERT_TRUE(copy) << "no copy of a literal into the variable";
        EXPECT_EQ(copy->lits[0], row.expect);
    }
}

// Promoting with no room left in the TN tables, through the store motion of the region at
// fcm 2: Max_TNcnt grows by 512 once, the old entries of the words arrays stay, every new TN is
// held, and the region's last step combines the grown sets (the sanitizers watch the rest).
TEST(SmPromote, GrowthWhenTheTablesAreFull) {
    std::vector<Global> gs;
    for (int k = 0; k < 6; k++) gs.push_back({"g" + std::to_string(k), "I4", "OP_LOAD", "OP_STORE"});
    Sm_Test_Room = 0;
    Sm_Test_Room_Set = 0;
    Qxv_Observer = [](int32_t first) {
        Store_Vars.clear();
        if (!first || !Store_Var) return;
        for (int32_t n = 2; n < Ffa_Max_Words() && n < Current_TN; n++)
            if (Store_Var[n]) Store_Vars.emplace_back(n, Store_Var[n]);
    };
    FfaRun run = Run_Ffa_Fixture(unit_of(gs), {"-Xmopt=3", "-Xfcm=2", "-tt10,2"}, true);
    Sm_Test_Room = -1;
    Qxv_Observer = nullptr;
    ASSERT_EQ(run.units.size(), 1u) << run.err;
    ASSERT_GT(Sm_Test_Room_Set, 0);
    const FfaSnapshot &s = run.units[0];
    EXPECT_EQ(s.max_tncnt, Sm_Test_Room_Set + 512);
    for (const Global &g : gs) {
        int32_t st = tn(s, "st_" + g.name), m = tn(s, "m_" + g.name);
        bool kept = false;
        for (auto &p : Store_Vars) kept = kept || (p.first == st && p.second == m);
        EXPECT_TRUE(kept) << g.name << ": Store_Var of the old store lost in the growth";
    }
    Shape sh = shape_of(s);
    ASSERT_TRUE(sh.exit);
    int32_t sunk = 0;
    for (const FfaInsn &i : sh.exit->insns)
        if (i.result > 0 && (s.tns.at(i.result).flags & TN_STORE)) {
            sunk++;
            EXPECT_GE(i.result, Sm_Test_Room_Set);
            EXPECT_TRUE(s.Opt_Ref_TNs.count(i.result));
            bool stores_var = false;
            for (auto &p : Store_Vars) stores_var = stores_var || (p.first == i.result && p.second == i.opnds[0]);
            EXPECT_TRUE(stores_var) << "the new store's variable is the TN it stores";
        }
    EXPECT_EQ(sunk, 6);
}

// h(); g = g + i in a loop, h a call that may write g (its MOD vector holds g). fcm 2 keeps g in memory:
// h would read and write a stale g. fcm 3 is the bolder contract (no call in the loop touches a
// variable the loop loads and stores) and promotes g all the same.
TEST(SmPromote, CallWritingTheVariableRefusesAtFcm2PromotesAtFcm3) {
    std::string text = loop_unit("sym g class=var sclass=extern type=I4 more=0x400000\n"
                                 "sym h class=func sclass=extern type=I4 more=0x400000\n",
                                 "  lit s_g str=\"g\"\n  tn a_g\n  tn m flags=0x88 xtn=2 match=m\n  tn u\n"
                                 "  tn st flags=0x14 share=m\n",
                                 "    ins a_g = OP_COPY s_g line=1\n",
                                 "    call h() line=3 inittree\n"
                                 "    ins m = OP_LOAD a_g k0 unique tree=(TK_ID g) line=3\n"
                                 "    ins u = OP_IADD m i line=3\n"
                                 "    ins st = OP_STORE u a_g k0 unique tree=(TO_LET (TK_ID g) (TO_TN u)) line=3\n");
    for (int fcm : {2, 3}) {
        SCOPED_TRACE("fcm " + std::to_string(fcm));
        FfaRun run = Run_Ffa_Fixture(text, {"-Xmopt=3", "-Xfcm=" + std::to_string(fcm), "-tt10,2"}, true);
        ASSERT_EQ(run.units.size(), 1u) << run.err;
        const FfaSnapshot &s = run.units[0];
        Shape sh = shape_of(s);
        ASSERT_TRUE(sh.loop && sh.pre);
        int32_t m = tn(s, "m");
        bool load_in_loop = false, load_in_pre = false, copy_in_loop = false;
        for (const FfaInsn &i : sh.loop->insns) {
            load_in_loop = load_in_loop || i.result == m;
            copy_in_loop = copy_in_loop || (i.opcode == OP_REGCOPY && i.opnds.size() == 2 && i.opnds[1] == m);
        }
        for (const FfaInsn &i : sh.pre->insns) load_in_pre = load_in_pre || i.result == m;
        EXPECT_EQ(load_in_loop, fcm == 2);
        EXPECT_EQ(load_in_pre, fcm == 3);
        EXPECT_EQ(copy_in_loop, fcm == 3);
    }
}
