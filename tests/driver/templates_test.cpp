// Template expansion in-process: a table of (command line, template, expected command) rows
// run against a driver installed in a temporary bin/ that holds every tool, with a fixed stem
// and run directory so "$temp" is known.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "driver/run/driver_state.h"
#include "driver/options/error_flag.h"
#include "driver/run/flows.h"
#include "driver/run/templates.h"
#include "tests/driver/driver_harness.h"
#include "tests/support/test_support.h"

namespace {

class Templates : public ::testing::Test {
 protected:
  vxtest::TempDir t;
  std::string bin;

  void SetUp() override {
    bin = t.file("bin");
    mkdir(bin.c_str(), 0777);
    for (const char *tool : {"vxcppc", "vxfe", "vxcgen", "vxcasm", "vxlink", "vxlib"})
      vxtest::write_file(bin + "/" + tool, "");
  }

  // Parses the command line, then makes input `input` current (-1: past the inputs).
  std::string expand(const std::vector<std::string> &args, const std::string &templ,
                     int input = 0, bool names = true, int lang = 0) {
    std::string argv0 = bin + "/vxcppc";
    drvtest::parse(args, argv0.c_str());
    drv.stem = 123;
    drv.run_dir = "/T";
    drv.cur_input = input < 0 ? static_cast<int>(drv.inputs.size()) : input;
    drv.cur_lang = lang;
    return expand_template(templ, names);
  }
};

struct Row {
  std::vector<std::string> args;
  const char *templ;
  const char *expected;  // "<bin>" stands for the tool directory
  int input;
  bool names;
};

TEST_F(Templates, Table) {
  const Row rows[] = {
      // Variable names: five letters at most, the rest skipped; unknown names are nothing.
      {{"a.c"}, "x$suffix", "xc", 0, true},
      {{"a.c"}, "x$foo y", "x y", 0, true},
      // A leading variable that expands to nothing drops the template, unless it starts blank.
      {{"a.c"}, "$foo y", "", 0, true},
      {{"a.c"}, " $foo y", " y", 0, true},
      {{"a.c"}, "$ipa $fixed -i $temp.I -j $temp.J $user", "", 0, true},
      // Marks: "!" dropped, ")" dropped, "*(" a real bracket, blanks collapse.
      {{"a.c"}, "a!b)c *(d*) e  f", "abc (d) e f", 0, true},
      // Front-end commands by the flow's language.
      {{"a.c"}, "$cxfe $fixed -Ri$temp $user $prep $post $curr",
       "<bin>/vxfe -p(ppc) -jlc -Ri/T/123 -RC a.c", 0, true},
      {{"-W1,-q", "a.c"}, "$be $fixed -b $temp.B -s $hhtmp.$src $user",
       "<bin>/vxcgen -Tvxcppc -b /T/123.B -s /T/123.src -q", 0, true},
      // Values are appended as text: a quoted -D value keeps its two blanks.
      {{"-DA=a  b", "a.c"}, "$cxfe $prep", "<bin>/vxfe -p(ppc) \"-DA=a  b\"", 0, true},
      // Names holding "$", "!" and brackets are never expanded again.
      {{"x$y(1)!.c"}, "$cxfe $curr $base", "<bin>/vxfe -p(ppc) x$y(1)!.c x$y(1)!", 0, true},
      // The object name: "(...)" is the -o name only while names are on.
      {{"-c", "-o", "out.obj", "a.c"}, "-o ($base.$obj)", "-o out.obj", 0, true},
      {{"-o", "out.abs", "a.c"}, "-o ($base.$obj)", "-o a.obj", 0, false},
      {{"a.c"}, "-o ($base.$obj)", "-o a.obj", 0, true},
      // The held assembly file: -H keeps it beside the object, -Rk keeps every temporary.
      {{"a.c"}, "$hrm $htemp$hsrc!", "del /T/123.src", 0, true},
      {{"-H", "a.c"}, "$hrm $htemp$hsrc!", "", 0, true},
      {{"-Rk", "a.c"}, "$hrm $htemp$hsrc!", "", 0, true},
      {{"-H", "a.c"}, "-s $hhtmp.$src", "-s a.src", 0, true},
      {{"-Rk", "a.c"}, "-s $hhtmp.$src -b $temp.B", "-s a.src -b a.B", 0, true},
      // Link inputs: compiled sources by their object names, in the object directory.
      {{"a.c", "b.s", "x.obj", "l.lib"}, "$all", "a.obj b.obj x.obj l.lib", -1, true},
      {{"a.c"}, "$first.$exe $temp.cmd", "a.abs /T/a.cmd", -1, true},
      {{"-o", "/tmp/x.lib", "a.c"}, "$temp.cmd", "/T/x.cmd", -1, true},
      {{"-Rk", "-o", "x.lib", "a.c"}, "$temp.cmd", "x.cmd", -1, true},
      // A tool directory ending in "/" gets no second one; a replacement with "/" stands.
      {{"-Ya,/opt/as/", "a.s"}, "$as", "/opt/as/vxcasm", 0, true},
      {{"-R1/x/be", "a.c"}, "$be -b", "/x/be -b", 0, true},
      // $i and the preprocessed output by language (C here).
      {{"-P", "a.c"}, "-RP($base.$i)", "-RPa.i", 0, true},
  };
  for (const Row &r : rows) {
    std::string out = expand(r.args, r.templ, r.input, r.names);
    std::string want = r.expected;
    size_t p = want.find("<bin>");
    if (p != std::string::npos) want.replace(p, 5, bin);
    EXPECT_EQ(out, want) << r.templ;
  }
}

TEST_F(Templates, LanguageOfTheFlow) {
  EXPECT_EQ(expand({"a.c"}, "$cxfe $fixed -RP($base.$i)", 0, true, 1),
            bin + "/vxfe -p(ppc) -jlc++ -RPa.ixx");
}

TEST_F(Templates, TemporaryDirectoryWithBlankIsQuoted) {
  expand({"a.c"}, "");
  drv.run_dir = "/x/with blank/d";
  EXPECT_EQ(expand_template("-Ri$temp", true), "-Ri\"/x/with blank/d\"/123");
}

TEST_F(Templates, MissingToolIsReportedOnceAndSetsTheError) {
  std::string &out = drvtest::capture();
  unlink((bin + "/vxfe").c_str());
  expand({"a.c"}, "");
  out.clear();
  std::string cmd = expand_template("$cxfe $curr", true);
  EXPECT_EQ(cmd, "c:\\QTD\\embedded\\Tools\\Varnel\\PowerPC\\3.3\\bin/vxfe -p(ppc) a.c");
  EXPECT_EQ(out, "(F) cannot find vxfe; search path: " + bin +
                     "; c:\\QTD\\embedded\\Tools\\Varnel\\PowerPC\\3.3\\bin\n");
  EXPECT_EQ(drv_error(), 1);
  out.clear();
  expand_template("$cxfe $curr", true);
  EXPECT_EQ(out, "");
}

TEST_F(Templates, FindToolSkipsBlankEntriesAndAcceptsTabs) {
  drvtest::parse({});
  EXPECT_EQ(find_tool(" \t;/nope\t " + bin + "/", "vxcasm"), bin + "/vxcasm");
  drv.dry_run = true;
  EXPECT_EQ(find_tool("/a;/b", "vxcasm"), "/b/vxcasm");
}

// Output checks and completion by the stop phase.
TEST_F(Templates, OutputNames) {
  struct OutRow {
    std::vector<std::string> args;
    const char *output;
    const char *message;
  };
  const OutRow rows[] = {
      {{"-o", "out", "a.c"}, "out.abs", ""},
      {{"-c", "-o", "out", "a.c"}, "out.obj", ""},
      {{"-S", "-o", "out", "a.c"}, "out.src", ""},
      {{"-P", "-o", "out", "a.c"}, "out.i", ""},
      {{"-c", "-o", "out", "a.c", "b.c"}, "", "(W) -o option ignored\n"},
      {{"-E", "-o", "x", "a.c"}, "", "(W) -o option ignored\n"},
      {{"-o", "a.c", "a.c"}, "", "(W) output would overwrite \"a.c\"; -o option ignored\n"},
      {{"-o", "a.obj", "a.s"}, "", "(W) output would overwrite \"a.obj\"; -o option ignored\n"},
      {{"-c", "-o", "a.obj", "a.s"}, "a.obj", ""},
      {{"-o", "x.lib", "a.c", "b.c"}, "x.lib", ""},
      {{"-o", "a.lib", "a.lib"}, "", "(W) output would overwrite \"a.lib\"; -o option ignored\n"},
      {{"-o", "./out", "a.c"}, "./out.abs", ""},
  };
  for (const OutRow &r : rows) {
    drvtest::parse(r.args);
    std::string &out = drvtest::capture();
    check_outputs();
    complete_output_name();
    EXPECT_EQ(drv.output_name, r.output) << r.args[1];
    EXPECT_EQ(out, r.message) << r.args[1];
  }
}

}  // namespace
