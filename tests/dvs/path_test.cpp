// The path layer: the program's own path from argument 0 and PATH, the description directory
// beside it, and the case-insensitive choice of a description file.
#include "dvs/program_path.h"
#include "dvs/query.h"
#include "dvs/reader.h"
#include "tests/dvs/dvs_test_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

using vxtest::TempDir;
using vxtest::write_file;

namespace {

// Resolves links in the temporary directory's own path, because getcwd reports the resolved form
// and the expected paths must match it. If realpath fails, the path comes back unchanged.
std::string real(const std::string &path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// The execute bits matter: the PATH search passes over a plain 0644 file of the same name.
void make_program(const std::string &path) {
  write_file(path, "#!/bin/sh\n");
  chmod(path.c_str(), 0755);
}

// Runs the body in `dir` with PATH set to `path` (null: unset), restoring both afterwards.
struct scoped_env {
  std::string old_cwd;
  std::string old_path;
  // Tells an unset PATH from an empty one, which the lookup treats differently, so the destructor
  // can restore either.
  bool had_path;
  scoped_env(const std::string &dir, const char *path) {
    char buf[PATH_MAX];
    old_cwd = getcwd(buf, sizeof buf) ? buf : "/";
    const char *p = std::getenv("PATH");
    had_path = p != nullptr;
    old_path = p ? p : "";
    if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir " << dir;
    if (path) setenv("PATH", path, 1);
    else unsetenv("PATH");
  }
  ~scoped_env() {
    if (chdir(old_cwd.c_str()) != 0) ADD_FAILURE() << "chdir back";
    if (had_path) setenv("PATH", old_path.c_str(), 1);
    else unsetenv("PATH");
  }
};

TEST(ProgramPath, NamesWithSlashAreMadeAbsoluteTextually) {
  TempDir t;
  std::string top = real(t.path);
  mkdir((top + "/bin").c_str(), 0755);
  // PATH names a directory that does not exist, so these results can only come from the name and
  // the current directory.
  scoped_env env(top + "/bin", "/nonexistent");
  // Paths are folded as text. In "/abs/./bin/../lib//x" the "." goes, ".." cancels "bin" and the
  // double slash becomes one, giving "/abs/lib/x"; ".." at the root stays at the root.
  struct {
    const char *name;
    std::string want;
  } cases[] = {
      {"./x", top + "/bin/x"},
      {"../bin/x", top + "/bin/x"},
      {"../../t/bin/x", real(top + "/..") + "/t/bin/x"},  // need not exist
      {"/abs/bin/x", "/abs/bin/x"},
      {"/abs/./bin/../lib//x", "/abs/lib/x"},
      {"/../x", "/x"},
      {"we\\ird/x", top + "/bin/we\\ird/x"},
  };
  for (const auto &c : cases) EXPECT_EQ(find_program_path(c.name), c.want) << c.name;
  EXPECT_EQ(find_program_path(""), "");
  EXPECT_EQ(find_program_path(nullptr), "");
}

TEST(ProgramPath, SymbolicLinksAreNotResolved) {
  TempDir t;
  std::string top = real(t.path);
  mkdir((top + "/real").c_str(), 0755);
  mkdir((top + "/T").c_str(), 0755);
  mkdir((top + "/T/bin").c_str(), 0755);
  make_program(top + "/real/x");
  // The link and its target sit in different directories, so the result shows which of the two was
  // kept, first for a name with a slash and then through PATH.
  ASSERT_EQ(symlink((top + "/real/x").c_str(), (top + "/T/bin/x").c_str()), 0);
  scoped_env env(top, (top + "/T/bin").c_str());
  EXPECT_EQ(find_program_path("T/bin/x"), top + "/T/bin/x");
  EXPECT_EQ(find_program_path("x"), top + "/T/bin/x");
}

TEST(ProgramPath, BareNamesFollowPath) {
  TempDir t;
  std::string top = real(t.path);
  for (const char *d : {"/cwd", "/a", "/b", "/c"}) mkdir((top + d).c_str(), 0755);
  make_program(top + "/cwd/x");
  make_program(top + "/b/x");
  write_file(top + "/notadir", "plain file\n");
  write_file(top + "/a/x", "not executable\n");  // mode 0644
  mkdir((top + "/c/x").c_str(), 0755);           // a directory of that name
  // The first row passes a missing directory, a plain file used as a directory, a non-executable x
  // and a directory called x before it reaches b/x. In the second, a/x is refused and the empty
  // entry then yields cwd/x ahead of b/x.
  struct {
    std::string path;
    std::string want;
  } cases[] = {
      {top + "/nonexistent:" + top + "/notadir:" + top + "/a:" + top + "/c:" + top + "/b",
       top + "/b/x"},
      {top + "/a::" + top + "/b", top + "/cwd/x"},  // an empty entry is the current directory
      {":" + top + "/b", top + "/cwd/x"},
      {top + "/b:", top + "/b/x"},
      {top + "/a", ""},  // the current directory is not searched first
      {"", top + "/cwd/x"},
      {"../b", top + "/b/x"},  // a relative entry is made absolute
  };
  // PATH starts unset here and each row sets its own; the destructor puts the original back.
  scoped_env env(top + "/cwd", nullptr);
  for (const auto &c : cases) {
    setenv("PATH", c.path.c_str(), 1);
    EXPECT_EQ(find_program_path("x"), c.want) << "PATH=" << c.path;
  }
  // Unset is not the same as empty: the empty PATH above found cwd/x, while no PATH at all finds
  // nothing.
  unsetenv("PATH");
  EXPECT_EQ(find_program_path("x"), "");
}

TEST(DescriptionDirectory, IsTheDvsDirectoryBesideBin) {
  TempDir t;
  std::string top = real(t.path);
  // The backslash must stay an ordinary character of the directory name and not act as a
  // separator.
  std::string odd = top + "/we\\ird";
  mkdir(odd.c_str(), 0755);
  mkdir((odd + "/bin").c_str(), 0755);
  mkdir((odd + "/dvs").c_str(), 0755);
  write_file(odd + "/dvs/default.dvs",
             "<dvs><defaults><identification name=\"D\" value=\"0\"/>"
             "<command-file name=\"pd.cmd\"/><data-bus size=\"32\"/></defaults></dvs>\n");
  reset_dvs_state();
  EXPECT_EQ(dvs_set_dir("ppc", (odd + "/bin/vxcasm").c_str()), 1);
  ASSERT_NE(dvs_get_dir(), nullptr);
  // The ".." is kept in the stored directory, so the comparison uses the joined text and not odd +
  // "/dvs".
  EXPECT_STREQ(dvs_get_dir(), (odd + "/bin/../dvs").c_str());
  EXPECT_NE(dvs_query_variant(nullptr, 0, 1, 1, 0), nullptr);  // finds default.dvs

  // A tree without dvs/, no family word, no program name, a bare name nowhere on PATH.
  mkdir((top + "/other").c_str(), 0755);
  mkdir((top + "/other/bin").c_str(), 0755);
  // A failed call also drops the directory set before, so the query below finds nothing instead of
  // answering from the earlier tree.
  EXPECT_EQ(dvs_set_dir("ppc", (top + "/other/bin/vxcasm").c_str()), 0);
  EXPECT_EQ(dvs_get_dir(), nullptr);
  EXPECT_EQ(dvs_query_variant(nullptr, 0, 1, 1, 0), nullptr);
  EXPECT_EQ(dvs_set_dir(nullptr, (odd + "/bin/vxcasm").c_str()), 0);
  EXPECT_EQ(dvs_set_dir("ppc", ""), 0);
  {
    // The inner block restores PATH and the current directory before the final reset.
    scoped_env env(top, top.c_str());
    EXPECT_EQ(dvs_set_dir("ppc", "no-such-program"), 0);
  }
  reset_dvs_state();
}

TEST(DescriptionDirectory, JoinAddsOneSlash) {
  struct {
    const char *dir, *name, *want;
  } cases[] = {
      {"/opt/t/bin/", "../dvs", "/opt/t/bin/../dvs"},
      {"/opt/t/dvs", "ppc603.dvs", "/opt/t/dvs/ppc603.dvs"},
      {"/", "../dvs", "/../dvs"},
      {"a\\b", "c", "a\\b/c"},
  };
  for (const auto &c : cases) {
    // The caller owns the joined string and releases it with free.
    char *p = dvs_join_path(c.dir, c.name);
    EXPECT_STREQ(p, c.want);
    std::free(p);
  }
}

TEST(DescriptionFiles, AreFoundIgnoringCase) {
  fixture_tree tree("reader");
  // Row order matters: the last row leaves dia-a.dvs selected, which the check after the failed
  // selection relies on. In byte order capitals come before small letters (M is 77, m is 109), so
  // MIXED.dvs precedes a spelling that begins with a small m.
  struct {
    const char *name, *file;
  } cases[] = {
      {"ppc604", "PPC604.DVS"},
      {"PPC604", "PPC604.DVS"},
      {"mixed", "MIXED.dvs"},  // two matches: the first in byte order
      {"DIA-A", "dia-a.dvs"},
      {"dia-a", "dia-a.dvs"},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(dvs_select_file(c.name), 1) << c.name;
    EXPECT_EQ(base_name(dvs_top_file()), c.file) << c.name;
  }
  EXPECT_EQ(dvs_select_file("nosuch"), 0);
  EXPECT_EQ(base_name(dvs_top_file()), "dia-a.dvs");  // a failed selection keeps the last
  reset_dvs_state();
}

}  // namespace
