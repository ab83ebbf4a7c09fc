// The local motion sets of single blocks, against sets worked out by hand: a recomputation after
// an operand changed, a register copy that is no step, the reads of an ending, a call's kills,
// an induction step that candidates follow and one they are computed after, a division that may
// trap, an inner loop's step value pinned in the outer loop, the block ahead of a loop's
// pre-holder, a candidate built on a copied variable where a nested loop steps its induction
// variable, and the step-value lists. Each fixture runs through vxcgen in process; the sets are
// copied right after the scan, with expressions turned back into TN numbers.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/run/phase.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/fsa/fsa_local.h"
#include "optimizer/region/opt_graph.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/optimizer/ffa/ffa_snapshot.h"
#include "tests/support/ipawrite/ipawrite.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

namespace fsa_local_test_impl {

struct BlockSets {
    std::vector<int32_t> results;  // the instructions' result TNs, in order
    std::set<int32_t> ant, av, not_transp, use, sr_transp, sr_kill, changed;
};
struct DomainSets {
    std::string unit;
    std::map<std::string, int64_t> names;                // the fixture's TN names
    std::map<int32_t, BlockSets> blocks;                 // by block number
    std::map<int32_t, std::vector<int32_t>> step_lists;  // L[R] by region, signed TN numbers
    std::map<int32_t, int32_t> hdr;                      // region -> its head block
    std::map<int32_t, int32_t> ph_pred;                  // region -> first predecessor of its PH

