// Update-form accesses (numbered switch 46) in process: a pointer walking consecutive slots (the
// variable itself when nothing else reads it), literal displacements reached from the last
// access, one pointer per displacement TN, and the accesses that stay as they are. Switch 47
// keeps the count register out of the picture, but in the test that shows both together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/loops/loop_internal.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/loops/single_bb_loops.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "tests/codegen/loops/loop_fixture.h"

namespace loop_update_forms_test {

// p walks from a towards e in BODY, B1 being the LOGIF preheader (BODY's level set by hand);
// B1's other edge goes to `other`, and `more` adds blocks after DONE.
std::string pointer_walk(const std::string &cells, const std::string &other = "DONE", const std::string &more = "") {
    return R"(  formal a type=I4 parm=1
  formal e type=I4 parm=2
  lit k0 value=0
  lit k4 value=4
  lit k8 value=8
  lit k32000 value=32000
  lit km32000 value=-32000
  tn s def=none
  tn p def=none
  tn w1
  tn w2
  tn w3
  tn c
  tn h size=2
  block B1 entry=f lines=1..1 logif=BODY..)" + other + R"( cond=8 a=p b=e
    ins s = OP_COPY k0 line=1
    ins p = OP_COPY a line=1
  block BODY lines=2..2 logif=BODY..DONE cond=8 a=p b=e
)" + cells + R"(  block DONE lines=3..3 return=s
)" + more;
}

// i is a byte offset into a and b, counted up to n in BODY; st is a step the loop leaves alone.
std::string index_walk(const std::string &cells) {
    return R"(  formal a type=I4 parm=1
  formal b type=I4 parm=2
  formal n type=I4 parm=3
  formal st type=I4 parm=4
  lit k0 value=0
  lit k4 value=4
  tn i def=none
  tn x
  tn y
  tn h size=2
  block B1 entry=f lines=1..1 logif=BODY..DONE cond=4 a=i b=n
    ins i = OP_COPY k0 line=1
  block BODY lines=2..2 logif=BODY..DONE cond=4 a=i b=n
)" + cells + R"(  block DONE lines=3..3 return=i
)";
}

void second_block_one_deeper_then_pass() {
    First_BB->BB_next->BB_nest = 1;
    Process_Single_BB_Loops();
}

std::string without_levels(std::string text) {
    for (size_t at; (at = text.find("/1 ")) != std::string::npos;) text.erase(at, 2);
    return text;
}

