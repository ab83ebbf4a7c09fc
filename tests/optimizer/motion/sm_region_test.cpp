// The store motion's analysis on small loops, read at the end of the first motion (Qxv_Observer,
// with every table held): which loads a block reads before storing them, the stores available
// at the exits, the stores chosen to leave, and where the unread stores went.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/run/run.h"
#include "core/run/unit_loop.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/motion/motion_data.h"
#include "optimizer/motion/sm_shared.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/optimizer/ffa/ffa_snapshot.h"
#include "tests/support/ipawrite/ipawrite.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

namespace sm_region_test_impl {

using Set = std::set<int32_t>;

struct SmView {
    bool seen = false;
    std::map<std::string, int64_t> names;
    Set sink, must, may, partial, entry_loads;
    std::map<int32_t, Set> early;          // by block: loads before stores
    std::map<int32_t, Set> stores_in;      // by block: the STORE TNs its cells compute
    std::map<int32_t, int32_t> exits_ok;   // by region: Sm_Exits_Take_Stores
    std::map<int32_t, int32_t> rgn_of;     // by block: the region of its slice
    std::map<int32_t, uint32_t> rgn_flags; // by region
};

SmView *View = nullptr;

Set members(BV *v) {
    Set s;
    if (!v || !v->words) return s;
    for (int32_t i = BV_Find_Next(v, 0); i >= 0 && i < v->nbits; i = BV_Find_Next(v, i + 1)) s.insert(i);
    return s;
}

void observe(int32_t first) {
    if (!first || !View || View->seen || !Sm_On) return;
    SmView &v = *View;
    v.seen = true;
    v.sink = members(Sm_Sink);
    v.must = members(Sm_Must_Exit);
    v.may = members(Sm_May_Exit);
    v.partial = members(Sm_Partial);
    v.entry_loads = members(Sm_Entry_Loads);
    for (int32_t b = 1; b < Cur_BBcnt; b++) {
        v.early[b] = members(Ffa_Rgn_Set(&Sm_Early_Loads, b));
        v.rgn_of[b] = BB_Rgn ? BB_Rgn[b] : 0;
        for (INSCH *c = Opt_BB_Table[b] ? Opt_BB_Table[b]->BB_firstINSCH : nullptr; c; c = c->INSCH_next)
            if (c->INSCH_ins && Sm_Is_Store(c->INSCH_ins)) v.stores_in[b].insert(c->INSCH_ins->INS_TN->TN_number);
    }
    for (int32_t r = 1; r < Rgn_Count; r++) {
        v.exits_ok[r] = Sm_Exits_Take_Stores(r);
        v.rgn_flags[r] = Rgn_Table[r]->flags;
    }
}

void ready() { Qxv_Observer = observe; }

// Compiles the fixture with the options; the view of the first unit's first motion.
SmView run(const std::string &fixture, std::vector<std::string> options) {
    SmView v;
    irw::Output ir = irw::build(fixture);
    EXPECT_TRUE(ir.ok) << ir.line << ": " << ir.message;
    if (!ir.ok) return v;
    ipw::Output units = ipw::build_minimal(ir);
    EXPECT_TRUE(units.ok) << units.message;
    vxtest::TempDir dir;
    std::vector<std::string> words = Ffa_Compile_Words(ir, units, dir, options);
    {
        InProcess ip;
        CaptureFd out(1), err(2);
        View = &v;
        Unit_Ready_Hook = ready;
        Argv argv(words);
        int status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
        Unit_Ready_Hook = nullptr;
        Qxv_Observer = nullptr;
        View = nullptr;
        EXPECT_TRUE(status == -1 || status == 0) << err.text();
    }
    if (!ir.units.empty()) v.names = ir.units[0].tns;
    return v;
}

int32_t tn(const SmView &v, const std::string &name) {
    auto it = v.names.find(name);
    return it == v.names.end() ? 0 : int32_t(it->second);
}
Set tns(const SmView &v, std::initializer_list<const char *> names) {
    Set s;
    for (const char *n : names) s.insert(tn(v, n));
    return s;
}
// The blocks whose cells store TN t.
Set blocks_storing(const SmView &v, int32_t t) {
    Set s;
    for (const auto &p : v.stores_in)
        if (p.second.count(t)) s.insert(p.first);
    return s;
}

// for (i = 0; i < n; i++) BODY; in the front end's form, g a global (gv its load TN, gs and gt
// two stores into it), h an outside routine that may write it. BODY may add blocks of its own
// after LOOP's instructions; the latch is the block named NEXT (LOOP itself when BODY adds none).
std::string loop_unit(const std::string &body, const std::string &latch_block = "") {
    std::string s =
        "file \"sm.c\"\n"
        "sym g class=var sclass=extern type=I4 more=0x400000\n"
        "sym h class=func sclass=extern type=I4 more=0x400000\n"
        "sym f class=func sclass=defined type=I4\n"
        "unit f stack=24\n"
        "  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n  tn ctr dedicated=Ctr_TN\n"
        "  formal n type=I4 parm=1\n  formal x type=I4 parm=2\n  formal k type=I4 parm=3\n"
        "  lit k0 value=0\n  lit k1 value=1\n  lit a_g str=\"g\"\n"
        "  tn i flags=0x400\n  local vi type=I4 base=stack ofst=8 copy=i\n"
        "  tn d1 flags=0x4\n  tn d4 flags=0x4\n  tn ag\n  tn i1\n  tn t\n  tn u\n"
        "  tn gv flags=0x8 xtn=2 match=gv\n  tn gs flags=0x14 share=gv\n  tn gt flags=0x14 share=gv\n"
        "  block B1 entry=f lines=1..1 logif=PRE..EXIT cond=4 a=i b=n\n"
        "    ins d1 = OP_REGCOPY k0 i line=1\n"
        "    ins ag = OP_COPY a_g line=1\n"
        "  block PRE lines=2..2 dohead goto=LOOP dotail=TAIL\n";
    std::string step = "    ins i1 = OP_IADD i k1 line=9\n    ins d4 = OP_REGCOPY i1 i line=9\n";
    if (latch_block.empty()) {
        s += "  block LOOP lines=3..9 logif=LOOP..TAIL cond=4 a=i b=n\n" + body + step;
    } else {
        s += body + "  block " + latch_block + " lines=9..9 logif=LOOP..TAIL cond=4 a=i b=n\n" + step;
    }
    s += "  block TAIL lines=10..10 dotail ivar=i goto=EXIT\n"
         "  block EXIT lines=11..11 return=k0\n";
    return s;
}

const char *Store_X = "    ins gs = OP_STORE x ag k0 unique tree=(TO_LET (TK_ID g) (TO_TN x)) line=3\n";
const char *Load_G = "    ins gv = OP_LOAD ag k0 unique tree=(TK_ID g) line=5\n";

}  // namespace sm_region_test_impl

