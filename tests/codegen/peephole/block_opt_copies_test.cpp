// Copy removal on blocks built by hand: each block with the renaming trace it must give and the
// instructions left afterwards, worked out from the rules. Case 1 (the target's uses read the
// source) at once and after its scan, Case 2 (the source's definer writes the target), pair
// copies, the same-TN copy, every refusal, and the call rules with the registers calls change.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "regalloc/shared/ira.h"
#include "tests/codegen/peephole/block_opt_fixture.h"

namespace block_opt_copies_test {

using blockopt::BlockOptTest;
using blockopt::Lines;
using blockopt::PAIR_R3;
using blockopt::R3;
using blockopt::R31;
using blockopt::R5;

// Adds nothing to the shared fixture. It gives these tests a suite name of their own and a type
// that the case builders can take by reference.
struct block_opt_copies : BlockOptTest {};

// One row of a table test. The expected strings name operands by number, and new TNs count up from
// 10 in the order build asks for them, so swapping two tn() calls in a builder changes the strings
// it must match. The fixed registers print as TN3, TN4 and TN5 for r3, r4 and r5, and as TN2 for
// sp.
struct CopyCase {
    const char *what;
    // Takes the fixture as an argument because the table is built once, before the cases run,
    // while the block is filled only after restart().
    std::function<void(block_opt_copies &)> build;
    // The whole trace in order, compared for equality, so an extra or repeated message fails the
    // case just as a lost one does.
    Lines trace;
    // The instructions still in the block after the run, one string for each. A removed copy shows
    // only by the absence of its ori line.
    Lines text;
};

// Builders set this flag by hand, apart from placing a call instruction. The two are independent:
// one case below has a call without the flag, and the same-TN test sets the flag without a call.
constexpr uint32_t CALLS = BLOCK_OPT_CALLS_FLAG;

// Runs a table in order on one fixture. restart() has to come first so that TN numbers begin at 10
// again and nothing is left of the previous block. run() has to come before text(), since it
// changes the block and text() reads the outcome. The checks are EXPECTs, so a failing case does
// not stop those after it, and the scoped trace says which one failed.
void run_cases(block_opt_copies &f, const std::vector<CopyCase> &cases) {
    for (const CopyCase &k : cases) {
        SCOPED_TRACE(k.what);
        f.restart();
        k.build(f);
        EXPECT_EQ(f.run(), k.trace);
        EXPECT_EQ(f.text(), k.text);
    }
}

// One such line appears for each operand renamed, not for each copy, so the number of repeats in
// an expected trace equals the number of reads that changed name.
const char *const Rename_10_To_3 = "<cgr> Renaming operand tn10 to tn3 in BB:1";

// Case 1 keeps the source's name: the copy goes and later reads of the target read the source.
// That holds only while the source's register still has the copied value at the last of those
// reads, and the refusals below each break this in a different way.
TEST_F(block_opt_copies, CaseOneLetsTheTargetsUsesReadTheSource) {
    run_cases(*this, {
        {"at once: the source is defined here and keeps its value",
         [](block_opt_copies &f) {
             // The order of these calls gives a TN10, b TN11 and c TN12, which is how they appear
             // in the expected lines.
             TN *a = f.tn(), *b = f.tn(), *c = f.tn();
             f.start();
             f.op(MOP_ai, a, {f.r4, f.lit(1)});
             f.copy(b, a);
             // Reads b twice in one instruction, so the trace must hold the renaming line twice
             // and both operands must come out as TN10.
             f.op(MOP_a, c, {b, b});
             // The store gives c a reader. Without one the add would be dead and would be dropped
             // from the expected text as well.
             f.store(c, f.sp, 8);
             f.stop();
         },
         {"<cgr> - - Checking copy for removal\t2: ori\tTN11,TN10,0x0", "<cgr> ... trying to rename TN11 to TN10.",
          "<cgr> ... renamed TN11 to TN10 (1).", "<cgr> Renaming operand tn11 to tn10 in BB:1",
          "<cgr> Renaming operand tn11 to tn10 in BB:1"},
         {"addic\tTN10,TN4,0x1", "addc\tTN12,TN10,TN10", "stw\tTN12,0x8(TN2)\t--> $TN9"}},
        {"after its scan: r3 keeps the call's value to the block's end",
         [](block_opt_copies &f) {
             TN *a = f.tn(), *b = f.tn();
             f.start();
             // The call stands before the copy, so it produces the r3 that is copied rather than
             // destroying it. Nothing after the copy writes r3, and the scan can reach the end of
             // the block.
             f.call();
             f.copy(a, f.r3);
             f.op(MOP_ai, b, {a, f.lit(1)});
             f.store(b, f.sp, 8);
             f.stop();
         },
         {"<cgr> - - Checking copy for removal\t2: ori\tTN10,TN3,0x0", "<cgr> ... trying to rename TN10 to TN3.",
          "<cgr> ... renamed TN10 to TN3 (1).", Rename_10_To_3},
         {"bl\tg\t--> $TN9", "addic\tTN11,TN3,0x1", "stw\tTN11,0x8(TN2)\t--> $TN9"}},
        {"the scan ends where r3 is written again, and the target is read after it",
         [](block_opt_copies &f) {
             TN *a = f.tn(), *b = f.tn();
             f.start();
             f.copy(a, f.r3);
             // After this, r3 holds r4+1. If the next add read r3 in place of a, it would compute
             // r4+1+2 instead of the old r3 plus 2.
             f.op(MOP_ai, f.r3, {f.r4, f.lit(1)});
             f.op(MOP_ai, b, {a, f.lit(2)});
             f.store(b, f.sp, 8);
             f.stop();
         },
         {"<cgr> - - Checking copy for removal\t1: ori\tTN10,TN3,0x0", "<cgr> ... trying to rename TN10 to TN3.",
          "<cgr> ... not renamed -- use after def."},
         {"ori\tTN10,TN3,0x0", "addic\tTN3,TN4,0x1", "addic\tTN11,TN10,0x2", "stw\tTN11,0x8(TN2)\t--> $TN9"}},
        {"in a block with calls the scan of a fixed source ends at a call",
         [](block_opt_copies &f) {
             TN *a = f.tn(), *b = f.tn();
             // With the flag set, the call counts as a write of r3, so the read of a behind it is
             // reported as a use after a definition although no instruction names r3 as its
             // result.
             f.bb.BB_flag |= CALLS;
             f.start();
             f.copy(a, f.r3);
             f.call();
             f.op(MOP_ai, b, {a, f.lit(1)});
             f.store(b, f.sp, 8);
             f.stop();
         },
         {"<cgr> - - Checking copy for removal\t1: ori\tTN10,TN3,0x0", "<cgr> ... trying to rename TN10 to TN3.",
          "<cgr> ... not renamed -- use after def."},
         {"ori\tTN10,TN3,0x0", "bl\tg\t--> $TN9", "addic\tTN11,TN10,0x1", "stw\tTN11,0x8(TN2)\t--> $TN9"}},
        {"an address update of the target refuses",
         [](block_opt_copies &f) {
             TN *a = f.tn(), *b = f.tn();
             f.start();
             f.copy(a, f.r3);
             // The update form reads a as its base and also moves that register by 4. The
             // OP_ADDR_UPDATE that follows gives the moved base its name. Were the base renamed to
             // r3, the load would move r3 while the update still spoke of TN10.
             f.load(b, a, 4, MOP_lu);
             f.op(OP_ADDR_UPDATE, a, {a, f.lit(4)});
             f.store(b, a, 0);
             f.stop();
         },
         {"<cgr> - - Checking copy for removal\t1: ori\tTN10,TN3,0x0", "<cgr> ... trying to rename TN10 to TN3.",
          "<cgr> ... not renamed -- addr-update-use"},
         {"ori\tTN10,TN3,0x0", "lwzu\tTN11,0x4(TN10)", "OP_ADDR_UPDATE\tTN10,TN10,0x4",
          "stw\tTN11,0x0(TN10)\t--> $TN9"}},
        // The add is no last definition, yet keeps its name: its value is the base the
        // update moves. Read at once, the copy's target would see the moved base.
        {"a source that an address update moves later is scanned, not read at once",
         [](block_opt_copies &f) {
             TN *a = f.tn(), *b = f.tn(), *c = f.tn();
             f.start();
             f.op(MOP_ai, a, {f.r4, f.lit(0)});
             f.copy(b, a);
             f.load(c, a, 4, MOP_lu);
             f.op(OP_ADDR_UPDATE, a, {a, f.lit(4)});
             // Must store the value from before the update, r4+0. TN10 holds r4+4 by now, so
             // reading it here would store a number too large by 4. That is why the copy stays.
             f.store(b, f.sp, 8);
             f.store(c, f.sp, 12);
             // Reads the moved base, so the address update has a reader and stays in the expected
             // text.
             f.store(a, f.sp, 16);
             f.stop();
         },
         {"<cgr> - - Checking copy for removal\t2: ori\tTN11,TN10,0x0", "<cgr> ... trying to rename TN11 to TN10.",
          "<cgr> ... not renamed -- use after def."},
         {"addic\tTN10,TN4,0x0", "ori\tTN11,TN10,0x0", "lwzu\tTN12,0x4(TN10)", "OP_ADDR_UPDATE\tTN10,TN10,0x4",
          "stw\tTN11,0x8(TN2)\t--> $TN9", "stw\tTN12,0xc(TN2)\t--> $TN9", "stw\tTN10,0x10(TN2)\t--> $TN9"}},
        // The update form moves the register of the name it reads; the address update after it
        // must find the target's value there.
        {"a target that an address update moves later is not read at once",
         [](block_opt_copies &f) {
             TN *a = f.tn(), *b = f.tn(), *c = f.tn();
             f.start();
             f.op(MOP_ai, a, {f.r4, f.lit(0)});
             f.copy(b, a);
             f.load(c, b, 4, MOP_lu);
             // Names TN11 as both the base and the result, and the load before it must have moved
             // that same register. Renaming only the load's base to TN10 would leave TN11 at r4
             // where r4+4 is expected.
             f.op(OP_ADDR_UPDATE, b, {b, f.lit(4)});
             f.store(c, f.sp, 8);
             f.store(b, f.sp, 12);
             f.stop();
         },
         {"<cgr> - - Checking copy for removal\t2: ori\tTN11,TN10,0x0", "<cgr> ... trying to rename TN11 to TN10.",
          "<cgr> ... not renamed -- addr-update-use"},
         {"addic\tTN10,TN4,0x0", "ori\tTN11,TN10,0x0", "lwzu\tTN12,0x4(TN11)", "OP_ADDR_UPDATE\tTN11,TN11,0x4",
          "stw\tTN12,0x8(TN2)\t--> $TN9", "stw\tTN11,0xc(TN2)\t--> $TN9"}},
        {"a literal 0 in operand 0 makes operand 1 the source",
         [](block_opt_copies &f) {
             TN *a = f.tn(), *b = f.tn(), *c = f.tn();
             f.start();
             f.op(MOP_ai, b, {f.r4, f.lit(1)});
             // The source sits in operand 1 here, so the rename must go from TN10 to TN11. Taking
             // operand 0 would pick the literal and end in the refusal shown in the next case.
             f.op(MOP_oril, a, {f.lit(0), b}, CGF_COPY);
             f.op(MOP_ai, c, {a, f.lit(2)});
             f.store(c, f.sp, 8);
             f.stop();
         },
         {"<cgr> - - Checking copy for removal\t2: ori\tTN10,0x0,TN11", "<cgr> ... trying to rename TN10 to TN11.",
          "<cgr> ... renamed TN10 to TN11 (1).", "<cgr> Renaming operand tn10 to tn11 in BB:1"},
         {"addic\tTN11,TN4,0x1", "addic\tTN12,TN11,0x2", "stw\tTN12,0x8(TN2)\t--> $TN9"}},
        {"a literal source",
         [](block_opt_copies &f) {
             TN *a = f.tn();
             f.start();
             // The instruction prints the literal as 0x5, while the trace line names the same
             // operand as TN1. Both spellings are part of the expected output.
             f.op(MOP_oril, a, {f.lit(5), f.lit(0)}, CGF_COPY);
             f.store(a, f.sp, 8);
             f.stop();
         },
         {"<cgr> - - Checking copy for removal\t1: ori\tTN10,0x5,0x0", "<cgr> ... trying to rename TN10 to TN1.",
          "<cgr> ... not renamed -- literal source."},
         {"ori\tTN10,0x5,0x0", "stw\tTN10,0x8(TN2)\t--> $TN9"}},
        {"a copy between register classes is kept without a reason",
         [](block_opt_copies &f) {
             TN *a = f.tn(), *b = f.tn();
             // Only the source gets the float flag, so the two TNs belong to different classes.
             // The expected trace stops after the attempt line: this refusal prints no message,
             // and the list is not cut short.
             a->TN_flags |= TN_FLOAT;
             f.start();
             f.load(a, f.sp, 8, MOP_lfs);
             f.copy(b, a);
             f.store(b, f.sp, 12);
             f.stop();
         },
         {"<cgr> - - Checking copy for removal\t2: ori\tTN11,TN10,0x0", "<cgr> ... trying to rename TN11 to TN10."},
         {"lfs\tTN10,0x8(TN2)", "ori\tTN11,TN10,0x0", "stw\tTN11,0xc(TN2)\t--> $TN9"}},
    });
}

// A final definition live on exit whose register is the source's ends the scan; a two-address
// one that reads the target there decides by which operand reads it.
TEST_F(block_opt_copies, TwoAddressDefinitionAtTheScansEnd) {
    // The row is reached through a const pointer and edited in place, so the change outlives a
    // single block. The old properties are kept here and put back after the loop.
    OPDT *row = const_cast<OPDT *>(Opdt_Row(MOP_rlimi));
    uint32_t saved = row->OPDT_props;
    struct Case {
        const char *what;
        // tied puts the copy's target in operand 3, the one whose register the instruction
        // overwrites. Otherwise the target is operand 0, the value that is rotated and inserted.
        bool tied, commutative;
        Lines last;
        Lines text;
    };
    // x ends up in r3, the source's own register. In an untied operand the target cannot become
    // r3, because r3 must first take b, the value being inserted into, and the copied value would
    // be gone before it is read. In the overwritten operand the sharing is just what a two-address
    // instruction wants, so that copy goes.
    const Case cases[] = {
        {"the target in an untied operand", false, false, {"<cgr> ... not renamed -- 2-addr redef."},
         {"ori\tTN10,TN3,0x0", "rlwimi\tTN12,TN10,0x8,0xff"}},
        {"a commutative row", false, true, {"<cgr> ... not renamed -- 2-addr commute redef."},
         {"ori\tTN10,TN3,0x0", "rlwimi\tTN12,TN10,0x8,0xff"}},
        {"the target only in the overwritten operand", true, false,
         {"<cgr> ... renamed TN10 to TN3 (1).", Rename_10_To_3}, {"rlwimi\tTN12,TN11,0x8,0xff"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        restart();
        // Starts from the saved value in each pass, so the commutative bit set for the second case
        // does not reach the third.
        row->OPDT_props = k.commutative ? saved | BLOCK_OPT_COMMUTATIVE_PROP : saved;
        TN *a = tn(), *b = tn(), *x = tn();
        // Binds x to r3 on exit. This binding, not the name TN12, is what makes the rlwimi a write
        // of the copy's source and ends the scan there.
        live_out(x, R3);
        start();
        copy(a, r3);
        // Operand 3 is not printed in the instruction text. For the tied case the renaming line in
        // the trace is therefore the only sign that it now reads TN3.
        if (k.tied)
            op(MOP_rlimi, x, {b, lit(8), lit(255), a});
        else
            op(MOP_rlimi, x, {a, lit(8), lit(255), b});
        stop();
        // The first two lines are the same for the three cases. Only the verdict, with the
        // renaming line where there is one, comes from the table.
        Lines want = {"<cgr> - - Checking copy for removal\t1: ori\tTN10,TN3,0x0", "<cgr> ... trying to rename TN10 to TN3."};
        want.insert(want.end(), k.last.begin(), k.last.end());
        EXPECT_EQ(run(), want);
        EXPECT_EQ(text(), k.text);
    }
    // The cases that follow a change to the row rely on this: without it the last written
    // properties would stay in the table for later users of the opcode.
    row->OPDT_props = saved;
}

// A copy of a TN to itself looks like a no-op, but the bindings on entry and exit can make it
// stand for a real move between registers, so it may go only when they allow it.
TEST_F(block_opt_copies, SameTnCopyGoesByItsBindings) {
    struct Case {
        bool in, out, calls, removed;
    };
    // Live in but not live out keeps the copy. Live in and out, both in r5, lets it go. Live out
    // alone lets it go without calls and keeps it with the flag set. With neither binding the flag
    // makes no difference.
    const Case cases[] = {
        {false, false, false, true}, {true, false, false, false}, {true, true, false, true},
        {false, true, false, true},  {false, true, true, false},  {false, false, true, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << "in " << k.in << " out " << k.out << " calls " << k.calls);
        restart();
        TN *a = tn(), *b = tn();
        if (k.in) live_in(a, R5);
        if (k.out) live_out(a, R5);
        // Only the flag is set and no call instruction is added, so the differing results come
        // from the flag alone.
        if (k.calls) bb.BB_flag |= CALLS;
        start();
        copy(a, a);
        op(MOP_ai, b, {a, lit(1)});
        store(b, sp, 8);
        stop();
        // A removed same-TN copy has no operand renaming lines, since the readers already use the
        // right name.
        Lines want = {"<cgr> - - Checking copy for removal\t1: ori\tTN10,TN10,0x0", "<cgr> ... trying to rename TN10 to TN10.",
                      k.removed ? "<cgr> ... renamed TN10 to TN10 (same TN)." : "<cgr> ... not renamed -- livein/liveout same TN."};
        EXPECT_EQ(run(), want);
        Lines text_want = {"addic\tTN11,TN10,0x1", "stw\tTN11,0x8(TN2)\t--> $TN9"};
        // A kept copy is still the first instruction, in front of the add that reads it.
        if (!k.removed) text_want.insert(text_want.begin(), "ori\tTN10,TN10,0x0");
        EXPECT_EQ(text(), text_want);
    }
}

// An 8-byte value takes two copies, one for each half, and they must go or stay together. The
// check prints both, under one heading, followed by a single attempt and a single verdict.
TEST_F(block_opt_copies, PairCopiesGoFromTheirFirstInstruction) {
    TN *a = tn(8), *b = tn(8), *s = tn(8);
    start();
    // The low half comes first because addic sets the carry that addze then adds to the high half.
    // The first and second flags give the place in the pair and not the half: in the add the first
    // is low, while in the copy below the first is high.
    op(MOP_ai, a, {s, lit(1)}, CGF_PAIR_FIRST | CGF_RES_LOW | CGF_Low(0));
    op(MOP_addze, a, {s}, CGF_PAIR_SECOND | CGF_RES_HIGH | CGF_High(0));
    copy(b, a, CGF_PAIR_FIRST | CGF_RES_HIGH | CGF_High(0));
    copy(b, a, CGF_PAIR_SECOND | CGF_RES_LOW | CGF_Low(0));
    // Each store reads one half of b, which accounts for the two renaming lines. The halves must
    // survive the rename, TN11H becoming TN10H and TN11L becoming TN10L.
    op(MOP_st, nullptr, {b, sp, lit(0)}, CGF_High(0));
    op(MOP_st, nullptr, {b, sp, lit(4)}, CGF_Low(0));
    stop();
    EXPECT_EQ(run(), (Lines{"<cgr> - - Checking copy for removal\t3: ori\tTN11H,TN10H,0x0",
                            "<cgr>\t\t\t\t4: ori\tTN11L,TN10L,0x0", "<cgr> ... trying to rename TN11 to TN10.",
                            "<cgr> ... renamed TN11 to TN10 (1).", "<cgr> Renaming operand tn11 to tn10 in BB:1",
                            "<cgr> Renaming operand tn11 to tn10 in BB:1"}));
    EXPECT_EQ(text(), (Lines{"addic\tTN10L,TN12L,0x1", "addze\tTN10H,TN12H", "stw\tTN10H,0x0(TN2)\t--> $TN9",
                             "stw\tTN10L,0x4(TN2)\t--> $TN9"}));
}

// Case 2 is tried after Case 1 has not applied, so these traces show two attempts with the names
// swapped. Here the definer writes the target directly, which moves the write of the target up
// from the copy to the definer. Most refusals below come from something that reads or writes r3 in
// that stretch, or from a source still needed in its own register.
TEST_F(block_opt_copies, CaseTwoLetsTheSourcesDefinerWriteTheTarget) {
    // The 2 is the copy's place in the block, so this string fits only builders that put one
    // instruction before the copy. Those with two write their own line with a 3.
    const char *const Check_3_10 = "<cgr> - - Checking copy for removal\t2: ori\tTN3,TN10,0x0";
    const char *const Try_3_10 = "<cgr> ... trying to rename TN3 to TN10.";
    const char *const Case2_10_3 = "<cgr> ... trying to rename TN10 to TN3 (Case 2).";
    run_cases(*this, {
        {"a result into r3",
         [](block_opt_copies &f) {
             TN *a = f.tn();
             f.start();
             // The plain form: one definer, no other reader of a, and r3 untouched in between. No
             // operand renaming line is expected, as no later instruction reads a.
             f.op(MOP_a, a, {f.r4, f.r5});
             f.copy(f.r3, a);
             f.stop();
         },
         {Check_3_10, Try_3_10, Case2_10_3, "<cgr> ... renamed TN10 to TN3 (2)."},
         {"addc\tTN3,TN4,TN5"}},
        {"a load of a radical TN writes r3 itself",
         [](block_opt_copies &f) {
             TN *a = f.tn();
             // This flag is the only difference from the next case, where the same load and copy
             // are refused.
             a->TN_flags |= TN_RADICAL;
             f.start();
             f.load(a, f.sp, 8);
             f.copy(f.r3, a);
             f.stop();
         },
         {Check_3_10, Try_3_10, Case2_10_3, "<cgr> ... renamed TN10 to TN3 (2)."},
         {"lwz\tTN3,0x8(TN2)"}},
        {"a load of a TN that is not radical",
         [](block_opt_copies &f) {
             TN *a = f.tn();
             f.start();
             f.load(a, f.sp, 8);
             f.copy(f.r3, a);
             f.stop();
         },
         {Check_3_10, Try_3_10, Case2_10_3, "<cgr> ... not renamed -- source is non-radical load."},
         {"lwz\tTN10,0x8(TN2)", "ori\tTN3,TN10,0x0"}},
        {"a radical load whose match is not the target's",
         [](block_opt_copies &f) {
             TN *a = f.tn(), *m = f.tn();
             a->TN_flags |= TN_RADICAL;
             // Gives a the match m, which r3 does not share. The load is radical as in the
             // accepted case, so only the differing match can refuse it.
             Gen_XTN(a, m);
             f.start();
             f.load(a, f.sp, 8);
             f.copy(f.r3, a);
             f.stop();
         },
         {Check_3_10, Try_3_10, Case2_10_3, "<cgr> ... not renamed -- src is radical w/ diff match load."},
         {"lwz\tTN10,0x8(TN2)", "ori\tTN3,TN10,0x0"}},
        {"a source from before the block",
         [](block_opt_copies &f) {
             TN *a = f.tn();
             f.live_in(a, R5);
             f.start();
             // Has nothing to do with a. It puts the copy in second place, as the shared check
             // line expects, and shows that an unrelated definition is not taken for the source's.
             f.op(MOP_ai, f.r4, {f.r4, f.lit(1)});
             f.copy(f.r3, a);
             f.stop();
         },
         {Check_3_10, Try_3_10, Case2_10_3, "<cgr> ... not renamed -- no source definition found."},
         {"addic\tTN4,TN4,0x1", "ori\tTN3,TN10,0x0"}},
        // The no-op that opens a call's set-up names the call's value but computes nothing.
        {"the call set-up's no-op is no definer",
         [](block_opt_copies &f) {
             TN *a = f.tn();
             f.start();
             f.op(OP_NOOP_INITCALL, a, {}, CGF_CALL_SEQ);
             f.copy(f.r3, a);
             f.stop();
         },
         {Check_3_10, Try_3_10, Case2_10_3, "<cgr> ... not renamed -- no source definition found."},
         {"OP_NOOP_INITCALL", "ori\tTN3,TN10,0x0"}},
        {"an address update defines the source",
         [](block_opt_copies &f) {
             TN *a = f.tn();
             f.start();
             // Result and base are one register that the update moves, so the result alone cannot
             // be given another name.
             f.op(OP_ADDR_UPDATE, a, {a, f.lit(4)});
             f.copy(f.r3, a);
             f.stop();
         },
         {Check_3_10, Try_3_10, Case2_10_3, "<cgr> ... not renamed -- src is addr-update."},
         {"OP_ADDR_UPDATE\tTN10,TN10,0x4", "ori\tTN3,TN10,0x0"}},
        {"an address update moves the source after the copy",
         [](block_opt_copies &f) {
             TN *a = f.tn(), *b = f.tn();
             f.start();
             f.op(MOP_ai, a, {f.r4, f.lit(0)});
             f.copy(f.r3, a);
             // If the first add wrote r3 and this load used it as its base, r3 would be moved too
             // and would leave the block as r4+4 instead of the copied r4+0.
             f.load(b, a, 4, MOP_lu);
             f.op(OP_ADDR_UPDATE, a, {a, f.lit(4)});
             f.store(b, f.sp, 8);
             f.store(a, f.sp, 12);
             f.stop();
         },
         {Check_3_10, Try_3_10, Case2_10_3, "<cgr> ... not renamed -- src is addr-update."},
         {"addic\tTN10,TN4,0x0", "ori\tTN3,TN10,0x0", "lwzu\tTN11,0x4(TN10)", "OP_ADDR_UPDATE\tTN10,TN10,0x4",
          "stw\tTN11,0x8(TN2)\t--> $TN9", "stw\tTN10,0xc(TN2)\t--> $TN9"}},
        {"a two-address definer reads the target in an operand it does not overwrite",
         [](block_opt_copies &f) {
             TN *a = f.tn(), *b = f.tn();
             f.start();
             // As a two-address instruction it would have to place b in r3 before running, and
             // that would wipe out the r3 it still has to rotate.
             f.op(MOP_rlimi, a, {f.r3, f.lit(8), f.lit(255), b});
             f.copy(f.r3, a);
             f.stop();
         },
         {Check_3_10, Try_3_10, Case2_10_3, "<cgr> ... not renamed -- 2-addr interf."},
         {"rlwimi\tTN10,TN3,0x8,0xff", "ori\tTN3,TN10,0x0"}},
        {"a fixed source",
         [](block_opt_copies &f) {
             TN *a = f.tn();
             f.start();
             // The result belongs in r4 itself. Writing it to r3 instead would leave r4 with its
             // old value, so a fixed source is turned down before the stretch up to the copy
             // matters.
             f.op(MOP_ai, f.r4, {a, f.lit(1)});
             f.copy(f.r3, f.r4);
             f.stop();
         },
         {"<cgr> - - Checking copy for removal\t2: ori\tTN3,TN4,0x0", "<cgr> ... trying to rename TN3 to TN4.",
          "<cgr> ... trying to rename TN4 to TN3 (Case 2).", "<cgr> ... not renamed -- conditions not met."},
         {"addic\tTN4,TN10,0x1", "ori\tTN3,TN4,0x0"}},
        {"a source whose last definition is live on exit",
         [](block_opt_copies &f) {
             TN *a = f.tn();
             // The sum has to be in r31 when the block ends, so its definer cannot be moved to r3.
             f.live_out(a, R31);
             f.start();
             f.op(MOP_a, a, {f.r4, f.r5});
             f.copy(f.r3, a);
             f.stop();
         },
         {Check_3_10, Try_3_10, Case2_10_3, "<cgr> ... not renamed -- conditions not met."},
         {"addc\tTN10,TN4,TN5", "ori\tTN3,TN10,0x0"}},
        {"a two-address definer reads a register pair holding r3",
         [](block_opt_copies &f) {
             TN *a = f.tn(), *b = f.tn();
             // The pair TN has its own number, TN12, yet it covers r3. The clash must be found by
             // comparing registers, because comparing TNs would show no reading of r3.
             TN *p = f.fixed(PAIR_R3);
             f.start();
             f.op(MOP_rlimi, a, {p, f.lit(8), f.lit(255), b});
             f.copy(f.r3, a);
             f.stop();
         },
         {Check_3_10, Try_3_10, Case2_10_3, "<cgr> ... not renamed -- 2-addr parmreg interf."},
         {"rlwimi\tTN10,TN12,0x8,0xff", "ori\tTN3,TN10,0x0"}},
        {"a call between the definer and the copy changes r3",
         [](block_opt_copies &f) {
             TN *a = f.tn();
             f.bb.BB_flag |= CALLS;
             f.start();
             f.op(MOP_a, a, {f.r4, f.r5});
             // If the add wrote r3, the call would change it before the copy's point, and the sum
             // would be lost.
             f.call();
             f.copy(f.r3, a);
             f.stop();
         },
         {"<cgr> - - Checking copy for removal\t3: ori\tTN3,TN10,0x0", Try_3_10, Case2_10_3,
          "<cgr> ... not renamed -- call uses target."},
         {"addc\tTN10,TN4,TN5", "bl\tg\t--> $TN9", "ori\tTN3,TN10,0x0"}},
        {"r3 is read between the definer and the copy",
         [](block_opt_copies &f) {
             TN *a = f.tn(), *b = f.tn();
             f.start();
             f.op(MOP_a, a, {f.r4, f.r5});
             // Needs the r3 from before the copy. With the definer writing r3 first, it would
             // compute r4+r5+1 instead.
             f.op(MOP_ai, b, {f.r3, f.lit(1)});
             f.copy(f.r3, a);
             f.store(b, f.sp, 8);
             f.stop();
         },
         {"<cgr> - - Checking copy for removal\t3: ori\tTN3,TN10,0x0", Try_3_10, Case2_10_3,
          "<cgr> ... not renamed -- use of target."},
         {"addc\tTN10,TN4,TN5", "addic\tTN11,TN3,0x1", "ori\tTN3,TN10,0x0", "stw\tTN11,0x8(TN2)\t--> $TN9"}},
        {"a value that arrives in r3 is read between the definer and the copy",
         [](block_opt_copies &f) {
             TN *a = f.tn(), *b = f.tn(), *e = f.tn();
             // The same clash as in the case before, but hidden behind a name: e is TN12 and
             // reaches the block in r3. It is refused by register and has its own message.
             f.live_in(e, R3);
             f.start();
             f.op(MOP_a, a, {f.r4, f.r5});
             f.op(MOP_ai, b, {e, f.lit(1)});
             f.copy(f.r3, a);
             f.store(b, f.sp, 8);
             f.stop();
         },
         {"<cgr> - - Checking copy for removal\t3: ori\tTN3,TN10,0x0", Try_3_10, Case2_10_3,
          "<cgr> ... not renamed -- PARMREG use of target."},
         {"addc\tTN10,TN4,TN5", "addic\tTN11,TN12,0x1", "ori\tTN3,TN10,0x0", "stw\tTN11,0x8(TN2)\t--> $TN9"}},
        {"the source is read after a call that follows the copy",
         [](block_opt_copies &f) {
             TN *a = f.tn(), *b = f.tn();
             f.bb.BB_flag |= CALLS;
             f.start();
             f.op(MOP_a, a, {f.r4, f.r5});
             f.copy(f.r3, a);
             f.call();
             // Case 2 would make this read r3 as well, and by then the call has changed it. In
             // TN10 the sum outlives the call.
             f.op(MOP_ai, b, {a, f.lit(1)});
             f.store(b, f.sp, 8);
             f.stop();
         },
         {Check_3_10, Try_3_10, Case2_10_3, "<cgr> ... not renamed -- dedicated targ, and src used after call."},
         {"addc\tTN10,TN4,TN5", "ori\tTN3,TN10,0x0", "bl\tg\t--> $TN9", "addic\tTN11,TN10,0x1",
          "stw\tTN11,0x8(TN2)\t--> $TN9"}},
        {"r3 is written between the copy and the source's last reader",
         [](block_opt_copies &f) {
             TN *a = f.tn(), *b = f.tn();
             f.start();
             f.op(MOP_a, a, {f.r4, f.r5});
             f.copy(f.r3, a);
             // Puts r4+1 in r3 while a still has a reader below. Renamed, that reader would add 2
             // to r4+1 rather than to r4+r5. This refusal prints a second trace line with the
             // offending definition.
             f.op(MOP_ai, f.r3, {f.r4, f.lit(1)});
             f.op(MOP_ai, b, {a, f.lit(2)});
             f.store(b, f.sp, 8);
             f.stop();
         },
         {Check_3_10, Try_3_10, Case2_10_3, "<cgr> ... not renamed -- dedicated targ interferes with later def.",
          "       Later def is:\taddic\tTN3,TN4,0x1"},
         {"addc\tTN10,TN4,TN5", "ori\tTN3,TN10,0x0", "addic\tTN3,TN4,0x1", "addic\tTN11,TN10,0x2",
          "stw\tTN11,0x8(TN2)\t--> $TN9"}},
        // The definer would write r3 and the add would write it again before the copy's point.
        {"r3 is written between the definer and the copy",
         [](block_opt_copies &f) {
             TN *a = f.tn();
             f.start();
             f.op(MOP_a, a, {f.r4, f.r5});
             f.op(MOP_ai, f.r3, {f.r4, f.lit(1)});
             f.copy(f.r3, a);
             f.stop();
         },
         {"<cgr> - - Checking copy for removal\t3: ori\tTN3,TN10,0x0", Try_3_10, Case2_10_3,
          "<cgr> ... not renamed -- target written before copy."},
         {"addc\tTN10,TN4,TN5", "addic\tTN3,TN4,0x1", "ori\tTN3,TN10,0x0"}},
    });
}

// A copy into a TN live on exit that is its last definition goes only by Case 2: the definer
// becomes the target's last definition, and later readers of the source read the target.
TEST_F(block_opt_copies, CaseTwoDefinerTakesTheLastDefinition) {
    // Numbers are a TN10, t TN11 and u TN12. Unlike r3 in the cases above, the target here is an
    // ordinary TN, tied to a register only by its exit binding.
    TN *a = tn(), *t = tn(), *u = tn();
    live_out(t, R31);
    start();
    // The instruction's address is kept so that the maps can be checked against it afterwards: the
    // add must be the same instruction with a new result.
    CGINS *add = op(MOP_a, a, {r4, r5});
    copy(t, a);
    // Reads the source after the copy, so it has to follow the definer to TN11. This gives the one
    // operand renaming line.
    op(MOP_ai, u, {a, lit(1)});
    store(u, sp, 8);
    stop();
    EXPECT_EQ(run(), (Lines{"<cgr> - - Checking copy for removal\t2: ori\tTN11,TN10,0x0",
                            "<cgr> ... trying to rename TN11 to TN10.", "<cgr> ... trying to rename TN10 to TN11 (Case 2).",
                            "<cgr> ... renamed TN10 to TN11 (2).", "<cgr> Renaming operand tn10 to tn11 in BB:1"}));
    EXPECT_EQ(text(), (Lines{"addc\tTN11,TN4,TN5", "addic\tTN12,TN11,0x1", "stw\tTN12,0x8(TN2)\t--> $TN9"}));
    // The text cannot show the maps. The removed copy was the last definition of t, so t's entries
    // must now lead to the add, and a, which no instruction defines any longer, must have no copy
    // entry.
    EXPECT_EQ(Def_Map_Get(t->TN_number), add);
    EXPECT_EQ(Copy_Map_Get(t->TN_number), add);
    EXPECT_EQ(Copy_Map_Get(a->TN_number), nullptr);
}

// A call between the definer and a copy into a TN live on exit in a register: with reg 1 the
// call-preserved set decides, with reg 2 the registers the call is said to use, which are
// every volatile register until interprocedural records exist.
TEST_F(block_opt_copies, CallRuleOfATargetLiveOnExit) {
    struct Case {
        int32_t reg_control;
        int16_t reg;
        bool refused;
    };
    // The two settings reach their answer by different routes but agree here: r5 is volatile and
    // does not survive a call, while r31 is preserved.
    const Case cases[] = {{1, R5, true}, {1, R31, false}, {2, R5, true}, {2, R31, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << "reg " << k.reg_control << " row " << k.reg);
        restart();
        // Set after restart() and before run(), so the setting applies to this row's block.
        Set_Control_Value(CTRL_reg, k.reg_control);
        TN *a = tn(), *t = tn();
        live_out(t, k.reg);
        bb.BB_flag |= CALLS;
        start();
        op(MOP_a, a, {r4, r5});
        call();
        // Removing this copy makes t hold its value across the call. In r31 the sum is still there
        // afterwards, in r5 it is not.
        copy(t, a);
        stop();
        Lines want = {"<cgr> - - Checking copy for removal\t3: ori\tTN11,TN10,0x0", "<cgr> ... trying to rename TN11 to TN10.",
                      "<cgr> ... trying to rename TN10 to TN11 (Case 2).",
                      k.refused ? "<cgr> ... not renamed -- call uses target." : "<cgr> ... renamed TN10 to TN11 (2)."};
        EXPECT_EQ(run(), want);
        if (k.refused)
            EXPECT_EQ(text(), (Lines{"addc\tTN10,TN4,TN5", "bl\tg\t--> $TN9", "ori\tTN11,TN10,0x0"}));
        else
            EXPECT_EQ(text(), (Lines{"addc\tTN11,TN4,TN5", "bl\tg\t--> $TN9"}));
    }
}

// A source that comes into the block in a register: in a block with calls, Case 1's scan ends at
// a call that changes that register, by the call-preserved set with reg 1 and by the registers
// the call is said to use with reg 2.
TEST_F(block_opt_copies, CallRuleOfASourceFromBeforeTheBlock) {
    struct Case {
        int32_t reg_control;
        int16_t reg;
        bool ends;
    };
    const Case cases[] = {{1, R5, true}, {1, R31, false}, {2, R5, true}, {2, R31, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << "reg " << k.reg_control << " row " << k.reg);
        restart();
        Set_Control_Value(CTRL_reg, k.reg_control);
        TN *a = tn(), *b = tn(), *c = tn();
        // a is no fixed TN, so only its entry binding tells which register the call would have to
        // leave alone.
        live_in(a, k.reg);
        bb.BB_flag |= CALLS;
        start();
        copy(b, a);
        call();
        // The read lies behind the call. If the scan ends at the call, this becomes a use after a
        // definition and the copy stays; if it goes on, the read changes from TN11 to TN10.
        op(MOP_ai, c, {b, lit(1)});
        store(c, sp, 8);
        stop();
        Lines want = {"<cgr> - - Checking copy for removal\t1: ori\tTN11,TN10,0x0", "<cgr> ... trying to rename TN11 to TN10."};
        if (k.ends) {
            want.push_back("<cgr> ... not renamed -- use after def.");
        } else {
            want.push_back("<cgr> ... renamed TN11 to TN10 (1).");
            want.push_back("<cgr> Renaming operand tn11 to tn10 in BB:1");
        }
        EXPECT_EQ(run(), want);
        if (k.ends)
            EXPECT_EQ(text(), (Lines{"ori\tTN11,TN10,0x0", "bl\tg\t--> $TN9", "addic\tTN12,TN11,0x1",
                                     "stw\tTN12,0x8(TN2)\t--> $TN9"}));
        else
            EXPECT_EQ(text(), (Lines{"bl\tg\t--> $TN9", "addic\tTN12,TN10,0x1", "stw\tTN12,0x8(TN2)\t--> $TN9"}));
    }
}

// Tests the helper on its own, on single instructions and without running the pass. It decides
// which operand the rename works with, so a wrong choice would merge the wrong TNs.
TEST_F(block_opt_copies, CopySourceTn) {
    TN *t = tn(), *z = tn(), *z8 = tn(8);
    // The zero TNs are known by identity with these two globals, one for each size, so any fresh
    // TN can play the part.
    Zero_TN = z;
    Zero_I8_TN = z8;
    struct Case {
        const char *what;
        std::vector<TN *> opnds;
        TN *source;
    };
    // Operand 0 is passed over only when it is zero and operand 1 offers a real TN. With a literal
    // 0 in second place the zero TN itself is the source, and with a single operand there is no
    // second one to look at.
    const Case cases[] = {
        {"operand 0", {t, lit(0)}, t},
        {"a literal 0 first", {lit(0), t}, t},
        {"the zero TN first", {z, t}, t},
        {"the 8-byte zero TN first", {z8, t}, t},
        {"the zero TN and a literal 0", {z, lit(0)}, z},
        {"one operand", {t}, t},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(Copy_Source_TN(op(MOP_oril, tn(), k.opnds, CGF_COPY)), k.source);
    }
}

// Copy removal is on when sched is set, or when reg is set and trace kind 17 has 0x40; trace
// word -3 bit 0x10 turns it off. Dead operations and renaming do not depend on it.
TEST_F(block_opt_copies, CopyRemovalSwitches) {
    struct Case {
        int32_t sched, reg, bit40, td10;
        bool copies_go;
    };
    // The rows try sched alone, reg with the 0x40 bit, each of those two without the other, and at
    // last all switches on together with the bit that turns removal off, which wins.
    const Case cases[] = {{1, 0, 0, 0, true}, {0, 1, 1, 0, true}, {0, 1, 0, 0, false},
                          {0, 0, 1, 0, false}, {1, 1, 1, 1, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << "sched " << k.sched << " reg " << k.reg << " 0x40 " << k.bit40
                                          << " -td0x10 " << k.td10);
        restart();
        Set_Control_Value(CTRL_sched, k.sched);
        Set_Control_Value(CTRL_reg, k.reg);
        // The third row expects no removal with reg set and this bit clear, so it depends on
        // restart() clearing the trace word that the second row set.
        if (k.bit40) Set_Trace(17, 0x40);
        if (k.td10) Set_Trace(TK_WORD3, 0x10);
        TN *a = tn(), *b = tn(), *c = tn(), *d = tn();
        start();
        op(MOP_ai, a, {r4, lit(1)});
        copy(b, a);
        // d has no reader, so this add is missing from both expected texts, whether or not copies
        // are removed.
        op(MOP_ai, d, {r4, lit(2)});  // dead
        op(MOP_ai, c, {b, lit(3)});
        // c is written twice, and the first value ends here. In both texts that first definition
        // and its reader get the new name TN14, while the last definition keeps TN12.
        op(MOP_ai, c, {c, lit(4)});
        store(c, sp, 8);
        stop();
        run();
        // The trace is not compared here. The two texts differ only in the ori line and in whether
        // the next add reads TN10 or TN11.
        if (k.copies_go)
            EXPECT_EQ(text(), (Lines{"addic\tTN10,TN4,0x1", "addic\tTN14,TN10,0x3", "addic\tTN12,TN14,0x4",
                                     "stw\tTN12,0x8(TN2)\t--> $TN9"}));
        else
            EXPECT_EQ(text(), (Lines{"addic\tTN10,TN4,0x1", "ori\tTN11,TN10,0x0", "addic\tTN14,TN11,0x3",
                                     "addic\tTN12,TN14,0x4", "stw\tTN12,0x8(TN2)\t--> $TN9"}));
    }
}

}  // namespace block_opt_copies_test