TEST(UpdateForms, ThreeShapes) {
    struct Case {
        const char *what;
        std::string fixture;
        std::string expected;  // empty: the unit stays as read
    };
    const Case cases[] = {
        {"one access a slot: the variable walks itself",
         pointer_walk("    ins w1 = OP_LOAD p k0 line=2\n    ins s = OP_IADD s w1 line=2\n    ins p = OP_IADD p k4 line=2\n"),
         "B1 IF p u< t1 ? BODY : DONE\n  s = COPY 0\n  p = COPY a\n  p = ISUB p, 4\n  t1 = ISUB e, 4\n"
         "BODY/1 IF p u< t1 ? BODY : DONE\n  w1 = LOAD_UPDATE p, 4\n  p = ADDR_UPDATE p\n  s = IADD s, w1\n"
         "DONE RETURN s\n  p = IADD p, 4\n"},
        {"a copy reads the variable: the pointer is a TN of its own",
         pointer_walk("    ins c = OP_COPY p line=2\n    ins w1 = OP_LOAD p k0 line=2\n    ins s = OP_IADD s w1 line=2\n"
                      "    ins p = OP_IADD p k4 line=2\n"),
         "B1 IF p u< e ? BODY : DONE\n  s = COPY 0\n  p = COPY a\n  t1 = ISUB p, 4\n"
         "BODY/1 IF p u< e ? BODY : DONE\n  c = COPY p\n  w1 = LOAD_UPDATE t1, 4\n  t1 = ADDR_UPDATE t1\n"
         "  s = IADD s, w1\n  p = IADD p, 4\nDONE RETURN s\n"},
        {"the preheader leaves elsewhere: only the exit would put the variable back",
         pointer_walk("    ins w1 = OP_LOAD p k0 line=2\n    ins s = OP_IADD s w1 line=2\n    ins p = OP_IADD p k4 line=2\n",
                      "OUT", "  block OUT lines=4..4 return=p\n"),
         "B1 IF p u< e ? BODY : OUT\n  s = COPY 0\n  p = COPY a\n  t1 = ISUB p, 4\n"
         "BODY/1 IF p u< e ? BODY : DONE\n  w1 = LOAD_UPDATE t1, 4\n  t1 = ADDR_UPDATE t1\n"
         "  s = IADD s, w1\n  p = IADD p, 4\nDONE RETURN s\nOUT RETURN p\n"},
        {"two slots, the first read twice: the last access of each moves the pointer",
         pointer_walk("    ins w1 = OP_LOAD p k0 line=2\n    ins w2 = OP_LOAD p k0 unique line=2\n"
                      "    ins w3 = OP_LOAD p k4 line=2\n    ins s = OP_IADD s w1 line=2\n    ins p = OP_IADD p k8 line=2\n"),
         "B1 IF p u< t1 ? BODY : DONE\n  s = COPY 0\n  p = COPY a\n  p = ISUB p, 4\n  t1 = ISUB e, 4\n"
         "BODY/1 IF p u< t1 ? BODY : DONE\n  w1 = LOAD p, 4\n  w2 = LOAD_UPDATE p, 4\n  p = ADDR_UPDATE p\n"
         "  w3 = LOAD_UPDATE p, 4\n  p = ADDR_UPDATE p\n  s = IADD s, w1\nDONE RETURN s\n  p = IADD p, 4\n"},
        {"literal displacements out of order: reached from the last access",
         pointer_walk("    ins w1 = OP_LOAD p k4 line=2\n    ins w2 = OP_LOAD p k0 line=2\n    ins s = OP_IADD s w1 line=2\n"
                      "    ins p = OP_IADD p k8 line=2\n"),
         "B1 IF p u< e ? BODY : DONE\n  s = COPY 0\n  p = COPY a\n  t1 = ISUB p, 8\n"
         "BODY/1 IF p u< e ? BODY : DONE\n  w1 = LOAD t1, 12\n  w2 = LOAD_UPDATE t1, 8\n  t1 = ADDR_UPDATE t1\n"
         "  s = IADD s, w1\n  p = IADD p, 8\nDONE RETURN s\n"},
        {"a displacement that would leave 16 bits",
         pointer_walk("    ins w1 = OP_LOAD p k32000 line=2\n    ins w2 = OP_LOAD p km32000 line=2\n"
                      "    ins s = OP_IADD s w1 line=2\n    ins p = OP_IADD p k8 line=2\n"),
         ""},
        {"accesses of two sizes on one pointer",
         pointer_walk("    ins w1 = OP_LOAD p k0 line=2\n    ins h = OP_LOADHALF p k4 line=2\n    ins s = OP_IADD s w1 line=2\n"
                      "    ins p = OP_IADD p k8 line=2\n"),
         ""},
        {"one pointer per displacement TN",
         index_walk("    ins x = OP_LOAD a i line=2\n    ins OP_STORE x b i line=2\n    ins i = OP_IADD i k4 line=2\n"),
         "B1 IF i < n ? BODY : DONE\n  i = COPY 0\n  t1 = IADD i, b\n  t2 = ISUB t1, 4\n  t3 = IADD i, a\n  t4 = ISUB t3, 4\n"
         "BODY/1 IF i < n ? BODY : DONE\n  x = LOAD_UPDATE t4, 4\n  t4 = ADDR_UPDATE t4\n  STORE_UPDATE x, t2, 4\n"
         "  t2 = ADDR_UPDATE t2\n  i = IADD i, 4\nDONE RETURN i\n"},
        {"a step that is a TN",
         index_walk("    ins x = OP_LOAD a i line=2\n    ins i = OP_IADD i st line=2\n"),
         "B1 IF i < n ? BODY : DONE\n  i = COPY 0\n  t1 = IADD i, a\n  t2 = ISUB t1, st\n"
         "BODY/1 IF i < n ? BODY : DONE\n  x = LOAD_UPDATE t2, st\n  t2 = ADDR_UPDATE t2\n  i = IADD i, st\nDONE RETURN i\n"},
        {"literal and TN displacements mixed",
         index_walk("    ins x = OP_LOAD a i line=2\n    ins y = OP_LOAD i k0 line=2\n    ins i = OP_IADD i k4 line=2\n"), ""},
        {"a word and a halfword through TN displacements",
         index_walk("    ins x = OP_LOAD a i line=2\n    ins h = OP_LOADHALF b i line=2\n    ins i = OP_IADD i k4 line=2\n"), ""},
    };
    for (const Case &c : cases) {
        LoopPassRun run = Run_Loop_Pass(c.fixture, {"-Xmopt=2", "-tc46", "-tc47"}, second_block_one_deeper_then_pass);
        ASSERT_TRUE(run.reached) << c.what << "\n" << run.err;
        if (c.expected.empty()) {
            EXPECT_EQ(without_levels(run.after), run.before) << c.what;
        } else {
            EXPECT_EQ(run.after, c.expected) << c.what;
        }
    }
}

