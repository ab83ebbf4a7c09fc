// Induction variables and derivation candidates as the analysis leaves them: the header
// insertion of the candidates' computations, the copy induction variables of the reduction
// through register copies, the two internal errors of inconsistent copy tables, the bound of the
// higher-level search and the dropping of the copy bookkeeping per unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diag/diag.h"
#include "core/md/opcode_codes.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/optimizer/ffa/ffa_snapshot.h"
#include "tests/support/ipawrite/ipawrite.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

namespace ffa_cands_test_impl {

// The loop region: the one region below the root.
const FfaRegion &loop_of(const FfaSnapshot &s) { return s.regions.at(1); }

std::vector<std::string> last_texts(const FfaSnapshot &s, int32_t block, size_t n) {
    const std::vector<FfaInsn> &insns = s.blocks.at(size_t(block)).insns;
    std::vector<std::string> out;
    for (size_t i = insns.size() >= n ? insns.size() - n : 0; i < insns.size(); i++) out.push_back(insns[i].text);
    return out;
}

// The text of the (first) instruction of the unit whose result is TN `name`.
std::string text_of(const FfaSnapshot &s, const std::string &name) {
    for (const FfaBlock &b : s.blocks)
        for (const FfaInsn &i : b.insns)
            if (i.result == tn(s, name)) return i.text;
    return "";
}

std::set<int32_t> tns(const FfaSnapshot &s, std::initializer_list<const char *> names) {
    std::set<int32_t> out;
    for (const char *n : names) out.insert(tn(s, n));
    return out;
}

// The header of a loop with an if ends with the candidates' computations, the same instructions
// as in the arm, in the order they were inserted; a loop without conditional flow and a run
// without the main global optimizations get none.
TEST(FfaCands, HeaderGetsTheArmsCandidates) {
    FfaRun run = Run_Ffa_Fixture(Ffa_Fixture_Text("cand_arm.ir"), {"-Xmopt=3"});
    ASSERT_EQ(run.status, 0) << run.err;
    const FfaSnapshot *arm = Ffa_Unit(run, "arm");
    ASSERT_TRUE(arm);
    const FfaRegion &r = loop_of(*arm);
    EXPECT_EQ(r.Cands, tns(*arm, {"t4"}));
    EXPECT_EQ(r.Cands_Add, tns(*arm, {"t8"}));
    std::vector<std::string> inserted = {text_of(*arm, "t4"), text_of(*arm, "t8")};
    EXPECT_EQ(r.Hdr_Cells, inserted);
    EXPECT_EQ(last_texts(*arm, r.hdrbbnum, 2), inserted);
    // The header computed none of them before: the two cells are all it gained.
    EXPECT_EQ(arm->blocks.at(size_t(r.hdrbbnum)).insns.size(), 4u);

    const FfaSnapshot *plain = Ffa_Unit(run, "plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(loop_of(*plain).Cands, tns(*plain, {"t4"}));
    EXPECT_TRUE(loop_of(*plain).Hdr_Cells.empty());

    FfaRun no_mgo = Run_Ffa_Fixture(Ffa_Fixture_Text("cand_arm.ir"), {"-Xmopt=3", "-tt10,2"});
    ASSERT_EQ(no_mgo.status, 0) << no_mgo.err;
    const FfaSnapshot *arm2 = Ffa_Unit(no_mgo, "arm");
    ASSERT_TRUE(arm2);
    EXPECT_EQ(loop_of(*arm2).Cands, tns(*arm2, {"t4"}));
    EXPECT_TRUE(loop_of(*arm2).Hdr_Cells.empty());
    EXPECT_EQ(arm2->blocks.at(size_t(loop_of(*arm2).hdrbbnum)).insns.size(), 2u);
}

// A copy-derived base reaches the header through its copies, source side first, followed by the
// candidate built on it. When something reads a copied variable where the header's copy would
// change its value (the arm reads k before the join assigns it), neither goes to the header.
TEST(FfaCands, CopyChainGoesToTheHeaderSourceFirst) {
    FfaRun run = Run_Ffa_Fixture(Ffa_Fixture_Text("cand_chain.ir"), {"-Xmopt=3"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char *unit : {"chain", "chainread"}) {
        SCOPED_TRACE(unit);
        const FfaSnapshot *s = Ffa_Unit(run, unit);
        ASSERT_TRUE(s);
        const FfaRegion &r = loop_of(*s);
        EXPECT_EQ(r.Cands, tns(*s, {"t4"}));
        EXPECT_EQ(r.Copy_Cands, tns(*s, {"vj", "vk"})) << tn_names(*s, r.Copy_Cands);
        EXPECT_EQ(r.Cands_Add, tns(*s, {"t9"}));
        std::vector<std::string> inserted = {text_of(*s, "dj"), text_of(*s, "dk"), text_of(*s, "t9")};
        if (std::string(unit) == "chainread") inserted.clear();
        EXPECT_EQ(r.Hdr_Cells, inserted);
        EXPECT_EQ(s->blocks.at(size_t(r.hdrbbnum)).insns.size(), 2 + inserted.size());
        if (!inserted.empty()) {
            EXPECT_EQ(last_texts(*s, r.hdrbbnum, 3), inserted);
        }
    }
}

// A memory induction variable gets a register copy of the stored value into its LOAD TN right
// after its store; the new TN is referenced in the loop and the unit. A second store that is no
// step leaves the variable without one, and its stores without copies.
TEST(FfaCands, MemoryInductionVariableGetsItsRegisterCopy) {
    for (const char *fcm : {"-Xfcm=0", "-Xfcm=1"}) {
        SCOPED_TRACE(fcm);
        FfaRun run = Run_Ffa_Fixture(Ffa_Fixture_Text("cand_memiv.ir"), {"-Xmopt=3", fcm});
        ASSERT_EQ(run.status, 0) << run.err;
        for (const char *unit : {"step", "reset", "vstep"}) {
            SCOPED_TRACE(unit);
            const FfaSnapshot *s = Ffa_Unit(run, unit);
            ASSERT_TRUE(s);
            bool biv = std::string(unit) == "step";
            int32_t m = tn(*s, "m"), t = tn(*s, "t");
            EXPECT_EQ(s->Biv_Mem_TNs.count(m), biv ? 1u : 0u);
            EXPECT_EQ(loop_of(*s).Mem_Bivs.count(m), biv ? 1u : 0u);
            std::vector<int32_t> copies;  // results of the copies that follow a store of m
            for (const FfaBlock &b : s->blocks)
                for (size_t k = 0; k + 1 < b.insns.size(); k++) {
                    const FfaInsn &st = b.insns[k], &next = b.insns[k + 1];
                    if (!s->tns.count(st.result) || !(s->tns.at(st.result).flags & TN_STORE)) continue;
                    if (next.opcode == OP_REGCOPY && next.opnds == std::vector<int32_t>{st.opnds.at(0), m})
                        copies.push_back(next.result);
                }
            if (!biv) {
                EXPECT_TRUE(copies.empty());
                continue;
            }
            ASSERT_EQ(copies.size(), 1u);
            int32_t c = copies[0];
            EXPECT_GT(c, s->names.rbegin()->second);  // made by the analysis
            EXPECT_TRUE(s->tns.at(c).flags & TN_DUMMY);
            EXPECT_TRUE(s->Opt_Ref_TNs.count(c));
            EXPECT_TRUE(loop_of(*s).Ref.count(c));
            EXPECT_TRUE(s->regions.at(0).Ref.count(c));
            (void)t;
        }
    }
}

// With -Xmopt=4 -tt10,128 a variable the loop assigns only from its induction variable becomes a
// copy induction variable: the copy's result is one of its steps.
TEST(FfaCands, CopyOfInductionVariableIsAStep) {
    for (bool on : {true, false}) {
        std::vector<std::string> opts = {"-Xmopt=4", "-Xdomain=1"};
        if (on) opts.push_back("-tt10,128");
        FfaRun run = Run_Ffa_Fixture(Ffa_Fixture_Text("cand_copies.ir"), opts);
        ASSERT_EQ(run.status, 0) << run.err;
        const FfaSnapshot *s = Ffa_Unit(run, "copyiv");
        ASSERT_TRUE(s);
        int32_t vi = tn(*s, "vi"), vj = tn(*s, "vj"), dj = tn(*s, "dj");
        EXPECT_TRUE(s->Biv_TNs.count(vi));
        EXPECT_EQ(s->Biv_TNs.count(vj), on ? 1u : 0u) << tn_names(*s, s->Biv_TNs);
        EXPECT_EQ(s->Iv_Step_TNs.count(dj), on ? 1u : 0u) << tn_names(*s, s->Iv_Step_TNs);
        if (!on) continue;
        EXPECT_EQ(s->Biv_Steps.at(vj), std::vector<int32_t>{dj});
        EXPECT_EQ(s->Biv_Rgns.at(vj), std::vector<int32_t>{1});
        EXPECT_EQ(s->Iv_Step_Rgns.at(dj), std::vector<int32_t>{1});
        EXPECT_EQ(loop_of(*s).Bivs, (std::vector<int32_t>{vi, vj}));
        EXPECT_EQ(s->Last_Biv, std::max(vi, vj));
    }
}

// Tables narrowed through the seam reach each internal error, which names its bound and ends
// the run as every internal error does; nothing is written past the pair arrays (sanitizers).
TEST(FfaCands, InconsistentCopyTablesAreInternalErrors) {
    struct Case {
        const char *fixture;
        int32_t bound;
        const char *text;
        const char *module;
    } cases[] = {
        // j's copy from the candidate i + 8 needs a pair.
        {"cand_copies.ir", 0, "TN_is_deriv_cand: last_rgcp_ix has reached 0", "ffa_cands."},
        // The chain back to the header has two copies; every copy test needs one pair.
        {"cand_chain.ir", 1, "insert_cands_in_rgn_hdr: last_rgcp_ix reached 1", "ffa_hdr_insert."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        Ffa_Test_Max_Rgn_Copies = c.bound;
        FfaRun plain = Run_Ffa_Fixture(Ffa_Fixture_Text(c.fixture), {"-Xmopt=3"});
        FfaRun shown = Run_Ffa_Fixture(Ffa_Fixture_Text(c.fixture), {"-Xmopt=3", "-ti4"});
        Ffa_Test_Max_Rgn_Copies = -1;
        EXPECT_EQ(plain.status, MSG_INTERNAL) << plain.err;
        EXPECT_NE(plain.err.find("(F); "), std::string::npos) << plain.err;
        EXPECT_NE(plain.err.find(c.module), std::string::npos) << plain.err;
        EXPECT_NE((shown.out + shown.err).find(c.text), std::string::npos) << shown.err;
    }
}

// A chain of candidates each built on the next-numbered one needs an iteration per level: the
// search stops at its bound (25, or 5 x xopt + 20) without an error.
std::string chain_fixture(int32_t levels) {
    std::string f = "file \"deep.c\"\nsym deep class=func sclass=defined type=I4\nunit deep stack=8\n"
                    "  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n  tn ctr dedicated=Ctr_TN\n"
                    "  formal n type=I4 parm=1\n  formal q type=I4 parm=2\n"
                    "  tn vs flags=0x400 def=none\n  tn vi flags=0x400 def=none\n"
                    "  local s type=I4 form=radical copy=vs\n  local i type=I4 form=radical copy=vi\n"
                    "  lit k0 value=0\n  lit k1 value=1\n  lit k4 value=4\n  tn c0\n";
    // Declared from the top of the chain down, so each level has a lower number than its base.
    for (int32_t k = levels; k >= 1; k--) f += "  tn h" + std::to_string(k) + "\n";
    f += "  tn s1\n  tn i1\n  tn d1 flags=0x4\n  tn d2 flags=0x4\n  tn d3 flags=0x4\n  tn d4 flags=0x4\n"
         "  block B1 entry=deep lines=1..1 logif=PRE..EXIT cond=4 a=vi b=n\n"
         "    ins d1 = OP_REGCOPY k0 vs line=1\n    ins d2 = OP_REGCOPY k0 vi line=1\n"
         "  block PRE lines=2..2 dohead goto=LOOP dotail=TAIL\n"
         "  block LOOP lines=3..4 logif=LOOP..TAIL cond=4 a=vi b=n\n"
         "    ins c0 = OP_IMPY vi k4 line=3\n";
    for (int32_t k = 1; k <= levels; k++)
        f += "    ins h" + std::to_string(k) + " = OP_IMPY " + (k == 1 ? std::string("c0") : "h" + std::to_string(k - 1)) +
             " q line=3\n";
    f += "    ins s1 = OP_IADD vs h" + std::to_string(levels) + " line=3\n    ins d3 = OP_REGCOPY s1 vs line=3\n"
         "    ins i1 = OP_IADD vi k1 line=4\n    ins d4 = OP_REGCOPY i1 vi line=4\n"
         "  block TAIL lines=5..5 dotail ivar=vi goto=EXIT\n  block EXIT lines=6..6 return=vs\n";
    return f;
}

TEST(FfaCands, HigherLevelSearchStopsAtItsBound) {
    const int32_t levels = 40;
    struct Case {
        std::vector<std::string> opts;
        int32_t bound;
    } cases[] = {{{"-Xmopt=3"}, 25}, {{"-Xmopt=3", "-Xxopt=1"}, 25}, {{"-Xmopt=3", "-Xxopt=2"}, 30}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opts.back());
        FfaRun run = Run_Ffa_Fixture(chain_fixture(levels), c.opts);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.units.size(), 1u);
        const FfaSnapshot &s = run.units[0];
        EXPECT_EQ(s.Higher_Iterations, c.bound);
        std::set<int32_t> want;
        for (int32_t k = 1; k <= c.bound; k++) want.insert(tn(s, "h" + std::to_string(k)));
        EXPECT_EQ(loop_of(s).Cands_Mul, want) << tn_names(s, loop_of(s).Cands_Mul);
    }
    // A chain the bound covers is found whole, in one iteration more than its levels.
    FfaRun run = Run_Ffa_Fixture(chain_fixture(5), {"-Xmopt=3"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.units.at(0).Higher_Iterations, 6);
    EXPECT_EQ(loop_of(run.units.at(0)).Cands_Mul.size(), 5u);
}

// A unit without a copy-derived candidate drops the copy bookkeeping (the header insertion still
// runs, reading none of it); the next unit starts afresh and finds its own.
TEST(FfaCands, CopyBookkeepingIsDroppedPerUnit) {
    FfaRun run = Run_Ffa_Fixture(Ffa_Fixture_Text("cand_copies.ir"), {"-Xmopt=3"});
    ASSERT_EQ(run.status, 0) << run.err;
    const FfaSnapshot *none = Ffa_Unit(run, "nocopy");
    const FfaSnapshot *with = Ffa_Unit(run, "withcopy");
    ASSERT_TRUE(none && with);
    EXPECT_EQ(none->No_Copy_Cands, 1);
    EXPECT_TRUE(none->Copy_Targets.empty());
    EXPECT_TRUE(loop_of(*none).Copy_Cands.empty());
    EXPECT_EQ(loop_of(*none).Cands, tns(*none, {"t4"}));
    EXPECT_EQ(loop_of(*none).Hdr_Cells, std::vector<std::string>{text_of(*none, "t4")});
    EXPECT_EQ(none->Max_Rgn_Cands, 1);

    EXPECT_EQ(with->No_Copy_Cands, 0);
    const FfaRegion &r = loop_of(*with);
    // c8 and j stay: copies were made from them; k, copied from nothing further, is pruned.
    EXPECT_EQ(r.Cands, tns(*with, {"c8"}));
    EXPECT_EQ(r.Copy_Cands, tns(*with, {"vj"}));
    EXPECT_EQ(r.Copied_Cands, tns(*with, {"c8", "vj"}));
    EXPECT_EQ(with->Cand_Ivs.at(tn(*with, "vj")), std::vector<int32_t>{tn(*with, "vi")});
    EXPECT_EQ(with->Max_Rgn_Cands, 3);  // c8, j and j's copy cell
}

}  // namespace ffa_cands_test_impl
