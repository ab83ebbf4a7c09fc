// The motion of region invariants seen through the flow-free analysis' snapshot: where each
// computation of a small fixture stands after the first motion, for the cases a dump shows
// badly (a header that stops motion, a unit without loops, a loop of one block, the order of an
// unsafe load and its reader, aggressive motion) and the second pass's re-check of operands.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/ffa/ffa_iv_walk.h"
#include "optimizer/motion/motion_data.h"
#include "optimizer/opt_phases.h"
#include "optimizer/region/opt_graph.h"
#include "tests/optimizer/ffa/ffa_snapshot.h"

namespace qxv_motion_test {

const char *const Head = R"(file "m.c"
sym f class=func sclass=defined type=I4
unit f stack=32
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  tn ctr dedicated=Ctr_TN
  formal n type=I4 parm=1
  formal x type=I4 parm=2
  formal y type=I4 parm=3
  formal p type=I4 parm=4
  lit k0 value=0
  lit k1 value=1
  tn i flags=0x400 def=none
  tn j flags=0x400 def=none
  tn s flags=0x400 def=none
  tn v flags=0x400 def=none
  local vi type=I4 base=stack ofst=8 copy=i
  local vj type=I4 base=stack ofst=12 copy=j
  local vs type=I4 base=stack ofst=16 copy=s
  local vv type=I4 base=stack ofst=20 copy=v
  tn x1
  tn ti
  tn tj
  tn d0 flags=0x4
  tn d1 flags=0x4
  tn d2 flags=0x4
  tn d3 flags=0x4
  tn d5 flags=0x4
  tn d6 flags=0x4
)";

// A header's BB_flag word: 0x1 is the mark of a block the routine may be entered at.
std::string flag_word(int flags) { return flags & 1 ? " entry=f" : ""; }

// v = x + 1; for (i = 0; i < n; i++) for (j = 0; j < n; j++) { body } return s; with the BB_flag
// words of the two headers.
std::string nest(const std::string &tns, const std::string &body, int outer_flags = 0, int inner_flags = 0) {
    return Head + tns +
           "  block B1 entry=f lines=1..1 logif=OPRE..EXIT cond=4 a=i b=n\n"
           "    ins x1 = OP_IADD x k1 line=1\n"
           "    ins d0 = OP_REGCOPY x1 v line=1\n"
           "    ins d1 = OP_REGCOPY k0 s line=1\n"
           "    ins d2 = OP_REGCOPY k0 i line=1\n"
           "  block OPRE lines=2..2 dohead goto=OTOP dotail=OTAIL\n"
           "  block OTOP lines=3..3" + flag_word(outer_flags) + " logif=IPRE..OBOT cond=4 a=j b=n\n"
           "    ins d3 = OP_REGCOPY k0 j line=3\n"
           "  block IPRE lines=4..4 dohead goto=ILOOP dotail=ITAIL\n"
           "  block ILOOP lines=5..6" + flag_word(inner_flags) + " logif=ILOOP..ITAIL cond=4 a=j b=n\n" +
           body +
           "    ins tj = OP_IADD j k1 line=6\n"
           "    ins d5 = OP_REGCOPY tj j line=6\n"
           "  block ITAIL lines=7..7 dotail ivar=j goto=OBOT\n"
           "  block OBOT lines=8..8 logif=OTOP..OTAIL cond=4 a=i b=n\n"
           "    ins ti = OP_IADD i k1 line=8\n"
           "    ins d6 = OP_REGCOPY ti i line=8\n"
           "  block OTAIL lines=9..9 dotail ivar=i goto=EXIT\n"
           "  block EXIT lines=10..10 return=s\n";
}

