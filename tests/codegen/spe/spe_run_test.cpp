// SPE inlining through the whole chain: spe_calls.ir (the routines called by name) and spe_ops.ir
// (the same units written with floating-point operators, which the run-time routine rewrite turns
// into the calls) compiled by vxcgen without floating-point registers at SPE level 2 and 1, its ".cputype" set to the 5554 so that vxcasm takes the SPE
// forms, assembled alike by vxcasm and GNU as -mspe, read back by objdump -M e500 to see what was
// inlined, and run in a freestanding harness under qemu-ppc -cpu e500v2 against the results gcc's
// floating point gives for the same cases under plain qemu-ppc.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

const std::string Src = std::string(VX_SOURCE_DIR) + "/tests/codegen/spe";

// Runs argv in DIR; it must exit 0 and print nothing.
bool quiet(const std::string &dir, const std::vector<std::string> &argv) {
    vxtest::RunResult r = vxtest::run(argv, dir, "", {}, 120);
    EXPECT_EQ(r.status, 0) << argv[0] << ":\n" << r.out << r.err;
    EXPECT_EQ(r.out + r.err, "") << argv[0];
    return r.status == 0 && r.out + r.err == "";
}

// The pieces every level links, built once per process: the harness start, the harness, the
// SPE routine library, and the reference output.
struct Shared {
    vxtest::TempDir dir;
    bool ok = false;
    std::string reference;
    Shared() {
        std::string gcc = vxtest::require_tool("powerpc-linux-gnu-gcc");
        std::string gas = vxtest::require_tool("powerpc-linux-gnu-as");
        std::string qemu = vxtest::require_tool("qemu-ppc");
        if (gcc.empty() || gas.empty() || qemu.empty()) return;
        ok = quiet(dir.path, {gas, "-mspe", "-o", "start.o", Src + "/spe_start.S"}) &&
             quiet(dir.path, {gas, "-mspe", "-o", "lib.o", Src + "/spe_lib.S"}) &&
             quiet(dir.path, {gcc, "-O2", "-msoft-float", "-ffreestanding", "-nostdlib", "-fno-builtin", "-Wall",
                              "-c", "-o", "harness.o", Src + "/spe_harness.c"}) &&
             quiet(dir.path, {gcc, "-O0", "-Wall", "-static", "-o", "reference", Src + "/spe_reference.c"});
        if (!ok) return;
        vxtest::RunResult r = vxtest::run({qemu, "./reference"}, dir.path, "", {}, 60);
        EXPECT_EQ(r.status, 0) << r.err;
        reference = r.out;
        ok = r.status == 0 && !reference.empty();
    }
};

Shared &shared() {
    static Shared s;
    return s;
}

