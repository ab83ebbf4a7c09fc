// alloc_gas: every bound block of the allocation fixtures, printed in output mode with the
// registers the binder gave it, must assemble with powerpc-linux-gnu-as -mppc (after gas-compat)
// without a message; a register of a class that the field does not take fails too, as the
// assembler reads registers as bare numbers. Left out is what only the peephole pass makes real:
// the pseudo-instruction MOP_gprcombine, MOP_ld, MOP_std, markers and displacements beyond 16 bits.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/regalloc/alloc_fixtures_run.h"
#include "tests/support/test_support.h"

namespace {

struct Case {
    const char *fixture;
    std::vector<std::string> words;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.fixture; }

class alloc_gas : public ::testing::TestWithParam<Case> {};

TEST_P(alloc_gas, EveryBoundBlockAssemblesWithoutAMessage) {
    vxtest::require_tool("powerpc-linux-gnu-as");
    const Case &c = GetParam();
    AllocRun run = Run_Alloc_Fixture(Alloc_Fixture_Text(c.fixture), c.words);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // One source per unit: block labels repeat across units.
    std::map<int32_t, std::vector<RecordedBlock>> units;
    size_t real = 0;
    for (const BoundBlock &b : run.blocks) {
        units[b.unit].push_back(b.block);
        for (const RecordedInsn &i : b.block.insns) {
            real += i.real;
            if (!i.class_error.empty()) ADD_FAILURE() << "BB:" << b.block.num << " " << i.out << ": " << i.class_error;
        }
    }
    EXPECT_GT(real, 0u);
    for (const auto &u : units) {
        std::vector<std::string> where;
        std::string source = Gas_Source(u.second, &where);
        EXPECT_EQ(Gas_Messages(source), "") << "unit " << u.first << "\n" << source;
    }
}

const char *const Fixtures[] = {"pressure_general.ir", "pressure_float.ir", "calls.ir", "pairs.ir", "params.ir",
                                "entries.ir", "dead.ir", "selfcopy.ir", "bigframe.ir", "bigframe_spill.ir"};

std::vector<Case> cases() {
    std::vector<Case> all;
    for (const char *f : Fixtures) all.push_back({f, {}});
    // The scaffold's strict binding after scheduling and block optimisation.
    for (const char *f : Fixtures) all.push_back({f, {"-Xmopt=2"}});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, alloc_gas, ::testing::ValuesIn(cases()), [](const ::testing::TestParamInfo<Case> &p) {
    std::string n = p.param.fixture;
    return n.substr(0, n.find('.')) + (p.param.words.empty() ? "_default" : "_mopt2");
});

}  // namespace
