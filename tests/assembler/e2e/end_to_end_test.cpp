// Programs built with vxcasm and the GNU tools and run under qemu-ppc: programs written for
// vxcasm alone (one of them the demo's example), linked by GNU ld, and routines called from a
// C harness compiled by GCC. Every test runs once per row of assembler options in kOptionRows.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

struct OptionRow {
    const char *name;                  // the test-name suffix
    std::vector<std::string> options;  // extra vxcasm options
};

// Every program is built and run again with each row's options; debug information must not
// change what the program does.
const OptionRow kOptionRows[] = {
    {"plain", {}},
    {"g", {"-g"}},
};

void PrintTo(const OptionRow &row, std::ostream *os) { *os << row.name; }

std::string fixture(const std::string &name) { return std::string(VX_E2E_DIR) + "/" + name; }

class EndToEnd : public ::testing::TestWithParam<OptionRow> {
protected:
    vxtest::TempDir dir;

    // Assembles SOURCE with vxcasm into OBJECT; vxcasm must say nothing at all.
    void assemble(const std::string &source, const std::string &object) {
        std::vector<std::string> argv = {vxtest::bin_path("vxcasm")};
        for (const std::string &o : GetParam().options) argv.push_back(o);
        argv.insert(argv.end(), {"-o", dir.file(object), source});
        vxtest::RunResult r = vxtest::run(argv, dir.path);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out + r.err, "");
    }
};

// Programs of their own, linked by GNU ld alone: the test's program and the demo's example.
struct Program {
    const char *source;  // under the source tree
    const char *out;     // what it writes
    int status;          // its exit status
};
const Program kPrograms[] = {
    {"tests/assembler/e2e/standalone.s", "pass 1 of 3\npass 2 of 3\npass 3 of 3\n", 42},
    {"examples/squares.s", "The squares of 1 to 10:\n1 4 9 16 25 36 49 64 81 100\n", 0},
};

TEST_P(EndToEnd, StandaloneProgramsWriteTheirTextAndExitStatus) {
    std::string ld = vxtest::require_tool("powerpc-linux-gnu-ld");
    std::string qemu = vxtest::require_tool("qemu-ppc");
    ASSERT_FALSE(ld.empty() || qemu.empty());
    for (const Program &p : kPrograms) {
        SCOPED_TRACE(p.source);
        ASSERT_NO_FATAL_FAILURE(assemble(std::string(VX_SOURCE_DIR) + "/" + p.source, "prog.obj"));
        vxtest::RunResult link = vxtest::run({ld, "-o", "prog", "prog.obj"}, dir.path);
        ASSERT_EQ(link.status, 0) << link.err;
        EXPECT_EQ(link.out + link.err, "");
        vxtest::RunResult r = vxtest::run({qemu, "./prog"}, dir.path, "", {}, 30);
        EXPECT_EQ(r.out, p.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, p.status);
    }
}

TEST_P(EndToEnd, RoutinesCalledFromCReturnWhatCComputes) {
    std::string gcc = vxtest::require_tool("powerpc-linux-gnu-gcc");
    std::string qemu = vxtest::require_tool("qemu-ppc");
    ASSERT_FALSE(gcc.empty() || qemu.empty());
    ASSERT_NO_FATAL_FAILURE(assemble(fixture("routines.s"), "routines.obj"));
    // The harness checks every result itself; a link warning (a flag or ABI clash between the
    // objects) counts as a failure too.
    vxtest::RunResult build = vxtest::run({gcc, "-O2", "-ffp-contract=off", "-static", "-Wl,-z,noexecstack",
                                           "-o", "harness", fixture("harness.c"), "routines.obj"},
                                          dir.path, "", {}, 120);
    ASSERT_EQ(build.status, 0) << build.err;
    EXPECT_EQ(build.out + build.err, "");
    vxtest::RunResult r = vxtest::run({qemu, "./harness"}, dir.path, "", {}, 30);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("MISMATCH"), std::string::npos) << r.out;
    ASSERT_GE(r.out.size(), 10u);
    EXPECT_EQ(r.out.substr(r.out.size() - 10), "all equal\n") << r.out;
    // One line per case of the harness's tables: 7 mix, 5 scan, 4 walk, 10 horner, 1 scale, 1 summary.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 28) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Vxcasm, EndToEnd, ::testing::ValuesIn(kOptionRows),
                         [](const ::testing::TestParamInfo<OptionRow> &info) { return std::string(info.param.name); });

}  // namespace
