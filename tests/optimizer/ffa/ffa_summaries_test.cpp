// The region summaries, the store sites and the growth of the sets, read right after the
// analysis: which TNs each region references, changes and leaves invariant, on small units in
// the front end's form (and one in the converted form, whose counters redefine themselves).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/md/opcode_codes.h"
#include "core/run/phase.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_use_lists.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/region/opt_graph.h"
#include "optimizer/stores/store_removal.h"
#include "tests/core/vxcgen_in_process.h"
#include "optimizer/ffa/ffa_tables.h"
#include "optimizer/local/loc_opt.h"
#include "tests/optimizer/ffa/ffa_snapshot.h"
#include "tests/support/ipawrite/ipawrite.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

namespace ffa_summaries_test_impl {

// for (i = 0; i < n; i++) BODY; the loop laid out as the front end does (guard, DOHEAD, the
// loop tested at its bottom, DOTAIL). TNS and BODY are spliced in; i is the RADICAL variable
// stepped by t_i = i + 1.
std::string loop_unit(const std::string &head, const std::string &tns, const std::string &body) {
    return head + "unit f stack=24\n"
                  "  tn sp dedicated=Sp_TN\n"
                  "  tn ra dedicated=Rp_TN\n"
                  "  tn ctr dedicated=Ctr_TN\n"
                  "  formal n type=I4 parm=1\n"
                  "  formal p type=I4 parm=2\n"
                  "  formal q type=I4 parm=3\n"
                  "  lit k0 value=0\n"
                  "  lit k1 value=1\n"
                  "  lit k3 value=3\n"
                  "  tn i flags=0x400 def=none\n"
                  "  local vi type=I4 base=stack ofst=8 copy=i\n"
                  "  tn t_i\n"
                  "  tn c_i0 flags=0x4\n"
                  "  tn c_i1 flags=0x4\n" +
           tns +
           "  block B1 entry=f lines=1..1 logif=PRE..EXIT cond=4 a=i b=n\n"
           "    ins c_i0 = OP_REGCOPY k0 i line=1\n"
           "  block PRE lines=2..2 dohead goto=LOOP dotail=TAIL\n"
           "  block LOOP lines=3..4 logif=LOOP..TAIL cond=4 a=i b=n\n" + body +
           "    ins t_i = OP_IADD i k1 line=4\n"
           "    ins c_i1 = OP_REGCOPY t_i i line=4\n"
           "  block TAIL lines=5..5 dotail ivar=i goto=EXIT\n"
           "  block EXIT lines=6..6 return=k0\n";
}

const std::string Head = "file \"s.c\"\nsym f class=func sclass=defined type=I4\n";

bool in(const std::set<int32_t> &s, int32_t t) { return t > 0 && s.count(t) > 0; }

// The innermost region holding the block that computes TN `name`.
int32_t region_of(const FfaSnapshot &s, const std::string &name) {
    int32_t t = tn(s, name);
    for (const FfaBlock &b : s.blocks)
        for (const FfaInsn &i : b.insns)
            if (i.result == t) return b.rgn;
    return -1;
}

FfaRun run_ok(const std::string &text, const std::vector<std::string> &options) {
    FfaRun run = Run_Ffa_Fixture(text, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return run;
}

// --- The sets of one loop, by rule ------------------------------------------------------------

// A TN and where the loop's summary must (or must not) have it.
struct MEMBERSHIP {
    const char *tn;
    bool mod, var_def, inv, vol;
};

struct SUMMARY_CASE {
    const char *what;
    std::string tns, body;
    std::vector<std::string> options;
    std::vector<MEMBERSHIP> expect;
};

}  // namespace ffa_summaries_test_impl

using namespace ffa_summaries_test_impl;

// Each case is one loop; the region of the loop's block is checked for every listed TN.
TEST(FfaSummaries, LoopSetsByRule) {
    const std::vector<SUMMARY_CASE> cases = {
        {"a read-only value and the products of invariants are invariant; the variable and what it computes are not",
         "  tn u\n  tn w\n",
         "    ins u = OP_IMPY n k3 line=3\n"
         "    ins w = OP_IADD i u line=3\n",
         {"-Xmopt=3"},
         {{"n", false, false, true, false}, {"u", false, false, true, false}, {"i", true, false, false, false},
          {"w", true, false, false, false}, {"t_i", true, false, false, false}}},
        {"a division runs on every pass: invariant; the same in a conditional block traps: modified (below)",
         "  tn dv\n",
         "    ins dv = OP_IDIV n q line=3\n",
         {"-Xmopt=3"},
         {{"dv", false, false, true, false}}},
        {"a volatile load: the load and what is computed from it through the use lists are volatile, never invariant",
         "  tn v flags=0x28 xtn=2 match=v\n  tn vx\n  tn vy\n"
         "  tn mq flags=0x8 xtn=2 match=mq\n  tn stq flags=0x14 share=mq\n",
         "    ins v = OP_LOAD p k0 unique tree=(TO_DEREF (TO_TN p)) line=3\n"
         "    ins vx = OP_IADD v k1 line=3\n"
         "    ins vy = OP_IMPY vx k3 line=3\n"
         "    ins stq = OP_STORE n q k0 unique tree=(TO_LET (TO_DEREF (TO_TN q)) (TO_TN n)) line=3\n",
         {"-Xmopt=3"},
         // The store through q may write what p's volatile load reads: its vector holds v, so the
         // store itself is volatile.
         {{"v", true, false, false, true}, {"vx", true, false, false, true}, {"vy", true, false, false, true},
          {"stq", true, false, false, true}, {"n", false, false, true, false}}},
        {"loads through pointers share one alias vector: one volatile load among them makes every load volatile, "
         "the loads before it as well as after it, and each load is referenced",
         "  tn w1 flags=0x8 xtn=2 match=w1\n  tn v flags=0x28 xtn=2 match=v\n  tn w2 flags=0x8 xtn=2 match=w2\n"
         "  tn s1\n  tn s2\n",
         "    ins w1 = OP_LOAD q k0 unique tree=(TO_DEREF (TO_TN q)) line=3\n"
         "    ins v = OP_LOAD p k0 unique tree=(TO_DEREF (TO_TN p)) line=3\n"
         "    ins w2 = OP_LOAD q k1 unique tree=(TO_DEREF (TO_TN q)) line=3\n"
         "    ins s1 = OP_IADD w1 v line=3\n"
         "    ins s2 = OP_IADD s1 w2 line=3\n",
         {"-Xmopt=3"},
         // Nothing in the loop stores: the loads are not modified, only never invariant.
         {{"w1", false, false, false, true}, {"v", false, false, false, true}, {"w2", false, false, false, true},
          {"n", false, false, true, false}}},
        {"the converted form: a counter redefined by its own add (def=none) is modified and assigned, never invariant",
         "  tn ctr2 def=none\n",
         "    ins ctr2 = OP_IADD ctr2 k3 line=3\n",
         {"-Xmopt=3"},
         {{"ctr2", true, true, false, false}}},
    };
    for (const SUMMARY_CASE &c : cases) {
        SCOPED_TRACE(c.what);
        FfaRun run = run_ok(loop_unit(Head, c.tns, c.body), c.options);
        ASSERT_EQ(run.units.size(), 1u);
        const FfaSnapshot &s = run.units[0];
        int32_t R = region_of(s, "t_i");
        ASSERT_GT(R, 0) << "the loop is a region of its own";
        const FfaRegion &g = s.regions[size_t(R)];
        for (const MEMBERSHIP &m : c.expect) {
            int32_t t = tn(s, m.tn);
            ASSERT_GT(t, 0) << m.tn;
            EXPECT_EQ(in(g.Mod, t), m.mod) << m.tn << " in Rgn_Mod";
            if (m.var_def) {
                EXPECT_TRUE(in(g.Var_Def, t)) << m.tn << " in Rgn_Var_Def";
            }
            EXPECT_EQ(in(g.Inv, t), m.inv) << m.tn << " in Rgn_Inv";
            EXPECT_EQ(in(s.Volatile_TNs, t), m.vol) << m.tn << " in Volatile_TNs";
            EXPECT_TRUE(in(g.Ref, t)) << m.tn << " in Rgn_Ref";
            // The whole graph holds the loop's summary.
            EXPECT_TRUE(in(s.regions[0].Ref, t)) << m.tn << " in Rgn_Ref[0]";
            if (m.mod) {
                EXPECT_TRUE(in(s.regions[0].Mod, t)) << m.tn << " in Rgn_Mod[0]";
            }
        }
        EXPECT_EQ(g.tncnt, int32_t(g.Ref.size()));
    }
}

// A division in a block that not every pass runs may trap: its result is modified there. The
// loop of two blocks: LOOP tests, the division sits in the arm that only some passes take.
TEST(FfaSummaries, DivisionInConditionalBlockIsModified) {
    std::string text = Head + "unit f stack=24\n"
                              "  tn sp dedicated=Sp_TN\n"
                              "  tn ra dedicated=Rp_TN\n"
                              "  formal n type=I4 parm=1\n"
                              "  formal q type=I4 parm=2\n"
                              "  lit k0 value=0\n"
                              "  lit k1 value=1\n"
                              "  tn i flags=0x400 def=none\n"
                              "  tn s flags=0x400 def=none\n"
                              "  local vi type=I4 base=stack ofst=8 copy=i\n"
                              "  local vs type=I4 base=stack ofst=12 copy=s\n"
                              "  tn dv\n  tn t_i\n  tn c0 flags=0x4\n  tn c1 flags=0x4\n  tn c2 flags=0x4\n  tn c3 flags=0x4\n"
                              "  label ARM more=0x20000000\n  label NEXT more=0x20000000\n"
                              "  block B1 entry=f lines=1..1 goto=HEAD\n"
                              "    ins c0 = OP_REGCOPY k0 i line=1\n"
                              "    ins c1 = OP_REGCOPY k0 s line=1\n"
                              "  block HEAD lines=2..2 logif=BODY..EXIT cond=4 a=i b=n\n"
                              "  block BODY lines=3..3 logif=ARM..NEXT cond=4 a=i b=q\n"
                              "  block ARM lines=4..4 goto=NEXT\n"
                              "    ins dv = OP_IDIV n q line=4\n"
                              "    ins c2 = OP_REGCOPY dv s line=4\n"
                              "  block NEXT lines=5..5 goto=HEAD\n"
                              "    ins t_i = OP_IADD i k1 line=5\n"
                              "    ins c3 = OP_REGCOPY t_i i line=5\n"
                              "  block EXIT lines=6..6 return=s\n";
    FfaRun run = run_ok(text, {"-Xmopt=3"});
    ASSERT_EQ(run.units.size(), 1u);
    const FfaSnapshot &s = run.units[0];
    int32_t R = region_of(s, "dv"), dv = tn(s, "dv");
    ASSERT_GT(R, 0);
    EXPECT_TRUE(in(s.regions[size_t(R)].Mod, dv));
    EXPECT_FALSE(in(s.regions[size_t(R)].Inv, dv));
}

// The store sites are sized by the larger of the stores the unit's blocks hold and the count of
// the insertion of stores, which counts nothing at the default controls and is out of date once
// the flow-graph clean-up copied a block. A store that is no induction step is a site; the
// load-add-store of the memory variable *p is a step and is not.
TEST(FfaSummaries, StoreSitesRecordEveryStoreThatIsNoStep) {
    const std::string tns = "  tn m flags=0x8 xtn=2 match=m\n  tn mt\n  tn st flags=0x14 share=m\n"
                            "  tn g2 flags=0x8 xtn=2 match=g2\n  tn st2 flags=0x14 share=g2\n"
                            "  tn st3 flags=0x14 share=g2\n";
    const std::string body = "    ins m = OP_LOAD p k0 unique tree=(TO_DEREF (TO_TN p)) line=3\n"
                             "    ins mt = OP_IADD m k1 line=3\n"
                             "    ins st = OP_STORE mt p k0 unique tree=(TO_LET (TO_DEREF (TO_TN p)) (TO_TN mt)) line=3\n"
                             "    ins st2 = OP_STORE i q k0 unique tree=(TO_LET (TO_DEREF (TO_TN q)) (TO_TN i)) line=3\n"
                             "    ins st3 = OP_STORE n q k0 unique tree=(TO_LET (TO_DEREF (TO_TN q)) (TO_TN n)) line=3\n";
    for (const char *fcm : {"-Xfcm=0", "-Xfcm=1"}) {
        SCOPED_TRACE(fcm);
        FfaRun run = run_ok(loop_unit(Head, tns, body), {"-Xmopt=3", fcm});
        ASSERT_EQ(run.units.size(), 1u);
        const FfaSnapshot &s = run.units[0];
        EXPECT_EQ(s.Store_Site_Count, 2) << "st2 and st3; st steps *p";
    }
}

// The insertion of stores counts one store; the constant propagation then decides B0B's test,
// and the clean-up after it (known conditions on every pass at -Xrange=3) finds B1's test, now
// x == 5, deciding J's on T1's edge and copies the small block J for T1: two stores reach the
// analysis where one was counted, and both are recorded.
TEST(FfaSummaries, StoreSitesOfABlockCopiedAfterTheCount) {
    std::string text = "file \"e.c\"\nsym g class=func sclass=defined type=I4\nunit g stack=8\n"
                       "  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n"
                       "  formal x type=I4 parm=1\n  formal p type=I4 parm=2\n"
                       "  lit k0 value=0\n  lit k1 value=1\n  lit k2 value=2\n  lit k3 value=3\n"
                       "  lit k5 value=5\n  lit k6 value=6\n"
                       "  tn a def=none\n  tn y\n  tn y5\n  tn w\n"
                       "  tn m flags=0x8 xtn=2 match=m\n  tn st flags=0x14 share=m\n"
                       "  label B0B more=0x20000000\n  label B1 more=0x20000000\n"
                       "  block B0 entry=g lines=1..1 goto=B0B\n"
                       "    ins y = OP_COPY k2 line=1\n"
                       "    ins y5 = OP_COPY k5 line=1\n"
                       "  block B0B lines=1..1 logif=B1..F2 cond=1 a=w b=k6\n"
                       "    ins w = OP_IMPY y k3 line=1\n"
                       "  block B1 lines=1..1 logif=T1..F1 cond=1 a=x b=y5\n"
                       "  block T1 lines=2..2 goto=J\n"
                       "    ins a = OP_COPY k1 line=2\n"
                       "  block F1 lines=3..3 goto=J\n"
                       "    ins a = OP_COPY k2 line=3\n"
                       "  block J lines=4..4 logif=T2..F2 cond=1 a=x b=k5\n"
                       "    ins st = OP_STORE a p k0 unique tree=(TO_LET (TO_DEREF (TO_TN p)) (TO_TN a)) line=4\n"
                       "  block T2 lines=5..5 return=a\n"
                       "  block F2 lines=6..6 return=x\n";
    FfaRun run = run_ok(text, {"-Xmopt=3", "-Xrange=3", "-Xflow=1", "-Xconstp=2", "-Xfcm=1"});
    ASSERT_EQ(run.units.size(), 1u);
    const FfaSnapshot &s = run.units[0];
    int32_t stores = 0;
    for (const FfaBlock &b : s.blocks)
        for (const FfaInsn &i : b.insns)
            if (s.tns.count(i.result) && (s.tns.at(i.result).flags & TN_STORE)) stores++;
    EXPECT_EQ(Store_Count, 1) << "counted before the copy";
    EXPECT_EQ(stores, 2) << "J and its copy";
    EXPECT_EQ(s.Store_Site_Count, 2);
}

// The run table's kstep: the block J that steps the global g by load, add and store is copied
// into both arms by known-condition propagation. g stays a memory induction variable of the
// loop, and each copy of its store is followed by the register copy of the stored value into g's
// LOAD TN.
TEST(FfaSummaries, CopiedStepStoresKeepTheirRegisterCopies) {
    std::string text =
        vxtest::read_file(std::string(VX_SOURCE_DIR) + "/tests/optimizer/run/fixtures/loop_memiv/loop_memiv.ir");
    FfaRun run = run_ok(text, {"-Xmopt=3", "-Xrange=3", "-Xflow=1"});
    const FfaSnapshot *s = Ffa_Unit(run, "kstep");
    ASSERT_TRUE(s);
    int32_t m = tn(*s, "m"), stores = 0, copied = 0;
    EXPECT_EQ(s->Biv_Mem_TNs.count(m), 1u);
    for (const FfaBlock &b : s->blocks)
        for (size_t k = 0; k < b.insns.size(); k++) {
            const FfaInsn &st = b.insns[k];
            if (!s->tns.count(st.result) || !(s->tns.at(st.result).flags & TN_STORE) || s->tns.at(st.result).match != m)
                continue;
            stores++;
            if (k + 1 < b.insns.size() && b.insns[k + 1].opcode == OP_REGCOPY &&
                b.insns[k + 1].opnds == std::vector<int32_t>{st.opnds.at(0), m})
                copied++;
        }
    EXPECT_EQ(stores, 2) << "J's store in both arms";
    EXPECT_EQ(copied, stores);
}

// The recording grows its arrays when it reaches their end, and Forget_INS clears the slot of a
// deleted instruction only while the recording is on.
TEST(FfaSummaries, StoreSiteArraysGrowAndForget) {
    Ffa_Reset();
    std::vector<INS> ins(5);
    std::vector<INSCH> cells(5);
    for (size_t k = 0; k < cells.size(); k++) cells[k].INSCH_ins = &ins[k];
    Ffa_Alloc_Store_Sites(1);
    for (int32_t k = 0; k < 5; k++) Ffa_Record_Store_Site(&cells[size_t(k)], 10 + k, k % 2);
    ASSERT_EQ(Store_Site_Count, 5);
    EXPECT_GE(Store_Site_Size, 5);
    for (int32_t k = 0; k < 5; k++) {
        EXPECT_EQ(Store_Site_Cells[k], &cells[size_t(k)]);
        EXPECT_EQ(Store_Site_BBs[k], 10 + k);
        EXPECT_EQ(Store_Site_Rgns[k], k % 2);
    }
    Forget_INS(&ins[3]);
    EXPECT_EQ(FFA_Recorded[3], nullptr);
    EXPECT_EQ(FFA_Recorded[4], &ins[4]);
    Ffa_Stop_Recording();
    EXPECT_EQ(FFA_Recording, 0);
    Forget_INS(&ins[4]);  // nothing recorded any more: no effect, no access
    Ffa_Free_Store_Sites();
    EXPECT_EQ(Store_Site_Cells, nullptr);
    EXPECT_EQ(Store_Site_Count, 0);
    Ffa_Free_Store_Sites();  // twice is harmless
}

namespace ffa_summaries_test_impl {

// Plays the motion: after the first motion of invariants, flags the loop block that stores as
// the motion flags the blocks into which it put instructions.
int32_t Hook_Block = -1, Hook_Tn = 0;
void flag_store_block() {
    for (int32_t b = 1; b < Cur_BBcnt; b++) {
        BB *bb = Opt_BB_Table[b];
        if (!bb || BB_Rgn[b] <= 0) continue;
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
            if (c->INSCH_ins->INS_TN && (c->INSCH_ins->INS_TN->TN_flags & TN_STORE)) {
                bb->BB_flag |= 0x8;
                Hook_Block = b;
                return;
            }
    }
}

// The local optimisation of a block that, as when it turns a load of a value just stored into a
// register copy, makes a TN: a copy of the block's last value into a new DUMMY TN.
// It also deletes the block's first register copy, as a local optimisation deletes a copy made
// redundant.
int32_t loc_opt_making_a_tn(BB *bb) {
    int32_t r = Loc_Opt_BB(bb);
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
        if (c->INSCH_ins->INS_opcode == OP_REGCOPY) {
            Delete_INSCH(bb, c);
            break;
        }
    INS *last = bb->BB_lastINSCH ? bb->BB_lastINSCH->INSCH_ins : nullptr;
    if (!last || !last->INS_TN) return r;
    Hook_Tn = Current_TN;
    TN *d = Gen_TN(last->INS_TN->TN_size, 0);
    d->TN_flags |= TN_DUMMY;
    INS *copy = Gen_INS(2);
    copy->INS_opcode = OP_REGCOPY;
    copy->INS_nopnds = 2;
    copy->INS_opnd[0] = last->INS_opnd[0];
    copy->INS_opnd[1] = last->INS_opnd[1];
    copy->INS_TN = d;
    d->TN_def = copy;
    Insert_INS(bb, copy, nullptr, 0);
    return r;
}

}  // namespace ffa_summaries_test_impl

TEST(FfaSummaries, LocalOptimisationOfChangedBlocksGrowsTheSets) {
    const std::string tns = "  tn m flags=0x8 xtn=2 match=m\n  tn mt\n  tn st flags=0x14 share=m\n";
    const std::string body = "    ins m = OP_LOAD p k0 unique tree=(TO_DEREF (TO_TN p)) line=3\n"
                             "    ins mt = OP_IMPY m k3 line=3\n"
                             "    ins st = OP_STORE mt p k0 unique tree=(TO_LET (TO_DEREF (TO_TN p)) (TO_TN mt)) line=3\n";
    FfaRun plain = run_ok(loop_unit(Head, tns, body), {"-Xmopt=3"});
    Hook_Block = -1;
    FFA_Motion_Hook = flag_store_block;
    Ffa_Local_Opt_Block = loc_opt_making_a_tn;
    FfaRun hooked = run_ok(loop_unit(Head, tns, body), {"-Xmopt=3"});
    FFA_Motion_Hook = nullptr;
    Ffa_Local_Opt_Block = Loc_Opt_BB;
    ASSERT_EQ(plain.units.size(), 1u);
    ASSERT_EQ(hooked.units.size(), 1u);
    ASSERT_GT(Hook_Block, 0);
    const FfaSnapshot &a = plain.units[0], &b = hooked.units[0];
    // The copy's TN is the one TN the local optimisation made.
    int32_t made = Hook_Tn;
    EXPECT_EQ(b.current_tn, made + 1);
    EXPECT_EQ(b.opt_last_tn, made);
    EXPECT_TRUE(in(b.Opt_Ref_TNs, made));
    EXPECT_FALSE(in(b.Volatile_TNs, made));
    int32_t R = b.blocks[size_t(Hook_Block)].rgn;
    ASSERT_GT(R, 0);
    for (int32_t r = R; r >= 0; r = b.regions[size_t(r)].parent) {
        SCOPED_TRACE("region " + std::to_string(r));
        EXPECT_TRUE(in(b.regions[size_t(r)].Ref, made));
        EXPECT_EQ(b.regions[size_t(r)].tncnt, a.regions[size_t(r)].tncnt + 1);
    }
    EXPECT_EQ(b.blocks[size_t(Hook_Block)].flags & 0x8, 0u) << "the flag is cleared";
    // The deleted copy is gone from the region's list of copies; the made one never was in it.
    EXPECT_EQ(b.regions[size_t(R)].Copies.size() + 1, a.regions[size_t(R)].Copies.size());
}

// Regions other than a plain loop are summarised the same way: a cycle entered at two blocks
// (improper) and a loop nested in another, whose summary reaches the outer one through its PE.
TEST(FfaSummaries, ImproperAndNestedRegions) {
    std::string improper = Head + "unit f stack=24\n"
                                  "  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n"
                                  "  formal n type=I4 parm=1\n  formal q type=I4 parm=2\n"
                                  "  lit k0 value=0\n  lit k1 value=1\n  lit k2 value=2\n"
                                  "  tn i flags=0x400 def=none\n  local vi type=I4 base=stack ofst=8 copy=i\n"
                                  "  tn ta\n  tn tb\n  tn c0 flags=0x4\n  tn c1 flags=0x4\n  tn c2 flags=0x4\n"
                                  "  label A more=0x20000000\n  label B more=0x20000000\n"
                                  "  block B1 entry=f lines=1..1 logif=A..B cond=4 a=q b=k0\n"
                                  "    ins c0 = OP_REGCOPY k0 i line=1\n"
                                  "  block A lines=2..2 logif=B..EXIT cond=4 a=i b=n\n"
                                  "    ins ta = OP_IADD i k1 line=2\n"
                                  "    ins c1 = OP_REGCOPY ta i line=2\n"
                                  "  block B lines=3..3 logif=A..EXIT cond=4 a=i b=n\n"
                                  "    ins tb = OP_IADD i k2 line=3\n"
                                  "    ins c2 = OP_REGCOPY tb i line=3\n"
                                  "  block EXIT lines=4..4 return=i\n";
    FfaRun run = run_ok(improper, {"-Xmopt=3"});
    ASSERT_EQ(run.units.size(), 1u);
    {
        const FfaSnapshot &s = run.units[0];
        int32_t R = region_of(s, "ta"), i = tn(s, "i");
        ASSERT_GT(R, 0);
        EXPECT_TRUE(s.regions[size_t(R)].flags & 0x2) << "improper";
        EXPECT_EQ(R, region_of(s, "tb"));
        for (const char *t : {"i", "ta", "tb", "n"}) EXPECT_TRUE(in(s.regions[size_t(R)].Ref, tn(s, t))) << t;
        EXPECT_TRUE(in(s.regions[size_t(R)].Mod, i));
        EXPECT_FALSE(in(s.regions[size_t(R)].Inv, i));
        EXPECT_TRUE(in(s.regions[size_t(R)].Inv, tn(s, "n")));
        EXPECT_TRUE(in(s.regions[0].Mod, i));
    }
    // The inner loop steps j; the outer loop steps i and reads n: j is modified in both loops,
    // i only in the outer one, where the inner loop's reference of i also shows.
    std::string nested = loop_unit(Head,
                                   "  tn j flags=0x400 def=none\n  local vj type=I4 base=stack ofst=12 copy=j\n"
                                   "  tn t_j\n  tn c_j0 flags=0x4\n  tn c_j1 flags=0x4\n  tn w\n",
                                   "");
    // The inner loop goes in front of the outer loop's step: LOOP becomes the outer header.
    const std::string outer_body = "  block LOOP lines=3..4 logif=LOOP..TAIL cond=4 a=i b=n\n";
    const std::string inner = "  block LOOP lines=3..3 goto=IHEAD\n"
                              "    ins c_j0 = OP_REGCOPY k0 j line=3\n"
                              "  block IHEAD lines=3..3 logif=IHEAD..OSTEP cond=4 a=j b=q\n"
                              "    ins w = OP_IADD j i line=3\n"
                              "    ins t_j = OP_IADD j k1 line=3\n"
                              "    ins c_j1 = OP_REGCOPY t_j j line=3\n"
                              "  block OSTEP lines=4..4 logif=LOOP..TAIL cond=4 a=i b=n\n";
    size_t at = nested.find(outer_body);
    ASSERT_NE(at, std::string::npos);
    nested.replace(at, outer_body.size(), inner);
    nested.replace(nested.find("  block B1"), 0, "  label IHEAD more=0x20000000\n  label OSTEP more=0x20000000\n");
    FfaRun nrun = run_ok(nested, {"-Xmopt=3"});
    ASSERT_EQ(nrun.units.size(), 1u);
    const FfaSnapshot &s = nrun.units[0];
    int32_t inner_r = region_of(s, "t_j"), outer_r = region_of(s, "t_i");
    ASSERT_GT(inner_r, 0);
    ASSERT_GT(outer_r, 0);
    ASSERT_NE(inner_r, outer_r);
    EXPECT_EQ(s.regions[size_t(inner_r)].parent, outer_r);
    int32_t i = tn(s, "i"), j = tn(s, "j"), w = tn(s, "w");
    const FfaRegion &in_g = s.regions[size_t(inner_r)], &out_g = s.regions[size_t(outer_r)];
    EXPECT_TRUE(in(in_g.Mod, j));
    EXPECT_FALSE(in(in_g.Mod, i));
    EXPECT_TRUE(in(in_g.Inv, i)) << "i is stepped outside the inner loop";
    EXPECT_FALSE(in(in_g.Inv, w));
    EXPECT_TRUE(in(out_g.Mod, j)) << "the inner loop's summary through its PE";
    EXPECT_TRUE(in(out_g.Mod, i));
    EXPECT_TRUE(in(out_g.Ref, w));
    EXPECT_TRUE(in(out_g.Var_Def, j) || in(out_g.Mod, j));
}

namespace ffa_summaries_test_impl {

// f loads the global h before its loop and calls rd in it, which only reads h (the unit file
// says so); the loop itself never names h's load.
const std::string Call_Ir = "file \"c.c\"\n"
                            "sym f class=func sclass=defined type=I4\n"
                            "sym rd class=func sclass=defined type=I4\n"
                            "sym h class=var sclass=extern type=I4 more=0x400000\n"
                            "unit f stack=16\n"
                            "  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n  tn ctr dedicated=Ctr_TN\n"
                            "  formal n type=I4 parm=1\n"
                            "  lit a_h str=\"h\"\n  lit k0 value=0\n  lit k1 value=1\n"
                            "  tn ph\n  tn b flags=0x8 xtn=2 match=b ipa=0\n"
                            "  tn i flags=0x400 def=none\n  local vi type=I4 base=stack ofst=8 copy=i\n"
                            "  tn t_i\n  tn c0 flags=0x4\n  tn c1 flags=0x4\n"
                            "  block B1 entry=f lines=1..1 logif=PRE..EXIT cond=4 a=i b=n\n"
                            "    ins ph = OP_COPY a_h line=1\n"
                            "    ins b = OP_LOAD ph k0 unique tree=(TK_ID h) line=1\n"
                            "    ins c0 = OP_REGCOPY k0 i line=1\n"
                            "  block PRE lines=2..2 dohead goto=LOOP dotail=TAIL\n"
                            "  block LOOP lines=3..4 flags=0x20 logif=LOOP..TAIL cond=4 a=i b=n\n"
                            "    call rd() line=3 inittree\n"
                            "    ins t_i = OP_IADD i k1 line=4\n"
                            "    ins c1 = OP_REGCOPY t_i i line=4\n"
                            "  block TAIL lines=5..5 dotail ivar=i goto=EXIT\n"
                            "  block EXIT lines=6..6 return=b\n"
                            "unit rd stack=8\n"
                            "  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n"
                            "  lit a_h str=\"h\"\n  lit k0 value=0\n"
                            "  tn ph\n  tn b flags=0x8 xtn=2 match=b ipa=0\n"
                            "  block B1 entry=rd lines=1..1 return=b\n"
                            "    ins ph = OP_COPY a_h line=1\n"
                            "    ins b = OP_LOAD ph k0 unique tree=(TK_ID h) line=1\n";
const std::string Call_Units = "proc f\n  iu h extern ref\n  call defined rd\nproc rd\n  iu h extern ref\n";

// What the observer saw of h's load in the loop of f.
struct LOOP_VIEW {
    bool seen = false, ref = false, mod = false, inv = false;
};
LOOP_VIEW Loop_View;
int32_t View_Step = 0, View_Tn = 0;

void view_loop() {
    if (!Cur_PU_Name || std::string(Cur_PU_Name) != "f") return;
    for (int32_t b = 1; b < Cur_BBcnt; b++) {
        BB *bb = Opt_BB_Table[b];
        for (INSCH *c = bb ? bb->BB_firstINSCH : nullptr; c; c = c->INSCH_next)
            if (c->INSCH_ins->INS_TN && c->INSCH_ins->INS_TN->TN_number == View_Step) {
                uint32_t R = uint32_t(BB_Rgn[b]);
                Loop_View.seen = R > 0;
                Loop_View.ref = BV_Bit(BV_Array_At(&Rgn_Ref, R), View_Tn);
                Loop_View.mod = BV_Bit(BV_Array_At(&Rgn_Mod, R), View_Tn);
                Loop_View.inv = BV_Bit(BV_Array_At(&Rgn_Inv, R), View_Tn);
                return;
            }
    }
}

}  // namespace ffa_summaries_test_impl

// With separate vectors (-Xcallmod=2 -tt26,512) the call's REF vector only makes h's load
// referenced in the loop, and it stays invariant; without the switch the one vector the call
// has stands for both and the load may change in the loop.
TEST(FfaSummaries, CallVectorsSeparateOrCombined) {
    irw::Output ir = irw::build(Call_Ir);
    ASSERT_TRUE(ir.ok) << ir.message;
    ipw::Output units = ipw::build(Call_Units, &ir);
    ASSERT_TRUE(units.ok) << units.message;
    View_Step = int32_t(ir.units[0].tns.at("t_i"));
    View_Tn = int32_t(ir.units[0].tns.at("b"));
    struct ROW {
        std::vector<std::string> options;
        bool mod;
    };
    const ROW rows[] = {{{"-Xmopt=3", "-Xcallmod=2", "-tt26,512"}, false}, {{"-Xmopt=3", "-Xcallmod=2"}, true}};
    for (const ROW &row : rows) {
        SCOPED_TRACE(row.options.back());
        vxtest::TempDir dir;
        vxtest::write_file(dir.file("c.B"), std::string(ir.bytes.begin(), ir.bytes.end()));
        vxtest::write_file(dir.file("c.I"), std::string(units.bytes.begin(), units.bytes.end()));
        std::vector<std::string> words = {"vxcgen", "-b", dir.file("c.B"), "-s", dir.file("c.s")};
        words.insert(words.end(), row.options.begin(), row.options.end());
        Loop_View = LOOP_VIEW{};
        int status = -1;
        {
            InProcess ip;
            CaptureFd out(1), err(2);
            FFA_Observer = view_loop;
            Argv argv(words);
            status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
            FFA_Observer = nullptr;
            EXPECT_EQ(err.text(), "");
        }
        EXPECT_EQ(status, 0);
        ASSERT_TRUE(Loop_View.seen);
        EXPECT_TRUE(Loop_View.ref);
        EXPECT_EQ(Loop_View.mod, row.mod);
        EXPECT_EQ(Loop_View.inv, !row.mod);
    }
}

namespace ffa_summaries_test_impl {

// The closure as the rule states it: each list walked while it grows, every member of the list
// of each TN met added when missing, every such step counted.
int64_t naive_closure(std::vector<std::vector<int32_t>> &lists, int32_t last) {
    int64_t count = 0;
    for (int32_t t = 2; t <= last; t++) {
        std::vector<int32_t> &l = lists[size_t(t)];
        for (size_t k = 0; k < l.size(); k++) {
            int32_t u = l[k];
            std::vector<int32_t> from = lists[size_t(u)];
            for (int32_t w : from) {
                count++;
                if (std::find(l.begin(), l.end(), w) == l.end()) l.push_back(w);
            }
        }
    }
    return count;
}

}  // namespace ffa_summaries_test_impl

// The closure skips the steps that cannot add anything (so that cycles of values cost no cube of
// the TNs), yet its lists, their order and its count are those of the plain rule: on graphs with
// chains, cycles and shared tails, drawn at random.
TEST(FfaSummaries, UseListClosureMatchesThePlainRule) {
    uint32_t seed = 12345;
    auto rnd = [&](uint32_t m) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % m;
    };
    for (int32_t round = 0; round < 40; round++) {
        int32_t n = 8 + int32_t(rnd(40));
        std::vector<std::vector<int32_t>> lists(static_cast<size_t>(n));
        for (int32_t t = 2; t < n; t++) {
            uint32_t edges = rnd(round % 3 == 0 ? 2 : 4);
            for (uint32_t e = 0; e < edges; e++) {
                int32_t w = 2 + int32_t(rnd(uint32_t(n - 2)));
                if (std::find(lists[size_t(t)].begin(), lists[size_t(t)].end(), w) == lists[size_t(t)].end())
                    lists[size_t(t)].push_back(w);
            }
        }
        Ffa_Reset();
        ARY_Init_List(&Use_Lists, uint32_t(n));
        for (int32_t t = 0; t < n; t++)
            for (int32_t w : lists[size_t(t)]) List_Append(&Use_Lists.lists[t], w);
        Volatile_TNs = BV_Create(n, 0);
        std::vector<int32_t> volatile_tns;
        for (int32_t t = 2; t < n; t++)
            if (rnd(8) == 0) {
                volatile_tns.push_back(t);
                BV_Set_Bit(Volatile_TNs, t);
            }
        int32_t saved_last = Opt_Last_TN, saved_trace = Opt_Trace;
        Opt_Last_TN = n - 1;
        Opt_Trace = 1;
        std::string out;
        {
            CaptureFd cap(1);
            Close_Use_Lists();
            out = cap.text();
        }
        Opt_Last_TN = saved_last;
        Opt_Trace = saved_trace;
        int64_t count = naive_closure(lists, n - 1);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(out, "OPT: Initial closure of Use Lists done, 'add item' count is " + std::to_string(count) +
                           "\nOPT: Final closure of Use Lists done, 'add item' count is " + std::to_string(count) + "\n");
        for (int32_t t = 0; t < n; t++) {
            std::vector<int32_t> got;
            int32_t v;
            for (USE_WALK w(t); w.next(&v);) got.push_back(v);
            EXPECT_EQ(got, lists[size_t(t)]) << "list " << t;
            EXPECT_EQ(Use_Closure_Count(t), int32_t(lists[size_t(t)].size())) << "list " << t;
        }
        // Every list walked at once, a value from each in turn: the walks share nothing.
        std::vector<USE_WALK> walks;
        std::vector<std::vector<int32_t>> got(static_cast<size_t>(n));
        for (int32_t t = 0; t < n; t++) walks.emplace_back(t);
        for (bool more = true; more;) {
            more = false;
            for (int32_t t = 0; t < n; t++) {
                int32_t v;
                if (walks[size_t(t)].next(&v)) {
                    got[size_t(t)].push_back(v);
                    more = true;
                }
            }
        }
        for (int32_t t = 0; t < n; t++) EXPECT_EQ(got[size_t(t)], lists[size_t(t)]) << "list " << t << " walked along";
        // The volatile TNs and every value on their lists.
        std::vector<bool> want_vol(size_t(n), false);
        for (int32_t t : volatile_tns) {
            want_vol[size_t(t)] = true;
            for (int32_t w : lists[size_t(t)]) want_vol[size_t(w)] = true;
        }
        for (int32_t t = 0; t < n; t++) EXPECT_EQ(BV_Bit(Volatile_TNs, t) != 0, want_vol[size_t(t)]) << "volatile " << t;
        // The union of a few lists (some out of the table, one with a value added after the closure)
        // holds each value of them once, whatever the lists that share it.
        int32_t grown = 2 + int32_t(rnd(uint32_t(n - 2))), added = 2 + int32_t(rnd(uint32_t(n - 2)));
        if (Ffa_Add_User(grown, added)) lists[size_t(grown)].push_back(added);
        for (int32_t k = 0; k < 6; k++) {
            std::vector<int32_t> from{grown}, united;
            std::set<int32_t> want(lists[size_t(grown)].begin(), lists[size_t(grown)].end());
            for (uint32_t m = rnd(6); m > 0; m--) {
                int32_t t = int32_t(rnd(uint32_t(n + 2))) - 1;
                from.push_back(t);
                if (t >= 0 && t < n) want.insert(lists[size_t(t)].begin(), lists[size_t(t)].end());
            }
            Use_Lists_Union(from, &united);
            std::vector<int32_t> sorted = united;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, std::vector<int32_t>(want.begin(), want.end())) << "union " << k;
        }
        Ffa_Free_Stage4();
    }
}