    int32_t tn(const std::string &name) const {
        auto it = names.find(name);
        return it == names.end() ? 0 : int32_t(it->second);
    }
    std::set<int32_t> tns(std::initializer_list<const char *> list) const {
        std::set<int32_t> out;
        for (const char *n : list) out.insert(tn(n));
        return out;
    }
    // The block holding the first instruction whose result is TN `name`.
    const BlockSets *block_of(const std::string &name) const {
        for (const auto &b : blocks)
            for (int32_t r : b.second.results)
                if (r == tn(name)) return &b.second;
        return nullptr;
    }
};

struct LocalRun {
    int status = -1;
    std::string err;
    std::vector<DomainSets> domains;  // one per unit (whole-graph domain), in order
    const DomainSets *unit(const std::string &name) const {
        for (const DomainSets &d : domains)
            if (d.unit == name) return &d;
        return nullptr;
    }
};
LocalRun *Cur = nullptr;
const irw::Output *Cur_IR = nullptr;

std::set<int32_t> members(BV *bv, bool cleared) {
    std::set<int32_t> out;
    if (!bv || !bv->words) return out;
    for (int32_t e = 1; e < bv->nbits; e++)
        if ((BV_Bit(bv, e) != 0) != cleared) {
            // A DUMMY result (a copy's or a store's) names no value anything computes again.
            int32_t t = Fsa_Expr_TN(e);
            if (t > 1 && t < Current_TN && TN_Table[t] && (TN_Table[t]->TN_flags & TN_DUMMY)) continue;
            out.insert(t);
        }
    return out;
}

void capture(int32_t point) {
    if (point != FSA_AT_LOCAL_SETS || !Cur) return;
    DomainSets d;
    d.unit = Cur_PU_Name ? Cur_PU_Name : "";
    for (const irw::UnitNames &u : Cur_IR->units)
        if (u.name == d.unit) d.names = u.tns;
    for (int32_t s = 0; s < Fsa_Slot_Count; s++) {
        int32_t bb = Fsa_Slot_BB[s];
        BlockSets &b = d.blocks[bb];
        for (INSCH *c = Opt_BB_Table[bb]->BB_firstINSCH; c; c = c->INSCH_next)
            b.results.push_back(c->INSCH_ins->INS_TN ? c->INSCH_ins->INS_TN->TN_number : 0);
        b.ant = members(Fsa_At(Ant_Loc, bb), false);
        b.av = members(Fsa_At(Av_Loc, bb), false);
        b.not_transp = members(Fsa_At(Transp, bb), true);
        b.use = members(Fsa_At(Use_Loc, bb), false);
        b.sr_transp = members(Fsa_At(Sr_Transp, bb), false);
        b.sr_kill = members(Fsa_At(Sr_Kill, bb), false);
        b.changed = members(Fsa_At(Not_Changed, bb), true);
    }
    for (int32_t r = 1; r < Rgn_Count; r++) d.hdr[r] = Rgn_Table[r]->hdrbbnum;
    for (int32_t s = 0; s < Fsa_Slot_Count; s++) {
        int32_t bb = Fsa_Slot_BB[s];
        if (!(Opt_BB_Table[bb]->BB_flag & BBF_PH) || !PH_Region || bb >= int32_t(Pred_BBs.count)) continue;
        const LIST &preds = Pred_BBs.lists[bb];
        if (preds.first != &List_End) d.ph_pred[PH_Region[bb]] = preds.first->value;
    }
    for (uint32_t r = 0; Step_Value_Lists.lists && r < Step_Value_Lists.count; r++)
        for (LIST_CELL *c = Step_Value_Lists.lists[r].first; c != &List_End; c = c->next)
            d.step_lists[int32_t(r)].push_back(c->value);
    Cur->domains.push_back(d);
}

LocalRun run_fixture(const std::string &path, std::vector<std::string> options) {
    options.insert(options.begin(), {"-Xmopt=3", "-Xdomain=1"});
    LocalRun run;
    irw::Output ir = irw::build(vxtest::read_file(std::string(VX_SOURCE_DIR) + "/tests/optimizer/" + path));
    if (!ir.ok) {
        run.status = -2;
        run.err = ir.message;
        return run;
    }
    Cur = &run;
    Cur_IR = &ir;
    SeamRun r = Run_With_Fsa_Seam(ir, options, capture);
    Cur = nullptr;
    Cur_IR = nullptr;
    run.status = r.status;
    run.err = r.err;
    return run;
}

// The units of local_sets.ir, compiled once per domain for the tests that read them: the whole
// graph (1), or each outermost loop in a domain of its own with its own expression numbers (0).
const LocalRun &local_sets(int domain = 1) {
    static const LocalRun whole = run_fixture("fsa/fixtures/local_sets.ir", {});
    static const LocalRun per_region = run_fixture("fsa/fixtures/local_sets.ir", {"-Xdomain=0"});
    return domain ? whole : per_region;
}

// Recomputed after an operand changed: anticipable at the first computation, available from the
// second, not transparent. The copy that is no step makes its variable available; every TN the
// block reads before computing it, and the two TNs its ending compares, are upward exposed.
TEST(FsaLocal, RecomputationCopyAndExposedUses) {
    const LocalRun &r = local_sets();
    ASSERT_EQ(r.status, 0) << r.err;
    const DomainSets *u = r.unit("recompute");
    ASSERT_TRUE(u);
    const BlockSets *work = u->block_of("t");
    ASSERT_TRUE(work);
    EXPECT_EQ(work->ant, u->tns({"t"}));
    EXPECT_EQ(work->av, u->tns({"t", "vv"}));
    EXPECT_EQ(work->not_transp, u->tns({"t", "vv"}));
    EXPECT_EQ(work->use, u->tns({"vv", "b", "c"}));
    // The entry block copies a and ends comparing b with c, none of which it computes.
    const BlockSets *entry = u->block_of("d0");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->use, u->tns({"a", "b", "c"}));
    EXPECT_EQ(entry->av, u->tns({"vv"}));
}

// The call kills the load of the global it may change and everything computed from it: both
// stay anticipable (computed before the call) but are neither available nor transparent.
TEST(FsaLocal, CallKillsWhatItMayChangeWithItsUsers) {
    const LocalRun &r = local_sets();
    ASSERT_EQ(r.status, 0) << r.err;
    const DomainSets *u = r.unit("callkill");
    ASSERT_TRUE(u);
    const BlockSets *b = u->block_of("sg");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->ant, u->tns({"ag", "gv", "sg"}));
    EXPECT_EQ(b->av, u->tns({"ag"}));
    EXPECT_EQ(b->not_transp, u->tns({"gv", "sg"}));
    EXPECT_EQ(b->use, u->tns({"x"}));
}

