// Every block of the run table's fixtures (and of the IR builder's), compiled in process at
// -Xreg=1 -Xsched=2, against the dependence-graph property check: the pass-1 graph as CG_Prep_BB
// leaves it and again in the order the list scheduler gave the block, and the pass-2 graph as
// Build_Bound_Reg_Deps leaves it. In each, every instruction is reached from the first one,
// reaches the last one or the branch, and every edge runs forward. The hand-made blocks of the
// graph tests show single rules; these show that no block that code generation really makes
// leaves an instruction free to move past the block's start, end or branch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/code_generation.h"
#include "codegen/sched/sched_dep.h"
#include "core/unit/bb.h"
#include "core/run/phase.h"
#include "tests/codegen/sched/dep_graph_check.h"
#include "tests/core/irb/irbuild_run.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

// Named, not anonymous: the test sources are compiled in batches, where another file's
// helpers of the same name would clash.
namespace sched_graph_property_tests {

struct FIXTURE {
    std::string name;
    std::string dir;
    bool irbuild = false;              // NAME.ir is a skeleton and NAME.stmts its statements
    std::vector<std::string> options;  // the controls of the fixture's first variant
    bool pending = false;              // the code the fixture waits for has not landed
};

// What the hooks saw over one compilation.
struct TALLY {
    int blocks = 0;        // blocks handed to local allocation
    int pass1 = 0;         // pass-1 graphs built
    int pass1_order = 0;   // of those, blocks checked again in their scheduled order
    int pass2 = 0;         // pass-2 graphs built
    std::string problems;  // the first Shown_Blocks blocks with problems
    int blocks_with_problems = 0;
};

// One broken rule usually breaks many blocks; the first few show it.
constexpr int Shown_Blocks = 4;

TALLY *Tally = nullptr;

void check_block(BB *bb, const char *what) {
    std::string p = depcheck::Dep_Graph_Problems(bb);
    if (p.empty()) return;
    if (++Tally->blocks_with_problems > Shown_Blocks) return;
    char head[160];
    snprintf(head, sizeof head, "unit %s, BB%d, %s:\n", Cur_PU_Name ? Cur_PU_Name : "?", int(bb->BB_num), what);
    Tally->problems += head + p;
}

void pass1_graph(BB *bb) {
    Tally->pass1++;
    check_block(bb, "pass-1 graph");
}

// Between the first scheduling pass and local allocation: the order the list scheduler chose
// must be one the pass-1 graph allows.
void pass1_order(BB *bb, int32_t stage) {
    if (stage != 0) return;
    Tally->blocks++;
    if (!bb->BB_firstCG || !bb->BB_firstCG->CGINS_succs) return;
    Tally->pass1_order++;
    check_block(bb, "pass-1 graph in the scheduled order");
}

void pass2_graph(BB *bb) {
    Tally->pass2++;
    check_block(bb, "pass-2 graph");
}

std::vector<std::string> words_of(const std::string &line) {
    std::vector<std::string> words;
    std::istringstream in(line.substr(0, line.find('#')));
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The controls of run.cfg's first variant line (its words that begin with '-'), and whether the
// fixture is marked pending.
void read_first_variant(FIXTURE *f) {
    std::ifstream in(f->dir + "/run.cfg");
    bool have_variant = false;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> w = words_of(line);
        if (w.empty()) continue;
        if (w[0] == "pending") f->pending = true;
        if (w[0] != "variant" || have_variant) continue;
        have_variant = true;
        for (size_t i = 2; i < w.size(); i++)
            if (w[i][0] == '-') f->options.push_back(w[i]);
    }
}

// The folders under ROOT that hold a file NAME.SUFFIX of their own name.
std::vector<FIXTURE> fixtures_in(const std::string &root, const std::string &suffix, bool irbuild) {
    std::vector<FIXTURE> out;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(root, ec)) {
        if (!entry.is_directory()) continue;
        FIXTURE f;
        f.name = entry.path().filename().string();
        f.dir = entry.path().string();
        f.irbuild = irbuild;
        if (!std::filesystem::exists(f.dir + "/" + f.name + suffix)) continue;
        if (!irbuild) read_first_variant(&f);
        out.push_back(f);
    }
    std::sort(out.begin(), out.end(), [](const FIXTURE &a, const FIXTURE &b) { return a.name < b.name; });
    return out;
}

