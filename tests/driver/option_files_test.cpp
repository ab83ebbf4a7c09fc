// Option files: splitting into words, nesting, and the rule that options mean the same from a
// file as from the command line.
#include <gtest/gtest.h>

#include "driver/options/command_line.h"
#include "driver/run/driver_state.h"
#include "tests/driver/driver_harness.h"
#include "tests/support/test_support.h"

using Words = std::vector<std::string>;

// Blanks, tabs, line ends and a NUL separate words. A double quote is dropped and only switches
// grouping, so it may open in the middle of a word: -D"X=a  b"z gives the one word -DX=a  bz. A
// backslash before a quote keeps both characters and neither opens nor closes a group. A group
// left open runs to the end of the text, line end included.
TEST(DriverOptionFiles, Splitting) {
  struct Row {
    // Not a C string, because one row holds a NUL; that row passes its length of 3, as
    // construction from the bare literal would stop after "a".
    std::string text;
    Words words;
  } rows[] = {
      {"", {}},
      {" \t\r\n ", {}},
      {"-c -g\r\nx.c\r\n", {"-c", "-g", "x.c"}},
      {"\"-DX=a b\" y", {"-DX=a b", "y"}},
      {"-D\"X=a  b\"z", {"-DX=a  bz"}},
      {"\"\"", {""}},
      {"-DX=\\\"a\\\" y", {"-DX=\\\"a\\\"", "y"}},
      {"\"a \\\" b\" c", {"a \\\" b", "c"}},
      {"x\"open to  the end\n", {"xopen to  the end\n"}},
      {std::string("a\0b", 3), {"a", "b"}},
      {"\xff-g\xff", {"\xff-g\xff"}},
  };
  for (const Row &r : rows) EXPECT_EQ(split_option_text(r.text), r.words) << r.text;
}

namespace {

// Returns the snapshot by value, so the first result survives the next parse, which works on the
// same global driver state.
std::vector<std::pair<std::string, std::string>> state_after(const Words &args) {
  drvtest::parse(args);
  return drvtest::snapshot();
}

}  // namespace

TEST(DriverOptionFiles, SameStateAsTheCommandLine) {
  vxtest::TempDir t;
  std::string inner = t.file("inner.opt"), outer = t.file("outer.opt");
  // The quoted '-g' must end up as the plain -g of the direct list, and the \r\n must not stick to
  // "out".
  vxtest::write_file(inner, "-Wa,-l,-x \"-DX=a  b\" -o out\r\n'-g' -2 +zfoo y.foo -RLce\n");
  vxtest::write_file(outer, "-c \"-I/my inc\" -d " + inner + " -E -nE -Kq \"-DY=\\\"q\\\"\"");
  // The words of inner.opt take effect where outer.opt names it, between -d and -E, so the direct
  // list spells them out at that place.
  auto from_files = state_after({"-d", outer, "x.c"});
  auto direct = state_after({"-c", "-I/my inc", "-Wa,-l,-x", "-DX=a  b", "-o", "out", "-g", "-2",
                             "+zfoo", "y.foo", "-RLce", "-E", "-nE", "-Kq", "-DY=\\\"q\\\"",
                             "x.c"});
  EXPECT_EQ(from_files, direct);
  // The driver state is now that of the direct run; the equality above carries these two checks
  // over to the file run.
  EXPECT_EQ(drv.pass_flag, 0);
  // A blank in the -I directory is stored as byte 0xff, while a -D value with blanks is quoted
  // whole.
  EXPECT_EQ(drv.prep_options, " -I/my\xffinc \"-DX=a  b\" -DY=\\\"q\\\"");
}

// The command line opens the first level and each read opens one more, so 20 reads give 20 times
// -g before the next -d is refused.
TEST(DriverOptionFiles, SelfNamingFileStopsAtTheNestingLimit) {
  vxtest::TempDir t;
  std::string self = t.file("self.opt");
  vxtest::write_file(self, "-g -d" + self);
  std::string out = drvtest::parse({"-d", self});
  EXPECT_EQ(out, "(W) reached nesting limit of 20; -d option ignored\n");
  std::string expected;
  for (int i = 0; i < 20; i++) expected += " -g";
  EXPECT_EQ(drv_row().slots[SLOT_FE].user, expected);
  // Every level entered must have been left again, or a later -d would start partly nested.
  EXPECT_EQ(drv.main_level, 0);
  EXPECT_EQ(drv.early_level, 0);
}

