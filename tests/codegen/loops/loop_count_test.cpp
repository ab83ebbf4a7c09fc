// Counted loops on the count register, read from fixtures and rewritten in process at -Xmopt=2,
// where the front end's loop markers give the levels. One table of one-block loops (steps,
// directions, swapped and inclusive tests, literal bounds, the guard that a loop with a variable
// bound needs, what must stay as it is), then the multi-block forms, the LOGIF preheader, the
// count register's definition and the refusals that protect the pass from odd units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/loops/single_bb_loops.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/unit/tn.h"
#include "regalloc/shared/nest_levels.h"
#include "tests/codegen/loops/loop_fixture.h"

namespace loop_count_test {

// The unit's print without the levels the pass derived, to compare with the unit as read.
std::string without_levels(std::string text) {
    for (size_t at; (at = text.find("/1 ")) != std::string::npos;) text.erase(at, 2);
    return text;
}

// for-loop shape: B1 sets s and i and ends in `guard` (the front end's test before the loop, or a
// plain GOTO), PRE is the empty loop head, BODY adds i to s, runs `extra` and `update`, and tests
// `test`; TAIL closes the loop. Literals kN have the value N (km1 = -1, kmax = 2^31 - 1).
std::string one_block(const std::string &init, const std::string &guard, const std::string &update,
                      const std::string &test, const std::string &b1_extra = "", const std::string &extra = "") {
    return R"(  formal n type=I4 parm=1
  formal m type=I4 parm=2
  lit k0 value=0
  lit k1 value=1
  lit k3 value=3
  lit k4 value=4
  lit k5 value=5
  lit k8 value=8
  lit k10 value=10
  lit k100 value=100
  lit k65536 value=65536
  lit km1 value=-1
  lit kmax value=2147483647
  tn s def=none
  tn i def=none
  tn q
  block B1 entry=f lines=1..1 )" +
           guard + R"(
    ins s = OP_COPY k0 line=1
    ins i = OP_COPY )" +
           init + " line=1\n" + b1_extra + R"(  block PRE lines=2..2 dohead goto=BODY dotail=TAIL
  block BODY lines=3..3 logif=BODY..TAIL )" +
           test + R"(
    ins s = OP_IADD s i line=3
)" + extra + "    ins i = " +
           update + R"( line=3
  block TAIL lines=4..4 dotail ivar=i goto=DONE
  block DONE lines=5..5 return=s
)";
}

// The print of that shape: B1's ending and start value, PRE's cells, BODY's ending and update.
std::string one_block_text(const std::string &guard, const std::string &init, const std::string &pre,
                           const std::string &test, const std::string &update, const std::string &b1_extra = "",
                           const std::string &extra = "") {
    return "B1 " + guard + "\n  s = COPY 0\n  i = COPY " + init + "\n" + b1_extra + "PRE DOHEAD BODY\n" + pre +
           "BODY/1 " + test + "\n  s = IADD s, i\n" + extra + "  i = " + update + "\nTAIL DOTAIL DONE\nDONE RETURN s\n";
}

const char *const Guard_N_Pos = "logif=PRE..DONE cond=3 a=n b=k0";
const char *const Guard_N_Pos_Text = "IF n > 0 ? PRE : DONE";
const char *const Counted = "IF ctr --bne0 0 ? BODY : TAIL";