// A chain of values (each TN computed from the one before) closes into lists that each hold the
// whole rest of the chain: the square of its length in values, which the store keeps in a word
// or two per list. A value added after the closure (store promotion does) follows its list once.
TEST(FfaSummaries, ClosedChainIsStoredByRuns) {
    const int32_t n = 3000;
    Ffa_Reset();
    ARY_Init_List(&Use_Lists, uint32_t(n));
    for (int32_t t = 2; t + 1 < n; t++) List_Append(&Use_Lists.lists[t], t + 1);
    Volatile_TNs = BV_Create(n, 0);
    int32_t saved_last = Opt_Last_TN;
    Opt_Last_TN = n - 1;
    Close_Use_Lists();
    Opt_Last_TN = saved_last;
    for (int32_t t : {2, 100, n - 2, n - 1}) {
        std::vector<int32_t> got, want;
        int32_t v;
        for (USE_WALK w(t); w.next(&v);) got.push_back(v);
        for (int32_t u = t + 1; u < n; u++) want.push_back(u);
        EXPECT_EQ(got, want) << "list " << t;
        EXPECT_EQ(Use_Closure_Count(t), int32_t(want.size()));
    }
    EXPECT_LT(Use_Closure_Words(), int64_t(3) * n);
    EXPECT_EQ(Ffa_Add_User(100, 7), 1);
    EXPECT_EQ(Ffa_Add_User(100, 7), 0);
    EXPECT_EQ(Ffa_Add_User(100, 2000), 0);
    std::vector<int32_t> got;
    int32_t v;
    for (USE_WALK w(100); w.next(&v);) got.push_back(v);
    ASSERT_EQ(got.size(), size_t(n - 100));
    EXPECT_EQ(got.front(), 101);
    EXPECT_EQ(got[got.size() - 2], n - 1);
    EXPECT_EQ(got.back(), 7);
    EXPECT_EQ(Use_Closure_Count(100), n - 100);
    Ffa_Free_Stage4();
}

