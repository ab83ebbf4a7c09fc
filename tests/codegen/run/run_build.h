// Building the pieces of a generated-code run: the outside tools' paths, C and GNU as sources
// compiled once per build tree into a cache keyed by their text, and the static link.
#pragma once
#include <string>
#include <vector>

namespace vxrun {

std::string source_dir();   // tests/codegen/run in the source tree
std::string support_dir();  // its support/ folder

// The object of SOURCE (a .c or .S file) compiled by powerpc-linux-gnu-gcc with FLAGS, from the
// cache under the build tree; compiled when the cache has no object for this text and these
// flags. Fails the current test (and returns "") when the compiler refuses it.
std::string cached_object(const std::string &source, const std::vector<std::string> &flags);

// The support objects every harness links: run_harness.c and call_checked.S.
std::vector<std::string> support_objects();

// Links OBJECTS with gcc -static into PROGRAM inside DIR; a refusal or any output fails the
// current test. Returns true when the program was made.
bool link_program(const std::string &dir, const std::string &program, const std::vector<std::string> &objects);

}  // namespace vxrun