TEST(CountLoops, OneBlockLoops) {
    struct Case {
        const char *what;
        std::string fixture;
        std::string expected;  // empty: the unit stays as read
    };
    const Case cases[] = {
        {"from the literal 0 below n: the count is n itself",
         one_block("k0", Guard_N_Pos, "OP_IADD i k1", "cond=4 a=i b=n"),
         one_block_text(Guard_N_Pos_Text, "0", "  ctr = COPY n\n", Counted, "IADD i, 1")},
        {"up by 8: the bias folds into the literal start, a shift by 3",
         one_block("k0", Guard_N_Pos, "OP_IADD i k8", "cond=4 a=i b=n"),
         one_block_text(Guard_N_Pos_Text, "0", "  t1 = IADD n, 7\n  t2 = LSHR t1, 3\n  ctr = COPY t2\n", Counted,
                        "IADD i, 8")},
        {"a step of 3 is no power of two", one_block("k0", Guard_N_Pos, "OP_IADD i k3", "cond=4 a=i b=n"), ""},
        {"a step beyond 32,767", one_block("k0", Guard_N_Pos, "OP_IADD i k65536", "cond=4 a=i b=n"), ""},
        {"swapped: n > i counts i up", one_block("k0", Guard_N_Pos, "OP_IADD i k1", "cond=3 a=n b=i"),
         one_block_text(Guard_N_Pos_Text, "0", "  ctr = COPY n\n", Counted, "IADD i, 1")},
        {"inclusive: i <= n from 0 absorbs the one into the start",
         one_block("k0", "logif=PRE..DONE cond=5 a=n b=k0", "OP_IADD i k1", "cond=6 a=i b=n"),
         one_block_text("IF n >= 0 ? PRE : DONE", "0", "  t1 = IADD n, 1\n  ctr = COPY t1\n", Counted, "IADD i, 1")},
        {"down by 4 with >=: ((start - limit) >> 2) + 1, the subtract back after the pass",
         one_block("m", "logif=PRE..DONE cond=5 a=m b=n", "OP_ISUB i k4", "cond=5 a=i b=n"),
         one_block_text("IF m >= n ? PRE : DONE", "m",
                        "  t1 = ISUB i, n\n  t2 = LSHR t1, 2\n  t3 = IADD t2, 1\n  ctr = COPY t3\n", Counted,
                        "ISUB i, 4")},
        {"a guarded while: the guard tests i itself", one_block("m", "logif=PRE..DONE cond=4 a=i b=n", "OP_IADD i k1", "cond=4 a=i b=n"),
         one_block_text("IF i < n ? PRE : DONE", "m", "  t1 = ISUB n, i\n  ctr = COPY t1\n", Counted, "IADD i, 1")},
        {"the guard's inverse on its false edge",
         one_block("m", "logif=DONE..PRE cond=5 a=i b=n", "OP_IADD i k1", "cond=4 a=i b=n"),
         one_block_text("IF i >= n ? DONE : PRE", "m", "  t1 = ISUB n, i\n  ctr = COPY t1\n", Counted, "IADD i, 1")},
        {"a do-while with a variable bound has no guard", one_block("k0", "goto=PRE", "OP_IADD i k1", "cond=4 a=i b=n"), ""},
        {"a guard that lets i == n in", one_block("m", "logif=PRE..DONE cond=6 a=i b=n", "OP_IADD i k1", "cond=4 a=i b=n"), ""},
        {"the guard's start is written after its copy into i",
         one_block("m", "logif=PRE..DONE cond=4 a=m b=n", "OP_IADD i k1", "cond=4 a=i b=n", "    ins m = OP_IADD m k1 line=1\n"),
         ""},
        {"two literal bounds need no guard", one_block("k0", "goto=PRE", "OP_IADD i k1", "cond=4 a=i b=k10"),
         one_block_text("GOTO PRE", "0", "  ctr = COPY 10\n", Counted, "IADD i, 1")},
        {"literal bounds up by 4: (10 + 3) >> 2", one_block("k0", "goto=PRE", "OP_IADD i k4", "cond=4 a=i b=k10"),
         one_block_text("GOTO PRE", "0", "  ctr = COPY 3\n", Counted, "IADD i, 4")},
        {"literal bounds, hi below lo", one_block("k10", "goto=PRE", "OP_IADD i k1", "cond=4 a=i b=k5"), ""},
        {"literal bounds that meet: the body runs once, a count of 0 would not",
         one_block("k5", "goto=PRE", "OP_IADD i k1", "cond=4 a=i b=k5"), ""},
        {"a literal count beyond 2^31 - 1", one_block("k0", "goto=PRE", "OP_IADD i k1", "cond=8 a=i b=km1"), ""},
        {"a literal start down by 4 takes the bias",
         one_block("k100", "logif=PRE..DONE cond=3 a=i b=n", "OP_ISUB i k4", "cond=3 a=i b=n"),
         one_block_text("IF i > n ? PRE : DONE", "100", "  t1 = ILDLIT 103\n  t2 = ISUB t1, n\n  t3 = LSHR t2, 2\n  ctr = COPY t3\n",
                        Counted, "ISUB i, 4")},
        {"a literal start that cannot take the bias keeps its add",
         one_block("kmax", "logif=PRE..DONE cond=3 a=i b=n", "OP_ISUB i k4", "cond=3 a=i b=n"),
         one_block_text("IF i > n ? PRE : DONE", "2147483647",
                        "  t1 = ILDLIT 2147483647\n  t2 = ISUB t1, n\n  t3 = IADD t2, 3\n  t4 = LSHR t3, 2\n  ctr = COPY t4\n",
                        Counted, "ISUB i, 4")},
        {"a limit written inside the loop",
         one_block("k0", Guard_N_Pos, "OP_IADD i k1", "cond=4 a=i b=n", "", "    ins n = OP_LSHR n k1 line=3\n"), ""},
        {"a call in the loop", one_block("k0", Guard_N_Pos, "OP_IADD i k1", "cond=4 a=i b=n", "", "    call g() line=3\n"), ""},
        {"the limit is written above a cell without a machine row",
         one_block("k0", Guard_N_Pos, "OP_IADD i k1", "cond=4 a=i b=n", "",
                   "    ins n = OP_IADD n k1 line=3\n    ins q = OP_IMOD i k3 line=3\n"),
         ""},
    };
    for (const Case &c : cases) {
        LoopPassRun run = Run_Loop_Pass(c.fixture);
        ASSERT_TRUE(run.reached) << c.what << "\n" << run.err;
        if (c.expected.empty()) {
            EXPECT_EQ(without_levels(run.after), run.before) << c.what;
        } else {
            EXPECT_EQ(run.after, c.expected) << c.what;
        }
    }
}

