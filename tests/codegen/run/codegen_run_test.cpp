// The generated-code road, per fixture of fixtures/ and per variant of the code generator's
// controls: mkir writes the IR file and mkipa the unit file beside it (from the fixture's NAME.ipa
// when there is one, else the minimal one), vxcgen compiles it (or, for a fixture of the IR
// builder, irbuild builds its statements into the skeleton and compiles that), vxcasm and GNU as (after gas-compat)
// assemble the output to objects that must agree byte for byte and relocation for relocation,
// and each object, linked with the fixture's C harness and twin, runs under qemu-ppc. The
// harness calls every routine through call_checked and compares it with the twin. A fixture's
// run.cfg (run_config.h) may name its own group and variants, link the C test library of
// run-time routines, and ask for runs that end in a trap routine and for ".extern" lines.
// Groups of settings run every fixture once more on top of its first variant: the controls of
// the flow-graph clean-up (Controls), the settings of block optimisation (BlockOpt) and of the
// scheduler (Sched), the full allocator's settings (Alloc), loop rotation for the fixtures with
// loops (LoopOpt), and the optimisation levels -XO2 and -XO3, unzoned and zoned (Levels, one per
// fixture; LevelsAll, all of them).
// The optimizer's run table compiles this same driver over its own fixture folder
// (VX_RUN_FIXTURE_DIR, VX_RUN_FAILED_DIR) without the IR builder's fixtures and without the
// groups of the code generator's passes (VX_RUN_NO_CONTROLS); it keeps the levels, and its own
// groups of settings come from the file VX_RUN_GROUPS names, included at the end of this one. The
// register allocator's pressure suite does the same with the allocator's settings as its standard
// variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/codegen/run/run_build.h"
#include "tests/codegen/run/run_config.h"
#include "tests/codegen/run/run_objects.h"
#include "tests/codegen/run/run_save_check.h"
#include "tests/support/test_support.h"

#ifndef VX_RUN_FIXTURE_DIR
#define VX_RUN_FIXTURE_DIR VX_SOURCE_DIR "/tests/codegen/run/fixtures"
#endif
#ifndef VX_RUN_FAILED_DIR
#define VX_RUN_FAILED_DIR "/tests/codegen/run/failed/"
#endif

