// Strength reduction in process: the records the updates after the steps leave for induction-
// variable replacement and load hoisting, read right after the application of the decisions;
// each internal error reached through the narrowed limits; and the answers of the small tests
// on a domain set up by hand.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/run/phase.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"
#include "optimizer/region/opt_graph.h"
#include "optimizer/sr/sr_data.h"
#include "optimizer/sr/sr_state.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/optimizer/ffa/ffa_snapshot.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

namespace sr_records_test {

// An instruction as "result = OP operand operand" with the fixture's names ("#n" for a TN the
// fixture does not name, the value for a literal).
struct Names {
    std::map<int64_t, std::string> by_number;
    std::string tn(const TN *t) const {
        if (!t) return "-";
        if (TN_Is_Literal(t)) return std::to_string(t->TN_litvalue);
        auto it = by_number.find(t->TN_number);
        return it != by_number.end() ? it->second : "#" + std::to_string(t->TN_number);
    }
    std::string ins(const INSCH *cell) const {
        const INS *i = cell ? cell->INSCH_ins : nullptr;
        if (!i) return "?";
        std::string s = tn(i->INS_TN) + " = " + Op_Name(i->INS_opcode);
        for (int32_t k = 0; k < i->INS_nopnds; k++) s += " " + tn(i->INS_opnd[k]);
        return s;
    }
};

struct Records {
    int status = -1;
    std::string err;
    // By region: "update | step | expression", and the hoisting steps.
    std::map<int32_t, std::vector<std::string>> ivr, hoist;
};

Records *Cur = nullptr;
Names Cur_Names;
// The limits for the run, put in place once the run's reset is behind it.
SR_TEST_LIMITS Run_Limits = {-1, -1, -1, -1};

void capture(int32_t point) {
    if (point == MGO_AT_DECISIONS) Sr_Test_Limits = Run_Limits;
    if (point != MGO_AFTER_APPLY || !Cur) return;
    for (size_t r = 0; r < Ivr_Updates.size(); r++)
        for (const IVR_UPDATE &u : Ivr_Updates[r]) {
            int32_t t = Fsa_Expr_TN(u.expr);
            std::string e = t > 1 && t < Current_TN ? Cur_Names.tn(TN_Table[t]) : "?";
            Cur->ivr[int32_t(r)].push_back(Cur_Names.ins(u.cell) + " | " + Cur_Names.ins(u.step) + " | " + e);
        }
    for (size_t r = 0; r < Hoist_Steps.size(); r++)
        for (INSCH *c : Hoist_Steps[r]) Cur->hoist[int32_t(r)].push_back(Cur_Names.ins(c));
}

Records run(const std::string &name, const std::vector<std::string> &options) {
    Records rec;
    irw::Output ir = irw::build(vxtest::read_file(std::string(VX_SOURCE_DIR) + "/tests/optimizer/cases/ir/" + name));
    if (!ir.ok) {
        rec.status = -2;
        rec.err = ir.message;
        return rec;
    }
    Cur_Names = Names{};
    for (const irw::UnitNames &u : ir.units)
        for (const auto &n : u.tns) Cur_Names.by_number[n.second] = n.first;
    Cur = &rec;
    SeamRun r = Run_With_Fsa_Seam(ir, options, capture);
    Cur = nullptr;
    rec.status = r.status;
    rec.err = r.out + r.err;
    return rec;
}

// The loop of a[i] without a shadow: the one update advances off by 4 right after the step of
// i, and replacement gets it with its step and expression. Hoisting keeps an update only for a
// temporary that is the base of a recorded load: in sr_aidx.ir the load's base is a, so nothing;
// in sr_aadr.ir the load reads through adr = a + off, whose update is kept (the block runs on
// every pass, the increment is literal, it is adr's only update) while off's goes. The update of
// sr_kstep.ir adds a TN, so hoisting leaves it out while replacement still records it.
TEST(SrRecords, UpdatesForReplacementAndHoisting) {
    struct Case {
        const char *fixture;
        std::vector<std::string> ivr, hoist;
    } cases[] = {
        {"sr_aidx.ir", {"off = OP_IADD off 4 | d4 = OP_REGCOPY i1 vi | off"}, {}},
        {"sr_aadr.ir",
         {"off = OP_IADD off 4 | d4 = OP_REGCOPY i1 vi | off", "adr = OP_IADD adr 4 | d4 = OP_REGCOPY i1 vi | adr"},
         {"adr = OP_IADD adr 4"}},
        {"sr_kstep.ir", {"off = OP_IADD off #99 | d4 = OP_REGCOPY i1 vi | off"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        Records r = run(c.fixture, {"-Xmopt=3", "-Xfcm=0", "-Xivrep=1", "-Xcih=1"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.ivr[1], c.ivr);
        EXPECT_EQ(r.hoist[1], c.hoist);
    }
}

// With shadows (sr_abase.ir has a copy-derived candidate) the updates advance the shadows, not
// the candidates' own TNs: neither replacement nor hoisting records them.
TEST(SrRecords, ShadowUpdatesAreNotRecorded) {
    Records r = run("sr_abase.ir", {"-Xmopt=3", "-Xfcm=0", "-Xivrep=1", "-Xcih=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.ivr[1].empty());
    EXPECT_TRUE(r.hoist[1].empty());
}

// Each limit narrowed through the seam stops the run with its internal error, which names the
// bound (-ti4 shows the text).
TEST(SrRecords, NarrowedLimitsAreInternalErrors) {
    struct Case {
        const char *fixture;
        SR_TEST_LIMITS limits;
        const char *text;
    } cases[] = {
        {"sr_acopy.ir", {-1, 0, -1, -1}, "apply_opt/qins: last_active_TNs_ix is 0"},
        // The offset is being processed when the address built on it needs a second entry.
        {"sr_abase.ir", {-1, 1, -1, -1}, "process_ebcand_or_ccand: last_active_TNs_ix is 1"},
        {"sr_abase.ir", {-1, -1, 0, -1}, "find_target_deriv_cand: Last_Active_Rgcps_Ix reached 0"},
        {"sr_acopy.ir", {-1, -1, -1, 2}, "process_ebcand_or_ccand: TNshadow"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Run_Limits = c.limits;
        Records plain = run(c.fixture, {"-Xmopt=3"});
        Records shown = run(c.fixture, {"-Xmopt=3", "-ti4"});
        Run_Limits = {-1, -1, -1, -1};
        EXPECT_NE(plain.status, 0) << plain.err;
        EXPECT_NE(plain.err.find("(F); "), std::string::npos) << plain.err;
        EXPECT_NE(shown.err.find(c.text), std::string::npos) << shown.err;
    }
    // Unnarrowed, the same fixtures compile.
    for (const char *f : {"sr_acopy.ir", "sr_abase.ir"}) EXPECT_EQ(run(f, {"-Xmopt=3"}).status, 0) << f;
}

// The two errors no fixture reaches through a limit alone: a candidate built on another one
// processed without an active step, and a plain insertion queued when the queue is full.
TEST(SrRecords, DirectInternalErrors) {
    Parse_Trace_Flag("-ti4");  // the internal errors show their texts
    mdtest::StopResult stop = mdtest::run_stopping(
        [] { process_ebcand_or_ccand(nullptr, nullptr, nullptr, 1, nullptr, 0, SR_DERIVED, -1); });
    EXPECT_NE(stop.status, -1);
    EXPECT_NE(stop.err.find("process_ebcand_or_ccand: cur_active_rgcps_ix -1 is not > -1"), std::string::npos)
        << stop.err;

    // One block whose decisions insert expression 10, and an instruction reading TN 10 there.
    BB blocks[2] = {};
    blocks[1].BB_id = 1;
    int32_t slot[2] = {0, 1}, slot_bb[2] = {0, 1};
    int32_t map[16];
    for (int32_t i = 0; i < 16; i++) map[i] = i;
    BV *q[2] = {BV_Create(16, 0), BV_Create(16, 0)};
    BV_Set_Bit(q[1], 10);
    BV **saved_q = Qinsert;
    int32_t *saved_slot = Fsa_BB_Slot, *saved_slot_bb = Fsa_Slot_BB, *saved_te = Opt_TN_Expr, *saved_et = Opt_Expr_TN;
    int32_t saved_slot_size = Fsa_BB_Slot_Size, saved_count = Fsa_Slot_Count, saved_map = Opt_Map_Size,
            saved_sr = Mgo_Do_SR;
    Qinsert = q;
    Fsa_BB_Slot = slot;
    Fsa_Slot_BB = slot_bb;
    Fsa_BB_Slot_Size = Fsa_Slot_Count = 2;
    Opt_TN_Expr = Opt_Expr_TN = map;
    Opt_Map_Size = 16;
    Mgo_Do_SR = 1;
    TN ten{}, res{};
    ten.TN_number = 10;
    res.TN_number = 11;
    INS *ins = Make_INS(nullptr, OP_IADD, &res, 4, 1, 0, 2, &ten, &ten);
    Sr_Test_Limits.pending = 0;
    stop = mdtest::run_stopping([&] { Sr_Queue_Plain(ins, 11, &blocks[1], 0); });
    Sr_Test_Limits.pending = 1;
    int32_t queued = Sr_Queue_Plain(ins, 11, &blocks[1], 0);
    int32_t pending = Sr_Pending_Count();
    Sr_Reset();
    Qinsert = saved_q;
    Fsa_BB_Slot = saved_slot;
    Fsa_Slot_BB = saved_slot_bb;
    Fsa_BB_Slot_Size = saved_slot_size;
    Fsa_Slot_Count = saved_count;
    Opt_TN_Expr = saved_te;
    Opt_Expr_TN = saved_et;
    Opt_Map_Size = saved_map;
    Mgo_Do_SR = saved_sr;
    BV_Destroy(q[0]);
    BV_Destroy(q[1]);
    Trace_Reset();
    EXPECT_NE(stop.status, -1);
    EXPECT_NE(stop.err.find("apply_opt/qins: Last_Pending_Ix reached 0"), std::string::npos) << stop.err;
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(pending, 1);
}

}  // namespace sr_records_test