// L tests i's low bit and skips ODD on even i; J closes the loop. `odd_end` is ODD's ending,
// `odd_extra` more of its cells, `j_flags` J's flags.
std::string multi_block(const std::string &odd_end = "goto=J", const std::string &j_flags = "",
                        const std::string &odd_extra = "") {
    return R"(  formal n type=I4 parm=1
  lit k0 value=0
  lit k1 value=1
  tn s def=none
  tn i def=none
  tn r
  block B1 entry=f lines=1..1 logif=PRE..DONE cond=3 a=n b=k0
    ins s = OP_COPY k0 line=1
    ins i = OP_COPY k0 line=1
  block PRE lines=2..2 dohead goto=L dotail=TAIL
  block L lines=3..3 logif=ODD..J cond=1 a=r b=k0
    ins r = OP_BAND i k1 line=3
  block ODD lines=4..4 )" +
           odd_end + R"(
    ins s = OP_IADD s i line=4
)" + odd_extra + R"(  block J lines=5..5 logif=L..TAIL cond=4 a=i b=n )" +
           j_flags + R"(
    ins i = OP_IADD i k1 line=5
  block TAIL lines=6..6 dotail ivar=i goto=DONE
  block DONE lines=7..7 return=s
)";
}

TEST(CountLoops, MultiBlockLoops) {
    LoopPassRun run = Run_Loop_Pass(multi_block());
    ASSERT_TRUE(run.reached) << run.err;
    EXPECT_EQ(run.after, "B1 IF n > 0 ? PRE : DONE\n  s = COPY 0\n  i = COPY 0\n"
                         "PRE DOHEAD L\n  ctr = COPY n\n"
                         "L/1 IF r == 0 ? ODD : J\n  r = BAND i, 1\n"
                         "ODD/1 GOTO J\n  s = IADD s, i\n"
                         "J/1 IF ctr --bne0 0 ? L : TAIL\n  i = IADD i, 1\n"
                         "TAIL DOTAIL DONE\nDONE RETURN s\n");
    // A block of the loop that ends VARGOTO, one marked kept (flag bit 10), or one that calls,
    // keeps the loop.
    for (const std::string &fixture : {multi_block("vargoto=r targets=J"), multi_block("goto=J", "flags=0x400"),
                                       multi_block("goto=J", "", "    call g() line=4\n")}) {
        run = Run_Loop_Pass(fixture);
        ASSERT_TRUE(run.reached) << run.err;
        EXPECT_EQ(without_levels(run.after), run.before);
    }
}

