// The unit loop run in-process on fixture files: the cap of control reg that each unit sees at
// global register allocation, the register-usage start-up for files with several units, and
// which units reach that phase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/controls.h"
#include "regalloc/gra.h"
#include "regalloc/ira.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

std::vector<int32_t> seen_reg;

void record_unit() {
    seen_reg.push_back(Ctrl_Int(CTRL_reg));
}

std::string make_ir(const vxtest::TempDir &d, const std::string &fixture) {
    std::string out = d.file(fixture + ".B");
    vxtest::RunResult r = vxtest::run({vxtest::build_dir() + "/tests/support/irwrite/mkir",
                                       std::string(VX_SOURCE_DIR) + "/tests/core/e2e/" + fixture + ".ir", "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    return out;
}

TEST(UnitLoop, RegIsCappedByTheNumberOfUnits) {
    struct Row {
        const char *fixture;
        std::vector<std::string> args;
        std::vector<int32_t> reg_at_gra;  // one per compiled unit
        int32_t ira_units;                // 0: the register-usage records were not started
    };
    // One row per line: a one-unit file runs with reg 1 when reg was above 1 at start-up;
    // with two units reg keeps its value and the records are started for two units.
    const Row rows[] = {
        {"one", {"-Xreg=3"}, {1}, 0},
        {"one", {"-Xreg=1"}, {1}, 0},
        {"one", {"-Xreg=0"}, {0}, 0},
        {"two", {"-Xreg=3", "-tc54"}, {3, 3}, 2},
        {"two", {"-Xreg=3"}, {3}, 2},
    };
    for (const Row &r : rows) {
        vxtest::TempDir d;
        std::string b = make_ir(d, r.fixture);
        InProcess ip;
        seen_reg.clear();
        GRA_Observer = record_unit;
        std::vector<std::string> words{"vxcgen", b};
        words.insert(words.end(), r.args.begin(), r.args.end());
        Argv argv(words);
        CaptureFd out(1);
        int status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
        GRA_Observer = nullptr;
        EXPECT_EQ(status, 0) << r.fixture;
        EXPECT_EQ(seen_reg, r.reg_at_gra) << r.fixture << " " << r.args[0];
        EXPECT_EQ(IRA_Unit_Count, r.ira_units) << r.fixture;
    }
}

}  // namespace