// The instructions of each routine in objdump -d -M e500 form ("efsmul r3,r3,r4").
std::map<std::string, std::vector<std::string>> disassembly(const std::string &dir, const std::string &object) {
    vxtest::RunResult r = vxtest::run({vxtest::require_tool("powerpc-linux-gnu-objdump"), "-d", "-r", "-M", "e500",
                                       object}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::vector<std::string>> routines;
    std::istringstream in(r.out);
    std::string text, current;
    static const std::regex head("^[0-9a-f]+ <([^>]+)>:$");
    static const std::regex insn("^ +[0-9a-f]+:\t[0-9a-f ]+\t(\\S+)\\s*(\\S*).*$");
    // A call's target is its relocation's symbol: "bl NAME".
    static const std::regex reloc("^\t+[0-9a-f]+: R_PPC_REL24\t(\\S+)$");
    std::smatch m;
    while (std::getline(in, text)) {
        if (std::regex_match(text, m, head))
            current = m[1];
        else if (!current.empty() && std::regex_match(text, m, reloc) && !routines[current].empty() &&
                 routines[current].back().rfind("bl ", 0) == 0)
            routines[current].back() = "bl " + m[1].str();
        else if (!current.empty() && std::regex_match(text, m, insn))
            routines[current].push_back(m[2].str().empty() ? m[1].str() : m[1].str() + " " + m[2].str());
    }
    return routines;
}

bool has(const std::vector<std::string> &v, const std::string &insn) {
    for (const std::string &s : v)
        if (s == insn) return true;
    return false;
}

// The instructions from the first one starting with FIRST, COUNT of them.
std::vector<std::string> run_from(const std::vector<std::string> &v, const std::string &first, size_t count) {
    for (size_t i = 0; i < v.size(); i++)
        if (v[i].rfind(first, 0) == 0) return std::vector<std::string>(v.begin() + long(i), v.begin() + long(std::min(v.size(), i + count)));
    return {};
}

std::vector<std::string> calls_in(const std::vector<std::string> &v) {
    std::vector<std::string> calls;
    for (const std::string &s : v)
        if (s.rfind("bl ", 0) == 0) calls.push_back(s.substr(3));
    return calls;
}

// Compiles a fixture at an SPE level and checks assembly and the run; returns the routines'
// instructions.
std::map<std::string, std::vector<std::string>> compile_and_run(const std::string &fixture, int level) {
    Shared &s = shared();
    if (!s.ok) {
        ADD_FAILURE() << "the harness, the library or the reference could not be built";
        return {};
    }
    vxtest::TempDir dir;
    std::string gas = vxtest::require_tool("powerpc-linux-gnu-as");
    if (!quiet(dir.path, {vxtest::build_dir() + "/tests/support/irwrite/mkir", Src + "/" + fixture, "-o", "unit.B"}) ||
        !quiet(dir.path, {vxtest::bin_path("vxcgen"), "-Xsfpe=1", "-XKspe=" + std::to_string(level), "-s", "gen.s",
                          "unit.B"}))
        return {};
    // The code generator names the one processor it knows; the unit is for the SPE variant.
    std::string text = vxtest::read_file(dir.file("gen.s"));
    size_t at = text.find("\t.cputype\t\"603/NF\"");
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) text.replace(at, 18, "\t.cputype\t\"5554/NF\"");
    vxtest::write_file(dir.file("unit.s"), text);
    vxtest::RunResult compat = vxtest::run({std::string(VX_SOURCE_DIR) + "/tests/support/gas-compat", dir.file("unit.s")},
                                           dir.path);
    EXPECT_EQ(compat.status, 0) << compat.err;
    vxtest::write_file(dir.file("unit-gas.s"), compat.out);
    if (!quiet(dir.path, {vxtest::bin_path("vxcasm"), "-o", "unit.o", "unit.s"}) ||
        !quiet(dir.path, {gas, "-mspe", "-o", "unit-gas.o", "unit-gas.s"}))
        return {};
    std::string objcopy = vxtest::require_tool("powerpc-linux-gnu-objcopy");
    quiet(dir.path, {objcopy, "-O", "binary", "-j", ".text", "unit.o", "vx.text"});
    quiet(dir.path, {objcopy, "-O", "binary", "-j", ".text", "unit-gas.o", "gas.text"});
    EXPECT_EQ(vxtest::read_file(dir.file("vx.text")), vxtest::read_file(dir.file("gas.text")))
        << "vxcasm and GNU as -mspe disagree on .text";

    vxtest::RunResult link = vxtest::run({vxtest::require_tool("powerpc-linux-gnu-ld"), "-o", "program",
                                          s.dir.file("start.o"), s.dir.file("harness.o"), "unit.o",
                                          s.dir.file("lib.o")}, dir.path);
    EXPECT_EQ(link.status, 0) << link.err;
    if (link.status == 0) {
        vxtest::RunResult r = vxtest::run({vxtest::require_tool("qemu-ppc"), "-cpu", "e500v2", "./program"}, dir.path,
                                          "", {}, 60);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Line by line, so that a failure names the case.
        std::istringstream got(r.out), want(s.reference);
        std::string g, w;
        int mismatches = 0;
        while (std::getline(want, w)) {
            if (!std::getline(got, g)) g = "(missing)";
            if (g != w && ++mismatches <= 10) ADD_FAILURE() << "got  " << g << "\nwant " << w;
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_FALSE(std::getline(got, g)) << "extra output: " << g;
    }
    return disassembly(dir.path, dir.file("unit.o"));
}

const char *const Single_Units[] = {"fadd", "fsub", "fmul", "fdiv", "fneg", "fitof", "futof", "fftoi", "fchain",
                                    "sfeq", "sfne", "sfgt", "sflt", "sfge", "sfle"};
const char *const Double_Units[] = {"dadd", "dsub", "dmul", "ddiv", "dneg", "ditod", "dutod", "dftod", "ddtof",
                                    "ddtoi", "dfeq", "dfne", "dfgt", "dflt", "dfge", "dfle", "dload", "dstore",
                                    "dchain"};

// Level 2: every listed call inlined but the two unsigned conversions, in the shapes the
// allocator's call sequences give.
void check_level_two(std::map<std::string, std::vector<std::string>> &units) {
    for (const char *u : Single_Units) EXPECT_EQ(calls_in(units[u]), std::vector<std::string>{}) << u;
    for (const char *u : Double_Units) EXPECT_EQ(calls_in(units[u]), std::vector<std::string>{}) << u;
    EXPECT_EQ(calls_in(units["fftou"]), std::vector<std::string>{"_f_ftou_spe"});
    EXPECT_EQ(calls_in(units["ddtou"]), std::vector<std::string>{"_d_dtou_spe"});
    // Arguments in r3 and r4: one instruction.
    EXPECT_TRUE(has(units["fmul"], "efsmul r3,r3,r4"));
    // Operands reloaded from the frame as word pairs: one evldd each, the operation on them and
    // the split of the result into r3:r4.
    EXPECT_EQ(run_from(units["dadd"], "evldd", 4),
              (std::vector<std::string>{"evldd r7,8(r1)", "evldd r8,16(r1)", "efdadd r4,r7,r8", "evmergelohi r3,r4,r4"}));
    // The result of one call passed straight to the next: merged from r3:r4 where it stands.
    EXPECT_EQ(run_from(units["dchain"], "evmergelo ", 3),
              (std::vector<std::string>{"evmergelo r3,r3,r4", "efdmul r4,r3,r8", "evmergelohi r3,r4,r4"}));
    // The stored product: one evstdd for the two word stores, its split gone.
    EXPECT_TRUE(has(units["dstore"], "evstdd r6,0(r3)"));
    EXPECT_EQ(run_from(units["dstore"], "evmergelohi", 1), std::vector<std::string>{});
    // A compare feeding a branch: the test and a branch on c0's GT bit.
    EXPECT_TRUE(has(units["sflt"], "efststlt cr0,r3,r4"));
    EXPECT_TRUE(has(units["dfge"], "efdtstlt cr0,r7,r8"));
}

}  // namespace

