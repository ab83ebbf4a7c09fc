// The built vxcppc run as a program: its identity through symbolic links named like other
// drivers, the upgrade script of -RU, and argument 0 far longer than a path may be.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace {

// A failed symlink is only recorded and the path is still returned, because the fatal assertions
// of googletest need a function that returns void.
std::string link_driver(const vxtest::TempDir &t, const std::string &name) {
  std::string path = t.file(name);
  EXPECT_EQ(symlink(vxtest::bin_path("vxcppc").c_str(), path.c_str()), 0) << path;
  return path;
}

// The expected output holds the resolved path, so a temporary directory that is itself reached
// through a link would break the comparison. If realpath fails, the name is used as it came.
std::string real_dir(const std::string &dir) {
  char buf[PATH_MAX];
  return realpath(dir.c_str(), buf) ? std::string(buf) : dir;
}

}  // namespace

TEST(DriverProgram, UsageUnderEveryPowerPCName) {
  vxtest::TempDir t;
  // Letter case and an ".exe" ending do not matter, and the usage line says vxcppc whichever name
  // was used.
  for (const char *name : {"vxcppc", "vxcppc750", "VXCPPC", "VXCPPC.EXE", "vxkppc", "VxKpPc.Exe"}) {
    vxtest::RunResult r = vxtest::run({link_driver(t, name)});
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.out, "Usage:  vxcppc [options] files\n") << name;
    EXPECT_EQ(r.err, "") << name;
  }
}

TEST(DriverProgram, RefusedNames) {
  vxtest::TempDir t;
  // A right beginning is not enough: "vxcppc750" passes in the test above, while "vxcppc123456789"
  // is refused here.
  for (const char *name : {"cc", "vxc86", "vxc68k", "vxcarm", "vxcfoo", "vxc", "vxcp",
                           "vxcppc123456789"}) {
    std::string path = link_driver(t, name);
    vxtest::RunResult r = vxtest::run({path, "-c", "x.c"});
    EXPECT_EQ(r.status, 255) << name;
    EXPECT_EQ(r.out, "(F) invalid driver rename: \"" + path + "\"\n") << name;
    EXPECT_EQ(r.err, "") << name;
  }
}

// The C++ driver reports its own mode on the -RL line.
TEST(DriverProgram, FrontEndChoiceLineUnderVxkppc) {
  vxtest::TempDir t;
  std::string vxk = link_driver(t, "vxkppc");
  vxtest::RunResult r = vxtest::run({vxk, "-RL"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "(I) RL: Driver type 1=C++, C is compiled by 2=vxfe -jlc++, C++ is compiled by "
            "2=vxfe -jlc++\n(W) no file arguments specified\n");
  // Only the choice for C changes, from 2 to 1; the driver type and the choice for C++ stay as
  // they were.
  r = vxtest::run({vxk, "-RLce", "-RL"});
  EXPECT_EQ(r.out,
            "(I) RL: Driver type 1=C++, C is compiled by 1=vxfe -jlc, C++ is compiled by "
            "2=vxfe -jlc++\n(W) no file arguments specified\n");
}

// A failed assertion in SetUp keeps the test body from running, so the tests can rely on the whole
// tree. The scripts go into work, apart from root, which shows that upgrade.bat is looked up in
// the current directory.
class DriverUpgrade : public ::testing::Test {
 protected:
  void SetUp() override {
    // The blank and the ";" would each split the path if a shell read it unquoted.
    root = real_dir(t.path) + "/my dir;x";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/bin").c_str(), 0755), 0);
    driver = root + "/bin/vxcppc";
    ASSERT_EQ(symlink(vxtest::bin_path("vxcppc").c_str(), driver.c_str()), 0);
    work = t.file("work");
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  }
  vxtest::TempDir t;
  std::string root, driver, work;
};

TEST_F(DriverUpgrade, MissingScript) {
  vxtest::RunResult r = vxtest::run({driver, "-RU"}, work);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "(E) upgrade installation script \"upgrade.bat\" not found\n");
}

TEST_F(DriverUpgrade, DryRunPrintsTheCommand) {
  // Had the script run, "ran" would be in the output and the status would be 3.
  vxtest::write_file(work + "/upgrade.bat", "echo ran; exit 3\n");
  vxtest::RunResult r = vxtest::run({driver, "-Vd", "-RU"}, work);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "upgrade.bat " + root + "\n");
}

// The root reaches the script as one argument; a ";" in it runs nothing.
TEST_F(DriverUpgrade, ScriptRunsWithTheRootAsItsOneArgument) {
  // The script prints its argument count and its first argument, so a root split at the blank
  // would give a count above 1.
  vxtest::write_file(work + "/upgrade.bat", "printf '%s|%s\\n' \"$#\" \"$1\"\nexit 3\n");
  vxtest::RunResult r = vxtest::run({driver, "-RU", "-c", "x.c"}, work);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "1|" + root + "\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(DriverUpgrade, KilledScript) {
  vxtest::write_file(work + "/upgrade.bat", "kill -TERM $$\n");
  vxtest::RunResult r = vxtest::run({driver, "-RU"}, work);
  // A script ended by a signal is reported as a shell does it, here 128 + 15 = 143 for SIGTERM.
  EXPECT_EQ(r.status, 128 + 15);
}

// Argument 0 longer than any path: the driver still identifies itself from its base name.
TEST(DriverProgram, ArgumentZeroLongerThanAPath) {
  std::string bash = vxtest::require_tool("bash");
  std::string argv0(5000, 'd');
  // A slash at every 50th place keeps each component short, so only the total length, 5000 + 7
  // characters, is out of range.
  for (size_t i = 50; i < argv0.size(); i += 50) argv0[i] = '/';
  argv0 += "/vxcppc";
  // With exec -a, bash sets argument 0 apart from the file it executes. "sh" fills $0, so argv0 is
  // $1 and the real binary is $2.
  vxtest::RunResult r = vxtest::run(
      {bash, "-c", "exec -a \"$1\" \"$2\" -Vv", "sh", argv0, vxtest::bin_path("vxcppc")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "PowerPC C/C++ compiler V3.5.11\nCopyright (c) 1995-2008\n");
}
