// expand_gas: every block of the expansion fixtures, printed in output mode with the test
// register assignment, must assemble with powerpc-linux-gnu-as -mppc (after gas-compat) without a
// single message: an immediate out of range or an operand in a wrong field is a wrong
// expansion, whatever the trace dump says.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/codegen/expand/expand_cases_generic_rows.h"
#include "tests/codegen/expand/expand_fixtures_run.h"
#include "tests/support/test_support.h"

namespace {

// Runs one fixture and assembles all its blocks.
void expect_fixture_assembles(const std::string &name, const std::vector<std::string> &extra = {}) {
    ExpansionRun run = Run_Fixture_Expansion(Expand_Fixture_Text(name), extra);
    ASSERT_TRUE(run.expanded) << name << " stopped with status " << run.status << ":\n" << run.out << run.err;
    std::vector<std::string> where;
    std::string source = Gas_Source(run.blocks, &where);
    size_t real = 0;
    for (const RecordedBlock &b : run.blocks)
        for (const RecordedInsn &i : b.insns) real += i.real;
    EXPECT_GT(real, 0u) << name;
    std::string messages = Gas_Messages(source);
    EXPECT_EQ(messages, "") << name << "\n" << source;
    // Registers of a class that the field does not take: the assembler reads them as numbers.
    for (const RecordedBlock &b : run.blocks)
        for (const RecordedInsn &i : b.insns) {
            if (i.class_error.empty()) continue;
            ADD_FAILURE() << name + " BB:" + std::to_string(b.num) + " " + i.out + ": " + i.class_error;
        }
}

class expand_gas : public ::testing::TestWithParam<const char *> {};

TEST_P(expand_gas, EveryBlockAssemblesWithoutAMessage) {
    vxtest::require_tool("powerpc-linux-gnu-as");
    expect_fixture_assembles(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, expand_gas,
                         ::testing::Values("arith.ir", "memory.ir", "endings.ir", "compare.ir", "logic.ir",
                                           "literals.ir", "conditions.ir", "compare64.ir", "memory_sf.ir",
                                           "fields.ir", "long.ir", "calls.ir"),
                         [](const ::testing::TestParamInfo<const char *> &p) {
                             std::string n = p.param;
                             return n.substr(0, n.find('.'));
                         });

// Every row of the generic and macro table, all rows in one source; each row's block labels get
// the row's number so that they stay apart.
TEST(expand_gas, EveryGenericAndMacroRowAssemblesWithoutAMessage) {
    vxtest::require_tool("powerpc-linux-gnu-as");
    const std::vector<expand_rows::Row> &rows = expand_rows::Generic_Rows_Table();
    std::string all;
    size_t real = 0;
    for (size_t k = 0; k < rows.size(); k++) {
        ExpansionRun run = Run_Fixture_Expansion(expand_rows::Row_Fixture(rows[k]));
        EXPECT_TRUE(run.expanded) << rows[k].what << ": status " << run.status << "\n" << run.err;
        std::vector<std::string> where;
        std::string source = Gas_Source(run.blocks, &where), renamed;
        std::string prefix = "R" + std::to_string(k);
        for (size_t at = 0, hit; at < source.size(); at = hit + 3) {
            hit = source.find("L..", at);
            if (hit == std::string::npos) {
                renamed += source.substr(at);
                break;
            }
            renamed += source.substr(at, hit - at) + prefix + "L..";
        }
        all += "# " + std::string(rows[k].what) + "\n" + renamed;
        for (const RecordedBlock &b : run.blocks)
            for (const RecordedInsn &i : b.insns) {
                real += i.real;
                if (!i.class_error.empty())
                    ADD_FAILURE() << rows[k].what << ": " << i.out << ": " << i.class_error;
            }
    }
    EXPECT_GT(real, rows.size());
    EXPECT_EQ(Gas_Messages(all), "") << all;
}

}  // namespace