// v = w + 1 at the top of the loop and w = v at the bottom: w carries the variable, and the test
// on v counts w. With w moved by 2 on its own instead, v = w + 1 tells nothing of v's step (a
// count of n, as if v moved by 1, would be wrong).
TEST(CountLoops, VariableCarriedThroughACopy) {
    auto fixture = [](const std::string &j_cell) {
        return R"(  formal n type=I4 parm=1
  lit k0 value=0
  lit k1 value=1
  lit k2 value=2
  tn s def=none
  tn w def=none
  tn v def=none
  tn r
  block B1 entry=f lines=1..1 logif=PRE..DONE cond=3 a=n b=k0
    ins s = OP_COPY k0 line=1
    ins w = OP_COPY k0 line=1
    ins v = OP_COPY k0 line=1
  block PRE lines=2..2 dohead goto=L dotail=TAIL
  block L lines=3..3 logif=ODD..J cond=1 a=r b=k0
    ins v = OP_IADD w k1 line=3
    ins r = OP_BAND v k1 line=3
  block ODD lines=4..4 goto=J
    ins s = OP_IADD s v line=4
  block J lines=5..5 logif=L..TAIL cond=4 a=v b=n
    ins )" + j_cell +
               R"( line=5
  block TAIL lines=6..6 dotail goto=DONE
  block DONE lines=7..7 return=s
)";
    };
    LoopPassRun run = Run_Loop_Pass(fixture("w = OP_COPY v"));
    ASSERT_TRUE(run.reached) << run.err;
    EXPECT_EQ(run.after, "B1 IF n > 0 ? PRE : DONE\n  s = COPY 0\n  w = COPY 0\n  v = COPY 0\n"
                         "PRE DOHEAD L\n  ctr = COPY n\n"
                         "L/1 IF r == 0 ? ODD : J\n  v = IADD w, 1\n  r = BAND v, 1\n"
                         "ODD/1 GOTO J\n  s = IADD s, v\n"
                         "J/1 IF ctr --bne0 0 ? L : TAIL\n  w = COPY v\n"
                         "TAIL DOTAIL DONE\nDONE RETURN s\n");
    run = Run_Loop_Pass(fixture("w = OP_IADD w k2"));
    ASSERT_TRUE(run.reached) << run.err;
    EXPECT_EQ(without_levels(run.after), run.before);
}

// A LOGIF that leads one level deeper into the loop is the preheader itself, and its own test is
// the guard. The levels are set by hand here: the markers have no such preheader.
TEST(CountLoops, LogifPreheaderIsItsOwnGuard) {
    const char *fixture = R"(  formal n type=I4 parm=1
  lit k0 value=0
  lit k1 value=1
  tn s def=none
  tn i def=none
  block B1 entry=f lines=1..1 logif=BODY..DONE cond=3 a=n b=k0
    ins s = OP_COPY k0 line=1
    ins i = OP_COPY k0 line=1
  block BODY lines=2..2 logif=BODY..DONE cond=4 a=i b=n
    ins s = OP_IADD s i line=2
    ins i = OP_IADD i k1 line=2
  block DONE lines=3..3 return=s
)";
    LoopPassRun run = Run_Loop_Pass(fixture, {"-Xmopt=2"}, [] {
        First_BB->BB_next->BB_nest = 1;
        Process_Single_BB_Loops();
    });
    ASSERT_TRUE(run.reached) << run.err;
    EXPECT_EQ(run.after, "B1 IF n > 0 ? BODY : DONE\n  s = COPY 0\n  i = COPY 0\n  ctr = COPY n\n"
                         "BODY/1 IF ctr --bne0 0 ? BODY : DONE\n  s = IADD s, i\n  i = IADD i, 1\n"
                         "DONE RETURN s\n");
}

