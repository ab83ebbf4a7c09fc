// The object comparison on pairs of small sources assembled by GNU as: equal objects, a branch
// to a global routine of the same section resolved in one and relocated in the other (equal),
// and one difference of each kind, reported by section, offset or relocation row.
#include <gtest/gtest.h>

#include <string>

#include "tests/codegen/run/run_objects.h"
#include "tests/support/test_support.h"

namespace {

struct Row {
    const char *name;
    const char *a, *b;  // the two sources
    const char *diff;   // what compare_objects says
};

const Row kRows[] = {
    {"equal", ".globl f\nf: li 3,1\nblr\n.data\n.long 5\n", ".globl f\nf: li 3,1\nblr\n.data\n.long 5\n", ""},
    {"global_branch_relocated_in_one",
     ".globl f\nf: bl g\nblr\n.globl g\ng: blr\n", ".globl f\nf: bl .Lg\nblr\n.globl g\ng:\n.Lg: blr\n", ""},
    {"field_under_a_shared_relocation", ".text\nf: blr\n.data\n.long f+4\n", ".text\nf: blr\n.data\n.long 0x1234\n.reloc 0, R_PPC_ADDR32, .text+4\n", ""},
    {"bytes", ".globl f\nf: li 3,1\nblr\n", ".globl f\nf: li 3,2\nblr\n", "section .text: bytes differ from offset 0x3\n"},
    {"data_size", ".globl f\nf: blr\n.data\n.long 5\n", ".globl f\nf: blr\n.data\n.long 5, 6\n",
     "section .data: PROGBITS size 0x4 against PROGBITS size 0x8\n"},
    {"only_one_section", ".globl f\nf: blr\n.section .rodata\n.long 1\n", ".globl f\nf: blr\n",
     "section .rodata only in A\n"},
    {"relocation", ".globl f\nf: lis 3,x@ha\nla 3,x@l(3)\nblr\n", ".globl f\nf: lis 3,x@ha\nla 3,x+4@l(3)\nblr\n",
     "relocation .text 00000006 R_PPC_ADDR16_LO x+0 against .text 00000006 R_PPC_ADDR16_LO x+4\n"},
};

void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

class CompareObjects : public ::testing::TestWithParam<Row> {};

TEST_P(CompareObjects, ReportsExactlyTheDifferences) {
    std::string as = vxtest::require_tool("powerpc-linux-gnu-as");
    ASSERT_FALSE(as.empty());
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("a.s"), GetParam().a);
    vxtest::write_file(dir.file("b.s"), GetParam().b);
    for (const char *name : {"a", "b"}) {
        vxtest::RunResult r = vxtest::run({as, "-o", std::string(name) + ".o", std::string(name) + ".s"}, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::string diff = vxrun::compare_objects(dir.file("a.o"), dir.file("b.o"));
    for (size_t at; (at = diff.find(dir.file("a.o"))) != std::string::npos;) diff.replace(at, dir.file("a.o").size(), "A");
    EXPECT_EQ(diff, GetParam().diff);
}

INSTANTIATE_TEST_SUITE_P(Rows, CompareObjects, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

}  // namespace
