// What the driver reports about a run, against recorders: the time of each command and of the
// whole run (-Vt), the standard-error file of -Re and +E, and the compiler banner of -Vb.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <regex>

#include "tests/driver/recorder_harness.h"

using rectest::Install;
using Strings = std::vector<std::string>;

namespace {

// A newline ends a line and does not separate two, so "a\nb\n" gives two entries and no empty
// third. Text after the last newline still counts as a line, and empty text gives none.
Strings lines_of(const std::string &text) {
  Strings out;
  size_t i = 0;
  while (i < text.size()) {
    size_t nl = text.find('\n', i);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(i, nl - i));
    i = nl + 1;
  }
  return out;
}

const std::regex kTime("time: [0-9]+\\.[0-9]{3} sec");

// Skips the six characters of "time: "; stod then stops at the blank before "sec". The line must
// have the form of kTime.
double seconds(const std::string &line) { return std::stod(line.substr(6)); }

}  // namespace

TEST(DriverReports, EveryCommandButARemovalIsTimed) {
  Install in;
  vxtest::RunResult r = in.run({"-Vt", "a.c"}, {"VXREC_SLEEP_vxcgen=1.2"});
  ASSERT_EQ(r.status, 0) << r.out;
  Strings lines = lines_of(r.out);
  // After each tool a time line; after each "del" none.
  Strings shape;
  // Reduces each line to one word: a time line to "time", a command to the base name of its
  // program. "/x/bin/vxfe -p" gives "vxfe". For "del" no slash is found, and npos + 1 wraps to 0,
  // so the whole word stays.
  for (const std::string &l : lines) {
    if (std::regex_match(l, kTime))
      shape.push_back("time");
    else
      shape.push_back(l.substr(0, l.find(' ')).substr(l.rfind('/', l.find(' ')) + 1));
  }
  EXPECT_EQ(shape, (Strings{"vxfe", "time", "vxcgen", "time", "del", "del", "vxcasm", "time",
                            "del", "vxlink", "time", "del"}))
      << r.out;
  EXPECT_GE(seconds(lines[3]), 1.2) << lines[3];
  EXPECT_LT(seconds(lines[1]), 1.2) << lines[1];
}

TEST(DriverReports, WithoutEchoTheWholeRunIsTimedOnce) {
  Install in;
  vxtest::RunResult r = in.run({"-Vt", "-nVi", "a.c"}, {"VXREC_SLEEP_vxfe=0.3"});
  ASSERT_EQ(r.status, 0) << r.out;
  Strings lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_TRUE(std::regex_match(lines[0], kTime)) << r.out;
  // The sleep lies in the first of four tools, so the single figure must cover more than the last
  // command.
  EXPECT_GE(seconds(lines[0]), 0.3);
  EXPECT_EQ(in.names(), (Strings{"vxfe", "vxcgen", "vxcasm", "vxlink"}));
}

TEST(DriverReports, InterruptedRunStillPrintsItsTotal) {
  Install in;
  std::string marker = in.t.file("started");
  std::string out = in.t.file("out");
  pid_t pid = in.start({"-Vt", "-nVi", "a.c"},
                       {"VXREC_STARTED=" + marker, "VXREC_SLEEP_vxfe=1"}, out);
  // The marker shows that the front end is running, so the signal arrives in the middle of the run
  // and not during start-up.
  ASSERT_TRUE(rectest::wait_for_file(marker));
  kill(pid, SIGINT);
  EXPECT_EQ(rectest::wait_for(pid), 1);
  Strings lines = lines_of(vxtest::read_file(out));
  ASSERT_EQ(lines.size(), 1u) << vxtest::read_file(out);
  EXPECT_TRUE(std::regex_match(lines[0], kTime)) << lines[0];
}

TEST(DriverReports, StandardErrorFileCollectsTheToolsDiagnostics) {
  Install in;
  std::string err = in.path("err.txt");
  for (const char *option : {"-Re=err.txt", "+Eerr.txt"}) {
    // This run fails before the back end starts; otherwise its "be" would turn up in the file
    // compared at the end.
    vxtest::RunResult r = in.run({option, "-o", "nodir/x", "a.c"}, {"VXREC_STDERR_vxcgen=be\n"});
    // The driver's own messages stay on standard output, even with the file open.
    EXPECT_EQ(r.out, "(E) directory \"nodir\" does not exist\n") << option;
    r = in.run({option, "a.c"}, {"VXREC_STDERR_vxcgen=be says\n"});
    EXPECT_EQ(r.status, 0) << option;
    EXPECT_EQ(r.err, "") << option;
  }
  // Appended, never replaced.
  EXPECT_EQ(vxtest::read_file(err), "be says\nbe says\n");
}

TEST(DriverReports, UnusableStandardErrorFileChangesNothing) {
  Install in;
  ASSERT_EQ(mkdir(in.path("dir").c_str(), 0777), 0);
  // The first name is a directory and the second lies in a missing one, so neither can be opened
  // for writing. The diagnostics then stay on the driver's own standard error, and the missing
  // directory is not created.
  for (const char *option : {"-Re=dir", "-Re=nodir/err.txt"}) {
    vxtest::RunResult r = in.run({option, "a.c"}, {"VXREC_STDERR_vxcgen=be\n"});
    EXPECT_EQ(r.status, 0) << option;
    EXPECT_EQ(r.err, "be\n") << option;
  }
  EXPECT_FALSE(vxtest::file_exists(in.path("nodir")));
}

TEST(DriverReports, VersionListingComesBeforeTheStandardErrorFile) {
  Install in;
  vxtest::RunResult r = in.run({"-V", "-Vb", "-Re=err.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "PowerPC C/C++ compiler V3.5.11\nCopyright (c) 1995-2008\n"
            "vxfe version 0.0 (recorder)\n");
  EXPECT_FALSE(vxtest::file_exists(in.path("err.txt")));
  // The front end is started just to print its version line, which is why it gets "-Vw" and no
  // source.
  EXPECT_EQ(in.names(), Strings{"vxfe"});
  EXPECT_EQ(in.records()[0].args, (Strings{"-p(ppc)", "-Vw"}));
}

TEST(DriverReports, BannerAloneThenTheRunGoesOn) {
  Install in;
  // Unlike "-V" in the test above, "-Vb" does not end the run: all four tools follow the banner.
  vxtest::RunResult r = in.run({"-Vb", "a.c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "PowerPC C/C++ compiler V3.5.11\nCopyright (c) 1995-2008\n");
  EXPECT_EQ(in.names(), (Strings{"vxfe", "vxcgen", "vxcasm", "vxlink"}));
}
