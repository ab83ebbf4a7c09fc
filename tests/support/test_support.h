// Small helpers that the unit tests of every folder share: temporary directories, whole-file
// reads and writes, running a built program with captured output, and checking that an
// outside tool (GNU binutils for PowerPC, qemu-ppc, llvm-dwarfdump) is installed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vxtest {

struct RunResult {
    int status = -1;       // exit status, or 128 + signal number when killed by a signal
    std::string out;       // standard output
    std::string err;       // standard error
};

// A fresh directory under the system's temporary directory, removed by the destructor.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string file(const std::string &name) const { return path + "/" + name; }
};

std::string build_dir();                     // the CMake build tree
std::string bin_path(const std::string &program);   // build_dir()/bin/program

std::string read_file(const std::string &path);
// The bytes of a hand-written hex file: every hex digit before a '#' on each line, two per byte
// (an odd count is a test failure).
std::vector<uint8_t> read_hex_file(const std::string &path);
void write_file(const std::string &path, const std::string &text);
bool file_exists(const std::string &path);

// Runs argv (argv[0] is a path) in directory cwd (empty: the current one) with the given standard
// input text; env entries "NAME=VALUE" are added to the environment. Times out after timeout_s
// seconds (the child is killed and status is -1).
RunResult run(const std::vector<std::string> &argv, const std::string &cwd = "",
              const std::string &input = "", const std::vector<std::string> &env = {},
              int timeout_s = 60);

// Full path of an outside tool found on PATH; fails the current test with a clear message
// (never a silent skip) when it is missing, and returns "".
std::string require_tool(const std::string &name);

// The options that make powerpc-linux-gnu-gcc link a static program: "-static", and, when the
// cross binutils have gold, gold without the LTO plugin, which links the tests' small programs
// about four times faster than the default linker with the plugin loaded.
std::vector<std::string> static_link_options();

}  // namespace vxtest
