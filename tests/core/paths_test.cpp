// Path helpers: their string rules on both separators and drive letters, and the current
// directory of the host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/paths.h"
#include "tests/core/vxcgen_in_process.h"

namespace {

// A colon ends a drive only as the second character: "c:x.c" gives "x.c", while "ab:x.c" and ":x"
// come back whole. A path that ends in a separator gives an empty string.
TEST(Paths, BaseName) {
    struct Row {
        const char *path, *base;
    };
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
    // The last dot counts wherever it stands, so "dir.old/prog" loses its file name and becomes
    // "dir.D".
    const Row rows[] = {
        {"x.B", "s", "x.s"},       {"dir/x.B", "J", "dir/x.J"}, {"dir.old/prog", "D", "dir.D"},
        {"prog", "s", "prog.s"},   {"x.", "s", "x.s"},          {".B", "s", ".s"},
        {"a.b.c", "J", "a.b.J"},
    };
    for (const Row &r : rows) {
        // Copied before the call so that the check after it can show the input path is left
        // unmodified.
        std::string before = r.path;
        EXPECT_STREQ(Path_Change_Ext(r.path, r.ext), r.result) << r.path;
        EXPECT_EQ(before, r.path);
    }
    EXPECT_STREQ(Path_To_Slashes("a\\b\\c/d"), "a/b/c/d");
}

// The argument must not come back while getcwd succeeds.
TEST(Paths, CurrentDirectory) {
    InProcess ip;
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    EXPECT_STREQ(Path_Cur_Dir("fallback"), buf);
}

}  // namespace
