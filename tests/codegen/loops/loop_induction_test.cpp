// Induction variables in process: the add-and-copy pair turned round and sunk (with loads then
// reading the variable itself), stores forwarded to the load right after them under the rule of
// control hsflt, and subtracts of a literal seen as adds of its negation while the loop is
// examined.
#include <gtest/gtest.h>

#include <string>

#include "codegen/loops/loop_internal.h"
#include "codegen/loops/single_bb_loops.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/shared/nest_levels.h"
#include "tests/codegen/loops/loop_fixture.h"

namespace loop_induction_test {

// `*p++` as a front end writes it: q = p; nx = p + 4; p = nx; then the load through q, and the
// test on the new value nx. The pair becomes p = p + 4; nx = p below the load, the load reads p,
// the test reads p, and the loop is counted.
TEST(InductionVars, AddAndCopyTurnedRoundAndSunk) {
    const char *fixture = R"(  formal a type=I4 parm=1
  formal e type=I4 parm=2
  lit k0 value=0
  lit k4 value=4
  tn s def=none
  tn p def=none
  tn q
  tn nx
  tn w
  block B1 entry=f lines=1..1 logif=PRE..DONE cond=8 a=p b=e
    ins s = OP_COPY k0 line=1
    ins p = OP_COPY a line=1
  block PRE lines=2..2 dohead goto=BODY dotail=TAIL
  block BODY lines=3..3 logif=BODY..TAIL cond=8 a=nx b=e
    ins q = OP_COPY p line=3
    ins nx = OP_IADD p k4 line=3
    ins p = OP_COPY nx line=3
    ins w = OP_LOAD q k0 line=3
    ins s = OP_IADD s w line=3
  block TAIL lines=4..4 dotail goto=DONE
  block DONE lines=5..5 return=s
)";
    LoopPassRun run = Run_Loop_Pass(fixture);
    ASSERT_TRUE(run.reached) << run.err;
    EXPECT_EQ(run.after, "B1 IF p u< e ? PRE : DONE\n  s = COPY 0\n  p = COPY a\n"
                         "PRE DOHEAD BODY\n  t1 = ISUB e, p\n  t2 = IADD t1, 3\n  t3 = LSHR t2, 2\n  ctr = COPY t3\n"
                         "BODY/1 IF ctr --bne0 0 ? BODY : TAIL\n  q = COPY p\n  w = LOAD p, 0\n  s = IADD s, w\n"
                         "  p = IADD p, 4\n  nx = COPY p\n"
                         "TAIL DOTAIL DONE\nDONE RETURN s\n");
}

// A store followed at once by a load of the same place: the load takes the stored value. A
// single-precision value counts only when it was just rounded or loaded as a single, unless
// control hsflt says singles are always held as singles. The loop has no guard, so it stays
// uncounted and only the load changes.
TEST(InductionVars, StoredValueForwarded) {
    struct Case {
        const char *what;
        const char *cells;
        const char *option;
        const char *load_line;     // as read
        const char *forwarded;     // after the pass; null when the load stays
    };
    const Case cases[] = {
        {"a single just rounded", "    ins fv = OP_FDTOS d line=3\n    ins st = OP_STORESDOUBLE fv a k0 line=3\n"
                                  "    ins ld = OP_LOADSDOUBLE a k0 line=3\n",
         "-Xhsflt=0", "  ld = LOADSDOUBLE a, 0\n", "  ld = COPY fv\n"},
        {"a single just loaded", "    ins fv = OP_LOADSDOUBLE h k0 line=3\n    ins st = OP_STORESDOUBLE fv a k0 line=3\n"
                                 "    ins ld = OP_LOADSDOUBLE a k0 line=3\n",
         "-Xhsflt=0", "  ld = LOADSDOUBLE a, 0\n", "  ld = COPY fv\n"},
        {"a single from elsewhere", "    ins fv = OP_COPY fx line=3\n    ins st = OP_STORESDOUBLE fv a k0 line=3\n"
                                    "    ins ld = OP_LOADSDOUBLE a k0 line=3\n",
         "-Xhsflt=0", "  ld = LOADSDOUBLE a, 0\n", nullptr},
        {"a single from elsewhere under hsflt 1", "    ins fv = OP_COPY fx line=3\n    ins st = OP_STORESDOUBLE fv a k0 line=3\n"
                                                  "    ins ld = OP_LOADSDOUBLE a k0 line=3\n",
         "-Xhsflt=1", "  ld = LOADSDOUBLE a, 0\n", "  ld = COPY fv\n"},
        {"a word", "    ins ws = OP_STORE i a k0 line=3\n    ins wl = OP_LOAD a k0 line=3\n", "-Xhsflt=0",
         "  wl = LOAD a, 0\n", "  wl = COPY i\n"},
        {"a volatile word", "    ins vs = OP_STORE i a k0 line=3\n    ins vl = OP_LOAD a k0 line=3\n", "-Xhsflt=0",
         "  vl = LOAD a, 0\n", nullptr},
        {"a word at another place", "    ins ws = OP_STORE i a k0 line=3\n    ins wl = OP_LOAD a k4 line=3\n", "-Xhsflt=0",
         "  wl = LOAD a, 4\n", nullptr},
    };
    for (const Case &c : cases) {
        std::string fixture = std::string(R"(  formal a type=I4 parm=1
  formal n type=I4 parm=2
  formal h type=I4 parm=3
  lit k0 value=0
  lit k1 value=1
  lit k4 value=4
  tn i def=none
  tn d size=8 float
  tn fx float
  tn fv float
  tn ld float flags=0x8 xtn=0
  tn st flags=0x10 xtn=0 match=ld
  tn wl flags=0x8 xtn=0
  tn ws flags=0x10 xtn=0 match=wl
  tn vl flags=0x28 xtn=0
  tn vs flags=0x10 xtn=0 match=vl
  block B1 entry=f lines=1..1 goto=PRE
    ins i = OP_COPY k0 line=1
  block PRE lines=2..2 dohead goto=BODY dotail=TAIL
  block BODY lines=3..3 logif=BODY..TAIL cond=4 a=i b=n
)") + c.cells + R"(    ins i = OP_IADD i k1 line=3
  block TAIL lines=4..4 dotail goto=DONE
  block DONE lines=5..5 return=i
)";
        LoopPassRun run = Run_Loop_Pass(fixture, {"-Xmopt=2", c.option});
        ASSERT_TRUE(run.reached) << c.what << "\n" << run.err;
        std::string expected = run.before;
        size_t at = expected.find(c.load_line);
        ASSERT_NE(at, std::string::npos) << c.what << "\n" << expected;
        if (c.forwarded) expected.replace(at, std::string(c.load_line).size(), c.forwarded);
        expected.replace(expected.find("BODY IF"), 4, "BODY/1");
        EXPECT_EQ(run.after, expected) << c.what;
    }
}

