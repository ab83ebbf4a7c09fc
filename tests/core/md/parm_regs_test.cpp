// The parameter-register convention over a unit's TNs: the run of TNs bound in order with and
// without hardware floating point, the lookups, the set of overlapping registers, the table
// dump, and a parameter-TN number that does not name a run of the unit's TNs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run/configure.h"
#include "core/md/md_unit_setup.h"
#include "core/md/parm_regs.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "regalloc/shared/regset.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

using irtest::TraceCapture;
using irtest::UnitScope;

// Checks how Parm_Reg_Table lays a consecutive run of TNs over the parameter registers, kind by
// kind, and that the lookups return members of that run. A test picks the floating-point mode with
// FloatScope, opens a unit, creates enough TNs and then binds the run at a chosen first number.
// The order matters: the mode decides the length of the run and the TNs must exist before they are
// bound. FloatScope resets the lists and rows on entry and on exit, so nothing built under one
// mode reaches a test that uses the other.
struct FloatScope {
    // Set by its member initializer, which runs before the constructor body overwrites Hard_Float.
    int32_t saved = Hard_Float;
    explicit FloatScope(int32_t hard) {
        Hard_Float = hard;
        Parm_Reg_Lists_Reset();
        Parm_Reg_Rows_Reset();
    }
    ~FloatScope() {
        Hard_Float = saved;
        // The scope is declared before the unit and so is destroyed after it; this reset drops
        // rows that referred to the TNs of a unit already gone.
        Parm_Reg_Lists_Reset();
        Parm_Reg_Rows_Reset();
    }
};

// A unit whose TNs 2 .. n+1 exist.
std::vector<TN *> make_tns(int32_t n) {
    std::vector<TN *> v;
    // Size 4 and not floating, whatever register the TN is bound to later. The tests mostly reach
    // the TNs by number through TN_Table and ignore the returned vector.
    for (int32_t i = 0; i < n; i++) v.push_back(Gen_TN(4, 0));
    return v;
}

std::vector<int32_t> rows(int32_t first, int32_t last) {
    std::vector<int32_t> r;
    for (int32_t i = first; i <= last; i++) r.push_back(i);
    return r;
}