// for (j = 0; j < n; j++) { top; if (j < x) { cond } } return s; a loop whose header is also its
// latch when cond is empty (then the loop has one block).
std::string loop(const std::string &tns, const std::string &top, const std::string &cond) {
    std::string text = Head + tns +
                       "  block B1 entry=f lines=1..1 logif=PRE..EXIT cond=4 a=j b=n\n"
                       "    ins d1 = OP_REGCOPY k0 s line=1\n"
                       "    ins d2 = OP_REGCOPY k0 j line=1\n"
                       "  block PRE lines=2..2 dohead goto=LOOP dotail=TAIL\n";
    if (cond.empty())
        return text + "  block LOOP lines=3..3 logif=LOOP..TAIL cond=4 a=j b=n\n" + top +
               "    ins tj = OP_IADD j k1 line=3\n"
               "    ins d5 = OP_REGCOPY tj j line=3\n"
               "  block TAIL lines=5..5 dotail ivar=j goto=EXIT\n"
               "  block EXIT lines=6..6 return=s\n";
    return text + "  block LOOP lines=3..3 logif=COND..LATCH cond=4 a=j b=x\n" + top +
           "  block COND lines=4..4 goto=LATCH\n" + cond +
           "  block LATCH lines=5..5 logif=LOOP..TAIL cond=4 a=j b=n\n"
           "    ins tj = OP_IADD j k1 line=5\n"
           "    ins d5 = OP_REGCOPY tj j line=5\n"
           "  block TAIL lines=6..6 dotail ivar=j goto=EXIT\n"
           "  block EXIT lines=7..7 return=s\n";
}

const FfaSnapshot &analysed(const FfaRun &run) {
    EXPECT_EQ(run.units.size(), 1u) << "status " << run.status << "\n" << run.err;
    static const FfaSnapshot none;
    return run.units.empty() ? none : run.units[0];
}

// Where the instructions computing TN `name` stand: (block, index in the block) of each.
struct Place {
    int32_t block = -1, index = -1;
};
std::vector<Place> places(const FfaSnapshot &s, const std::string &name) {
    std::vector<Place> out;
    int32_t t = tn(s, name);
    for (const FfaBlock &b : s.blocks)
        for (size_t k = 0; k < b.insns.size(); k++)
            if (t > 1 && b.insns[k].result == t) out.push_back({b.num, int32_t(k)});
    return out;
}

// The region whose own block computes TN `name` (-1 when none does).
int32_t region_of(const FfaSnapshot &s, const std::string &name) {
    std::vector<Place> p = places(s, name);
    return p.empty() ? -1 : s.blocks[size_t(p[0].block)].rgn;
}

// The pre-holder of region r: the first predecessor of the PH block standing for it.
int32_t preholder(const FfaSnapshot &s, int32_t r) {
    for (const FfaBlock &b : s.blocks)
        if ((b.flags & BBF_PH) && b.ph_region == r && !b.preds.empty()) return b.preds[0];
    return -1;
}

// Where a TN's one instruction stands, by name: the inner loop ("inner"), its pre-holder
// ("inner-ph"), the outer loop's pre-holder ("outer-ph"), else the block number.
std::string where(const FfaSnapshot &s, const std::string &name, int32_t inner) {
    std::vector<Place> p = places(s, name);
    if (p.size() != 1) return std::to_string(p.size()) + " places";
    int32_t outer = inner > 0 && inner < s.region_count ? s.regions[size_t(inner)].parent : -1;
    if (s.blocks[size_t(p[0].block)].rgn == inner) return "inner";
    if (p[0].block == preholder(s, inner)) return "inner-ph";
    if (outer > 0 && p[0].block == preholder(s, outer)) return "outer-ph";
    return "BB" + std::to_string(p[0].block);
}

const char *const Nest_Tns = "  tn ny\n  tn vy\n  tn iy\n  tn t1\n  tn t2\n  tn t3\n  tn d4 flags=0x4\n";
const char *const Nest_Body = "    ins ny = OP_IMPY n y line=5\n"
                              "    ins vy = OP_IMPY v y line=5\n"
                              "    ins iy = OP_IDIV i y line=5\n"
                              "    ins t1 = OP_IADD s ny line=5\n"
                              "    ins t2 = OP_IADD t1 vy line=5\n"
                              "    ins t3 = OP_IADD t2 iy line=5\n"
                              "    ins d4 = OP_REGCOPY t3 s line=5\n";


