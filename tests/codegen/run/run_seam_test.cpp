// Two further passes over the run table's fixtures. Seam: each fixture compiled inside this
// process with the record-form step switched on for every block (and control xopt 1, so the
// bit tests fold too); its objects from both assemblers agree and run as the twin, and objdump
// shows the record forms that replaced compares with 0. Reg1Tc31: vxcgen -Xreg=1 -tc31, which
// leaves out the late constant pass that -Xreg=1 runs, runs as the twin as well.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/peephole/peephole.h"
#include "tests/codegen/run/run_build.h"
#include "tests/codegen/run/run_unit.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

// The record-form step for every block while it lives.
struct RecordFormEverywhere {
    RecordFormEverywhere() { Peep_Record_Form_Every_Block = 1; }
    ~RecordFormEverywhere() { Peep_Record_Form_Every_Block = 0; }
};

// vxcgen on DIR/unit.B inside this process, run from DIR (where no "UCSI_LIST" lies); returns the
// exit status and what it wrote to the standard streams.
int vxcgen_in_process(const std::string &dir, const std::vector<std::string> &options, std::string *printed) {
    std::vector<std::string> words = {"vxcgen"};
    words.insert(words.end(), options.begin(), options.end());
    words.insert(words.end(), {"-s", "unit.s", "-d", "unit.D", "unit.B"});
    char here[4096];
    if (!getcwd(here, sizeof here) || chdir(dir.c_str()) != 0) return -1;
    int status;
    {
        InProcess ip;
        CaptureFd out(1), err(2);
        Argv argv(words);
        status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
        *printed = out.text() + err.text();
    }
    if (chdir(here) != 0) return -1;
    return status;
}

// The mnemonics of OBJECT's code that end in '.', as objdump writes them without the simplified
// forms.
std::set<std::string> record_mnemonics(const std::string &object) {
    std::set<std::string> seen;
    std::string objdump = vxtest::require_tool("powerpc-linux-gnu-objdump");
    if (objdump.empty()) return seen;
    vxtest::RunResult r = vxtest::run({objdump, "-d", "-M", "raw", object});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // "  addr:\tbytes \tmnemonic\toperands"
        size_t tab = line.find('\t');
        if (tab == std::string::npos || (tab = line.find('\t', tab + 1)) == std::string::npos) continue;
        std::string mnemonic = line.substr(tab + 1, line.find_first_of("\t ", tab + 1) - tab - 1);
        if (!mnemonic.empty() && mnemonic.back() == '.') seen.insert(mnemonic);
    }
    return seen;
}

class RecordFormRun : public ::testing::TestWithParam<std::string> {
protected:
    vxtest::TempDir dir;
    std::string fixture_dir = vxrun::source_dir() + "/fixtures/" + GetParam();

    void SetUp() override {
        vxtest::RunResult ir = vxtest::run({vxtest::build_dir() + "/tests/support/irwrite/mkir",
                                            fixture_dir + "/" + GetParam() + ".ir", "-o", "unit.B"},
                                           dir.path);
        ASSERT_EQ(ir.status, 0) << ir.out << ir.err;
    }

    // Both objects of unit.s run as the twin and print alike; returns the vxcasm object's name.
    std::string assemble_and_run() {
        std::vector<std::string> objects = vxrun::assemble_both(dir.path);
        if (objects.empty()) return "";
        // The sanitizer tree's compile-only groups stop once both assemblers have read the unit:
        // linking and running are the optimised tree's.
        if (getenv("VX_RUN_COMPILE_ONLY")) return dir.file(objects[0]);
        std::string vx = vxrun::link_and_run(dir.path, fixture_dir, objects[0], "unit-vx");
        std::string gas = vxrun::link_and_run(dir.path, fixture_dir, objects[1], "unit-gas");
        EXPECT_NE(vx.find("called:"), std::string::npos) << vx;
        EXPECT_EQ(vx, gas) << "the vxcasm and GNU as objects print differently";
        return dir.file(objects[0]);
    }
};

TEST_P(RecordFormRun, Seam) {
    std::string printed;
    {
        RecordFormEverywhere seam;
        ASSERT_EQ(vxcgen_in_process(dir.path, {"-Xxopt=1"}, &printed), 0) << printed;
    }
    EXPECT_EQ(printed, "");
    std::string object = assemble_and_run();
    if (GetParam() != "recforms" || object.empty()) return;
    // The fixture written for the step: its compares with 0 went to these record forms.
    std::set<std::string> seen = record_mnemonics(object);
    for (const char *want : {"and.", "subfc.", "or.", "xor.", "rlwinm.", "mullw.", "neg.", "addic.", "nor.", "addc.",
                             "andc.", "srawi.", "extsh.", "andi."})
        EXPECT_TRUE(seen.count(want)) << want << " missing from objdump of the seam's object";
    // Without the step the same unit keeps its compares: the record forms came from it.
    std::string plain;
    ASSERT_EQ(vxcgen_in_process(dir.path, {"-Xxopt=1"}, &plain), 0) << plain;
    std::vector<std::string> objects = vxrun::assemble_both(dir.path);
    ASSERT_FALSE(objects.empty());
    std::set<std::string> without = record_mnemonics(dir.file(objects[0]));
    EXPECT_EQ(without, (std::set<std::string>{"andi."}));
}

TEST_P(RecordFormRun, Reg1Tc31) {
    vxtest::RunResult gen =
        vxtest::run({vxtest::bin_path("vxcgen"), "-Xreg=1", "-tc31", "-s", "unit.s", "unit.B"}, dir.path);
    ASSERT_EQ(gen.status, 0) << gen.out << gen.err;
    EXPECT_EQ(gen.out + gen.err, "");
    assemble_and_run();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RecordFormRun, ::testing::ValuesIn(vxrun::fixture_names()),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

}  // namespace
