// Assembling one generated unit both ways and running it against its twin; the run table and
// its further passes share these steps.
#include "tests/codegen/run/run_unit.h"

#include <gtest/gtest.h>

#include "tests/codegen/run/run_build.h"
#include "tests/codegen/run/run_config.h"
#include "tests/codegen/run/run_objects.h"
#include "tests/support/test_support.h"

namespace vxrun {

namespace {

const char *const kFixtureNames[] = {
#include "run_fixture_list.inc"
    nullptr,
};

// Runs argv in DIR; it must exit 0 and print nothing.
bool quiet(const std::string &dir, const std::vector<std::string> &argv) {
    vxtest::RunResult r = vxtest::run(argv, dir, "", {}, 60);
    EXPECT_EQ(r.status, 0) << argv[0] << ":\n" << r.out << r.err;
    EXPECT_EQ(r.out + r.err, "") << argv[0];
    return r.status == 0;
}

}  // namespace

std::vector<std::string> fixture_names() {
    std::vector<std::string> names;
    // Fixtures of their own group (run.cfg) need the test library and their own controls, which
    // these further passes do not give; so do the generated programs among the Fixtures, whose
    // harnesses call through the library's floating-point helper.
    for (const char *const *f = kFixtureNames; *f; f++) {
        RunConfig cfg = read_run_config(source_dir() + "/fixtures/" + *f);
        if (cfg.group == "Fixtures" && cfg.library.empty()) names.push_back(*f);
    }
    return names;
}

std::vector<std::string> assemble_both(const std::string &dir) {
    std::string gas = vxtest::require_tool("powerpc-linux-gnu-as");
    if (gas.empty() || !quiet(dir, {vxtest::bin_path("vxcasm"), "-o", "unit-vx.o", "unit.s"})) return {};
    vxtest::RunResult compat =
        vxtest::run({std::string(VX_SOURCE_DIR) + "/tests/support/gas-compat", dir + "/unit.s"}, dir);
    EXPECT_EQ(compat.status, 0) << compat.err;
    vxtest::write_file(dir + "/unit-gas.s", compat.out);
    if (compat.status != 0 || !quiet(dir, {gas, "-o", "unit-gas.o", "unit-gas.s"})) return {};
    EXPECT_EQ(compare_objects(dir + "/unit-vx.o", dir + "/unit-gas.o"), "");
    return {"unit-vx.o", "unit-gas.o"};
}

std::string link_and_run(const std::string &dir, const std::string &fixture_dir, const std::string &object,
                         const std::string &program) {
    std::string qemu = vxtest::require_tool("qemu-ppc");
    std::vector<std::string> objects = support_objects();
    objects.push_back(cached_object(fixture_dir + "/harness.c", {"-O0", "-fwrapv"}));
    objects.push_back(cached_object(fixture_dir + "/twin.c", {"-O0", "-fwrapv"}));
    if (vxtest::file_exists(fixture_dir + "/stubs.S")) objects.push_back(cached_object(fixture_dir + "/stubs.S", {}));
    objects.push_back(object);
    if (qemu.empty() || !link_program(dir, program, objects)) return "";
    vxtest::RunResult r = vxtest::run({qemu, "./" + program}, dir, "", {}, 20);
    EXPECT_EQ(r.status, 0) << program << ":\n" << r.out << r.err;
    EXPECT_EQ(r.err, "") << program;
    EXPECT_EQ(r.out.find("MISMATCH"), std::string::npos) << program << ":\n" << r.out;
    EXPECT_EQ(r.out.find("CALL_CHECKED"), std::string::npos) << program << ":\n" << r.out;
    return r.out;
}

}  // namespace vxrun