TEST(ParmRegs, HardFloatBindsEightyFourTnsInOrder) {
    FloatScope fs(1);
    UnitScope unit;
    make_tns(100);
    // Each kind takes two columns and two results: 8+8+2 = 18 singles, 4+4+2 = 10 pairs, and
    // 13+13+2 = 28 for float and again for double, 84 together. From TN 10 the kinds therefore
    // start at 10, 28, 38 and 66.
    ASSERT_EQ(Parm_TN_Run_Length(), 84);
    Parm_Reg_Table(10);
    // Expected rows of TNs 10 .. 93: per kind first columns, second columns, two results.
    std::vector<int32_t> want;
    // Both columns name the same registers, as do the two results, so two different TNs stand for
    // each one.
    auto kind = [&](std::vector<int32_t> regs, int32_t result) {
        want.insert(want.end(), regs.begin(), regs.end());
        want.insert(want.end(), regs.begin(), regs.end());
        want.push_back(result);
        want.push_back(result);
    };
    kind(rows(1, 8), 1);      // r3-r10, results r3
    kind(rows(9, 12), 9);     // the r3, r5, r7, r9 pairs
    kind(rows(13, 25), 13);   // f1-f13, results f1
    kind(rows(13, 25), 13);
    ASSERT_EQ(want.size(), 84u);
    for (int32_t i = 0; i < 84; i++) {
        TN *tn = TN_Table[10 + i];
        EXPECT_EQ(tn->TN_reg, want[size_t(i)]) << "TN" << 10 + i;
        EXPECT_TRUE(tn->TN_flags & TN_PARM) << "TN" << 10 + i;
        EXPECT_EQ(tn->TN_size, 4);  // nothing else of the TN changes
    }
    // The neighbours on either side of TNs 10 to 93 must stay unmarked.
    EXPECT_FALSE(TN_Table[9]->TN_flags & TN_PARM);
    EXPECT_FALSE(TN_Table[94]->TN_flags & TN_PARM);

    EXPECT_EQ(Parm_Reg_TN(1, 0), TN_Table[10]);
    // The second argument is a byte offset. Singles advance by 4, so 28 is entry 7 and gives TN 10
    // + 7 = 17; pairs advance by 8, so offset 8 is entry 1, TN 29.
    EXPECT_EQ(Parm_Reg_TN(1, 28), TN_Table[17]);
    EXPECT_EQ(Parm_Reg_TN2(1, 4), TN_Table[19]);
    EXPECT_EQ(Parm_Reg_TN(2, 8), TN_Table[29]);
    // An offset that falls between two entries gives null and is not rounded.
    EXPECT_EQ(Parm_Reg_TN(1, 2), nullptr);
    // Doubles also advance by 8: 96 / 8 = 12, the last of thirteen, so TN 66 + 12 = 78.
    EXPECT_EQ(Parm_Reg_TN(4, 96), TN_Table[10 + 18 + 10 + 28 + 12]);
    EXPECT_EQ(First_Parm_Reg_TN(), TN_Table[10]);
    EXPECT_EQ(Is_Parm_Reg_TN(TN_Table[12]), 1);
    EXPECT_EQ(Is_Parm_Reg_TN(TN_Table[18]), 0);
    EXPECT_EQ(Is_Parm_Reg_TN2(TN_Table[18]), 1);
    EXPECT_EQ(Is_Parm_Reg_TN2(TN_Table[10]), 0);

    TN *dbl = Gen_TN(8, 1), *flt = Gen_TN(4, 1), *i8 = Gen_TN(8, 0);
    EXPECT_EQ(Result_Reg_TN(dbl, 1, 0)->TN_reg, 13);
    // The results follow the two columns of their kind: 66 + 26 = 92 for double, 38 + 26 = 64 for
    // float.
    EXPECT_EQ(Result_Reg_TN(dbl, 1, 0), TN_Table[10 + 18 + 10 + 28 + 26]);
    EXPECT_EQ(Result_Reg_TN(flt, 1, 0), TN_Table[10 + 18 + 10 + 26]);
    EXPECT_EQ(Result_Reg_TN(i8, 0, 0), TN_Table[10 + 18 + 8]);
    EXPECT_EQ(Result_Reg_TN2(i8, 0, 0), TN_Table[10 + 18 + 9]);
    // With 0 as second argument the floating TN gets the single-register result, 10 + 16 = 26.
    EXPECT_EQ(Result_Reg_TN(flt, 0, 0), TN_Table[26]);

    REGSET set;
    REGSET_Init(&set);
    Parm_Regs_Set(&set);
    // Goes over all rows, so a surplus bit fails as well as a missing one. Expected are the rows
    // overlapping 1 to 25, which covers other rows that share a register with a parameter.
    for (int32_t r = 0; r < CRDT_ROW_COUNT; r++) {
        bool overlaps = false;
        for (int32_t p = 1; p <= 25; p++) overlaps = overlaps || Regs_Overlap(r, p);
        EXPECT_EQ(BV_Bit(&set, r) != 0, overlaps) << "row " << r;
    }
    BV_Free_Words(&set);
}