using namespace sm_region_test_impl;

// A load of g after a store into it in the same block reads back the stored value unless
// something in between may have changed g: a call that may write it does.
TEST(SmBlocks, LoadAfterStoreOfTheSameVersion) {
    struct Row {
        const char *what;
        std::string between;
        bool load_reads_memory;
    } rows[] = {
        {"the store right before the load", "", false},
        {"an unrelated computation in between", "    ins t = OP_IADD x k1 line=4\n", false},
        {"a call that may write g in between", "    call h() line=4 inittree\n", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::string body = std::string(Store_X) + row.between + Load_G + "    ins u = OP_IADD gv k1 line=6\n";
        SmView v = run(loop_unit(body), {"-Xmopt=3", "-Xfcm=1"});
        ASSERT_TRUE(v.seen);
        int32_t gv = tn(v, "gv");
        int32_t loop = -1;
        for (const auto &p : v.stores_in)
            if (p.second.count(tn(v, "gs"))) loop = p.first;
        ASSERT_GT(loop, 0);
        EXPECT_EQ(v.early[loop].count(gv) > 0, row.load_reads_memory);
        // One block: the loads anticipated at the entry are that block's.
        EXPECT_EQ(v.entry_loads.count(gv) > 0, row.load_reads_memory);
    }
}

// if (i < k) g = g + 1 in a loop of one exit: the store is available there on some paths only
// (the must-sets of the exits, and so their union, lack it; the may-problem has it). At fcm 2 it
// is chosen to sink as a partially available store; at fcm 1 nothing sinks. Stored on every
// path, the store is available at the exit, but only the promoting form may sink a store of a
// variable the loop reads: without it the next pass's load would miss the value.
TEST(SmFlow, AvailableStoresAndAnticipatedLoads) {
    const std::string cond = "  block LOOP lines=3..3 logif=SET..NEXT cond=4 a=i b=k\n" + std::string(Load_G) +
                             "  block SET lines=4..4 goto=NEXT\n"
                             "    ins u = OP_IADD gv k1 line=4\n"
                             "    ins gt = OP_STORE u ag k0 unique tree=(TO_LET (TK_ID g) (TO_TN u)) line=4\n";
    const std::string every = std::string(Load_G) + "    ins u = OP_IADD gv k1 line=4\n"
                              "    ins gt = OP_STORE u ag k0 unique tree=(TO_LET (TK_ID g) (TO_TN u)) line=4\n";
    struct Row {
        const char *what;
        std::string fixture;
        const char *fcm;
        bool must, may, sink, partial;
    } rows[] = {
        {"conditional store, fcm 2", loop_unit(cond, "NEXT"), "-Xfcm=2", false, false, true, true},
        {"conditional store, fcm 1", loop_unit(cond, "NEXT"), "-Xfcm=1", false, false, false, false},
        {"store on every path, fcm 2", loop_unit(every), "-Xfcm=2", true, true, true, false},
        {"store on every path, fcm 1", loop_unit(every), "-Xfcm=1", true, false, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        SmView v = run(row.fixture, {"-Xmopt=3", row.fcm});
        ASSERT_TRUE(v.seen);
        int32_t gt = tn(v, "gt");
        EXPECT_EQ(v.must.count(gt) > 0, row.must);
        EXPECT_EQ(v.may.count(gt) > 0, row.may);
        EXPECT_EQ(v.sink.count(gt) > 0, row.sink);
        EXPECT_EQ(v.partial.count(gt) > 0, row.partial);
        // g is loaded before any store on the way in.
        EXPECT_EQ(v.entry_loads, tns(v, {"gv"}));
    }
}

// A cycle of two blocks entered at either one (an improper region), storing the invariant x into
// g on every way round. Without the promoting form an improper region only passes its accesses
// on; with it the store available at the exit is chosen (being available on every path, the
// region goes on in the plain form) and placed at the exit.
TEST(SmRegion, ImproperRegionMovesStoresOnlyWhenPromoting) {
    const std::string fixture =
        "file \"imp.c\"\n"
        "sym g class=var sclass=extern type=I4 more=0x400000\n"
        "sym f class=func sclass=defined type=I4\n"
        "unit f stack=24\n"
        "  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n"
        "  formal n type=I4 parm=1\n  formal x type=I4 parm=2\n"
        "  lit k0 value=0\n  lit k1 value=1\n  lit a_g str=\"g\"\n"
        "  tn i flags=0x400\n  tn s flags=0x400\n"
        "  local vi type=I4 base=stack ofst=8 copy=i\n  local vs type=I4 base=stack ofst=12 copy=s\n"
        "  label A more=0x20000000\n  label B more=0x20000000\n"
        "  tn d1 flags=0x4\n  tn d2 flags=0x4\n  tn d3 flags=0x4\n  tn d4 flags=0x4\n  tn ag\n"
        "  tn gv flags=0x8 xtn=2 match=gv\n  tn gs flags=0x14 share=gv\n  tn s1\n  tn i1\n"
        "  block B1 entry=f lines=1..1 logif=B..A cond=4 a=x b=n\n"
        "    ins d1 = OP_REGCOPY k0 i line=1\n    ins d2 = OP_REGCOPY k0 s line=1\n    ins ag = OP_COPY a_g line=1\n"
        "  block A lines=2..2 goto=B\n"
        "    ins s1 = OP_IADD s k1 line=2\n    ins d3 = OP_REGCOPY s1 s line=2\n"
        "  block B lines=3..4 logif=A..EXIT cond=4 a=i b=n\n"
        "    ins gs = OP_STORE x ag k0 unique tree=(TO_LET (TK_ID g) (TO_TN x)) line=3\n"
        "    ins i1 = OP_IADD i k1 line=3\n    ins d4 = OP_REGCOPY i1 i line=3\n"
        "  block EXIT lines=5..5 return=s\n";
    for (int fcm : {1, 2}) {
        SCOPED_TRACE("fcm " + std::to_string(fcm));
        SmView v = run(fixture, {"-Xmopt=3", "-Xfcm=" + std::to_string(fcm)});
        ASSERT_TRUE(v.seen);
        ASSERT_EQ(v.rgn_flags.size(), 1u);
        EXPECT_TRUE(v.rgn_flags[1] & RGNF_IMPROPER);
        int32_t gs = tn(v, "gs");
        EXPECT_EQ(v.must.count(gs) > 0, fcm == 2);
        EXPECT_EQ(v.sink.count(gs) > 0, fcm == 2);
        // Chosen, it leaves the cycle for the exit block; otherwise it stays in the cycle.
        Set where;
        for (int32_t b : blocks_storing(v, gs)) where.insert(v.rgn_of[b]);
        EXPECT_EQ(where, Set{fcm == 2 ? 0 : 1});
    }
}

// Two nested loops whose inner loop may leave both at once (goto OUT). The inner loop's exit
// block is then reached through the outer loop's PE block, a PE of another region: no store
// may be placed there, while the outer loop's exit blocks take stores. A store into g that
// only the exits could take (not g's only store) stays in the inner loop.
TEST(SmRegion, ExitThroughAnotherRegionsPETakesNoStores) {
    const std::string fixture =
        "file \"nest.c\"\n"
        "sym g class=var sclass=extern type=I4 more=0x400000\n"
        "sym f class=func sclass=defined type=I4\n"
        "unit f stack=24\n"
        "  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n  tn ctr dedicated=Ctr_TN\n"
        "  formal n type=I4 parm=1\n  formal m type=I4 parm=2\n  formal x type=I4 parm=3\n  formal y type=I4 parm=4\n"
        "  lit k0 value=0\n  lit k1 value=1\n  lit a_g str=\"g\"\n"
        "  tn i flags=0x400\n  tn j flags=0x400\n"
        "  local vi type=I4 base=stack ofst=8 copy=i\n  local vj type=I4 base=stack ofst=12 copy=j\n"
        "  label OUTER more=0x20000000\n  label ONEXT more=0x20000000\n  label OUT more=0x20000000\n"
        "  tn d1 flags=0x4\n  tn d3 flags=0x4\n  tn d4 flags=0x4\n  tn d7 flags=0x4\n"
        "  tn j1\n  tn i1\n  tn ag\n"
        "  tn gv flags=0x8 xtn=2 match=gv\n  tn gs flags=0x14 share=gv\n  tn gt flags=0x14 share=gv\n"
        "  block B1 entry=f lines=1..1 logif=OPRE..EXIT cond=4 a=i b=n\n"
        "    ins d1 = OP_REGCOPY k0 i line=1\n    ins ag = OP_COPY a_g line=1\n"
        "  block OPRE lines=2..2 dohead goto=OUTER dotail=OTAIL\n"
        "  block OUTER lines=3..3 logif=IPRE..ONEXT cond=4 a=j b=m\n"
        "    ins d3 = OP_REGCOPY k0 j line=3\n"
        "  block IPRE lines=4..4 dohead goto=INNER dotail=ITAIL\n"
        "  block INNER lines=5..5 logif=SETY..CONT cond=4 a=j b=x\n"
        "  block SETY lines=5..5 goto=CONT\n"
        "    ins gt = OP_STORE y ag k0 unique tree=(TO_LET (TK_ID g) (TO_TN y)) line=5\n"
        "  block CONT lines=6..6 logif=OUT..INEXT cond=4 a=j b=y\n"
        "    ins gs = OP_STORE x ag k0 unique tree=(TO_LET (TK_ID g) (TO_TN x)) line=6\n"
        "  block INEXT lines=7..7 logif=INNER..ITAIL cond=4 a=j b=m\n"
        "    ins j1 = OP_IADD j k1 line=7\n    ins d4 = OP_REGCOPY j1 j line=7\n"
        "  block ITAIL lines=8..8 dotail ivar=j goto=ONEXT\n"
        "  block ONEXT lines=9..9 logif=OUTER..OTAIL cond=4 a=i b=n\n"
        "    ins i1 = OP_IADD i k1 line=9\n    ins d7 = OP_REGCOPY i1 i line=9\n"
        "  block OTAIL lines=10..10 dotail ivar=i goto=EXIT\n"
        "  block OUT lines=11..11 goto=EXIT\n"
        "  block EXIT lines=12..12 return=k0\n";
    SmView v = run(fixture, {"-Xmopt=3", "-Xfcm=1"});
    ASSERT_TRUE(v.seen);
    ASSERT_EQ(v.rgn_flags.size(), 2u);
    int32_t inner = (v.rgn_flags[1] & RGNF_INNERMOST) ? 1 : 2, outer = 3 - inner;
    EXPECT_EQ(v.exits_ok[inner], 0);
    EXPECT_EQ(v.exits_ok[outer], 1);
    Set where;
    for (int32_t b : blocks_storing(v, tn(v, "gs"))) where.insert(v.rgn_of[b]);
    EXPECT_EQ(where, Set{inner});
}