// The step of i: i * 4, computed before it, follows the step (Sr_Transp, still transparent and
// available); i ^ n, no candidate, is killed; i * 5, computed after the step, is in Sr_Kill.
// The loop's own domain gives the same sets through its own numbering.
TEST(FsaLocal, InductionStepCarriesItsCandidates) {
    for (int domain : {1, 0}) {
        SCOPED_TRACE(domain);
        const LocalRun &r = local_sets(domain);
        ASSERT_EQ(r.status, 0) << r.err;
        const DomainSets *u = r.unit("steps");
        ASSERT_TRUE(u);
        const BlockSets *b = u->block_of("t4");
        ASSERT_TRUE(b);
        EXPECT_EQ(b->sr_transp, u->tns({"t4", "t5"}));
        EXPECT_EQ(b->sr_kill, u->tns({"t5"}));
        EXPECT_EQ(b->ant, u->tns({"t4", "w", "x4", "s1", "i1", "t5"}));
        EXPECT_EQ(b->av, u->tns({"t4", "t5", "vs"}));
        EXPECT_FALSE(b->not_transp.count(u->tn("t4")));
        for (const char *killed : {"w", "x4", "s1", "i1", "t5", "vi", "vs"})
            EXPECT_TRUE(b->not_transp.count(u->tn(killed))) << killed;
        EXPECT_EQ(b->use, u->tns({"vi", "vs", "n"}));
    }
}

// L[R] of the loop: i + 1 is both the value that steps i and a candidate. Computed and stepped
// later in the block, it goes on the list as itself; when a candidate derived from it is then
// computed after the step (and something no candidate read it), the list holds its negation.
TEST(FsaLocal, StepValueLists) {
    for (int domain : {1, 0}) {
        SCOPED_TRACE(domain);
        const LocalRun &r = local_sets(domain);
        ASSERT_EQ(r.status, 0) << r.err;
        struct Row {
            const char *unit;
            int sign;  // 0: no list entry
        };
        for (const Row &row : {Row{"listed", 1}, Row{"relisted", -1}, Row{"steps", 0}}) {
            const DomainSets *u = r.unit(row.unit);
            ASSERT_TRUE(u) << row.unit;
            std::vector<int32_t> want;
            if (row.sign) want.push_back(row.sign * u->tn("i1"));
            auto it = u->step_lists.find(1);
            std::vector<int32_t> got = it == u->step_lists.end() ? std::vector<int32_t>{} : it->second;
            EXPECT_EQ(got, want) << row.unit;
        }
    }
}

// j + 1 steps j in the inner loop. Computed again in the outer loop's block after the inner
// loop, where j is no induction variable, it is pinned there: moving it would part it from the
// inner loop's step. So it is neither anticipable nor available in that block, nor is the sum
// that reads it anticipable, while the outer loop's own step i + 1 is anticipable; in the inner
// loop's block the same computation is anticipable.
TEST(FsaLocal, AnInnerLoopsStepValuePinnedInTheOuterLoop) {
    for (int domain : {1, 0}) {
        SCOPED_TRACE(domain);
        const LocalRun &r = local_sets(domain);
        ASSERT_EQ(r.status, 0) << r.err;
        const DomainSets *u = r.unit("pinned");
        ASSERT_TRUE(u);
        const BlockSets *outer = u->block_of("s1"), *inner = u->block_of("dj");
        ASSERT_TRUE(outer && inner);
        for (const char *v : {"j1", "s1"}) EXPECT_FALSE(outer->ant.count(u->tn(v))) << v;
        EXPECT_FALSE(outer->av.count(u->tn("j1")));
        EXPECT_TRUE(outer->ant.count(u->tn("i1")));
        EXPECT_TRUE(inner->ant.count(u->tn("j1")));
    }
}