// Two files that each name the other twice would be read 2^20 times within the nesting limit:
// the passes stop at 1,000 files, and each limit is reported once.
TEST(DriverOptionFiles, FilesNamingEachOtherTwiceStopAtTheFileLimit) {
  vxtest::TempDir t;
  std::string a = t.file("a.opt"), b = t.file("b.opt");
  vxtest::write_file(a, "-g -d" + b + " -d" + b);
  vxtest::write_file(b, "-d" + a + " -d" + a);
  std::string out = drvtest::parse({"-d", a});
  EXPECT_EQ(out, "(W) reached nesting limit of 20; -d option ignored\n"
                 "(W) reached limit of 1000 option files; -d option ignored\n");
  // Each pass has its own file count, and both must stop exactly at the limit, yet the warnings
  // are printed once.
  EXPECT_EQ(drv.early_files, 1000);
  EXPECT_EQ(drv.main_files, 1000);
  // Every read of a.opt within the limit gave its -g once.
  const std::string &user = drv_row().slots[SLOT_FE].user;
  size_t count = 0;
  for (size_t at = user.find(" -g"); at != std::string::npos; at = user.find(" -g", at + 1)) count++;
  // Only a.opt holds -g, and reads of b.opt use up part of the 1,000, so the exact count is left
  // open.
  EXPECT_GT(count, 0u);
  EXPECT_LT(count, 1000u);
}

// A file that cannot be opened costs a warning and nothing else: the -g after it still counts. A
// directory is treated the same way, and an empty file is silent.
TEST(DriverOptionFiles, UnreadableFiles) {
  vxtest::TempDir t;
  EXPECT_EQ(drvtest::parse({"-d", "/nonexistent/x", "-g"}),
            "(W) cannot open file \"/nonexistent/x\"\n");
  EXPECT_EQ(drv_row().slots[SLOT_FE].user, " -g");
  EXPECT_EQ(drvtest::parse({"-d" + t.path}), "(W) cannot open file \"" + t.path + "\"\n");
  std::string empty = t.file("empty.opt");
  vxtest::write_file(empty, "");
  EXPECT_EQ(drvtest::parse({"-d", empty}), "");
  std::string last = t.file("last.opt");
  // The -d ends the file, so it has no argument; the -g before it must stay.
  vxtest::write_file(last, "-g -d");
  EXPECT_EQ(drvtest::parse({"-d", last}), "(W) option -d requires an argument; ignored\n");
  EXPECT_EQ(drv_row().slots[SLOT_FE].user, " -g");
  EXPECT_EQ(drvtest::parse({"-d"}), "(W) option -d requires an argument; ignored\n");
}

// The echo shows words after splitting, so the quotes around "a b" are gone, and each word appears
// once although the options are scanned twice.
TEST(DriverOptionFiles, WordsAreEchoedAtVerbosityThree) {
  vxtest::TempDir t;
  std::string f = t.file("f.opt");
  vxtest::write_file(f, "-g \"a b\"");
  EXPECT_EQ(drvtest::parse({"-Viii", "-d", f}),
            ";.|-g|.;\n;.|a b|.;\n(W) file with unknown suffix (a b) passed to linker\n");
}

// The early scan sees the words of option files: the last stop-phase letter, the hold flag
// and the link selection come from them too.
TEST(DriverOptionFiles, EarlyScanReadsFiles) {
  vxtest::TempDir t;
  std::string f = t.file("f.opt");
  vxtest::write_file(f, "-H -RGL -E");
  drvtest::parse({"-d", f});
  EXPECT_TRUE(drv.hold);
  EXPECT_EQ(drv.link_selection, "L");
  EXPECT_EQ(drv.early_stop_letter, 'E');
  EXPECT_EQ(drv_row().slots[SLOT_CXFE].user, " -E");
}
