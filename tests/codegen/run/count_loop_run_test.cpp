// A loop with two literal bounds, compiled at -Xmopt=2: its count is a literal, which reaches the
// count register through a general register (mtctr has no immediate form). Both objects run as
// the C twin under qemu-ppc, and objdump shows the load, the mtctr and the bdnz of each loop.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/codegen/run/run_unit.h"
#include "tests/support/test_support.h"

namespace {

// Both bodies test at the bottom (logif on BODY itself), so they run at least once. That matches
// the twin's top-tested loops only because the literal bounds pass the first test. up10 counts i =
// 0..9, 10 passes; by4 counts 100, 96, ..., 4, which is 25 passes, and leaves at i = 0.
const char *const Fixture = R"(file "lit.c"
sym up10 class=func sclass=defined type=I4
sym by4 class=func sclass=defined type=I4
unit up10 stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  tn ctr dedicated=Ctr_TN
  formal x type=I4 parm=1
  lit k0 value=0
  lit k1 value=1
  lit k3 value=3
  lit k10 value=10
  tn s def=none
  tn i def=none
  tn t
  block B1 entry=up10 lines=1..1 dohead goto=BODY dotail=TAIL
    ins s = OP_COPY x line=1
    ins i = OP_COPY k0 line=1
  block BODY lines=2..2 logif=BODY..TAIL cond=4 a=i b=k10
    ins t = OP_IMPY s k3 line=2
    ins s = OP_IADD t i line=2
    ins i = OP_IADD i k1 line=2
  block TAIL lines=3..3 dotail ivar=i goto=DONE
  block DONE lines=4..4 return=s
unit by4 stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  tn ctr dedicated=Ctr_TN
  formal x type=I4 parm=1
  lit k3 value=3
  lit k4 value=4
  lit k100 value=100
  tn s def=none
  tn i def=none
  tn t
  block B1 entry=by4 lines=1..1 dohead goto=BODY dotail=TAIL
    ins s = OP_COPY x line=1
    ins i = OP_COPY k100 line=1
  block BODY lines=2..2 logif=BODY..TAIL cond=5 a=i b=k3
    ins t = OP_IMPY s k3 line=2
    ins s = OP_IADD t i line=2
    ins i = OP_ISUB i k4 line=2
  block TAIL lines=3..3 dotail ivar=i goto=DONE
  block DONE lines=4..4 return=s
)";

// The same arithmetic in C, under a c_ prefix so that both versions link into one program. A bound
// or step changed here must change in Fixture too.
const char *const Twin = R"C(#include <stdint.h>
int32_t c_up10(int32_t x) { int32_t s = x; for (int32_t i = 0; i < 10; i++) s = s * 3 + i; return s; }
int32_t c_by4(int32_t x) { int32_t s = x; for (int32_t i = 100; i >= 3; i -= 4) s = s * 3 + i; return s; }
)C";

// Runs each routine and its twin on the same five inputs; the limit of k must stay equal to the
// length of xs. Arguments and results travel as uint32_t, so negative values are compared by their
// bits.
const char *const Harness = R"C(#include <stdint.h>
#include <stdio.h>
#include "run_harness.h"
int32_t up10(int32_t), c_up10(int32_t), by4(int32_t), c_by4(int32_t);
int main(void) {
    static const int32_t xs[] = {0, 1, -1, 7, 2147483647};
    char what[64];
    for (int k = 0; k < 5; k++) {
        snprintf(what, sizeof what, "up10(%d)", (int)xs[k]);
        vx_check(what, vx_call("up10", up10, 1, (uint32_t)xs[k]), (uint32_t)c_up10(xs[k]));
        snprintf(what, sizeof what, "by4(%d)", (int)xs[k]);
        vx_check(what, vx_call("by4", by4, 1, (uint32_t)xs[k]), (uint32_t)c_by4(xs[k]));
    }
    return vx_done();
}
)C";

// Per routine of the object, its mnemonics in order.
std::vector<std::pair<std::string, std::vector<std::string>>> routines(const std::string &object) {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    std::string objdump = vxtest::require_tool("powerpc-linux-gnu-objdump");
    // The empty list then stops the test at its size check, so a missing tool can't pass as loops
    // inspected.
    if (objdump.empty()) return out;
    vxtest::RunResult r = vxtest::run({objdump, "-d", object});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 2 && line.compare(line.size() - 2, 2, ">:") == 0) {
            // A routine opens with a line such as "00000000 <up10>:". The 3 takes off '<' and the
            // closing ">:", which leaves "up10".
            out.push_back({line.substr(line.find('<') + 1, line.size() - line.find('<') - 3), {}});
            continue;
        }
        size_t tab = line.find('\t');
        // An instruction line is address, tab, bytes, tab, mnemonic, so the second tab is wanted.
        // Lines with fewer tabs, or ahead of the first routine, are passed over.
        if (out.empty() || tab == std::string::npos || (tab = line.find('\t', tab + 1)) == std::string::npos) continue;
        // A mnemonic without operands, such as blr, has no blank after it; the length is then huge
        // and substr stops at the end of the line.
        out.back().second.push_back(line.substr(tab + 1, line.find_first_of("\t ", tab + 1) - tab - 1));
    }
    return out;
}

TEST(CountLoopRun, LiteralCountThroughAGeneralRegister) {
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("unit.ir"), Fixture);
    vxtest::write_file(dir.file("twin.c"), Twin);
    vxtest::write_file(dir.file("harness.c"), Harness);
    vxtest::RunResult r = vxtest::run({vxtest::build_dir() + "/tests/support/irwrite/mkir", "unit.ir", "-o", "unit.B"}, dir.path);
    // ASSERT rather than EXPECT, since the next step reads the file this one makes.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = vxtest::run({vxtest::bin_path("vxcgen"), "-Xmopt=2", "-b", "unit.B", "-s", "unit.s"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> objects = vxrun::assemble_both(dir.path);
    // Also guards objects[0] below.
    ASSERT_EQ(objects.size(), 2u);
    for (const std::string &object : objects) vxrun::link_and_run(dir.path, dir.path, object, object + ".elf");
    // Each loop: its count loaded into a register, moved to the count register, closed by bdnz.
    auto found = routines(dir.file(objects[0]));
    ASSERT_EQ(found.size(), 2u);
    for (const auto &routine : found) {
        const std::vector<std::string> &m = routine.second;
        int mtctr = 0, bdnz = 0;
        for (size_t i = 0; i < m.size(); i++) {
            if (m[i] == "mtctr") {
                mtctr++;
                // The load must sit directly before the mtctr. The i > 0 test comes first, so a
                // leading mtctr is reported instead of reading before the vector. Counts of 10 and
                // 25 fit li's signed 16-bit immediate.
                EXPECT_TRUE(i > 0 && m[i - 1] == "li") << routine.first;
            }
            bdnz += m[i] == "bdnz";
        }
        // A loop closed by compare and branch has no mtctr and would pass the check above
        // unnoticed; the exact counts catch it.
        EXPECT_EQ(mtctr, 1) << routine.first;
        EXPECT_EQ(bdnz, 1) << routine.first;
    }
}

}  // namespace