// n * y never changes in the unit, v * y not in either loop, i / y only in the inner one (and the
// inner pre-holder does not run on every pass of the outer loop). BB_flag 0x1 on the outer header
// keeps everything in the outer loop, the shortcut for unit invariants included.
TEST(QxvMotion, HeaderFlagKeepsMotionOutOfItsRegion) {
    struct Row {
        int outer_flags, inner_flags;
        const char *ny, *vy, *iy;
    } rows[] = {
        {0, 0, "outer-ph", "outer-ph", "inner-ph"},
        {1, 0, "inner-ph", "inner-ph", "inner-ph"},
    };
    for (const Row &row : rows) {
        FfaRun run = Run_Ffa_Fixture(nest(Nest_Tns, Nest_Body, row.outer_flags, row.inner_flags), {"-Xmopt=3"}, true);
        const FfaSnapshot &s = analysed(run);
        SCOPED_TRACE("outer " + std::to_string(row.outer_flags) + ", inner " + std::to_string(row.inner_flags));
        int32_t inner = region_of(s, "tj");
        ASSERT_GT(inner, 0);
        EXPECT_EQ(where(s, "ny", inner), row.ny);
        EXPECT_EQ(where(s, "vy", inner), row.vy);
        EXPECT_EQ(where(s, "iy", inner), row.iy);
        EXPECT_EQ(where(s, "t3", inner), "inner");
    }
}

// p->x is loaded through a pointer: it leaves one loop, and the inner loop's pre-holder does not
// run on every pass of the outer one. p->x + 1 never changes in the unit (no store anywhere), yet
// it must stay behind the load it reads, in the same pre-holder, in either domain.
TEST(QxvMotion, ReaderOfAStoppedLoadStaysBehindIt) {
    const std::string tns = "  tn m flags=0x8 xtn=2 match=m\n  tn m1\n  tn t1\n  tn d4 flags=0x4\n";
    const std::string body = "    ins m = OP_LOAD p k0 unique tree=(TO_DEREF (TO_TN p)) line=5\n"
                             "    ins m1 = OP_IADD m k1 line=5\n"
                             "    ins t1 = OP_IADD s m1 line=5\n"
                             "    ins d4 = OP_REGCOPY t1 s line=5\n";
    for (const char *domain : {"-Xdomain=0", "-Xdomain=1"}) {
        FfaRun run = Run_Ffa_Fixture(nest(tns, body), {"-Xmopt=3", domain}, true);
        const FfaSnapshot &s = analysed(run);
        int32_t inner = region_of(s, "tj");
        std::vector<Place> load = places(s, "m"), reader = places(s, "m1");
        ASSERT_EQ(load.size(), 1u) << domain;
        ASSERT_EQ(reader.size(), 1u) << domain;
        EXPECT_EQ(where(s, "m", inner), "inner-ph") << domain;
        EXPECT_EQ(reader[0].block, load[0].block) << domain;
        EXPECT_GT(reader[0].index, load[0].index) << domain;
    }
}

// A loop of one block (its header is its latch): the invariant leaves it, the variant stays.
// A unit without loops (only region 0): nothing moves.
TEST(QxvMotion, SingleBlockLoopAndUnitWithoutLoops) {
    const std::string tns = "  tn xy\n  tn t1\n  tn d4 flags=0x4\n";
    const std::string body = "    ins xy = OP_IMPY x y line=3\n"
                             "    ins t1 = OP_IADD s xy line=3\n"
                             "    ins d4 = OP_REGCOPY t1 s line=3\n";
    FfaRun run = Run_Ffa_Fixture(loop(tns, body, ""), {"-Xmopt=3"}, true);
    const FfaSnapshot &s = analysed(run);
    int32_t r = region_of(s, "tj");
    ASSERT_GT(r, 0);
    std::vector<Place> xy = places(s, "xy");
    ASSERT_EQ(xy.size(), 1u);
    EXPECT_EQ(xy[0].block, preholder(s, r));
    EXPECT_EQ(region_of(s, "t1"), r);

    const std::string straight = std::string(Head) + tns +
                                 "  block B1 entry=f lines=1..1 logif=B2..B3 cond=4 a=x b=n\n"
                                 "  block B2 lines=2..2 goto=B3\n" + body +
                                 "  block B3 lines=4..4 return=s\n";
    FfaRun flat = Run_Ffa_Fixture(straight, {"-Xmopt=3"}, true);
    const FfaSnapshot &f = analysed(flat);
    EXPECT_EQ(f.region_count, 1);
    std::vector<Place> kept = places(f, "xy"), reader = places(f, "t1");
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(reader.size(), 1u);
    EXPECT_EQ(kept[0].block, reader[0].block);
    EXPECT_LT(kept[0].index, reader[0].index);
}