// With the count register too: the update form's ADDR_UPDATE is the variable's step, and the
// limit is the TN the pass made for the moved compare (beyond the sets, so looked up).
TEST(UpdateForms, CountedAfterwards) {
    LoopPassRun run = Run_Loop_Pass(
        pointer_walk("    ins w1 = OP_LOAD p k0 line=2\n    ins s = OP_IADD s w1 line=2\n    ins p = OP_IADD p k4 line=2\n"),
        {"-Xmopt=2", "-tc46"}, second_block_one_deeper_then_pass);
    ASSERT_TRUE(run.reached) << run.err;
    EXPECT_EQ(run.after, "B1 IF p u< t1 ? BODY : DONE\n  s = COPY 0\n  p = COPY a\n  p = ISUB p, 4\n  t1 = ISUB e, 4\n"
                         "  t2 = ISUB t1, p\n  t3 = IADD t2, 3\n  t4 = LSHR t3, 2\n  ctr = COPY t4\n"
                         "BODY/1 IF ctr --bne0 0 ? BODY : DONE\n  w1 = LOAD_UPDATE p, 4\n  p = ADDR_UPDATE p\n"
                         "  s = IADD s, w1\nDONE RETURN s\n  p = IADD p, 4\n");
}

// Behind the front end's empty loop head: pointers made for TN displacements leave the variable
// and the limit as the guard saw them, so the loop is still counted; a variable that walks in
// place is moved in the loop head itself, which the guard then no longer speaks for.
TEST(UpdateForms, CountKeptUnlessTheVariableMovesInTheLoopHead) {
    const char *index_loop = R"(  formal a type=I4 parm=1
  formal b type=I4 parm=2
  formal n type=I4 parm=3
  lit k0 value=0
  lit k4 value=4
  tn i def=none
  tn x
  block B1 entry=f lines=1..1 logif=PRE..DONE cond=3 a=n b=k0
    ins i = OP_COPY k0 line=1
  block PRE lines=2..2 dohead goto=BODY dotail=TAIL
  block BODY lines=3..3 logif=BODY..TAIL cond=4 a=i b=n
    ins x = OP_LOAD a i line=3
    ins OP_STORE x b i line=3
    ins i = OP_IADD i k4 line=3
  block TAIL lines=4..4 dotail goto=DONE
  block DONE lines=5..5 return=i
)";
    LoopPassRun run = Run_Loop_Pass(index_loop, {"-Xmopt=2", "-tc46"});
    ASSERT_TRUE(run.reached) << run.err;
    EXPECT_EQ(run.after, "B1 IF n > 0 ? PRE : DONE\n  i = COPY 0\n"
                         "PRE DOHEAD BODY\n  t1 = IADD i, b\n  t2 = ISUB t1, 4\n  t3 = IADD i, a\n  t4 = ISUB t3, 4\n"
                         "  t5 = IADD n, 3\n  t6 = LSHR t5, 2\n  ctr = COPY t6\n"
                         "BODY/1 IF ctr --bne0 0 ? BODY : TAIL\n  x = LOAD_UPDATE t4, 4\n  t4 = ADDR_UPDATE t4\n"
                         "  STORE_UPDATE x, t2, 4\n  t2 = ADDR_UPDATE t2\n  i = IADD i, 4\n"
                         "TAIL DOTAIL DONE\nDONE RETURN i\n");
    const char *walk_in_place = R"(  formal a type=I4 parm=1
  formal e type=I4 parm=2
  lit k0 value=0
  lit k4 value=4
  tn s def=none
  tn p def=none
  tn w1
  block B1 entry=f lines=1..1 logif=PRE..DONE cond=8 a=p b=e
    ins s = OP_COPY k0 line=1
    ins p = OP_COPY a line=1
  block PRE lines=2..2 dohead goto=BODY dotail=TAIL
  block BODY lines=3..3 logif=BODY..TAIL cond=8 a=p b=e
    ins w1 = OP_LOAD p k0 line=3
    ins s = OP_IADD s w1 line=3
    ins p = OP_IADD p k4 line=3
  block TAIL lines=4..4 dotail goto=DONE
  block DONE lines=5..5 return=s
)";
    run = Run_Loop_Pass(walk_in_place, {"-Xmopt=2", "-tc46"});
    ASSERT_TRUE(run.reached) << run.err;
    EXPECT_EQ(run.after, "B1 IF p u< e ? PRE : DONE\n  s = COPY 0\n  p = COPY a\n"
                         "PRE DOHEAD BODY\n  p = ISUB p, 4\n  t1 = ISUB e, 4\n"
                         "BODY/1 IF p u< t1 ? BODY : TAIL\n  w1 = LOAD_UPDATE p, 4\n  p = ADDR_UPDATE p\n  s = IADD s, w1\n"
                         "TAIL DOTAIL DONE\n  p = IADD p, 4\nDONE RETURN s\n");
}

