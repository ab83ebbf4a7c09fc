// The save and restore check on small hand-written functions assembled by GNU as: each row
// breaks one rule (or none) and must give exactly its problems, so that a pass of the check on
// generated code means something.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/codegen/run/run_save_check.h"
#include "tests/support/test_support.h"

namespace {

struct Row {
    const char *name;
    const char *body;  // function f (and maybe g), GNU as with register names
    std::vector<std::string> problems;
    std::set<std::string> closed = {};  // routines that may leave registers to their callers
};

const Row kRows[] = {
    {"kept_and_restored",
     "f: stwu r1,-32(r1)\n mflr r0\n stw r0,36(r1)\n mfcr r12\n stw r12,8(r1)\n stw r30,24(r1)\n stw r31,28(r1)\n"
     " stfd f14,16(r1)\n mr r30,r3\n li r31,1\n fmr f14,f1\n cmpw cr3,r3,r4\n bl .+4\n bl g\n b L1\n"
     "L1: lwz r12,8(r1)\n mtcrf 0x10,r12\n lfd f14,16(r1)\n lwz r30,24(r1)\n lwz r31,28(r1)\n lwz r0,36(r1)\n"
     " mtlr r0\n addi r1,r1,32\n blr\ng: blr\n",
     {}},
    {"large_frame_through_r11",
     "f: mr r11,r1\n lis r0,-1\n ori r0,r0,0\n stwux r1,r1,r0\n stw r31,-4(r11)\n li r31,3\n"
     " lwz r11,0(r1)\n lwz r31,-4(r11)\n mr r1,r11\n blr\n",
     {}},
    {"never_saved",
     "f: stwu r1,-16(r1)\n li r30,5\n addi r1,r1,16\n blr\n",
     {"f: r30 written before it is saved", "f: r30 not restored (return at c)"}},
    {"restored_after_the_pop",
     "f: stwu r1,-16(r1)\n stw r31,12(r1)\n li r31,5\n addi r1,r1,16\n lwz r31,-4(r1)\n blr\n",
     {"f: r31 restored after the stack pointer moves up (return at 14)"}},
    {"one_return_of_two_forgets",
     "f: stwu r1,-16(r1)\n stw r31,12(r1)\n li r31,5\n cmpwi r3,0\n beq L2\n lwz r31,12(r1)\n"
     " addi r1,r1,16\n blr\nL2: addi r1,r1,16\n blr\n",
     {"f: r31 not restored (return at 24)"}},
    {"call_without_link_register",
     "f: stwu r1,-16(r1)\n bl g\n addi r1,r1,16\n blr\ng: blr\n",
     {"f: calls at 4 without saving the link register first", "f: link register not restored (return at c)"}},
    {"float_and_condition_fields",
     "f: fadd f20,f1,f2\n cmpw cr2,r3,r4\n crset 4*cr4+eq\n blr\n",
     {"f: f20 written before it is saved", "f: cr2-cr4 written before the condition register is saved",
      "f: f20 not restored (return at c)", "f: condition register not restored (return at c)"}},
    {"dedicated_registers",
     "f: addi r2,r2,4\n li r13,0\n stwu r1,-16(r1)\n blr\n",
     {"f: writes r2", "f: writes r13", "f: stack pointer not moved back (return at c)"}},
    // A CLOSED routine g writes r30 and r31 without saving them; f, its only caller, keeps them.
    {"closed_callee_kept_by_its_caller",
     "f: stwu r1,-16(r1)\n mflr r0\n stw r0,20(r1)\n stw r30,8(r1)\n stw r31,12(r1)\n bl g\n"
     " lwz r30,8(r1)\n lwz r31,12(r1)\n lwz r0,20(r1)\n mtlr r0\n addi r1,r1,16\n blr\n"
     "g: li r30,1\n li r31,2\n add r3,r30,r31\n blr\n",
     {},
     {"g"}},
    // The caller keeps r30 only: r31 stays g's problem, and so does everything without the rule.
    {"closed_callee_caller_forgets_one",
     "f: stwu r1,-16(r1)\n mflr r0\n stw r0,20(r1)\n stw r30,8(r1)\n bl g\n"
     " lwz r30,8(r1)\n lwz r0,20(r1)\n mtlr r0\n addi r1,r1,16\n blr\n"
     "g: li r30,1\n li r31,2\n add r3,r30,r31\n blr\n",
     {"g: r31 written before it is saved", "g: r31 not restored (return at 34)"},
     {"g"}},
    // A save after the call, or a restore missing on a return, keeps nothing.
    {"closed_callee_saved_too_late",
     "f: stwu r1,-16(r1)\n mflr r0\n stw r0,20(r1)\n bl g\n stw r30,8(r1)\n"
     " lwz r30,8(r1)\n lwz r0,20(r1)\n mtlr r0\n addi r1,r1,16\n blr\n"
     "g: li r30,1\n blr\n",
     {"g: r30 written before it is saved", "g: r30 not restored (return at 2c)"},
     {"g"}},
    // h leaves r30 to g, CLOSED too, which passes it on to f, which keeps it.
    {"closed_chain",
     "f: stwu r1,-16(r1)\n mflr r0\n stw r0,20(r1)\n stw r30,8(r1)\n bl g\n"
     " lwz r30,8(r1)\n lwz r0,20(r1)\n mtlr r0\n addi r1,r1,16\n blr\n"
     "g: stwu r1,-16(r1)\n mflr r0\n stw r0,20(r1)\n bl h\n lwz r0,20(r1)\n mtlr r0\n addi r1,r1,16\n blr\n"
     "h: li r30,1\n blr\n",
     {},
     {"g", "h"}},
    // A CLOSED routine nobody calls by name may be reached through a pointer: not excused.
    {"closed_without_callers",
     "f: blr\ng: li r30,1\n blr\n",
     {"g: r30 written before it is saved", "g: r30 not restored (return at 8)"},
     {"g"}},
};

void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

class SaveCheck : public ::testing::TestWithParam<Row> {};

TEST_P(SaveCheck, GivesExactlyTheRowsProblems) {
    std::string as = vxtest::require_tool("powerpc-linux-gnu-as");
    ASSERT_FALSE(as.empty());
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("f.s"), std::string(GetParam().body));
    vxtest::RunResult r = vxtest::run({as, "-mregnames", "-o", "f.o", "f.s"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(vxrun::check_object_save_restore(dir.file("f.o"), {"f", "g", "h"}, GetParam().closed), GetParam().problems);
}

INSTANTIATE_TEST_SUITE_P(Rows, SaveCheck, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

}  // namespace