// A load through p in a block that runs only when j < x stays in the loop; aggressive motion
// (-tt10,8) takes it out when nothing after the loop reads the location, and a division there
// stays in every form.
TEST(QxvMotion, GuardedLoadMovesOnlyUnderAggressiveMotion) {
    const std::string tns = "  tn m flags=0x8 xtn=2 match=m\n  tn q\n  tn t1\n  tn t2\n  tn d4 flags=0x4\n  tn d7 flags=0x4\n";
    const std::string cond = "    ins m = OP_LOAD p k0 unique tree=(TO_DEREF (TO_TN p)) line=4\n"
                             "    ins t1 = OP_IADD s m line=4\n"
                             "    ins d4 = OP_REGCOPY t1 s line=4\n"
                             "    ins q = OP_IDIV x y line=4\n"
                             "    ins t2 = OP_IADD s q line=4\n"
                             "    ins d7 = OP_REGCOPY t2 s line=4\n";
    struct Row {
        std::vector<std::string> options;
        bool load_moves;
    } rows[] = {{{"-Xmopt=3"}, false}, {{"-Xmopt=3", "-tt10,8"}, true}};
    for (const Row &row : rows) {
        FfaRun run = Run_Ffa_Fixture(loop(tns, "", cond), row.options, true);
        const FfaSnapshot &s = analysed(run);
        int32_t r = region_of(s, "tj");
        ASSERT_GT(r, 0);
        std::vector<Place> m = places(s, "m");
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].block == preholder(s, r), row.load_moves) << row.options.size();
        EXPECT_EQ(region_of(s, "q"), r) << row.options.size();
    }
}

// The second pass runs on code that the global optimizations changed since the summaries: a TN
// that Rgn_Inv still holds but whose operand the region now changes must stay, and leave Rgn_Inv.
// The hook plays that change on t1 = s + xy (s changes in the loop), then runs the second pass.
int32_t Stale_Tn = 0, Stale_Region = 0;
bool Stale_Still_Invariant = true, Stale_Moved = true;

void second_pass_on_stale_summary() {
    for (int32_t b = 1; b < Cur_BBcnt; b++) {
        BB *bb = Opt_BB_Table[b];
        if (!bb || BB_Rgn[b] <= 0 || (bb->BB_flag & (BBF_PH | BBF_PE))) continue;
        for (INSCH *c = bb->BB_firstINSCH; c && !Stale_Tn; c = c->INSCH_next) {
            const INS *ins = c->INSCH_ins;
            const TN *o = ins->INS_nopnds == 2 ? ins->INS_opnd[1] : nullptr;
            if (ins->INS_opcode == OP_IADD && ins->INS_TN && o && o->TN_def && o->TN_def->INS_opcode == OP_IMPY) {
                Stale_Tn = ins->INS_TN->TN_number;
                Stale_Region = BB_Rgn[b];
            }
        }
    }
    if (!Stale_Tn) return;
    BV_Set_Bit(BV_Array_At(&Rgn_Inv, uint32_t(Stale_Region)), Stale_Tn);
    Motion_Of_Region_Invariants(0);
    Stale_Still_Invariant = Ffa_In_Rgn(&Rgn_Inv, Stale_Region, Stale_Tn);
    Stale_Moved = true;
    for (int32_t b = 1; b < Cur_BBcnt; b++)
        if (BB_Rgn[b] == Stale_Region && Opt_BB_Table[b])
            for (INSCH *c = Opt_BB_Table[b]->BB_firstINSCH; c; c = c->INSCH_next)
                if (c->INSCH_ins->INS_TN && c->INSCH_ins->INS_TN->TN_number == Stale_Tn) Stale_Moved = false;
}