namespace {

using vxrun::RunVariant;

const RunVariant kVariants[] = {
    {"default", {}, false, ""},
    {"reg1", {"-Xreg=1"}, false, ""},
    {"g1_reg1", {"-Xg=1", "-Xreg=1"}, false, ""},
    {"nKmac", {"-nKmac"}, false, ""},
    {"eabi_nKmac", {"-Xoform=eabi", "-nKmac"}, true, ""},
    {"tc44", {"-tc44"}, false, ""},
    {"reg1_tc44", {"-Xreg=1", "-tc44"}, false, ""},
};

// The controls of the flow-graph clean-up, block reordering and known-condition propagation:
// each propagation level is paired with one reordering switch, so that every control runs at the
// cost of three sets.
const RunVariant kControls[] = {
    {"range1_tc52", {"-Xrange=1", "-tc52"}, false, ""},
    {"range2_tc26", {"-Xrange=2", "-tc26"}, false, ""},
    {"range3_tc5", {"-Xrange=3", "-tc5"}, false, ""},
};
constexpr size_t kControlCount = sizeof kControls / sizeof kControls[0];

// The settings that reach block optimisation: the scaffold's binding with and without copy
// removal (-tt17,0x40), the first scheduling pass and the flow passes of -Xmopt=2.
const RunVariant kBlockOpt[] = {
    {"reg1", {"-Xreg=1"}, false, ""},
    {"reg1_tt17", {"-Xreg=1", "-tt17,0x40"}, false, ""},
    {"sched1", {"-Xsched=1"}, false, ""},
    {"mopt2", {"-Xmopt=2"}, false, ""},
};
constexpr size_t kBlockOptCount = sizeof kBlockOpt / sizeof kBlockOpt[0];

// The scheduler's settings: the dependence graph alone (-Xsched=0), each pass, strategies 3 and 1,
// pipeline model 1 and the alias level that drops memory edges between disjoint accesses. Each
// fixture runs two of them (sched_pick).
const RunVariant kSched[] = {
    {"reg1_sched0", {"-Xreg=1", "-Xsched=0"}, false, ""},
    {"reg1_sched1", {"-Xreg=1", "-Xsched=1"}, false, ""},
    {"reg1_sched2", {"-Xreg=1", "-Xsched=2"}, false, ""},
    {"sched2_tt19_3", {"-Xsched=2", "-tt19,3"}, false, ""},
    {"sched2_tt19_1_tt27_1", {"-Xsched=2", "-tt19,1", "-tt27,1"}, false, ""},
    {"sched2_tm6_1", {"-Xsched=2", "-tm6,1"}, false, ""},
    {"sched2_alias3", {"-Xsched=2", "-Xalias=3"}, false, ""},
};
constexpr size_t kSchedCount = sizeof kSched / sizeof kSched[0];

// The optimisation levels users pick, which set control zone 1 (the scheduler may then leave out
// the memory edges between the front end's accesses of one zone), and -XO2 over the fixture's IR
// with each source line its own zone, as a front end that numbers zones writes it (the IR
// builder's fixtures have no zones of their own and skip it). Each fixture runs one of them
// (level_pick); the LevelsAll group runs every one for every fixture.
const RunVariant kLevels[] = {
    {"XO2", {"-XO2"}, false, ""},
    {"XO3", {"-XO3"}, false, ""},
    {"XO2_zoned", {"-XO2"}, false, "", false, true},
};
constexpr size_t kLevelCount = sizeof kLevels / sizeof kLevels[0];

// The optimizer's regions at the levels that build them, its RGNS domain, a budget of 0 bytes,
// the whole-graph path without main optimisations, and the scheduler's memory-edge reason that
// reads the innermost-region bit. Each fixture with loops runs two of them (region_pick).
const RunVariant kRegions[] = {
    {"mopt3", {"-Xmopt=3"}, false, ""},
    {"mopt4", {"-Xmopt=4"}, false, ""},
    {"mopt3_domain0", {"-Xmopt=3", "-Xdomain=0"}, false, ""},
    {"mopt2_memlimit1", {"-Xmopt=2", "-Xmemlimit=1"}, false, ""},
    {"mopt3_tt10_2", {"-Xmopt=3", "-tt10,2"}, false, ""},
    {"mopt2_sched2_tc30", {"-Xmopt=2", "-Xsched=2", "-tc30"}, false, ""},
};
constexpr size_t kRegionCount = sizeof kRegions / sizeof kRegions[0];

// The full global allocator at the settings no fixture variant reaches: interprocedural
// allocation at its two levels and the second scheduling pass (which spill code must leave room
// for). Each fixture runs one of them (alloc_pick); AllocAll runs every one for every fixture.
const RunVariant kAlloc[] = {
    {"reg2", {"-Xreg=2"}, false, ""},
    {"reg3", {"-Xreg=3"}, false, ""},
    {"sched2", {"-Xsched=2"}, false, ""},
};
constexpr size_t kAllocCount = sizeof kAlloc / sizeof kAlloc[0];

// Loop rotation on top of the count-register rewrite, for the fixtures with loops.
const RunVariant kLoopOpt[] = {
    {"mopt2_tc60", {"-Xmopt=2", "-tc60"}, false, ""},
};

// A table may bring its own standard variants (VX_RUN_ALLOC_SETTINGS: the register allocator's
// settings table, the default assembled by both assemblers, every later setting by vxcasm alone,
// as the groups of settings are).
#ifdef VX_RUN_ALLOC_SETTINGS
const RunVariant kStandard[] = {
    {"default", {}, false, ""},
    {"reg1_g1", {"-Xreg=1", "-Xg=1"}, false, "", true},
    {"reg1", {"-Xreg=1"}, false, "", true},
    {"reg2", {"-Xreg=2"}, false, "", true},
    {"reg3", {"-Xreg=3"}, false, "", true},
    {"mopt2", {"-Xmopt=2"}, false, "", true},
    {"mopt3", {"-Xmopt=3"}, false, "", true},
    {"sched1", {"-Xsched=1"}, false, "", true},
    {"sched2", {"-Xsched=2"}, false, "", true},
    {"flow1", {"-Xflow=1"}, false, "", true},
};
#else
#define kStandard kVariants
#endif

// The IR builder's fixtures run in the two variants that change the code most.
const RunVariant kIrbVariants[] = {
    {"default", {}, false, ""},
    {"reg1", {"-Xreg=1"}, false, ""},
};

struct Case {
    std::string fixture;
    RunVariant variant;
    bool irbuild;  // tests/core/irb/fixtures/NAME: NAME.ir is a skeleton, NAME.stmts its statements
    vxrun::RunConfig config;
    int standard = -1;  // the variant's index among the standard ones, -1 for a fixture's own
};

void PrintTo(const Case &c, std::ostream *os) { *os << (c.irbuild ? "irb/" : "") << c.fixture << "/" << c.variant.name; }

// The fixture folders, as CMake globbed them (a folder NAME holding NAME.ir).
const char *const kFixtures[] = {
#include "run_fixture_list.inc"
    nullptr,
};
const char *const kIrbFixtures[] = {
#include "run_irb_fixture_list.inc"
    nullptr,
};

// The cases of one group: a fixture's run.cfg names its group (default "Fixtures", which also
// holds the IR builder's fixtures) and its variants (default the standard seven).
std::vector<Case> cases_of(const std::string &group) {
    std::vector<Case> cases;
    for (const char *const *f = kFixtures; *f; f++) {
        vxrun::RunConfig cfg = vxrun::read_run_config(std::string(VX_RUN_FIXTURE_DIR "/") + *f);
        if (cfg.group != group || !cfg.pending.empty()) continue;
        bool standard = cfg.variants.empty();
        if (standard) cfg.variants.assign(std::begin(kStandard), std::end(kStandard));
        int k = 0;
        for (const RunVariant &v : cfg.variants) cases.push_back({*f, v, false, cfg, standard ? k++ : -1});
    }
    if (group == "Fixtures")
        for (const char *const *f = kIrbFixtures; *f; f++)
            for (const RunVariant &v : kIrbVariants) cases.push_back({*f, v, true, {}});
    return cases;
}

// A fixture without variants of its own runs the standard ones. In the default run it takes the
// first of them and two more in turn (with p its position among such fixtures, 1 + p % (N - 1)
// and 1 + (p + (N - 1) / 2) % (N - 1)), so that neighbouring fixtures between them run every
// variant; the rest of that fixture-by-variant table is the group FixturesAll (`rest`), under the
// label matrix. A fixture's own variants all run in the default group. The allocator's table
// spreads its own standard variants by CTest filters.
std::vector<Case> spread_cases(const std::string &group, bool rest) {
#ifdef VX_RUN_ALLOC_SETTINGS
    return rest ? std::vector<Case>{} : cases_of(group);
#endif
    const int n = int(sizeof kStandard / sizeof kStandard[0]);
    std::vector<Case> out;
    int position = -1;
    for (const Case &c : cases_of(group)) {
        if (c.standard < 0) {
            if (!rest) out.push_back(c);
            continue;
        }
        if (c.standard == 0) position++;
        bool picked = c.standard == 0 || n < 2 || c.standard == 1 + position % (n - 1) ||
                      c.standard == 1 + (position + (n - 1) / 2) % (n - 1);
        if (picked != rest) out.push_back(c);
    }
    return out;
}

// In the sanitizer tree's compile-only groups of `make test` (VX_RUN_COMPILE_ONE set), a fixture's
// own variants are compiled one per fixture, in turn (the k-th fixture its k-th variant, counted
// round), so that neighbouring fixtures between them compile every variant; the optimised tree
// runs every one of them, and the sanitizer tree compiles them all under the label matrix.
// The allocator's table picks its variants by CTest filters, which this pick would cross.
std::vector<Case> compile_one_per_fixture(std::vector<Case> cases) {
#ifdef VX_RUN_ALLOC_SETTINGS
    return cases;
#endif
    if (!getenv("VX_RUN_COMPILE_ONE")) return cases;
    std::vector<Case> out;
    size_t position = 0;
    for (size_t i = 0; i < cases.size();) {
        size_t j = i;
        while (j < cases.size() && cases[j].fixture == cases[i].fixture && cases[j].irbuild == cases[i].irbuild) j++;
        out.push_back(cases[i + position % (j - i)]);
        position++;
        i = j;
    }
    return out;
}

std::string fixture_ir(const Case &c) {
    return c.irbuild ? std::string(VX_SOURCE_DIR) + "/tests/core/irb/fixtures/" + c.fixture + "/" + c.fixture + ".ir"
                     : std::string(VX_RUN_FIXTURE_DIR "/") + c.fixture + "/" + c.fixture + ".ir";
}

// Whether one of the fixture's own variants already runs OPTIONS with ARG, zoned or not.
bool runs_already(const Case &c, std::vector<std::string> options, const std::string &arg, bool zoned) {
    std::sort(options.begin(), options.end());
    std::vector<RunVariant> own = c.irbuild ? std::vector<RunVariant>(std::begin(kIrbVariants), std::end(kIrbVariants))
                                            : c.config.variants;
    for (RunVariant v : own) {
        std::sort(v.options.begin(), v.options.end());
        if (v.options == options && v.arg == arg && v.zoned == zoned) return true;
    }
    return false;
}

// The last value OPTIONS give control NAME ("-XNAME=V"), or "" when none does.
std::string control_value(const std::vector<std::string> &options, const std::string &name) {
    std::string prefix = "-X" + name + "=", value;
    for (const std::string &o : options)
        if (o.rfind(prefix, 0) == 0) value = o.substr(prefix.size());
    return value;
}

// Interprocedural allocation (reg 2 and above) with profiling is a fatal stop of the code
// generator, not a setting to run.
bool refused_combination(const std::vector<std::string> &options) {
    std::string reg = control_value(options, "reg"), prof = control_value(options, "prof");
    return !reg.empty() && std::atoi(reg.c_str()) >= 2 && !prof.empty() && std::atoi(prof.c_str()) != 0;
}

// The cases of a group of settings run over the fixtures of the four groups and of the IR
// builder: a setting's options are added to those of the fixture's first variant, whose argument
// it keeps, and the output is assembled by vxcasm alone (the assemblers are compared in the
// fixture's own variants) unless BOTH asks for vxcasm and GNU as. PICK(position of the fixture in
// that list, setting, case) says which settings a fixture runs; a setting that one of its own
// variants already runs is left out, and so is a combination the code generator refuses.
template <typename Pick>
std::vector<Case> all_setting_cases(const std::vector<RunVariant> &settings, Pick pick, bool both) {
    const size_t N = settings.size();
    std::vector<Case> cases;
    size_t position = 0;
    for (const char *group : {"Fixtures", "FloatConv", "RtRoutine", "RunCheck"})
        for (const Case &c : cases_of(group)) {
            const RunVariant &first = c.irbuild ? kIrbVariants[0] : c.config.variants.front();
            if (c.variant.name != first.name) continue;
            for (size_t k = 0; k < N; k++) {
                Case more = c;
                more.variant.name = settings[k].name;
                more.variant.gas_only = false;
                more.variant.vxcasm_only = !both;
                more.variant.zoned = settings[k].zoned;
                more.variant.options.insert(more.variant.options.end(), settings[k].options.begin(),
                                            settings[k].options.end());
                if (pick(position, k, c) && !refused_combination(more.variant.options) &&
                    !runs_already(c, more.variant.options, more.variant.arg, more.variant.zoned))
                    cases.push_back(more);
            }
            position++;
        }
    return cases;
}

template <size_t N, typename Pick>
std::vector<Case> all_setting_cases(const RunVariant (&settings)[N], Pick pick, bool both) {
    return all_setting_cases(std::vector<RunVariant>(std::begin(settings), std::end(settings)), pick, both);
}

// The groups of the code generator's passes, which the optimizer's table leaves out.
template <size_t N, typename Pick>
std::vector<Case> setting_cases(const RunVariant (&settings)[N], Pick pick) {
#ifndef VX_RUN_NO_CONTROLS
    return all_setting_cases(settings, pick, false);
#else
    (void)settings;
    (void)pick;
    return {};
#endif
}

bool every_setting(size_t, size_t, const Case &) { return true; }

// One scheduler setting per fixture, in turn: neighbouring fixtures, which are often of one kind,
// between them run every setting.
bool sched_pick(size_t position, size_t k, const Case &) { return k == position % kSchedCount; }

// One control setting per fixture, in turn.
bool control_pick(size_t position, size_t k, const Case &) { return k == position % kControlCount; }

// One of the four block-optimisation settings per fixture, in turn.
bool block_opt_pick(size_t position, size_t k, const Case &) { return k == position % kBlockOptCount; }

// One allocator setting per fixture, in turn.
bool alloc_pick(size_t position, size_t k, const Case &) { return k == position % kAllocCount; }

bool has_loops(size_t, size_t, const Case &c) { return vxrun::has_backward_branch(fixture_ir(c)); }

// One region setting per fixture with loops, in turn.
[[maybe_unused]] bool region_pick(size_t position, size_t k, const Case &c) {
    return has_loops(position, k, c) && k == position % kRegionCount;
}

// One level per fixture, in turn; a fixture of the IR builder runs -XO2 in place of the zoned form.
bool level_pick(size_t position, size_t k, const Case &c) {
    size_t own = position % kLevelCount;
    if (c.irbuild && kLevels[own].zoned) own = 0;
    return k == own;
}

bool every_level(size_t, size_t k, const Case &c) { return !(c.irbuild && kLevels[k].zoned); }

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class CodegenRun : public ::testing::TestWithParam<Case> {
protected:
    vxtest::TempDir dir;
    std::string fixture_dir;

    void SetUp() override {
        fixture_dir = GetParam().irbuild ? std::string(VX_SOURCE_DIR) + "/tests/core/irb/fixtures/" + GetParam().fixture
                                         : std::string(VX_RUN_FIXTURE_DIR "/") + GetParam().fixture;
    }

    // A failed case leaves its files (IR, assembly, objects, programs) under the build tree.
    void TearDown() override {
        if (!HasFailure()) return;
        std::string keep = vxtest::build_dir() + VX_RUN_FAILED_DIR + (GetParam().irbuild ? "irb-" : "") +
                           GetParam().fixture + "-" + GetParam().variant.name;
        vxtest::run({"/bin/rm", "-rf", keep});
        vxtest::run({"/bin/mkdir", "-p", keep});
        vxtest::run({"/bin/sh", "-c", "cp -R '" + dir.path + "'/. '" + keep + "'"});
        std::cerr << "files of the failed case: " << keep << "\n";
    }

    // Runs argv in the work directory; it must exit 0 and print nothing.
    void quiet(const std::vector<std::string> &argv, int timeout_s = 60) {
        vxtest::RunResult r = vxtest::run(argv, dir.path, "", {}, timeout_s);
        ASSERT_EQ(r.status, 0) << argv[0] << ":\n" << r.out << r.err;
        EXPECT_EQ(r.out + r.err, "") << argv[0];
    }

    // Links OBJECT with the harness and twin and runs it; returns the program's output.
    std::string link_and_run(const std::string &object, const std::string &program) {
        std::string qemu = vxtest::require_tool("qemu-ppc");
        std::vector<std::string> objects = vxrun::support_objects();
        objects.push_back(vxrun::cached_object(fixture_dir + "/harness.c", {"-O0", "-fwrapv"}));
        objects.push_back(vxrun::cached_object(fixture_dir + "/twin.c", {"-O0", "-fwrapv"}));
        if (vxtest::file_exists(fixture_dir + "/stubs.S")) objects.push_back(vxrun::cached_object(fixture_dir + "/stubs.S", {}));
        if (!GetParam().config.library.empty())
            for (const std::string &o : vxrun::rt_library_objects(GetParam().config.library)) objects.push_back(o);
        objects.push_back(object);
        if (!GetParam().config.library.empty()) objects.push_back("-lm");  // the library's fmod
        if (qemu.empty() || !vxrun::link_program(dir.path, program, objects)) return "";
        std::vector<std::string> argv = {qemu, "./" + program};
        if (!GetParam().variant.arg.empty()) argv.push_back(GetParam().variant.arg);
        vxtest::RunResult r = vxtest::run(argv, dir.path, "", {}, 20);
        EXPECT_EQ(r.status, 0) << program << ":\n" << r.out << r.err;
        EXPECT_EQ(r.err, "") << program;
        EXPECT_EQ(r.out.find("MISMATCH"), std::string::npos) << program << ":\n" << r.out;
        EXPECT_EQ(r.out.find("CALL_CHECKED"), std::string::npos) << program << ":\n" << r.out;
        // No trap routine reports in the run that passes every check.
        for (const vxrun::TrapRun &t : GetParam().config.traps)
            EXPECT_EQ(r.out.find(t.text), std::string::npos) << program << " reached " << t.text;
        for (const vxrun::TrapRun &t : GetParam().config.traps) {
            SCOPED_TRACE(program + " " + t.arg);
            vxtest::RunResult tr = vxtest::run({qemu, "./" + program, t.arg}, dir.path, "", {}, 20);
            EXPECT_EQ(tr.status, t.status) << tr.out << tr.err;
            std::vector<std::string> lines = lines_of(tr.out);
            EXPECT_NE(std::find(lines.begin(), lines.end(), t.text), lines.end()) << tr.out << tr.err;
        }
        return r.out;
    }
};

TEST_P(CodegenRun, AssemblesAlikeAndRunsAsTheTwin) {
    const Case &c = GetParam();
    ASSERT_EQ(c.config.error, "");
    std::string gas = vxtest::require_tool("powerpc-linux-gnu-as");
    ASSERT_FALSE(gas.empty());
    std::vector<std::string> cg;
    if (c.irbuild) {
        cg = {vxtest::build_dir() + "/tests/core/irb/irbuild", fixture_dir + "/" + c.fixture + ".ir",
              fixture_dir + "/" + c.fixture + ".stmts", "-s", "unit.s"};
        cg.insert(cg.end(), c.variant.options.begin(), c.variant.options.end());
    } else {
        std::string ir = fixture_dir + "/" + c.fixture + ".ir";
        if (c.variant.zoned) {
            vxtest::write_file(dir.file("zoned.ir"), vxrun::zone_by_line(vxtest::read_file(ir)));
            ir = dir.file("zoned.ir");
        }
        ASSERT_NO_FATAL_FAILURE(quiet({vxtest::build_dir() + "/tests/support/irwrite/mkir", ir, "-o", "unit.B"}));
        // The front end's unit file beside the IR file, for the settings that ask for
        // interprocedural analysis: the fixture's own (NAME.ipa) or the minimal one.
        std::string mkipa = vxtest::build_dir() + "/tests/support/ipawrite/mkipa";
        std::string ipa = fixture_dir + "/" + c.fixture + ".ipa";
        if (vxtest::file_exists(ipa)) ASSERT_NO_FATAL_FAILURE(quiet({mkipa, ipa, "-o", "unit.I", "--ir", ir}));
        else ASSERT_NO_FATAL_FAILURE(quiet({mkipa, "--minimal", ir, "-o", "unit.I"}));
        cg = {vxtest::bin_path("vxcgen")};
        cg.insert(cg.end(), c.variant.options.begin(), c.variant.options.end());
        cg.insert(cg.end(), {"-s", "unit.s", "unit.B"});
    }
    vxtest::RunResult gen = vxtest::run(cg, dir.path);
    ASSERT_EQ(gen.status, 0) << gen.out << gen.err;
    EXPECT_EQ(gen.err, "");

    std::string text = vxtest::read_file(dir.file("unit.s"));
    for (const std::string &name : c.config.externs) EXPECT_EQ(vxrun::check_extern_once(text, name), "");
    for (const auto &call : c.config.calls) EXPECT_EQ(vxrun::count_calls(text, call.first), call.second) << call.first;

    std::vector<std::string> objects;
    if (c.variant.gas_only) {
        ASSERT_NO_FATAL_FAILURE(quiet({gas, "-o", "unit-gas.o", "unit.s"}));
        objects.push_back("unit-gas.o");
    } else {
        ASSERT_NO_FATAL_FAILURE(quiet({vxtest::bin_path("vxcasm"), "-o", "unit-vx.o", "unit.s"}));
        objects.push_back("unit-vx.o");
    }
    // The sanitizer tree's compile-only groups stop once the compiler and the assembler have
    // read the fixture: linking and running are the optimised tree's.
    if (getenv("VX_RUN_COMPILE_ONLY")) return;
    if (!c.variant.gas_only && !c.variant.vxcasm_only) {
        vxtest::RunResult compat =
            vxtest::run({std::string(VX_SOURCE_DIR) + "/tests/support/gas-compat", dir.file("unit.s")}, dir.path);
        ASSERT_EQ(compat.status, 0) << compat.err;
        vxtest::write_file(dir.file("unit-gas.s"), compat.out);
        ASSERT_NO_FATAL_FAILURE(quiet({gas, "-o", "unit-gas.o", "unit-gas.s"}));
        EXPECT_EQ(vxrun::compare_objects(dir.file("unit-vx.o"), dir.file("unit-gas.o")), "");
        objects.push_back("unit-gas.o");
    }

    // Every global routine of the unit is called through call_checked; statics are reached from
    // their own file.
    vxrun::FunctionNames names = vxrun::function_names(dir.file(objects[0]));
    EXPECT_FALSE(names.global.empty()) << "the unit defines no global routine";
    std::set<std::string> functions = names.global;
    functions.insert(names.local.begin(), names.local.end());
    // With interprocedural allocation (the last -Xreg of the variant 2 or 3) a static routine may be
    // CLOSED: its callers in the file keep the callee-saved registers it writes.
    std::string reg_level = control_value(c.variant.options, "reg");
    std::set<std::string> closed;
    if (reg_level == "2" || reg_level == "3") closed = names.local;
    EXPECT_EQ(vxrun::check_object_save_restore(dir.file(objects[0]), functions, closed), std::vector<std::string>{});

    // Every outside routine the unit calls is a clobbering stub of the fixture's stubs.S or of
    // the test library (whose run-time routines are such stubs around C routines).
    std::set<std::string> callees = vxrun::outside_callees(dir.file(objects[0]));
    if (!callees.empty()) {
        std::string stubs = fixture_dir + "/stubs.S";
        std::set<std::string> made;
        if (!c.config.library.empty()) made = vxrun::function_names(vxrun::rt_library_objects(c.config.library)[1]).global;
        if (made.empty()) {
            ASSERT_TRUE(vxtest::file_exists(stubs)) << "the unit calls outside routines but the fixture has no stubs.S";
        }
        if (vxtest::file_exists(stubs))
            for (const std::string &n : vxrun::function_names(vxrun::cached_object(stubs, {})).global) made.insert(n);
        for (const std::string &callee : callees) {
            EXPECT_TRUE(made.count(callee)) << callee << " is called directly, not through a clobbering stub";
        }
    }

    std::vector<std::string> outputs;
    for (const std::string &object : objects) {
        SCOPED_TRACE(object);
        outputs.push_back(link_and_run(object, object.substr(0, object.size() - 2)));
        std::vector<std::string> lines = lines_of(outputs.back());
        auto called = std::find_if(lines.begin(), lines.end(), [](const std::string &l) { return l.rfind("called:", 0) == 0; });
        ASSERT_NE(called, lines.end()) << outputs.back();
        std::set<std::string> seen;
        std::istringstream words(called->substr(7));
        for (std::string w; words >> w;) seen.insert(w);
        for (const std::string &f : names.global) {
            EXPECT_TRUE(seen.count(f)) << f << " is not called through call_checked";
        }
    }
    if (outputs.size() == 2) {
        EXPECT_EQ(outputs[0], outputs[1]) << "the vxcasm and GNU as objects print differently";
    }
}

std::string case_name(const ::testing::TestParamInfo<Case> &info) {
    return (info.param.irbuild ? "irb_" : "") + info.param.fixture + "_" + info.param.variant.name;
}

// One instantiation per group, so that CTest registers each group under its own name.
INSTANTIATE_TEST_SUITE_P(Fixtures, CodegenRun, ::testing::ValuesIn(compile_one_per_fixture(spread_cases("Fixtures", false))), case_name);
INSTANTIATE_TEST_SUITE_P(FixturesAll, CodegenRun, ::testing::ValuesIn(spread_cases("Fixtures", true)), case_name);
INSTANTIATE_TEST_SUITE_P(FloatConv, CodegenRun, ::testing::ValuesIn(compile_one_per_fixture(cases_of("FloatConv"))), case_name);
INSTANTIATE_TEST_SUITE_P(RtRoutine, CodegenRun, ::testing::ValuesIn(compile_one_per_fixture(cases_of("RtRoutine"))), case_name);
INSTANTIATE_TEST_SUITE_P(RunCheck, CodegenRun, ::testing::ValuesIn(compile_one_per_fixture(cases_of("RunCheck"))), case_name);
INSTANTIATE_TEST_SUITE_P(Controls, CodegenRun, ::testing::ValuesIn(setting_cases(kControls, control_pick)), case_name);
INSTANTIATE_TEST_SUITE_P(ControlsAll, CodegenRun, ::testing::ValuesIn(setting_cases(kControls, every_setting)),
                         case_name);
INSTANTIATE_TEST_SUITE_P(BlockOpt, CodegenRun, ::testing::ValuesIn(setting_cases(kBlockOpt, block_opt_pick)), case_name);
INSTANTIATE_TEST_SUITE_P(BlockOptAll, CodegenRun, ::testing::ValuesIn(setting_cases(kBlockOpt, every_setting)),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Sched, CodegenRun, ::testing::ValuesIn(setting_cases(kSched, sched_pick)), case_name);
INSTANTIATE_TEST_SUITE_P(SchedAll, CodegenRun, ::testing::ValuesIn(setting_cases(kSched, every_setting)), case_name);
INSTANTIATE_TEST_SUITE_P(Alloc, CodegenRun, ::testing::ValuesIn(setting_cases(kAlloc, alloc_pick)), case_name);
INSTANTIATE_TEST_SUITE_P(AllocAll, CodegenRun, ::testing::ValuesIn(setting_cases(kAlloc, every_setting)), case_name);
INSTANTIATE_TEST_SUITE_P(LoopOpt, CodegenRun, ::testing::ValuesIn(setting_cases(kLoopOpt, has_loops)), case_name);
// The optimizer's table has a Regions group of its own (run_groups.inc).
#ifndef VX_RUN_NO_CONTROLS
INSTANTIATE_TEST_SUITE_P(Regions, CodegenRun, ::testing::ValuesIn(setting_cases(kRegions, region_pick)), case_name);
INSTANTIATE_TEST_SUITE_P(RegionsAll, CodegenRun, ::testing::ValuesIn(setting_cases(kRegions, has_loops)), case_name);
#endif
INSTANTIATE_TEST_SUITE_P(Levels, CodegenRun, ::testing::ValuesIn(all_setting_cases(kLevels, level_pick, true)),
                         case_name);
INSTANTIATE_TEST_SUITE_P(LevelsAll, CodegenRun, ::testing::ValuesIn(all_setting_cases(kLevels, every_level, true)),
                         case_name);
// The optimizer's main global phases (-Xmopt=3) over every fixture: the region groups run them on
// the fixtures with loops alone, but a routine without loops has partial redundancies and stores
// to move too. Under the label matrix; the allocator's table has -Xmopt=3 among its own settings.
#ifndef VX_RUN_ALLOC_SETTINGS
const RunVariant kMopt3[] = {{"mopt3", {"-Xmopt=3"}, false, ""}};
INSTANTIATE_TEST_SUITE_P(Mopt3All, CodegenRun, ::testing::ValuesIn(all_setting_cases(kMopt3, every_setting, false)),
                         case_name);
#endif
#ifdef VX_RUN_GROUPS
#include VX_RUN_GROUPS
#endif
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CodegenRun);

}  // namespace
