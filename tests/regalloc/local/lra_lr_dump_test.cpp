// The dumps of local live ranges, text for text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/md/opcodes.h"
#include "regalloc/shared/reg_usage.h"
#include "tests/regalloc/local/lra_fixture.h"

namespace {

using lratest::LraBlock;

// Checks the text of the live-range dumps by capturing trace output and comparing it with strings
// put together in each test. The fixture lays out a six-instruction block with calls at cycles 1
// and 4, and the tests lay hand-made ranges over it. Call information is stored state: a range
// gets its through-a-call flag from LRA_Renumber_Cycles, so a test that expects a call in the dump
// renumbers after making the range and before printing it.
constexpr int16_t PAIR_R3 = 9;  // the register pair r3:r4

struct LraDump : LraBlock {
    TN *a = nullptr, *b = nullptr;
    std::vector<CGINS *> i;
    void SetUp() override {
        LraBlock::SetUp();
        a = tn();
        b = tn(8);
        // The index in i equals the cycle until a test inserts something ahead. The calls sit so
        // that a's range 0..3 spans one of them and a range over the whole block spans both.
        i = block({
            {MOP_addi, a, {Sp_TN, lit(8)}},     // 0: a frame address
            {MOP_bl, nullptr, {}, CGF_CALL},    // 1
            {MOP_a, b, {a, a}},                 // 2
            {MOP_st, nullptr, {a, Sp_TN}},      // 3
            {MOP_bl, nullptr, {}, CGF_CALL},    // 4
            {MOP_st, nullptr, {b, Sp_TN}},      // 5
        });
        // Appending a call does not set has_call, so it is set by hand before the renumbering that
        // records the call cycles.
        LRA_Block.has_call = 1;
        LRA_Renumber_Cycles();
    }
    // Expected text taken from the instruction printer itself, so these tests fix where an
    // instruction appears in a record, not how it is formatted.
    std::string ins_text(CGINS *c) {
        return traced([&] { Print_CGINS_With_Regs(c, 0); });
    }
    std::string tn_text(TN *t) {
        return traced([&] { Print_TN(t); });
    }
    // Hides the fixture's bb pointer, which is why the tests write LraBlock::bb for the block
    // itself.
    std::string bb() { return std::to_string(LraBlock::bb->BB_num); }
};

TEST_F(LraDump, RangeLineStarsTheFirstUseAfterEachCall) {
    // Three uses, because instruction 2 reads a twice and instruction 3 once. The call at cycle 1
    // comes before the first of them, so only the first "2" is starred.
    LRA_LR *r = range(a, i[0], i[3], LLR_HAS_REG, 3);
    r->reg = lratest::Row("r5");
    LRA_Renumber_Cycles();
    std::string op = Op_Name(MOP_addi);
    EXPECT_EQ(traced([&] { print_lr_range(r); }),
              "BB:" + bb() + "; LR for 4-byte TN" + std::to_string(a->TN_number) + "; cyc 0..3; " + op +
                  " (loc); %r5; CALL; 3-use-list:\n  *\t2\n\t2\n\t3\n");
    // Live on entry in a pair, live on exit past both calls: no defining opcode, the pair's
    // component count, both ends marked, one star for the two calls before its only use.
    LRA_LR *p = range(b, nullptr, i[5], LLR_LIVE_IN | LLR_LIVE_OUT, 1);
    p->reg = PAIR_R3;
    LRA_Renumber_Cycles();
    // The end prints as 6, the exit cycle, one past the last instruction's cycle 5.
    EXPECT_EQ(traced([&] { print_lr_range(p); }),
              "BB:" + bb() + "; LR for 8-byte TN" + std::to_string(b->TN_number) +
                  "; cyc 0..6; %r3:2; CALL; 1-use-list:\n\tlive-in\n  *\t5\n\tlive-out\n");
    // No register, no use, no call inside.
    LRA_LR *m = range(b, i[2], nullptr, LLR_MOMENTARY);
    // With no last use, range() sets the end to the start and the use count to 0, hence 2..2.
    EXPECT_EQ(traced([&] { print_lr_range(m); }), "BB:" + bb() + "; LR for 8-byte TN" + std::to_string(b->TN_number) +
                                                     "; cyc 2..2; " + Op_Name(MOP_a) + "; NoReg; 0-use-list:\n");
    EXPECT_EQ(traced([&] { print_lr_range(nullptr); }), "print_lr_range: input LR is NULL (BB:" + bb() + ")\n");
}

TEST_F(LraDump, FullRecordOfAForcedRangeThroughACall) {
    TN *r3 = fixed("r3");
    CGINS *def = Gen_CGINS(MOP_addi, nullptr, r3, 4, 0, 2, a, lit(1));
    Insert_CGINS(LraBlock::bb, def, nullptr, 1);        // 0; the calls move to 2 and 5
    CGINS *use = put(MOP_bl, nullptr, {r3}, CGF_CALL);  // 7
    LRA_LR *r = range(r3, def, use, LLR_FORCED | LLR_PARM_DEF | LLR_COMPLETE | LLR_HAS_REG | LLR_MEM_IMAGE |
                                        LLR_RECOMPUTE | LLR_ADDR_UPDATE | LLR_OPEN, 1);
    r->reg = lratest::Row("r3");
    LRA_Renumber_Cycles();
    // The flag was not passed to range(); renumbering must have set it, or the call lines expected
    // below would be wrong.
    ASSERT_NE(r->flags & LLR_THRU_CALL, 0);
    std::string n = std::to_string(r3->TN_number);
    // The last use at cycle 7 is itself a call but is missing from "Call Cycles", since only calls
    // strictly between start and end are lived through.
    std::string want = "\n* * * * BB:" + bb() + " -- LRA Live Range for 4-byte tn" + n + " -- cycles 0..7 * * * *\n" +
                       "\tTN" + n + " is a PARM REG => reg r3\n" + "\tLR has defining instruction:\n" + ins_text(def) +
                       "\tLR has 1 uses -- the last one is:\n" + ins_text(use) + tn_text(r3) +
                       "\tLR is not live out\n"
                       "\tLR lives through a CALL\n"
                       "\t\tCall Cycles:  2 5\n"
                       "\tLR has a complete definition\n"
                       "\tLR is open\n"
                       "\tLR value has valid image in memory\n"
                       "\tLR value is easy to recompute\n"
                       "\tLR defines (or effectively defs) a PARM_REG TN\n"
                       "\t(forcedreg is TRUE for this LR -- TN" +
                       n +
                       ")\n"
                       "\tLR has a hidden address-update-modification\n"
                       "\tassociated with register 1 => \"r3\" (LR does have a register)\n";
    EXPECT_EQ(traced([&] { Print_LRA_LR(r); }), want);
}

TEST_F(LraDump, FullRecordOfAMomentaryLiveInRange) {
    // Not renumbered afterwards, so the through-a-call flag stays clear and the dump reports no
    // call, although cycles 1 and 4 lie within 0..6.
    LRA_LR *r = range(a, nullptr, nullptr, LLR_LIVE_IN | LLR_LIVE_OUT | LLR_MOMENTARY);
    std::string n = std::to_string(a->TN_number);
    std::string want = "\n* * * * BB:" + bb() + " -- LRA Live Range for 4-byte tn" + n + " -- cycles 0..6 * * * *\n" +
                       "\tno defining instruction (it is live in to the BB)\n"
                       "\tno lastuse instruction (=> no use at all)\n" +
                       tn_text(a) +
                       "\tLR is live out\n"
                       "\tLR does not live through a CALL\n"
                       "\tLR does not yet have complete definition\n"
                       "\tLR is not open\n"
                       "\tLR value does not have a valid image in memory\n"
                       "\tLR value is not easy to recompute\n"
                       "\tLR does not define a PARM_REG TN\n"
                       "\tLR has a \"momentary\" lifetime\n"
                       "\tassociated with register -1 => \"undefined register (# -1)\" (LR does not have a register)\n";
    EXPECT_EQ(traced([&] { Print_LRA_LR(r); }), want);
    // Register 0 is not named.
    r->reg = 0;
    std::string text = traced([&] { Print_LRA_LR(r); });
    // The leading newline and tab matter: for register -1 the same words end the "associated with
    // register" line, so this matches only when that part is left out.
    EXPECT_NE(text.find("\n\t(LR does not have a register)\n"), std::string::npos) << text;
    EXPECT_EQ(traced([&] { Print_LRA_LR(nullptr); }), "Print_LRA_LR: input LR is NULL (BB:" + bb() + ")\n");
}

TEST_F(LraDump, BlockDumpShowsEveryRangeOldestFirst) {
    LRA_LR *first = range(a, i[0], i[3], 0, 3);
    LRA_LR *second = range(b, i[2], i[5], 0, 1);
    // New ranges go to the head of the block's list, so printing first before second tests that
    // the dump runs from the oldest end.
    std::string want = traced([&] {
        Print_LRA_LR(first);
        Print_LRA_LR(second);
    });
    EXPECT_EQ(traced([&] { Print_LRA_LRs(LraBlock::bb); }), want);
}

}  // namespace
