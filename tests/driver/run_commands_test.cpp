// Running templates in-process under the dry run: which templates run, are skipped or are
// dropped after an error, what the echo shows, and where the argument file starts.
#include <gtest/gtest.h>

#include "driver/run/driver_state.h"
#include "driver/options/error_flag.h"
#include "driver/run/run_commands.h"
#include "driver/run/templates.h"
#include "tests/driver/driver_harness.h"
#include "tests/support/test_support.h"

namespace {

// A dry run (-Vd) with a fixed stem and run directory; returns the capture of the echo.
std::string &dry(const std::vector<std::string> &extra = {}) {
  std::vector<std::string> args{"-Vd"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("a.c");
  drvtest::parse(args);
  drv.stem = 77;
  drv.run_dir = "/T";
  drv.cur_input = 0;
  return drvtest::capture();
}

TEST(RunTemplate, RemovalTemplates) {
  struct Row {
    std::vector<std::string> args;
    int tool;
    const char *templ;
    const char *echo;
  };
  const Row rows[] = {
      {{}, TOOL_NONE, "$rm $temp.B!", "del /T/77.B\n"},
      {{"-Rk"}, TOOL_NONE, "$rm $temp.B!", ""},
      {{"-Vi", "-Vi"}, TOOL_NONE, "$rm $temp.B!", ""},
      // $irm before any tool runs only when temporaries are kept.
      {{}, TOOL_NONE, "$irm $temp.I!", ""},
      {{"-Rk"}, TOOL_NONE, "$irm $temp.I!", "del a.I\n"},
      {{}, TOOL_BE, "$irm $temp.I $temp.J!", "del /T/77.I /T/77.J\n"},
      {{"-Rk"}, TOOL_BE, "$irm $temp.I $temp.J!", ""},
  };
  for (const Row &r : rows) {
    std::string &out = dry(r.args);
    drv.cur_tool = r.tool;
    EXPECT_EQ(run_template(r.templ, true), 0) << r.templ;
    EXPECT_EQ(out, r.echo) << r.templ << " " << r.args.size();
  }
}

TEST(RunTemplate, ErrorDropsAllButCleanUp) {
  std::string &out = dry();
  drv_set_error();
  EXPECT_EQ(run_template("$as -o x a.s", true), 1);
  EXPECT_EQ(run_template("$rm $temp.B!", true), 0);
  EXPECT_EQ(out, "del /T/77.B\n");
}

// An interrupt between two commands (a built-in is running) acts like a failed tool.
TEST(RunTemplate, InterruptBetweenCommands) {
  std::string &out = dry();
  drv_interrupt_mark = 1;
  EXPECT_FALSE(run_template_list({"$rm $temp.src!", "$as -o x a.s", "$rm $temp.B!"}, true));
  EXPECT_EQ(out, "del /T/77.src\ndel /T/77.B\n");
  EXPECT_EQ(drv_error(), 1);
}

TEST(RunTemplate, IpaTemplateNeverRuns) {
  std::string &out = dry();
  EXPECT_EQ(run_template(" $ipa -i x", true), 0);
  EXPECT_EQ(out, "");
}

TEST(ArgumentFile, LengthBoundary) {
  dry();
  drv.dry_run = true;
  drv.cur_tool = TOOL_CXX_FE;
  std::string head = "/b/vxfe -p(ppc) -jlc -Ri/T/77 -RC ";
  for (size_t len : {1919u, 1920u}) {
    std::string cmd = head + "-DX=" + std::string(len - head.size() - 4 - 4, 'x') + " a.c";
    ASSERT_EQ(cmd.size(), len);
    std::string file;
    std::string out = make_argument_file(cmd, file);
    if (len == 1919) {
      EXPECT_EQ(out, cmd);
      EXPECT_EQ(file, "");
    } else {
      EXPECT_EQ(out, head + "-d /T/77.arg");
      EXPECT_EQ(file, "/T/77.arg");
    }
  }
}

TEST(ArgumentFile, ForcedKeepsEverythingUpToRC) {
  dry({"-Rd"});
  drv.cur_tool = TOOL_CXX_FE;
  std::string file;
  EXPECT_EQ(make_argument_file("\"/b b/vxfe\" -p(ppc) -jlc -Ri/T/77 -RC -g a.c > out.i", file),
            "\"/b b/vxfe\" -p(ppc) -jlc -Ri/T/77 -RC -d /T/77.arg > out.i");
  // Without "-RC " only the program stays; a program without arguments is left alone.
  EXPECT_EQ(make_argument_file("/b/vxfe -g a.c", file), "/b/vxfe -d /T/77.arg");
  EXPECT_EQ(make_argument_file("/b/vxfe", file), "/b/vxfe");
}

TEST(RunTemplate, DryRunEchoesTheArgumentFileAndItsRemoval) {
  std::string &out = dry({"-Rd"});
  drv.dry_run = true;
  run_template("$cxfe $fixed -Ri$temp $user $prep $post $curr", true);
  EXPECT_EQ(out,
            "c:\\QTD\\embedded\\Tools\\Varnel\\PowerPC\\3.3\\bin/vxfe -p(ppc) -jlc -Ri/T/77 "
            "-RC -d /T/77.arg\ndel /T/77.arg\n");
}

// Real processes: redirections for the child only, exit statuses, signals, start failures.
TEST(ExecuteCommand, ProcessesAndRedirections) {
  drvtest::parse({});
  std::string &out = drvtest::capture();
  vxtest::TempDir t;
  std::string in = t.file("in put"), result = t.file("out put");
  vxtest::write_file(in, "abc\n");
  EXPECT_EQ(execute_command("/bin/cat - < \"" + in + "\" > \"" + result + "\""), 0);
  EXPECT_EQ(vxtest::read_file(result), "abc\n");
  EXPECT_EQ(execute_command("/bin/sh -c \"exit 3\""), 3);
  EXPECT_EQ(execute_command("/bin/sh -c \"exit 255\""), 255);
  EXPECT_EQ(execute_command("/bin/sh -c \"kill -9 $$\""), 128 + 9);
  EXPECT_EQ(out, "");

  EXPECT_EQ(execute_command("/bin/cat - < " + t.file("missing")), 1);
  EXPECT_EQ(execute_command("/bin/true > " + t.file("no/dir")), 1);
  EXPECT_EQ(out, "(F) cannot open file for output\n(F) cannot open file for output\n");
  out.clear();
  EXPECT_EQ(execute_command(t.file("nothing") + " x"), -1);
  EXPECT_EQ(out, "(F) cannot execute program: " + t.file("nothing") + " x\n");
  out.clear();
  EXPECT_EQ(execute_command("/bin/true"), -1);
  EXPECT_EQ(out, "(F) internal compiler error - bad system call\n"
                 "(F) cannot execute program: /bin/true\n");
}

}  // namespace
