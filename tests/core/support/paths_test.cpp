// Path helpers: their string rules on both separators and drive letters, and the current
// directory of the host.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/support/paths.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

TEST(Paths, BaseName) {
    struct Row {
        const char *path, *base;
    };
    // The base starts after the last slash or backslash. A colon counts only after a single
    // leading letter, so "c:x.c" gives "x.c" while "ab:x.c" and ":x" come back whole.
    const Row rows[] = {
        {"x.c", "x.c"},     {"dir/x.c", "x.c"}, {"a\\b\\x.c", "x.c"}, {"c:x.c", "x.c"},
        {"c:\\d/x.c", "x.c"}, {"ab:x.c", "ab:x.c"}, {"dir/", ""},       {"", ""},
        {":x", ":x"},
    };
    for (const Row &r : rows) EXPECT_STREQ(Path_Base_Name(r.path), r.base) << r.path;
}

TEST(Paths, ChangeExtAndSlashes) {
    InProcess ip;
    struct Row {
        const char *path, *ext, *result;
    };
    // The cut is at the last dot of the whole string, even one in a directory name: "dir.old/prog"
    // with "D" loses "old/prog" and gives "dir.D". Without a dot, the extension is appended.
    const Row rows[] = {
        {"x.B", "s", "x.s"},       {"dir/x.B", "J", "dir/x.J"}, {"dir.old/prog", "D", "dir.D"},
        {"prog", "s", "prog.s"},   {"x.", "s", "x.s"},          {".B", "s", ".s"},
        {"a.b.c", "J", "a.b.J"},
    };
    for (const Row &r : rows) {
        // A copy, since comparing the pointer with itself could not reveal a write into the input.
        std::string before = r.path;
        EXPECT_STREQ(Path_Change_Ext(r.path, r.ext), r.result) << r.path;
        EXPECT_EQ(before, r.path);
    }
    EXPECT_STREQ(Path_To_Slashes("a\\b\\c/d"), "a/b/c/d");
}

TEST(Paths, CurrentDirectory) {
    InProcess ip;
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    EXPECT_STREQ(Path_Cur_Dir("fallback"), buf);
}

// A current directory longer than the first two tries of 128 and 1,024 bytes is still found.
TEST(Paths, LongCurrentDirectory) {
    InProcess ip;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    vxtest::TempDir d;
    std::string deep = d.path;
    // Twelve levels of 151 characters add 1,812 to the path; mkdir makes one level per call, so
    // each parent must come first.
    for (int i = 0; i < 12; i++) {
        deep += "/" + std::string(150, char('a' + i));
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    ASSERT_EQ(chdir(deep.c_str()), 0);
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    const char *cwd = Path_Cur_Dir("fallback");
    // The working directory belongs to the whole process, so it is restored before the checks.
    ASSERT_EQ(chdir(old), 0);
    EXPECT_GT(strlen(buf), 1800u);
    EXPECT_STREQ(cwd, buf);
}

}  // namespace
