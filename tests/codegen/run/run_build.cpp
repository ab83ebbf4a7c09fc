// Compiles harness sources once per build tree: an object is cached under a name made from a
// hash of the source's text, the headers it may include and the flags, so the parallel test
// processes of one tree share it and an edited source is compiled again.
#include "tests/codegen/run/run_build.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "tests/support/test_support.h"

namespace vxrun {

std::string source_dir() { return std::string(VX_SOURCE_DIR) + "/tests/codegen/run"; }
std::string support_dir() { return source_dir() + "/support"; }

namespace {

uint64_t fnv1a(const std::string &text, uint64_t h = 1469598103934665603ull) {
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

// The text of SOURCE with every file it includes by '#include "NAME"' (looked up beside it, in
// support/ and in the test library's folder), so that an edited header compiles again.
std::string text_with_includes(const std::string &source, int depth = 0) {
    std::string text = vxtest::read_file(source);
    if (depth > 4) return text;
    std::string here = source.substr(0, source.find_last_of('/') + 1);
    std::string all = text;
    size_t at = 0;
    while ((at = text.find("#include \"", at)) != std::string::npos) {
        at += 10;
        size_t end = text.find('"', at);
        if (end == std::string::npos) break;
        std::string name = text.substr(at, end - at);
        for (const std::string &dir : {here, support_dir() + "/", std::string(VX_SOURCE_DIR) + "/tests/codegen/rt/"}) {
            if (vxtest::file_exists(dir + name)) {
                all += text_with_includes(dir + name, depth + 1);
                break;
            }
        }
    }
    return all;
}

std::string cache_dir() {
    std::string dir = vxtest::build_dir() + "/tests/codegen/run/cache";
    mkdir((vxtest::build_dir() + "/tests").c_str(), 0777);
    mkdir((vxtest::build_dir() + "/tests/codegen").c_str(), 0777);
    mkdir((vxtest::build_dir() + "/tests/codegen/run").c_str(), 0777);
    mkdir(dir.c_str(), 0777);
    return dir;
}

}  // namespace

std::string cached_object(const std::string &source, const std::vector<std::string> &flags) {
    std::string gcc = vxtest::require_tool("powerpc-linux-gnu-gcc");
    if (gcc.empty()) return "";
    std::string text = text_with_includes(source);
    EXPECT_FALSE(text.empty()) << "no source " << source;
    // The support headers and the stub macro are part of every harness's text.
    uint64_t h = fnv1a(text);
    h = fnv1a(vxtest::read_file(support_dir() + "/run_harness.h"), h);
    h = fnv1a(vxtest::read_file(support_dir() + "/clobber_stub.inc"), h);
    for (const std::string &f : flags) h = fnv1a(f + "\n", h);
    std::string base = source.substr(source.find_last_of('/') + 1);
    char key[17];
    snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(h));
    std::string object = cache_dir() + "/" + base + "-" + key + ".o";
    if (vxtest::file_exists(object)) return object;
    // Another test process may compile the same source at the same time: each writes its own
    // file and renames it into place, which is atomic.
    std::string tmp = object + "." + std::to_string(getpid());
    std::vector<std::string> argv = {gcc, "-c", "-Wall", "-Werror", "-I" + support_dir(), "-Wa,-I" + support_dir(),
                                     "-I" + std::string(VX_SOURCE_DIR) + "/tests/codegen/rt"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    argv.insert(argv.end(), {"-o", tmp, source});
    vxtest::RunResult r = vxtest::run(argv, "", "", {}, 120);
    EXPECT_EQ(r.status, 0) << source << ":\n" << r.out << r.err;
    EXPECT_EQ(r.out + r.err, "") << source;
    if (r.status != 0) {
        unlink(tmp.c_str());
        return "";
    }
    rename(tmp.c_str(), object.c_str());
    return object;
}

std::vector<std::string> support_objects() {
    return {cached_object(support_dir() + "/run_harness.c", {"-O1"}),
            cached_object(support_dir() + "/call_checked.S", {})};
}

bool link_program(const std::string &dir, const std::string &program, const std::vector<std::string> &objects) {
    std::string gcc = vxtest::require_tool("powerpc-linux-gnu-gcc");
    if (gcc.empty()) return false;
    std::vector<std::string> argv = {gcc};
    for (const std::string &o : vxtest::static_link_options()) argv.push_back(o);
    argv.insert(argv.end(), {"-Wl,-z,noexecstack", "-o", program});
    for (const std::string &o : objects) {
        if (o.empty()) return false;
        argv.push_back(o);
    }
    vxtest::RunResult r = vxtest::run(argv, dir, "", {}, 120);
    EXPECT_EQ(r.status, 0) << program << ":\n" << r.out << r.err;
    EXPECT_EQ(r.out + r.err, "") << program;
    return r.status == 0;
}

}  // namespace vxrun