TEST(QxvMotion, SecondPassKeepsWhatNoLongerHasInvariantOperands) {
    const std::string tns = "  tn xy\n  tn t1\n  tn d4 flags=0x4\n";
    const std::string body = "    ins xy = OP_IMPY x y line=3\n"
                             "    ins t1 = OP_IADD s xy line=3\n"
                             "    ins d4 = OP_REGCOPY t1 s line=3\n";
    Stale_Tn = 0;
    FFA_Motion_Hook = second_pass_on_stale_summary;
    FfaRun run = Run_Ffa_Fixture(loop(tns, body, ""), {"-Xmopt=3"}, true);
    FFA_Motion_Hook = nullptr;
    const FfaSnapshot &s = analysed(run);
    ASSERT_EQ(Stale_Tn, tn(s, "t1"));
    EXPECT_FALSE(Stale_Moved);
    EXPECT_FALSE(Stale_Still_Invariant);
}

// The operand tests of the walk, on hand-made instructions.
TEST(QxvMotion, OperandTests) {
    // Stop_TNs and Rgn_Inv of two regions over 200 TNs, Rgn_Pinned as the set handed in.
    TN lit{}, a{}, b{}, c{}, load{};
    lit.TN_number = 1;
    a.TN_number = 100;
    b.TN_number = 101;
    c.TN_number = 150;
    load.TN_number = 120;
    load.TN_flags = TN_LOAD;
    BV_ARRAY saved_inv = Rgn_Inv;
    BV *saved_stop = Stop_TNs;
    Rgn_Inv = {};
    BV_Array_Init(&Rgn_Inv, 0, 2, 200, 0);
    Stop_TNs = BV_Create(200, 0);
    BV *pinned = BV_Create(200, 0);
    BV_Set_Bit(BV_Array_At(&Rgn_Inv, 1), 100);
    BV_Set_Bit(BV_Array_At(&Rgn_Inv, 1), 120);
    BV_Set_Bit(Stop_TNs, 101);
    BV_Set_Bit(pinned, 150);

    std::vector<uint64_t> room(INS_Bytes(2) / sizeof(uint64_t) + 1, 0);
    INS *ins = reinterpret_cast<INS *>(room.data());
    ins->INS_nopnds = 2;
    struct Row {
        int32_t opcode;
        TN *x, *y;
        int32_t invariant, stops_1st, stops_2nd, reads_pinned;
    } rows[] = {
        {OP_IADD, &a, &lit, 1, 0, 0, 0},
        {OP_IADD, &a, &b, 0, 1, 1, 0},    // b stopped lower down and changes
        {OP_IADD, &load, &a, 1, 0, 1, 0}, // an unsafe load stops only the second pass
        {OP_IADD, &a, &c, 0, 0, 0, 1},
        {OP_REGCOPY, &a, &c, 0, 0, 0, 0}, // a copy's operand 1 is the variable it assigns
        {OP_REGCOPY, &c, &a, 0, 0, 0, 1},
    };
    for (const Row &row : rows) {
        ins->INS_opcode = int16_t(row.opcode);
        ins->INS_opnd[0] = row.x;
        ins->INS_opnd[1] = row.y;
        SCOPED_TRACE(std::to_string(row.opcode) + " " + std::to_string(row.x->TN_number) + " " +
                     std::to_string(row.y->TN_number));
        EXPECT_EQ(qxv_operands_invariant(ins, 1), row.invariant);
        EXPECT_EQ(qxv_operands_invariant(ins, 0), row.x->TN_number <= 1 && row.y->TN_number <= 1 ? 1 : 0);
        EXPECT_EQ(qxv_stops_here(ins, 1, 1), row.stops_1st);
        EXPECT_EQ(qxv_stops_here(ins, 1, 0), row.stops_2nd);
        EXPECT_EQ(qxv_reads_pinned(ins, pinned), row.reads_pinned);
    }
    BV_Array_Free(&Rgn_Inv);
    BV_Destroy(Stop_TNs);
    BV_Destroy(pinned);
    Rgn_Inv = saved_inv;
    Stop_TNs = saved_stop;
}

}  // namespace qxv_motion_test