// The count register is defined by the copy of the only converted loop; with two, by none.
TEST(CountLoops, CountRegisterDefinition) {
    const std::string loop = one_block("k0", Guard_N_Pos, "OP_IADD i k1", "cond=4 a=i b=n");
    std::string second = loop;
    second.replace(second.find("block DONE lines=5..5 return=s"), std::string::npos,
                   R"(block G2 lines=5..5 logif=PRE2..DONE cond=3 a=n b=k0
    ins i = OP_COPY k0 line=5
  block PRE2 lines=6..6 dohead goto=BODY2 dotail=TAIL2
  block BODY2 lines=7..7 logif=BODY2..TAIL2 cond=4 a=i b=n
    ins s = OP_IADD s i line=7
    ins i = OP_IADD i k1 line=7
  block TAIL2 lines=8..8 dotail goto=DONE
  block DONE lines=9..9 return=s
)");
    second.replace(second.find("dotail ivar=i goto=DONE"), 23, "dotail ivar=i goto=G2");
    for (int loops : {1, 2}) {
        const INS *def = nullptr;
        int32_t copies = 0;
        LoopPassRun run = Run_Loop_Pass(loops == 1 ? loop : second, {"-Xmopt=2"}, [&] {
            Derive_Nest_Levels();
            Process_Single_BB_Loops();
            def = Ctr_TN->TN_def;
            for (BB *bb = First_BB; bb; bb = bb->BB_next)
                if (bb->BB_lastINSCH && bb->BB_lastINSCH->INSCH_ins->INS_TN == Ctr_TN) {
                    copies++;
                    if (loops == 1) {
                        EXPECT_EQ(def, bb->BB_lastINSCH->INSCH_ins);
                    }
                }
        });
        ASSERT_TRUE(run.reached) << run.err;
        EXPECT_EQ(copies, loops);
        if (loops == 2) {
            EXPECT_EQ(def, nullptr);
        }
    }
}

TEST(CountLoops, UnitsTheCountRegisterCannotServe) {
    const std::string loop = one_block("k0", Guard_N_Pos, "OP_IADD i k1", "cond=4 a=i b=n");
    // No count register named by the front end.
    std::string no_ctr = std::string(Loop_Head) + loop;
    no_ctr.erase(no_ctr.find("  tn ctr dedicated=Ctr_TN\n"), 26);
    // A latch without a false target, and one at the end of the chain.
    std::string no_exit = loop;
    no_exit.replace(no_exit.find("logif=BODY..TAIL"), 16, "logif=BODY..none");
    const char *last = R"(  formal n type=I4 parm=1
  lit k0 value=0
  lit k1 value=1
  tn i def=none
  block B1 entry=f lines=1..1 logif=PRE..DONE cond=3 a=n b=k0
    ins i = OP_COPY k0 line=1
  block DONE lines=2..2 return=i
  block PRE lines=3..3 dohead goto=BODY dotail=DONE
  block BODY lines=4..4 logif=BODY..none cond=4 a=i b=n
    ins i = OP_IADD i k1 line=4
)";
    // (Building the flow lists drops TAIL, which nothing reaches without the false target.)
    for (const std::string &fixture : {no_ctr, no_exit, std::string(last)})
        for (const std::vector<std::string> &options : {std::vector<std::string>{"-Xmopt=2"}, {"-Xmopt=2", "-tc46"}}) {
            LoopPassRun run = Run_Loop_Pass(fixture, options);
            ASSERT_TRUE(run.reached) << fixture << "\n" << run.err;
            EXPECT_EQ(run.after.find("ctr"), std::string::npos) << run.after;
            EXPECT_NE(run.after.find("IF i < n ? BODY : "), std::string::npos) << run.after;
        }
}

// The pass itself derives no levels: a loop whose blocks have level 0 stays as it is at every
// level, and a level given to a block is left alone.
TEST(CountLoops, PassDerivesNoLevels) {
    const std::string loop = one_block("k0", Guard_N_Pos, "OP_IADD i k1", "cond=4 a=i b=n");
    LoopPassRun run = Run_Loop_Pass(loop, {"-Xmopt=1"});
    ASSERT_TRUE(run.reached) << run.err;
    EXPECT_EQ(run.after, run.before);
    run = Run_Loop_Pass(loop, {"-Xmopt=2"}, [] { Process_Single_BB_Loops(); });
    ASSERT_TRUE(run.reached) << run.err;
    EXPECT_EQ(run.after, run.before);
    run = Run_Loop_Pass(loop, {"-Xmopt=2"}, [] {
        BB *last = First_BB;
        while (last->BB_next) last = last->BB_next;
        last->BB_nest = 2;
        Process_Single_BB_Loops();
    });
    ASSERT_TRUE(run.reached) << run.err;
    std::string kept = run.before;
    kept.replace(kept.find("DONE RETURN"), 4, "DONE/2");
    EXPECT_EQ(run.after, kept);
}

}  // namespace loop_count_test