// Where a loop is entered, the first predecessor of the PH that stands for it pays for what the
// loop's strength reduction will recompute: in listed, i + 1 is the value that steps i and a
// candidate of the loop, so it and its user s + i enter the upward-exposed uses of that block
// (empty of instructions); in foreign, y + 8 is built on the inner loop's copy-derived candidate
// y, which changes on entry to the inner loop, so it is not transparent through that block.
TEST(FsaLocal, ThePreHoldersFirstPredecessorSeesTheLoopsReductions) {
    const LocalRun &r = local_sets();
    ASSERT_EQ(r.status, 0) << r.err;
    struct Row {
        const char *unit;
        int32_t region;
        std::set<std::string> use, not_transp;
    };
    for (const Row &row : {Row{"listed", 1, {"i1", "s1"}, {}}, Row{"foreign", 2, {}, {"z"}}}) {
        SCOPED_TRACE(row.unit);
        const DomainSets *u = r.unit(row.unit);
        ASSERT_TRUE(u);
        auto p = u->ph_pred.find(row.region);
        ASSERT_NE(p, u->ph_pred.end());
        const BlockSets &b = u->blocks.at(p->second);
        EXPECT_TRUE(b.results.empty());
        std::set<int32_t> use, not_transp;
        for (const std::string &v : row.use) use.insert(u->tn(v));
        for (const std::string &v : row.not_transp) not_transp.insert(u->tn(v));
        EXPECT_EQ(b.use, use);
        EXPECT_EQ(b.not_transp, not_transp);
    }
}

// Behind the PH of a loop entered at two blocks, the top region's literal load and what is
// computed from it are kept out of Ant_Loc (still available); before it, and for what reads no
// refused value, nothing changes.
TEST(FsaLocal, TopRegionRefusesLiteralsBehindAnImproperRegion) {
    const LocalRun &r = local_sets();
    ASSERT_EQ(r.status, 0) << r.err;
    const DomainSets *u = r.unit("improper");
    ASSERT_TRUE(u);
    const BlockSets *before = u->block_of("lit0"), *behind = u->block_of("lit7");
    ASSERT_TRUE(before && behind);
    EXPECT_EQ(before->ant, u->tns({"lit0"}));
    EXPECT_EQ(behind->ant, u->tns({"si"}));
    EXPECT_EQ(behind->av, u->tns({"si", "lit7", "r"}));
}

// The outer loop's block sets j = 0, killing j * 4, which is no candidate of the outer loop: its
// copy y is the base of y + 8, a candidate of the inner loop that follows. That candidate, and
// what is computed from it that no region has as a candidate, are killed in the block too, so
// that nothing of them is carried into the inner loop across the new j.
TEST(FsaLocal, ForeignCandidatesFollowedIntoTheLoopAfter) {
    const LocalRun &r = local_sets();
    ASSERT_EQ(r.status, 0) << r.err;
    const DomainSets *u = r.unit("foreign");
    ASSERT_TRUE(u);
    const BlockSets *outer = u->block_of("d3");
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->not_transp, u->tns({"vj", "x", "j1", "z", "s1", "s2"}));
    EXPECT_EQ(outer->av, u->tns({"vj"}));
}

// j * 3 is a candidate of the outer loop built on j, a variable copied from the candidate i + 8.
// Where the inner loop steps i, j * 3 is no candidate and its outer-loop candidate base j is one
// of the enclosing loop, so the step takes it out of the inner block's transparency; the outer
// loop's own step of i, whose candidate it is, leaves it transparent.
TEST(FsaLocal, CopyLinkedCandidateKilledWhereANestedLoopStepsItsVariable) {
    for (int domain : {1, 0}) {
        SCOPED_TRACE(domain);
        LocalRun r = run_fixture("fsa/fixtures/copykill.ir", domain ? std::vector<std::string>{}
                                                                    : std::vector<std::string>{"-Xdomain=0"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.domains.size(), 1u);
        const DomainSets &u = r.domains[0];
        const BlockSets *inner = u.block_of("qq"), *latch = u.block_of("d8");
        ASSERT_TRUE(inner && latch);
        EXPECT_TRUE(inner->not_transp.count(u.tn("j3")));
        EXPECT_FALSE(latch->not_transp.count(u.tn("j3")));
    }
}

// A volatile load and what is computed from it record nothing: they are never available or
// anticipable, while the loop's other computations are.
TEST(FsaLocal, VolatileResultsRecordNothing) {
    LocalRun r = run_fixture("ffa/fixtures/ref_volatile.ir", {});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.domains.size(), 1u);
    const DomainSets &u = r.domains[0];
    const BlockSets *loop = u.block_of("gv");
    ASSERT_TRUE(loop);
    for (const char *v : {"gv", "sg", "sx"}) {
        EXPECT_FALSE(loop->ant.count(u.tn(v))) << v;
        EXPECT_FALSE(loop->av.count(u.tn(v))) << v;
    }
    EXPECT_TRUE(loop->ant.count(u.tn("i1")));
}

