// Command lines into words: the quote rule of the process start and the built-ins, the quoting
// of protected blanks, the redirections, the argument limit, and the built-in commands checked
// against coreutils on names with blanks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "driver/options/builtins.h"
#include "driver/run/command_words.h"
#include "driver/run/driver_state.h"
#include "tests/driver/driver_harness.h"
#include "tests/support/test_support.h"

namespace {

TEST(CommandWords, SpawnSplitTable) {
  struct Row {
    const char *line;
    std::vector<std::string> argv;
    const char *in, *out;
  };
  const Row rows[] = {
      // A quoted temporary directory arrives as one argument, quotes removed.
      {"/b/vxfe -Ri\"/x/with blank\"/1 a.c", {"/b/vxfe", "-Ri/x/with blank/1", "a.c"}, "", ""},
      // "\"" is a literal quote; other backslashes stay.
      {"p \"-DA=x\\\"y z\" c:\\d\\e", {"p", "-DA=x\"y z", "c:\\d\\e"}, "", ""},
      // Several blanks separate once; a trailing blank adds nothing.
      {"p  a   b ", {"p", "a", "b"}, "", ""},
      // Argument 0 loses its quotes.
      {"\"/with blank/vxcasm\" -o a.obj", {"/with blank/vxcasm", "-o", "a.obj"}, "", ""},
      // Redirections, quoted names allowed; "< file" leaves the program with no argument.
      {"/b/vxlib  < \"/t/with blank/x.cmd\"", {"/b/vxlib"}, "/t/with blank/x.cmd", ""},
      {"p a >out b", {"p", "a", "b"}, "", "out"},
      // A ">" inside a word is part of the word.
      {"p -DX=a>b", {"p", "-DX=a>b"}, "", ""},
  };
  for (const Row &r : rows) {
    SpawnLine s;
    ASSERT_EQ(parse_spawn_line(r.line, s), SPAWN_OK) << r.line;
    EXPECT_EQ(s.argv, r.argv) << r.line;
    EXPECT_EQ(s.in_file, r.in) << r.line;
    EXPECT_EQ(s.out_file, r.out) << r.line;
  }
}

TEST(CommandWords, BadCallAndArgumentLimit) {
  SpawnLine s;
  EXPECT_EQ(parse_spawn_line("/b/vxcgen", s), SPAWN_BAD_CALL);
  EXPECT_EQ(parse_spawn_line("\"/b/with blank\"", s), SPAWN_BAD_CALL);
  std::string line = "p";
  for (int i = 0; i < 254; i++) line += " a" + std::to_string(i);
  EXPECT_EQ(parse_spawn_line(line, s), SPAWN_OK);
  EXPECT_EQ(s.argv.size(), 255u);
  EXPECT_EQ(parse_spawn_line(line + " one-more", s), SPAWN_TOO_MANY);
}

TEST(CommandWords, ProtectedBlanks) {
  const std::string pb = PB;
  struct Row {
    std::string in, out;
  };
  const Row rows[] = {
      {"p my" + pb + "file.c -g", "p \"my file.c\" -g"},
      // -Wa,-x y: the protected blank stays inside one argument.
      {"p -x" + pb + "y", "p \"-x y\""},
      // Inside quotes it becomes a blank; outside quotes in a quoted word, a quoted blank.
      {"p \"a" + pb + "b\"" + pb + "c", "p \"a b\"\" \"c"},
      {"p plain", "p plain"},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(quote_protected_blanks(r.in), r.out);
    SpawnLine s;
    ASSERT_EQ(parse_spawn_line(quote_protected_blanks(r.in), s), SPAWN_OK);
    std::string joined = s.argv.back();
    EXPECT_EQ(joined.find('\xff'), std::string::npos) << joined;
  }
  SpawnLine s;
  parse_spawn_line(quote_protected_blanks("p \"a" + pb + "b\"" + pb + "c"), s);
  EXPECT_EQ(s.argv[1], "a b c");
}

TEST(CommandWords, RawWordsKeepQuotes) {
  EXPECT_EQ(split_raw_words("-RC \"-DA=a b\" -Ri\"/x y\"/1 >o"),
            (std::vector<std::string>{"-RC", "\"-DA=a b\"", "-Ri\"/x y\"/1", ">o"}));
  EXPECT_EQ(unquote_word("\"-DP=x\\\"y\""), "-DP=x\"y");
}

class Builtins : public ::testing::Test {
 protected:
  vxtest::TempDir t;
  std::string dir;
  void SetUp() override {
    drvtest::parse({});
    dir = t.file("with blank");
    mkdir(dir.c_str(), 0777);
  }
  std::string q(const std::string &name) { return "\"" + dir + "/" + name + "\""; }
  int run(const std::string &line) {
    int rc = -7;
    EXPECT_TRUE(run_builtin(line, rc)) << line;
    return rc;
  }
  int sh(const std::string &cmd) {
    return vxtest::run({"/bin/sh", "-c", cmd}, dir).status;
  }
};

TEST_F(Builtins, AgreeWithCoreutils) {
  std::string bytes;
  for (int i = 0; i < 3000; i++) bytes += static_cast<char>(i * 7);
  vxtest::write_file(dir + "/src file", bytes);
  vxtest::write_file(dir + "/two", "second\n");

  EXPECT_EQ(run("copy " + q("src file") + " " + q("copy ours")), 0);
  ASSERT_EQ(sh("cp 'src file' 'copy theirs'"), 0);
  EXPECT_EQ(sh("cmp 'copy ours' 'copy theirs'"), 0);

  // Equal names leave the file alone.
  EXPECT_EQ(run("copy " + q("src file") + " " + q("src file")), 0);
  EXPECT_EQ(vxtest::read_file(dir + "/src file"), bytes);
  // So do two spellings of one file, and a link to it.
  ASSERT_EQ(sh("ln 'src file' hard"), 0);
  EXPECT_EQ(run("copy " + q("src file") + " " + q("./src file")), 0);
  EXPECT_EQ(run("copy " + q("hard") + " " + q("src file")), 0);
  EXPECT_EQ(vxtest::read_file(dir + "/src file"), bytes);

  EXPECT_EQ(run("cat " + q("src file") + " " + q("missing") + " " + q("two") + " > " +
                q("cat ours")),
            0);
  ASSERT_EQ(sh("cat 'src file' two > 'cat theirs'"), 0);
  EXPECT_EQ(sh("cmp 'cat ours' 'cat theirs'"), 0);

  EXPECT_EQ(run("echo load a.obj > " + q("echo ours")), 0);
  EXPECT_EQ(run("echo \"b  c\" >> " + q("echo ours")), 0);
  ASSERT_EQ(sh("printf 'load a.obj\\nb  c\\n' > 'echo theirs'"), 0);
  EXPECT_EQ(sh("cmp 'echo ours' 'echo theirs'"), 0);

  EXPECT_EQ(run("del " + q("copy ours") + " " + q("never there")), 0);
  EXPECT_FALSE(vxtest::file_exists(dir + "/copy ours"));
}

TEST_F(Builtins, Warnings) {
  std::string &out = drvtest::capture();
  vxtest::write_file(dir + "/f", "x");
  run("cat " + q("f"));
  EXPECT_EQ(out, "(W) cannot open file \"\"\n");
  out.clear();
  run("copy " + q("f"));
  EXPECT_EQ(out, "(W) cannot open file \"" + dir + "/f\"\n");
  out.clear();
  run("copy " + q("nothing") + " " + q("g"));
  EXPECT_EQ(out, "(W) cannot open file \"" + dir + "/nothing\"\n");
  out.clear();
  run("echo text " + q("f"));
  EXPECT_EQ(out, "(W) cannot open file \"" + dir + "/f\"\n");
}

TEST(BuiltinNames, OnlyExactFirstWords) {
  int rc = 0;
  for (const char *line : {"delivery/bin/vxfe a.c", "catalog/bin/vxfe a.c", "copyx a b",
                           "echoes a > b", "/bin/del x"})
    EXPECT_FALSE(run_builtin(line, rc)) << line;
}

}  // namespace