TEST(ParmRegs, SoftFloatTakesTwentyEightAndFallsBackForFloatingResults) {
    FloatScope fs(0);
    UnitScope unit;
    make_tns(40);
    // Only the singles and pairs remain, 18 + 10 = 28, so the run covers TNs 10 to 37 and 38 is
    // the first one left alone.
    ASSERT_EQ(Parm_TN_Run_Length(), 28);
    Parm_Reg_Table(10);
    EXPECT_EQ(Parm_Reg_Rows[3].count, 0);
    EXPECT_EQ(Parm_Reg_Rows[4].count, 0);
    EXPECT_EQ(Parm_Reg_Rows[3].results[0], nullptr);
    EXPECT_EQ(Parm_Reg_Rows[4].results[1], nullptr);
    EXPECT_FALSE(TN_Table[38]->TN_flags & TN_PARM);
    TN *dbl = Gen_TN(8, 1), *flt = Gen_TN(4, 1);
    // Without floating registers the size picks the kind: 4 bytes use the single result, TN 26,
    // and 8 bytes the pair result, TN 28 + 8 = 36.
    EXPECT_EQ(Result_Reg_TN(flt, 1, 0), TN_Table[26]);
    EXPECT_EQ(Result_Reg_TN(dbl, 1, 0), TN_Table[36]);
    EXPECT_EQ(Result_Reg_TN(dbl, 1, 0)->TN_reg, 9);

    REGSET set;
    REGSET_Init(&set);
    Parm_Regs_Set(&set);
    for (int32_t r = 0; r < CRDT_ROW_COUNT; r++) {
        bool overlaps = false;
        // Rows 13 to 25 are the floating registers and drop out in this mode.
        for (int32_t p = 1; p <= 12; p++) overlaps = overlaps || Regs_Overlap(r, p);
        EXPECT_EQ(BV_Bit(&set, r) != 0, overlaps) << "row " << r;
    }
    BV_Free_Words(&set);
}

TEST(ParmRegs, TablesUnderTr24) {
    FloatScope fs(0);
    UnitScope unit;
    make_tns(40);
    Trace_State.dump_bbs[24] = 1;
    TraceCapture cap;
    Parm_Reg_Table(10);
    // The trace switch is global, so it is cleared once the table has been captured.
    Trace_State.dump_bbs[24] = 0;
    EXPECT_EQ(cap.text(),
              "Single register parameters:\n"
              "\t 0: TN10, \"r3\", TN18, \"r3\"\n"
              "\t 4: TN11, \"r4\", TN19, \"r4\"\n"
              "\t 8: TN12, \"r5\", TN20, \"r5\"\n"
              "\t12: TN13, \"r6\", TN21, \"r6\"\n"
              "\t16: TN14, \"r7\", TN22, \"r7\"\n"
              "\t20: TN15, \"r8\", TN23, \"r8\"\n"
              "\t24: TN16, \"r9\", TN24, \"r9\"\n"
              "\t28: TN17, \"r10\", TN25, \"r10\"\n"
              "  results: Single register parameters\n"
              "\t 0: TN26, \"r3\", TN27, \"r3\"\n"
              "Register pair parameters:\n"
              "\t 0: TN28, \"r3\" (r3,r4), TN32, \"r3\" (r3,r4)\n"
              "\t 8: TN29, \"r5\" (r5,r6), TN33, \"r5\" (r5,r6)\n"
              "\t16: TN30, \"r7\" (r7,r8), TN34, \"r7\" (r7,r8)\n"
              "\t24: TN31, \"r9\" (r9,r10), TN35, \"r9\" (r9,r10)\n"
              "  results: Register pair parameters\n"
              "\t 0: TN36, \"r3\" (r3,r4), TN37, \"r3\" (r3,r4)\n"
              "Float register parameters:\n"
              "Double register parameters:\n");
}

TEST(ParmRegs, ANumberThatNamesNoRunOfTheUnitsTnsStops) {
    FloatScope fs(1);
    UnitScope unit;
    make_tns(100);  // TNs 2 .. 101
    // With 84 TNs needed and 101 the last one, the first number may be 2 to 18. 0, 1 and -5 lie
    // below that; 19 would need TN 102.
    for (int32_t bad : {0, 1, -5, 19, 100}) {
        auto r = mdtest::run_stopping([&] { Parm_Reg_Table(bad); });
        EXPECT_EQ(r.status & 0xFF, 25) << bad;
        EXPECT_NE(r.err.find("Parm_TNs " + std::to_string(bad) + " out of range"), std::string::npos) << r.err;
    }
    // The last run that fits.
    auto ok = mdtest::run_stopping([] { Parm_Reg_Table(18); });
    EXPECT_EQ(ok.status, -1);
    // 18 + 83 = 101, so the run ends exactly on the unit's last TN.
    EXPECT_TRUE(TN_Table[101]->TN_flags & TN_PARM);
}

}  // namespace