// A division that may trap, in a block not run on every pass, is neither anticipable nor
// available there; with unsafe motion allowed (-tt10,4) it is an ordinary expression.
TEST(FsaLocal, TrappingDivisionPinnedOffTheEveryPassPath) {
    struct Row {
        std::vector<std::string> options;
        bool conditional_moves;
    };
    for (const Row &row : {Row{{}, false}, Row{{"-tt10,4"}, true}}) {
        LocalRun r = run_fixture("ffa/fixtures/ref_divide.ir", row.options);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.domains.size(), 1u);
        const DomainSets &u = r.domains[0];
        const BlockSets *cond = u.block_of("qz");
        ASSERT_TRUE(cond);
        EXPECT_EQ(cond->ant.count(u.tn("qz")) == 1, row.conditional_moves);
        EXPECT_EQ(cond->av.count(u.tn("qz")) == 1, row.conditional_moves);
    }
}

// A kill of a long user list applies a kept set of the list; a short one walks it; the targets of
// a store are killed through the union of their lists. Every block's sets must be the same either
// way, with the candidates that an induction step spares, copies, calls and stores among the
// kills: each fixture is scanned with every list kept as a set, with none, and with each store
// target walked on its own, in both domains.
bool same_sets(const BlockSets &a, const BlockSets &b) {
    return a.results == b.results && a.ant == b.ant && a.av == b.av && a.not_transp == b.not_transp &&
           a.use == b.use && a.sr_transp == b.sr_transp && a.sr_kill == b.sr_kill && a.changed == b.changed;
}

TEST(FsaLocal, KeptUserSetsKillWhatTheWalkKills) {
    const char *fixtures[] = {
        "fsa/fixtures/local_sets.ir",          "fsa/fixtures/copykill.ir",
        "fsa/fixtures/diamond.ir",             "fsa/fixtures/nestinv.ir",
        "fsa/fixtures/storeload.ir",           "fsa/fixtures/storetargets.ir",
        "ffa/fixtures/ref_divide.ir",
        "run/fixtures/loop_cand/loop_cand.ir", "run/fixtures/loop_diamond/loop_diamond.ir",
        "run/fixtures/loop_sr/loop_sr.ir",     "run/fixtures/loop_improper/loop_improper.ir",
        "run/fixtures/loop_copycand/loop_copycand.ir",
    };
    for (const char *path : fixtures)
        for (const char *domain : {"-Xdomain=1", "-Xdomain=0"})
            for (bool together : {false, true}) {
            fsa_kill_sets_min_users(1);
            fsa_kill_targets_together(together);
            LocalRun kept = run_fixture(path, {domain});
            fsa_kill_sets_min_users(1 << 30);
            fsa_kill_targets_together(!together);
            LocalRun walked = run_fixture(path, {domain});
            fsa_kill_sets_min_users(64);
            fsa_kill_targets_together(true);
            ASSERT_EQ(kept.status, 0) << path << kept.err;
            ASSERT_EQ(walked.status, 0) << path << walked.err;
            ASSERT_EQ(kept.domains.size(), walked.domains.size()) << path << " " << domain;
            for (size_t d = 0; d < kept.domains.size(); d++) {
                const DomainSets &a = kept.domains[d], &b = walked.domains[d];
                EXPECT_EQ(a.unit, b.unit);
                ASSERT_EQ(a.blocks.size(), b.blocks.size()) << path << " " << a.unit;
                for (const auto &blk : a.blocks) {
                    auto other = b.blocks.find(blk.first);
                    ASSERT_TRUE(other != b.blocks.end());
                    EXPECT_TRUE(same_sets(blk.second, other->second))
                        << path << " " << domain << " unit " << a.unit << " block " << blk.first;
                }
                EXPECT_EQ(a.step_lists, b.step_lists) << path << " " << a.unit;
            }
        }
}

}  // namespace fsa_local_test_impl
