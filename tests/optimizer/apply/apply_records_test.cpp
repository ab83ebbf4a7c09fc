// What the application leaves for the steps after it, read in process right after apply_opt
// (Fsa_Observer at MGO_AFTER_APPLY) on small loops whose sets are worked out by hand: DEF and USE
// of the induction range per block (in the storage of Ypp_In and Ypp_Out), the loads recorded
// for hoisting, the stored-to sets, the pruning of the steps and loads, and the header
// computations that no deletion used.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/md/opcode_codes.h"
#include "core/run/phase.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"
#include "optimizer/region/opt_graph.h"
#include "tests/optimizer/ffa/ffa_snapshot.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

namespace apply_records_test {

// One ordinary block after the application: the TNs its instructions compute and the TN numbers
// of its DEF and USE.
struct Block {
    std::set<int32_t> results;
    std::set<int32_t> def, use;
    bool loop_header = false;
};

// One loop region: its steps (the variable each update advances), its loads (result TNs) with
// their blocks' results, and its stored-to set.
struct Loop {
    std::vector<int32_t> step_temps;
    std::vector<int32_t> loads;
    std::set<int32_t> stored;
};

struct Seen {
    std::string unit;
    std::vector<Block> blocks;
    std::vector<Loop> loops;
    int32_t loads_recorded = -1;
};

std::vector<Seen> *Sink = nullptr;

std::set<int32_t> tns_of(BV **family, int32_t bb) {
    std::set<int32_t> out;
    BV *v = Fsa_At(family, bb);
    if (v && v->words)
        for (int32_t e = BV_Find_Next(v, 0); e >= 0; e = BV_Find_Next(v, e + 1)) out.insert(Fsa_Expr_TN(e));
    return out;
}

void observe(int32_t point) {
    if (point != MGO_AFTER_APPLY || !Sink) return;
    Seen s;
    s.unit = Cur_PU_Name ? Cur_PU_Name : "";
    s.loads_recorded = Mgo_Loads_Recorded;
    for (int32_t slot = 0; slot < Fsa_Slot_Count; slot++) {
        int32_t bb = Fsa_Slot_BB[slot];
        BB *b = bb >= 1 && bb < Opt_BB_Table_Size ? Opt_BB_Table[bb] : nullptr;
        if (!b || (b->BB_flag & (BBF_PH | BBF_PE | BBF_DUMMY_ENTRY | BBF_DUMMY_EXIT))) continue;
        Block blk;
        for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next)
            if (c->INSCH_ins && c->INSCH_ins->INS_TN) blk.results.insert(c->INSCH_ins->INS_TN->TN_number);
        blk.def = tns_of(Ivr_Ypp_In, bb);
        blk.use = tns_of(Ivr_Ypp_Out, bb);
        blk.loop_header = (b->BB_flag & BBF_PROPER_HDR) != 0;
        s.blocks.push_back(blk);
    }
    for (int32_t r = 1; r < Rgn_Count; r++) {
        Loop l;
        if (size_t(r) < Hoist_Steps.size())
            for (INSCH *c : Hoist_Steps[size_t(r)]) {
                const INS *ins = c->INSCH_ins;
                const TN *v = ins->INS_opcode == OP_REGCOPY ? ins->INS_opnd[1] : ins->INS_TN;
                l.step_temps.push_back(v ? v->TN_number : 0);
            }
        if (size_t(r) < Hoist_Loads.size())
            for (INSCH *c : Hoist_Loads[size_t(r)]) l.loads.push_back(c->INSCH_ins->INS_TN->TN_number);
        if (Hoist_Stored.base && r < int32_t(Hoist_Stored.count)) {
            BV *v = BV_Array_At(&Hoist_Stored, uint32_t(r));
            for (int32_t u = BV_Find_Next(v, 0); u >= 0; u = BV_Find_Next(v, u + 1)) l.stored.insert(u);
        }
        s.loops.push_back(l);
    }
    Sink->push_back(s);
}

struct AppRun {
    std::map<std::string, std::map<std::string, int64_t>> names;
    std::vector<Seen> seen;
    int status = -1;
    std::string err;
};

AppRun run_fixture(const std::vector<std::string> &options, const std::string &fixture = "apply_loads.ir") {
    AppRun out;
    irw::Output ir =
        irw::build(vxtest::read_file(std::string(VX_SOURCE_DIR) + "/tests/optimizer/apply/fixtures/" + fixture));
    EXPECT_TRUE(ir.ok) << ir.message;
    if (!ir.ok) return out;
    for (const auto &u : ir.units) out.names[u.name] = u.tns;
    Sink = &out.seen;
    SeamRun r = Run_With_Fsa_Seam(ir, options, observe);
    Sink = nullptr;
    out.status = r.status;
    out.err = r.err;
    return out;
}

