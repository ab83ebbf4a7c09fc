// The road of one generated assembly file after vxcgen: assembled by vxcasm and, through
// gas-compat, by GNU as into objects that must agree, then each linked with the fixture's
// harness, twin and stubs and run under qemu-ppc, where the harness compares every routine with
// its twin through call_checked.
#pragma once
#include <string>
#include <vector>

namespace vxrun {

// Assembles DIR/unit.s into unit-vx.o and unit-gas.o and compares them (sections and
// relocations); failures are test failures. Returns the two object names, empty when one could
// not be made.
std::vector<std::string> assemble_both(const std::string &dir);

// Links DIR/OBJECT with the fixture's harness, twin and stubs into PROGRAM and runs it; a
// non-zero status, standard error, a MISMATCH or a CALL_CHECKED line fails the test. Returns the
// program's output.
std::string link_and_run(const std::string &dir, const std::string &fixture_dir, const std::string &object,
                         const std::string &program);

// The fixture folders of fixtures/ (a folder NAME holding NAME.ir), as CMake globbed them, but
// those whose run.cfg puts them into a group of their own or links the test library.
std::vector<std::string> fixture_names();

}  // namespace vxrun