// i -= 1 and j += -2: while the loop is examined both are adds of negative literals and the
// records carry those steps; afterwards both are subtracts of the magnitudes again.
TEST(InductionVars, SubtractsAreNegatedAddsWhileExamined) {
    const char *fixture = R"(  formal n type=I4 parm=1
  lit k0 value=0
  lit k1 value=1
  lit km2 value=-2
  tn s def=none
  tn i def=none
  tn j def=none
  block B1 entry=f lines=1..1 logif=PRE..DONE cond=3 a=n b=k0
    ins s = OP_COPY k0 line=1
    ins i = OP_COPY n line=1
    ins j = OP_COPY k0 line=1
  block PRE lines=2..2 dohead goto=BODY dotail=TAIL
  block BODY lines=3..3 logif=BODY..TAIL cond=3 a=i b=k0
    ins s = OP_IADD s i line=3
    ins j = OP_IADD j km2 line=3
    ins i = OP_ISUB i k1 line=3
  block TAIL lines=4..4 dotail goto=DONE
  block DONE lines=5..5 return=s
)";
    std::string during, steps, after;
    LoopPassRun run = Run_Loop_Pass(fixture, {"-Xmopt=2"}, [&] {
        Derive_Nest_Levels();
        Loop_Pass_Begin();
        for (BB *x = First_BB; x; x = x->BB_next) {
            BB *P = Find_Loop(x);
            if (!P) continue;
            Find_Induction_Vars(x);
            during = Loop_Unit_Text();
            for (IV_REC *r = Loop_Pass.records; r; r = r->next)
                steps += std::to_string(r->step->TN_litvalue) + " " +
                         std::to_string(r->update->INSCH_ins->INS_opnd[1]->TN_litvalue) + "\n";
            EXPECT_EQ(Loop_Pass.negated_sub, 1);
            Restore_Negative_Adds(x, P);
        }
        Loop_Pass_End();
    });
    ASSERT_TRUE(run.reached) << run.err;
    const std::string head = "B1 IF n > 0 ? PRE : DONE\n  s = COPY 0\n  i = COPY n\n  j = COPY 0\nPRE DOHEAD BODY\n"
                             "BODY/1 IF i > 0 ? BODY : TAIL\n  s = IADD s, i\n";
    const std::string tail = "TAIL DOTAIL DONE\nDONE RETURN s\n";
    EXPECT_EQ(during, head + "  j = IADD j, -2\n  i = IADD i, -1\n" + tail);
    EXPECT_EQ(steps, "-2 -2\n-1 -1\n");  // j's record first: the walk goes from the last cell up
    EXPECT_EQ(run.after, head + "  j = ISUB j, 2\n  i = ISUB i, 1\n" + tail);
}

}  // namespace loop_induction_test