const Seen *unit(const AppRun &r, const std::string &name) {
    for (const Seen &s : r.seen)
        if (s.unit == name) return &s;
    return nullptr;
}

int32_t num(const AppRun &r, const std::string &unit, const std::string &tn) {
    auto u = r.names.find(unit);
    if (u == r.names.end()) return -1;
    auto t = u->second.find(tn);
    return t == u->second.end() ? -1 : int32_t(t->second);
}

// The block that computes `tn`, null when none does.
const Block *computing(const Seen &s, int32_t tn) {
    for (const Block &b : s.blocks)
        if (b.results.count(tn)) return &b;
    return nullptr;
}

// The loop's i is the unit's only basic induction variable, so the range is i alone: the block
// that sets i to 0 defines it (its ending reads it after that), the pre-header side that now
// computes i * 4 uses it, and the loop uses i (the step reads it) before it defines it.
TEST(ApplyRecords, DefAndUseOfTheInductionRangePerBlock) {
    AppRun r = run_fixture({"-Xmopt=3", "-Xdomain=1", "-Xivrep=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Seen *s = unit(r, "loads");
    ASSERT_TRUE(s);
    int32_t i = num(r, "loads", "i"), p = num(r, "loads", "p"), ti = num(r, "loads", "ti"), d2 = num(r, "loads", "d2");
    const Block *entry = computing(*s, d2), *pre = nullptr, *loop = computing(*s, ti);
    for (const Block &b : s->blocks)
        if (b.results.count(p) && !b.loop_header) pre = &b;
    ASSERT_TRUE(entry && pre && loop);
    ASSERT_NE(pre, loop);
    EXPECT_EQ(entry->def, std::set<int32_t>{i});
    EXPECT_EQ(entry->use, std::set<int32_t>{});
    EXPECT_EQ(pre->def, std::set<int32_t>{});
    EXPECT_EQ(pre->use, std::set<int32_t>{i});
    EXPECT_EQ(loop->def, std::set<int32_t>{i});
    EXPECT_EQ(loop->use, std::set<int32_t>{i});
    for (const Block &b : s->blocks) {
        if (&b == entry || &b == pre || &b == loop) continue;
        EXPECT_TRUE(b.def.empty() && b.use.empty());
    }
}

// Without a store both loads off q are recorded; of the two updates (p and q, each by 4) only q's
// is the base of a load, so p's goes. With the store through q in the loop, what it may touch is
// the loop's stored-to set, no load is recorded, and q's update goes as well.
TEST(ApplyRecords, LoadsStepsAndStoredToSetsForHoisting) {
    AppRun r = run_fixture({"-Xmopt=3", "-Xdomain=1", "-Xcih=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Seen *loads = unit(r, "loads");
    ASSERT_TRUE(loads);
    ASSERT_EQ(loads->loops.size(), 1u);
    EXPECT_EQ(loads->loops[0].loads, (std::vector<int32_t>{num(r, "loads", "x"), num(r, "loads", "y")}));
    EXPECT_EQ(loads->loops[0].step_temps, std::vector<int32_t>{num(r, "loads", "q")});
    EXPECT_TRUE(loads->loops[0].stored.empty());
    EXPECT_EQ(loads->loads_recorded, 1);

    const Seen *stored = unit(r, "stored");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->loops.size(), 1u);
    EXPECT_TRUE(stored->loops[0].loads.empty());
    EXPECT_TRUE(stored->loops[0].step_temps.empty());
    EXPECT_TRUE(stored->loops[0].stored.count(num(r, "stored", "x")));
    EXPECT_TRUE(stored->loops[0].stored.count(num(r, "stored", "y")));
    EXPECT_EQ(stored->loads_recorded, 0);
}

// The outer loop's header gets a computation of the candidate i * 4, which the loop itself
// computes only in a conditional block behind an inner loop that steps i: no block deletes it
// (nothing before it in the loop survives the inner loop, and the loop's exit does not want it),
// so the header's computation is dropped again, in either domain, and the block keeps its own.
TEST(ApplyRecords, HeaderComputationNoDeletionUsedIsDroppedAgain) {
    for (const char *domain : {"-Xdomain=1", "-Xdomain=0"}) {
        SCOPED_TRACE(domain);
        AppRun r = run_fixture({"-Xmopt=3", domain}, "hdr_unused.ir");
        ASSERT_EQ(r.status, 0) << r.err;
        const Seen *s = unit(r, "hd");
        ASSERT_TRUE(s);
        int32_t f = num(r, "hd", "f"), sf = num(r, "hd", "sf"), v = num(r, "hd", "v");
        const Block *header = computing(*s, v), *arm = computing(*s, sf);
        ASSERT_TRUE(header && arm);
        ASSERT_NE(header, arm);
        EXPECT_TRUE(header->loop_header);
        EXPECT_FALSE(header->results.count(f));
        EXPECT_TRUE(arm->results.count(f));
    }
}

}  // namespace apply_records_test
