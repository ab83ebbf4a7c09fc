// The register-allocation driver's choices: the mode and unit flags by controls and language,
// the huge-unit rule at its three boundaries with its trace line and caution, and the register
// that CG_LRA withholds from an entry block of a profiled position-independent-data unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/run/flags.h"
#include "core/ir/ir_file.h"
#include "core/md/md_unit_setup.h"
#include "core/run/phase.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/lra.h"
#include "regalloc/shared/regset.h"
#include "regalloc/shared/tn_reload.h"
#include "tests/core/ir_unit_fixture.h"

namespace {

// The controls these tests change. SetUp saves their values in this order and TearDown restores
// them by the same index, so a test that sets another control must add it here or its value leaks
// into later tests.
const int32_t Rows[] = {CTRL_reg, CTRL_flow, CTRL_mopt, CTRL_sched, CTRL_g, CTRL_asmreg, CTRL_prof, CTRL_pidreg};

// Members are initialised in declaration order, so the saved counts are read after the unit scope
// is set up. SetUp then gives every test a small unit, 10 blocks and 100 TNs, far below the
// huge-unit limits, and controls that pick the simple allocator.
struct gra_modes : ::testing::Test {
    irtest::UnitScope unit;
    std::vector<intptr_t> saved;
    int32_t saved_lang = IR_Language, saved_bbs = BB_Count, saved_tns = Current_TN, saved_qwo = Qwo_Flag;
    const char *saved_name = Cur_PU_Name;
    void SetUp() override {
        for (int32_t r : Rows) saved.push_back(Control_Table[r].current);
        set(0, 0, 1, 0, 0);
        Set_Control_Value(CTRL_asmreg, 0);
        IR_Language = 3;
        BB_Count = 10;
        Current_TN = 100;
    }
    void TearDown() override {
        for (size_t i = 0; i < saved.size(); i++) Set_Control_Value(Rows[i], saved[i]);
        IR_Language = saved_lang;
        BB_Count = saved_bbs;
        Current_TN = saved_tns;
        Qwo_Flag = saved_qwo;
        Cur_PU_Name = saved_name;
        // Undoes the switch that HugeLineOnlyUnderItsTraceSwitch turns on; it runs after every
        // test, so a failed one cannot leave it on.
        Clear_Trace(14, 1);
        GRA_Reset();
    }
    // Leaves asmreg, prof and pidreg as they are; a test that varies those sets them itself.
    static void set(int reg, int flow, int mopt, int sched, int g) {
        Set_Control_Value(CTRL_reg, reg);
        Set_Control_Value(CTRL_flow, flow);
        Set_Control_Value(CTRL_mopt, mopt);
        Set_Control_Value(CTRL_sched, sched);
        Set_Control_Value(CTRL_g, g);
    }
    // The order must match the columns of the expected vectors in FlagsByControlsAndLanguage,
    // which are compared by position.
    static std::vector<int> flags() {
        return {Use_Simple_GRA, Use_Simple_Binder, GRA_Debug_Mode, Strict_Binding_Mode,
                IRA_On,         Asmreg_On,         Simple_Allocator_Chosen, Simple_No_Sched};
    }
    // Makes the choice and returns what it wrote to the trace stream; an empty string means
    // neither the huge-unit line nor the caution came out.
    std::string choose() {
        irtest::TraceCapture trace;
        GRA_Choose_Modes();
        return trace.text();
    }
};

TEST_F(gra_modes, FlagsByControlsAndLanguage) {
    struct Row {
        int reg, flow, mopt, sched, g, lang, asmreg;
        // simple GRA, simple binder, debug, strict, IRA, asmreg, simple chosen, no-sched
        std::vector<int> want;
    };
    const Row rows[] = {
        {0, 0, 1, 0, 0, 3, 0, {1, 1, 0, 0, 0, 0, 1, 1}},  // the default controls
        {0, 0, 0, 0, 0, 3, 1, {1, 1, 0, 0, 0, 1, 1, 1}},
        {0, 0, 2, 0, 0, 3, 0, {0, 0, 0, 0, 0, 0, 0, 0}},  // mopt 2 alone: the full allocator
        {0, 1, 1, 0, 0, 3, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0, 0, 1, 1, 0, 3, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0, 0, 1, 2, 0, 3, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {1, 0, 1, 0, 0, 3, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {1, 0, 1, 0, 1, 3, 0, {0, 1, 1, 1, 0, 0, 0, 0}},  // g with reg 1: debug, simple binding
        {0, 0, 1, 0, 1, 3, 0, {1, 1, 0, 0, 0, 0, 1, 1}},  // g without reg 1 changes nothing
        {2, 0, 1, 0, 1, 3, 0, {0, 0, 0, 0, 1, 0, 0, 0}},
        {2, 0, 1, 0, 0, 3, 0, {0, 0, 0, 0, 1, 0, 0, 0}},
        {3, 1, 2, 2, 0, 3, 1, {0, 0, 0, 0, 1, 1, 0, 0}},
        {0, 0, 1, 0, 0, 6, 0, {1, 1, 0, 1, 0, 0, 1, 1}},  // language codes 6 and 7 bind strictly
        {0, 0, 1, 0, 0, 7, 0, {1, 1, 0, 1, 0, 0, 1, 1}},
        {0, 0, 2, 0, 0, 7, 0, {0, 0, 0, 1, 0, 0, 0, 0}},
        {0, 0, 1, 0, 0, 5, 0, {1, 1, 0, 0, 0, 0, 1, 1}},
    };
    for (const Row &r : rows) {
        set(r.reg, r.flow, r.mopt, r.sched, r.g);
        Set_Control_Value(CTRL_asmreg, r.asmreg);
        IR_Language = r.lang;
        // Must come before the flags are read: this call sets them for the row, besides checking
        // that a small unit prints nothing.
        EXPECT_EQ(choose(), "");
        EXPECT_EQ(flags(), r.want) << "reg " << r.reg << " flow " << r.flow << " mopt " << r.mopt << " sched "
                                   << r.sched << " g " << r.g << " language " << r.lang;
        // Only the full allocator's path sets these.
        EXPECT_EQ(CR_Save_Needed + GRA_Float_Candidate + Profile_After_Parm_Stores, 0);
    }
}

TEST_F(gra_modes, UnitFlagsAreClearedForEveryUnit) {
    // Set to 1 beforehand, so that zeros afterwards can only come from the call. With mopt 2 the
    // full allocator is chosen, which shows that its path clears them too.
    CR_Save_Needed = GRA_Float_Candidate = Profile_After_Parm_Stores = 1;
    set(0, 0, 2, 0, 0);
    choose();
    EXPECT_EQ(CR_Save_Needed + GRA_Float_Candidate + Profile_After_Parm_Stores, 0);
}

TEST_F(gra_modes, VolatileSetIsTheComplementOfThePreservedSet) {
    choose();
    ASSERT_EQ(All_Volatile_Regs.nbits, REGSET_BITS);
    // Checks every bit, so a register that is in both sets or in neither fails with its row
    // number.
    for (int32_t r = 0; r < REGSET_BITS; r++)
        EXPECT_EQ(BV_Bit(&All_Volatile_Regs, r), 1 - BV_Bit(&Call_Preserved_Regs, r)) << r;
    // Addresses are compared, not values: each pair must be one object, so that a change made
    // through one name is seen through the other.
    EXPECT_EQ(&Allocatable_Regs, &MD_Run_Sets[1]);
    EXPECT_EQ(&Debug_Reg_Tracking, &GRA_Debug_Mode);
}

// The name and both counts are fixed in the text, so a test that expects it must use the unit name
// big with 1001 blocks and 4000 TNs.
const char *const Caution =
    "Caution: routine 'big' contains 1001 Basic Blocks and 4000 Expressions.\n"
    "\tNormally, aggressive register-allocation would be disabled for\n"
    "\tthis routine, to improve compile-time.  But it is not possible\n"
    "\tto disable Inter-Procedural Register Allocation (IRA) after part\n"
    "\tof the compilation is complete.\n"
    "\n\tIt is strongly suggested to re-compile with IRA disabled by,\n"
    "\tfor example, not using the -Ox option.\n";

TEST_F(gra_modes, HugeUnits) {
    struct Row {
        int bbs, tns, reg, mopt, sched;
        int simple, strict;  // Use_Simple_GRA (= Use_Simple_Binder), Strict_Binding_Mode
        bool caution;
    };
    // Without the huge-unit rule each of these control settings picks the full allocator, so a 1
    // under simple comes from the rule alone. 1001 + 3999 is exactly 5000 and not huge, while 1001
    // + 4000 = 5001 is; 1000 + 4001 is also 5001 but fails on the block count.
    const Row rows[] = {
        {1000, 4001, 0, 2, 0, 0, 0, false},  // blocks must exceed 1000
        {2500, 2000, 0, 2, 0, 0, 0, false},  // TNs must exceed 2000
        {1001, 3999, 0, 2, 0, 0, 0, false},  // the sum must exceed 5000
        {1001, 4000, 0, 2, 0, 1, 0, false},  // huge: the simple allocator, not strict
        {1001, 4000, 0, 1, 1, 1, 0, false},
        {1001, 4000, 1, 1, 0, 1, 1, false},  // reg 1: strict too
        {1001, 4000, 3, 1, 0, 0, 0, true},   // reg 3: the full allocator stays, with the caution
        {1001, 4000, 2, 2, 0, 0, 0, true},
        {1000, 4001, 3, 1, 0, 0, 0, false},
    };
    Cur_PU_Name = "big";
    for (const Row &r : rows) {
        set(r.reg, 0, r.mopt, r.sched, 0);
        BB_Count = r.bbs;
        Current_TN = r.tns;
        std::string out = choose();
        std::string where = std::to_string(r.bbs) + "/" + std::to_string(r.tns) + " reg " + std::to_string(r.reg);
        EXPECT_EQ(Use_Simple_GRA, r.simple) << where;
        EXPECT_EQ(Use_Simple_Binder, r.simple) << where;
        EXPECT_EQ(Simple_Allocator_Chosen, r.simple) << where;
        // A nonzero sched keeps this flag 0 even when the rule forces the simple allocator, as in
        // the row with mopt 1 and sched 1.
        EXPECT_EQ(Simple_No_Sched, r.simple && !r.sched) << where;
        EXPECT_EQ(Strict_Binding_Mode, r.strict) << where;
        EXPECT_EQ(out, r.caution ? Caution : "") << where;
        // The caution goes unless -Qwo; the choice stays.
        Qwo_Flag = 1;
        EXPECT_EQ(choose(), "") << where;
        EXPECT_EQ(Use_Simple_GRA, r.simple) << where;
        // Back to 0 before the next row, whose caution would otherwise be suppressed.
        Qwo_Flag = 0;
    }
}

TEST_F(gra_modes, HugeLineOnlyUnderItsTraceSwitch) {
    set(0, 0, 2, 0, 0);
    BB_Count = 1001;
    Current_TN = 4000;
    // The unit is huge here, but the switch is still off, so the choice is made silently.
    EXPECT_EQ(choose(), "");
    Parse_Trace_Flag("-tt14,1");
    EXPECT_EQ(choose(), "huge PU is disabling Full_GRA/LRA() (1001 BBs, 4000 TNs)\n");
    // Not huge, or the simple allocator chosen anyway: no line.
    BB_Count = 1000;
    EXPECT_EQ(choose(), "");
    BB_Count = 1001;
    set(0, 0, 1, 0, 0);
    // Huge again with the switch on, but mopt 1 already picks the simple allocator, so the rule
    // has nothing to disable.
    EXPECT_EQ(choose(), "");
    // With reg 2 the caution is written, never the line.
    set(2, 0, 1, 0, 0);
    Cur_PU_Name = "big";
    // The switch is still on, so equality with the whole text also proves that the huge-unit line
    // is absent.
    EXPECT_EQ(choose(), Caution);
}

TEST_F(gra_modes, CautionNamesACxxRoutineByItsUserName) {
    set(3, 0, 1, 0, 0);
    BB *bb = New_BB();
    BB_Count = 1001;
    Current_TN = 4000;
    Cur_PU_Name = "big";
    ST entry{};
    entry.ST_name = const_cast<char *>("_Z3bigv");
    entry.ST_username = const_cast<char *>("big()");
    BB_ENTRY e{&entry, 1, 2};
    // The block only points at these locals, so clearing the user name further down reaches the
    // next choice without relinking anything.
    bb->BB_entry = &e;
    std::string out = choose();
    // The language is still 3 from SetUp, so the user name is ignored although it is present. Only
    // the first line is compared, since the name appears nowhere else in the caution.
    EXPECT_EQ(out.substr(0, out.find('\n')), "Caution: routine 'big' contains 1001 Basic Blocks and 4000 Expressions.");
    for (int lang : {4, 5}) {
        IR_Language = lang;
        out = choose();
        EXPECT_EQ(out.substr(0, out.find('\n')),
                  "Caution: routine 'big()' contains 1001 Basic Blocks and 4000 Expressions.")
            << lang;
    }
    // Without a user name the unit's name stays.
    entry.ST_username = nullptr;
    // The language is still 5 from the loop, so falling back to the unit's name is due to the
    // missing user name and not to the language.
    out = choose();
    EXPECT_EQ(out.substr(0, out.find('\n')), "Caution: routine 'big' contains 1001 Basic Blocks and 4000 Expressions.");
}

// What the binder saw: the allocatable set and the copy-expansion state, per block.
struct Seen {
    int32_t block;
    std::vector<int> allocatable;
    int32_t setup_pending, prep_done;
};
// Where record_binding puts its records, as it receives nothing but the block. It must point at a
// live vector whenever the hook is installed, because the hook does not test it for null.
std::vector<Seen> *Seen_Sink = nullptr;

void record_binding(BB *bb) {
    Seen s{bb->BB_num, {}, Copy_Expand_Setup_Pending, Copy_Prep_Done};
    for (int32_t r = 0; r < REGSET_BITS; r++)
        if (BV_Bit(&Allocatable_Regs, r)) s.allocatable.push_back(r);
    Seen_Sink->push_back(s);
    // The binder may leave the state anywhere; the next block starts afresh.
    Copy_Expand_Setup_Pending = 0;
    // Together with the line before, this is the opposite of the 1 and 0 the test expects, so a
    // later block passes only if CG_LRA sets both again before binding.
    Copy_Prep_Done = 1;
}

// Rows come out in ascending order, as in record_binding, so the vectors can be compared directly.
std::vector<int> members(const BV *set) {
    std::vector<int> m;
    for (int32_t r = 0; r < REGSET_BITS; r++)
        if (BV_Bit(set, r)) m.push_back(r);
    return m;
}

TEST_F(gra_modes, LraWithholdsTheProfilingRegisterInEntryBlocksOnly) {
    // The fixture does not save this pointer, so the test puts it back itself before the local TN
    // goes away.
    TN *saved_rp = Rp_Actual_TN;
    TN rp{};
    rp.TN_flags = TN_PARM;
    rp.TN_reg = 26;  // r11; its pair row 28 overlaps it
    Rp_Actual_TN = &rp;
    // Blocks 1 and 3 are entries.
    BB *b1 = New_BB(), *b2 = New_BB(), *b3 = New_BB();
    b1->BB_flag |= BBF_ENTRY;
    b3->BB_flag |= BBF_ENTRY;
    std::vector<int> full = members(&Allocatable_Regs);
    // Both rows must be allocatable to begin with, or the withholding of the register and its
    // overlapping pair would not be tested.
    ASSERT_TRUE(BV_Bit(&Allocatable_Regs, 26) && BV_Bit(&Allocatable_Regs, 28));
    std::vector<int> narrowed;
    // Drops each row that overlaps 26, not just 26 itself, so pair row 28 goes as well.
    for (int r : full)
        if (!Regs_Overlap(r, 26)) narrowed.push_back(r);

    std::vector<Seen> seen;
    Seen_Sink = &seen;
    CG_LRA_Bind_Hook = record_binding;
    struct Case {
        int prof, pidreg, reg;
        bool withheld;
    };
    // The first case meets all the conditions; each of the others breaks one: no prof, no pidreg,
    // or a TN with register 0.
    for (Case c : {Case{1, 1, 26, true}, Case{0, 1, 26, false}, Case{1, 0, 26, false}, Case{1, 1, 0, false}}) {
        Set_Control_Value(CTRL_prof, c.prof);
        Set_Control_Value(CTRL_pidreg, c.pidreg);
        rp.TN_reg = int16_t(c.reg);
        seen.clear();
        // The plain block sits between the two entries, so a register withheld for b1 and not
        // given back would show up as missing in b2.
        for (BB *bb : {b1, b2, b3}) CG_LRA(bb);
        ASSERT_EQ(seen.size(), 3u);
        std::string where = "prof " + std::to_string(c.prof) + " pidreg " + std::to_string(c.pidreg) + " reg " +
                            std::to_string(c.reg);
        EXPECT_EQ(seen[0].allocatable, c.withheld ? narrowed : full) << where;
        EXPECT_EQ(seen[1].allocatable, full) << where;
        EXPECT_EQ(seen[2].allocatable, c.withheld ? narrowed : full) << where;
        for (const Seen &s : seen) {
            EXPECT_EQ(s.setup_pending, 1) << where << " BB:" << s.block;
            EXPECT_EQ(s.prep_done, 0) << where << " BB:" << s.block;
        }
        // The last block bound is an entry, so this shows that the set is whole again after a
        // withholding block and not only at the start of the next one.
        EXPECT_EQ(members(&Allocatable_Regs), full) << where;
    }
    // The hook and sink are cleared because the vector they write to ends with this test.
    CG_LRA_Bind_Hook = nullptr;
    Seen_Sink = nullptr;
    Rp_Actual_TN = saved_rp;
}

}  // namespace