std::vector<FIXTURE> all_fixtures() {
    std::vector<FIXTURE> out = fixtures_in(std::string(VX_SOURCE_DIR) + "/tests/codegen/run/fixtures", ".ir", false);
    std::vector<FIXTURE> irb = fixtures_in(std::string(VX_SOURCE_DIR) + "/tests/core/irb/fixtures", ".stmts", true);
    out.insert(out.end(), irb.begin(), irb.end());
    return out;
}

struct COMPILED {
    int status = -1;
    std::string err;
};

// Compiles the fixture in this process with the hooks in place.
COMPILED compile(const FIXTURE &f, TALLY *tally) {
    const std::vector<std::string> controls{"-Xreg=1", "-Xsched=2"};
    vxtest::TempDir d;
    std::vector<std::string> words;
    if (f.irbuild) {
        words = {f.dir + "/" + f.name + ".ir", f.dir + "/" + f.name + ".stmts", "-s", d.file("t.s")};
    } else {
        irw::Output o = irw::build(vxtest::read_file(f.dir + "/" + f.name + ".ir"));
        EXPECT_TRUE(o.ok) << f.name << ".ir:" << o.line << ": " << o.message;
        vxtest::write_file(d.file("t.B"), std::string(o.bytes.begin(), o.bytes.end()));
        words = {"vxcgen", d.file("t.B"), "-s", d.file("t.s")};
    }
    words.insert(words.end(), f.options.begin(), f.options.end());
    words.insert(words.end(), controls.begin(), controls.end());
    COMPILED r;
    InProcess ip;
    Tally = tally;
    Dep_Graph_Test_Hook = pass1_graph;
    Bound_Dep_Graph_Test_Hook = pass2_graph;
    CG_LRA_Test_Hook = pass1_order;
    {
        CaptureFd out(1), err(2);
        if (f.irbuild) {
            r.status = exit_status_of([&] { irbuild::Run(words); });
        } else {
            Argv argv(words);
            r.status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
        }
        r.err = err.text();
    }
    Dep_Graph_Test_Hook = nullptr;
    Bound_Dep_Graph_Test_Hook = nullptr;
    CG_LRA_Test_Hook = nullptr;
    Tally = nullptr;
    return r;
}

void PrintTo(const FIXTURE &f, std::ostream *os) { *os << (f.irbuild ? "irb/" : "") << f.name; }

class sched_graph_property : public ::testing::TestWithParam<FIXTURE> {};

TEST_P(sched_graph_property, EveryBlocksGraphsHold) {
    const FIXTURE &f = GetParam();
    if (f.pending) GTEST_SKIP() << "pending";
    TALLY tally;
    COMPILED r = compile(f, &tally);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(tally.blocks_with_problems, 0) << tally.problems;
    // The first pass builds a graph for every block, scheduled or not; a block the hooks never
    // saw would pass unchecked.
    EXPECT_GT(tally.blocks, 0);
    EXPECT_EQ(tally.pass1, tally.blocks);
    printf("%s%s: %d blocks, %d pass-1 graphs (%d checked again after scheduling), %d pass-2 graphs\n",
           f.irbuild ? "irb/" : "", f.name.c_str(), tally.blocks, tally.pass1, tally.pass1_order, tally.pass2);
}

std::string fixture_name(const ::testing::TestParamInfo<FIXTURE> &info) {
    return (info.param.irbuild ? "irb_" : "") + info.param.name;
}

INSTANTIATE_TEST_SUITE_P(RunFixtures, sched_graph_property, ::testing::ValuesIn(all_fixtures()), fixture_name);

}  // namespace sched_graph_property_tests