TEST(SpeInlineRun, CallsAtLevelTwo) {
    auto units = compile_and_run("spe_calls.ir", 2);
    ASSERT_FALSE(units.empty());
    check_level_two(units);
}

TEST(SpeInlineRun, OperatorsAtLevelTwo) {
    auto units = compile_and_run("spe_ops.ir", 2);
    ASSERT_FALSE(units.empty());
    check_level_two(units);
}

// Level 1: singles inlined; doubles stay calls, of the "_spe" routines where the unit names them
// and of the plain double routines where the rewrite chose the name.
TEST(SpeInlineRun, LevelOneInlinesOnlySingles) {
    for (const char *fixture : {"spe_calls.ir", "spe_ops.ir"}) {
        SCOPED_TRACE(fixture);
        auto units = compile_and_run(fixture, 1);
        ASSERT_FALSE(units.empty());
        for (const char *u : Single_Units) EXPECT_EQ(calls_in(units[u]), std::vector<std::string>{}) << u;
        EXPECT_TRUE(has(units["fmul"], "efsmul r3,r3,r4"));
        bool named = std::string(fixture) == "spe_calls.ir";
        const std::map<std::string, std::string> stays = {
            {"dadd", "_d_add"}, {"ddiv", "_d_div"}, {"dneg", "_d_neg"}, {"dftod", "_f_ftod"},
            {"ddtoi", "_d_dtoi"}, {"dflt", "_d_flt"}, {"ddtou", "_d_dtou"},
        };
        for (const auto &[unit, callee] : stays)
            EXPECT_EQ(calls_in(units[unit]), std::vector<std::string>{named ? callee + "_spe" : callee}) << unit;
        EXPECT_EQ(calls_in(units["fftou"]), std::vector<std::string>{"_f_ftou_spe"});
    }
}