// x := x + c folds into x's own add of a literal only while no later cell has read x and the sum
// stays a 16-bit literal; otherwise the add goes at the end.
TEST(UpdateForms, AddedConstantFoldsOnlyUnread) {
    struct Case {
        const char *cells;
        int32_t c;
        const char *expected;
    };
    const Case cases[] = {
        {"    ins x = OP_IADD y k4 line=1\n", 8, "  x = IADD y, 12\n"},
        {"    ins x = OP_IADD y k4 line=1\n    ins z = OP_COPY x line=1\n", 8,
         "  x = IADD y, 4\n  z = COPY x\n  x = IADD x, 8\n"},
        {"    ins x = OP_IADD y k32000 line=1\n", 8000, "  x = IADD y, 32000\n  x = IADD x, 8000\n"},
        {"    ins x = OP_ISUB y k4 line=1\n", 4, "  x = COPY y\n"},
    };
    for (const Case &c : cases) {
        std::string fixture = std::string("  formal y type=I4 parm=1\n  lit k4 value=4\n  lit k32000 value=32000\n"
                                          "  tn x def=none\n  tn z\n  block B1 entry=f lines=1..1 return=y\n") +
                              c.cells;
        TN *x = nullptr;
        LoopPassRun run = Run_Loop_Pass(fixture, {"-Xmopt=2"}, [&] {
            x = First_BB->BB_firstINSCH->INSCH_ins->INS_TN;
            Make_Any_Int_Sym();
            Append_Add_Const(First_BB, c.c, x, x);
        });
        ASSERT_TRUE(run.reached) << run.err;
        EXPECT_EQ(run.after, std::string("B1 RETURN y\n") + c.expected) << c.cells;
    }
}

}  // namespace loop_update_forms_test