// Values read far from where they are made, as a long unit without loops has them: step k makes
// x_k from x_(k-1), x_(k-3) and x_(k-8) through z_k, numbered just above x_k, and every x feeds
// one result numbered below them all. The closed list of x_k holds every later x and z, the
// square of the steps in all, in an order with no runs of consecutive TNs; yet the store holds
// no more than the lists the summaries made, and reads the same lists as the plain rule.
TEST(FfaSummaries, CrossingValuesCloseInTheSummariesLists) {
    auto x = [](int32_t k) { return 3 + 2 * k; };
    auto z = [](int32_t k) { return 4 + 2 * k; };
    auto make = [&](int32_t steps) {
        std::vector<std::vector<int32_t>> lists(size_t(z(steps - 1) + 1));
        for (int32_t k = 0; k < steps; k++) {
            for (int32_t d : {1, 3})
                if (k + d < steps) lists[size_t(x(k))].push_back(z(k + d));
            if (k + 8 < steps) lists[size_t(x(k))].push_back(x(k + 8));
            lists[size_t(x(k))].push_back(2);
            lists[size_t(z(k))].push_back(x(k));
        }
        return lists;
    };
    auto close = [](const std::vector<std::vector<int32_t>> &lists) {
        int32_t n = int32_t(lists.size());
        Ffa_Reset();
        ARY_Init_List(&Use_Lists, uint32_t(n));
        for (int32_t t = 0; t < n; t++)
            for (int32_t w : lists[size_t(t)]) List_Append(&Use_Lists.lists[t], w);
        Volatile_TNs = BV_Create(n, 0);
        int32_t saved_last = Opt_Last_TN;
        Opt_Last_TN = n - 1;
        Close_Use_Lists();
        Opt_Last_TN = saved_last;
    };
    {
        std::vector<std::vector<int32_t>> lists = make(40);
        close(lists);
        naive_closure(lists, int32_t(lists.size()) - 1);
        for (int32_t t = 0; t < int32_t(lists.size()); t++) {
            std::vector<int32_t> got;
            int32_t v;
            for (USE_WALK w(t); w.next(&v);) got.push_back(v);
            EXPECT_EQ(got, lists[size_t(t)]) << "list " << t;
        }
        Ffa_Free_Stage4();
    }
    const int32_t steps = 5000;
    std::vector<std::vector<int32_t>> lists = make(steps);
    int64_t edges = 0;
    for (const auto &l : lists) edges += int64_t(l.size());
    close(lists);
    EXPECT_EQ(Use_Closure_Words(), edges);
    EXPECT_EQ(Use_Closure_Count(x(0)), 2 * (steps - 1) + 1);
    EXPECT_EQ(Use_Closure_Count(z(0)), 2 * (steps - 1) + 2);
    // A reader that stops at the first value reads the first value of the plain rule's list.
    for (int32_t k : {0, 1, steps / 2, steps - 2}) {
        USE_WALK w(x(k));
        int32_t v = -1;
        EXPECT_TRUE(w.next(&v));
        EXPECT_EQ(v, z(k + 1)) << "step " << k;
    }
    Ffa_Free_Stage4();
}
