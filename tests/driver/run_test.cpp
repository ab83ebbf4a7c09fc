// The driver running its tools: recorders stand in for every outside tool, and each test
// reads back which tools ran, with which exact arguments, from which parent, and what was
// left on disk afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "tests/driver/recorder_harness.h"

namespace {

using rectest::Install;
using rectest::Record;
using Strings = std::vector<std::string>;

// The run directory and stem of a front-end record: "-Ri<T>/<n>".
std::string ri_path(const Record &fe) {
  // Returns what follows the three characters of "-Ri". The tests add ".B" or ".src" to it to get
  // the names of the temporaries; without such an argument the result is empty.
  for (const std::string &a : fe.args)
    if (a.compare(0, 3, "-Ri") == 0) return a.substr(3);
  return "";
}

TEST(DriverRun, WholeChainWithAnnouncements) {
  Install in;
  vxtest::write_file(in.path("a.c"), "int x;\n");
  vxtest::write_file(in.path("b.s"), " nop\n");
  vxtest::write_file(in.path("x.obj"), "");
  vxtest::RunResult r = in.run({"a.c", "b.s", "x.obj"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Sources are announced because there is more than one; the object file is not. The next test,
  // with a single source, expects no output at all.
  EXPECT_EQ(r.out, "a.c:\nb.s:\nLinking...\n");
  std::vector<Record> recs = in.records();
  ASSERT_EQ(recs.size(), 5u);
  std::string t = ri_path(recs[0]);
  // The count of in.tmp.size() + 4 covers the directory and "/vxc", so only the start of the
  // generated name is fixed.
  ASSERT_EQ(t.compare(0, in.tmp.size() + 4, in.tmp + "/vxc"), 0) << t;
  EXPECT_EQ(recs[0].name, "vxfe");
  EXPECT_EQ(recs[0].args, (Strings{"-p(ppc)", "-jlc", "-Ri" + t, "-RC", "a.c"}));
  EXPECT_EQ(recs[1].name, "vxcgen");
  // The files link the steps: the back end gets the ".B" under the front end's stem and names a
  // ".src", which the assembler then takes as its input.
  EXPECT_EQ(recs[1].args, (Strings{"-Tvxcppc", "-b", t + ".B", "-s", t + ".src"}));
  EXPECT_EQ(recs[2].name, "vxcasm");
  EXPECT_EQ(recs[2].args, (Strings{"-o", "a.obj", t + ".src"}));
  // An assembly source skips the front end and the back end and is handed over under its own name.
  EXPECT_EQ(recs[3].args, (Strings{"-o", "b.obj", "b.s"}));
  EXPECT_EQ(recs[4].name, "vxlink");
  // The program takes its name from the first source, and the objects keep the order of the
  // command line.
  EXPECT_EQ(recs[4].args, (Strings{"-o", "a.abs", "-p603", "a.obj", "b.obj", "x.obj"}));
  // One parent for every tool, and not the test: no shell stands in between.
  for (const Record &rec : recs) {
    EXPECT_EQ(rec.parent, recs[0].parent);
    EXPECT_NE(rec.parent, static_cast<long>(getpid()));
  }
  EXPECT_TRUE(vxtest::file_exists(in.path("a.abs")));
  EXPECT_TRUE(vxtest::file_exists(in.path("a.obj")));
  EXPECT_TRUE(vxtest::file_exists(in.path("b.obj")));
  EXPECT_EQ(in.left_in_tmp(), Strings{});
}

TEST(DriverRun, OneSourceRemovesItsObjectAfterTheLink) {
  Install in;
  vxtest::RunResult r = in.run({"a.c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(in.names(), (Strings{"vxfe", "vxcgen", "vxcasm", "vxlink"}));
  EXPECT_TRUE(vxtest::file_exists(in.path("a.abs")));
  // With a single source the object is only a step on the way to the program. The test above, with
  // two sources, keeps both objects.
  EXPECT_FALSE(vxtest::file_exists(in.path("a.obj")));
  EXPECT_EQ(in.left_in_tmp(), Strings{});
}

TEST(DriverRun, CompileOnlyDoesNotLink) {
  Install in;
  vxtest::RunResult r = in.run({"-c", "a.c", "b.s", "x.obj"});
  EXPECT_EQ(r.status, 0);
  // Two assembler runs, one for a.c and one for b.s; x.obj has no use without a link.
  EXPECT_EQ(in.names(), (Strings{"vxfe", "vxcgen", "vxcasm", "vxcasm"}));
  EXPECT_TRUE(vxtest::file_exists(in.path("a.obj")));
  EXPECT_TRUE(vxtest::file_exists(in.path("b.obj")));
}

TEST(DriverRun, ObjectDirectoryTakesObjectsAndProgram) {
  Install in;
  mkdir(in.path("objd").c_str(), 0777);
  // Since objd exists as a directory, it receives the objects as well as the program, which is
  // named after the first source.
  vxtest::RunResult r = in.run({"-o", "objd", "a.c", "b.c"});
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char *f : {"objd/a.obj", "objd/b.obj", "objd/a.abs"})
    EXPECT_TRUE(vxtest::file_exists(in.path(f))) << f;
}

TEST(DriverRun, FailedBackEndStopsTheChainButCleansUp) {
  for (bool rgl : {false, true}) {
    Install in;
    Strings args{"a.c", "b.c"};
    if (rgl) args.insert(args.begin(), "-RGL");
    vxtest::RunResult r = in.run(args, {"VXREC_EXIT_vxcgen=3"});
    // The tool's own status 3 does not reach the caller. The driver exits with 1, and the 3 is
    // printed only under -RGL.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, rgl ? "a.c:\nrc = 3\n" : "a.c:\n");
    // Neither the assembler for a.c nor any tool for b.c is started after the failure.
    EXPECT_EQ(in.names(), (Strings{"vxfe", "vxcgen"}));
    EXPECT_EQ(in.left_in_tmp(), Strings{});
  }
  // The echo shows the clean-up templates that still ran, in their order.
  Install in;
  vxtest::RunResult r = in.run({"-Vi", "a.c", "b.c"}, {"VXREC_EXIT_vxcgen=3"});
  std::string t = ri_path(in.records()[0]);
  // Three removals follow the failed command, and no line for b.c appears. The blank after ".src"
  // is part of the echo.
  EXPECT_EQ(r.out, "a.c:\n" + in.bin + "/vxfe -p(ppc) -jlc -Ri" + t + " -RC a.c\n" + in.bin +
                       "/vxcgen -Tvxcppc -b " + t + ".B -s " + t + ".src \ndel " + t + ".I " +
                       t + ".J\ndel " + t + ".B " + t + ".D\ndel " + t + ".src\n");
}

TEST(DriverRun, StatusAndOutputOfAFailingToolPassThrough) {
  Install in;
  // More than the 64 KiB a Linux pipe usually holds, so the text gets through only if it is read
  // while the tool is still writing.
  std::string noise(100000, 'e');
  vxtest::RunResult r =
      in.run({"-c", "a.s"}, {"VXREC_EXIT_vxcasm=255", "VXREC_STDERR_vxcasm=" + noise});
  EXPECT_EQ(r.status, 1);
  // Compared as a bool so that a failure prints the size and not 100000 characters.
  EXPECT_TRUE(r.err == noise) << r.err.size();
}

TEST(DriverRun, DryRunRunsNothingAndWritesNothing) {
  Install in;
  // Without -Vd this command would write an argument file, for -Rd, and a script for the
  // librarian.
  vxtest::RunResult r = in.run({"-Vd", "-Rd", "-o", "x.lib", "a.c", "b.s"});
  EXPECT_EQ(r.status, 0);
  // The recorders create the log, so its absence shows that no tool was started.
  EXPECT_FALSE(vxtest::file_exists(in.log));
  EXPECT_EQ(in.left_in_tmp(), Strings{});
  EXPECT_EQ(r.out.find("echo"), std::string::npos);
}

TEST(DriverRun, LanguageOfEachFlow) {
  Install in;
  // The C++ source stands between two C sources to show that its language does not carry over to
  // the next file.
  in.run({"-c", "a.c", "b.cpp", "c.c"});
  std::vector<Record> recs = in.records();
  Strings langs;
  for (const Record &rec : recs)
    if (rec.name == "vxfe") langs.push_back(rec.args[1]);
  EXPECT_EQ(langs, (Strings{"-jlc", "-jlc++", "-jlc"}));
  symlink("vxcppc", (in.bin + "/vxkppc").c_str());
  Install k;
  // The target is relative, so this link leads to the vxcppc beside it. Started under this name,
  // the driver compiles even a ".c" file as C++.
  symlink("vxcppc", (k.bin + "/vxkppc").c_str());
  k.run({"-c", "a.c"}, {}, "vxkppc");
  ASSERT_FALSE(k.records().empty());
  EXPECT_EQ(k.records()[0].args[1], "-jlc++");
}

TEST(DriverRun, NamesWithSpecialCharactersReachTheToolsUnchanged) {
  Install in;
  // A shell would expand "$x", split at the blanks and stumble over the parentheses, so the name
  // survives only if no shell reads it.
  const std::string name = "my $x !(1).c";
  vxtest::RunResult r = in.run({"-c", name, "b.s"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, name + ":\nb.s:\n");
  std::vector<Record> recs = in.records();
  ASSERT_GE(recs.size(), 3u);
  EXPECT_EQ(recs[0].args.back(), name);
  EXPECT_EQ(recs[2].args[1], "my $x !(1).obj");
  EXPECT_TRUE(vxtest::file_exists(in.path("my $x !(1).obj")));
}

TEST(DriverRun, ProcessLayerTable) {
  Install in;
  // -Wa,-l,-x gives two arguments; a protected blank stays inside one; "\"" arrives as '"'.
  in.run({"-c", "-Wa,-l,-x", "-Wa,-y z", "-DP=x\"y", "a.c"});
  std::vector<Record> recs = in.records();
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].args[4], "-DP=x\"y");
  // The last word is the temporary source, whose directory differs from run to run, so it is
  // compared with itself. The check is on the five words before it and on the count of six.
  EXPECT_EQ(recs[2].args, (Strings{"-l", "-x", "-y z", "-o", "a.obj", recs[2].args[5]}));
}

TEST(DriverRun, ArgumentLimit) {
  Install in;
  std::string many = "-Wa";
  // The 251 words plus "-o", "a.obj" and "a.s" make 254 arguments, the most that are accepted. One
  // more word makes 255, and the run is refused.
  for (int i = 0; i < 251; i++) many += ",a";
  vxtest::RunResult r = in.run({"-c", many, "a.s"});
  EXPECT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(in.records().size(), 1u);
  EXPECT_EQ(in.records()[0].args.size(), 254u);
  r = in.run({"-c", many + ",a", "a.s"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "(F) too many arguments\n");
  // Still the one record of the first run: the refused command never reached the assembler.
  EXPECT_EQ(in.records().size(), 1u);
}

TEST(DriverRun, ToolsThatCannotRunOrDie) {
  Install in;
  std::string as = in.bin + "/vxcasm";
  // The entry is a link to the recorder, so it has to go first; writing through it would overwrite
  // the recorder itself.
  unlink(as.c_str());
  vxtest::write_file(as, "not a program\n");
  chmod(as.c_str(), 0644);
  vxtest::RunResult r = in.run({"-c", "a.s"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "(F) cannot execute program: " + as + " -o a.obj a.s\n");

  // Here the tool does start and then dies from a signal. That also gives status 1, but no message
  // from the driver.
  vxtest::write_file(as, "#!/bin/sh\nkill -9 $$\n");
  chmod(as.c_str(), 0755);
  r = in.run({"-c", "a.s"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
}

TEST(DriverRun, InstalledUnderDeliveryOrCatalogRunsToolsNormally) {
  for (const char *dir : {"delivery/bin", "catalog/bin"}) {
    Install in(dir);
    vxtest::write_file(in.path("a.c"), "int a;\n");
    vxtest::RunResult r = in.run({"-c", "a.c"});
    EXPECT_EQ(r.status, 0) << dir << r.out;
    EXPECT_EQ(in.names(), (Strings{"vxfe", "vxcgen", "vxcasm"})) << dir;
    // The source must still be there after the run, whatever the install directory is called.
    EXPECT_TRUE(vxtest::file_exists(in.path("a.c"))) << dir;
  }
}

TEST(DriverRun, BlanksInInstallAndTemporaryDirectories) {
  Install in("inst dir/bin", "with blank");
  vxtest::RunResult r = in.run({"a.c"});
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<Record> recs = in.records();
  ASSERT_EQ(recs.size(), 4u);
  std::string t = ri_path(recs[0]);
  EXPECT_EQ(t.compare(0, in.tmp.size() + 1, in.tmp + "/"), 0) << t;
  // The path holds a blank and still arrives as one argument, right after "-b".
  EXPECT_EQ(recs[1].args[2], t + ".B");
  EXPECT_EQ(in.left_in_tmp(), Strings{});
}

TEST(DriverRun, MissingFrontEnd) {
  vxtest::TempDir t;
  // Started straight from the build directory, where no front end lies beside it. The message
  // lists the driver's own directory first and then the built-in one.
  vxtest::RunResult r = vxtest::run({vxtest::bin_path("vxcppc"), "a.c"}, t.path, "",
                                    {"TMP=" + t.path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "(F) cannot find vxfe; search path: " + vxtest::build_dir() +
                       "/bin; c:\\QTD\\embedded\\Tools\\Varnel\\PowerPC\\3.3\\bin\n");
}

TEST(DriverRun, KeptTemporaries) {
  Install in;
  vxtest::RunResult r = in.run({"-Rk", "-Rd", "-c", "a.c"});
  EXPECT_EQ(r.status, 0) << r.out;
  // With -Rk the temporaries bear the name of the source and lie in the current directory, so the
  // temporary directory still ends up empty. "a.arg" is there because of -Rd.
  for (const char *f : {"a.B", "a.I", "a.src", "a.obj", "a.arg"})
    EXPECT_TRUE(vxtest::file_exists(in.path(f))) << f;
  EXPECT_EQ(in.left_in_tmp(), Strings{});
}

TEST(DriverRun, HeldAssemblySource) {
  Install in;
  // Of the temporaries only the assembly source is asked for here, and it is kept beside the
  // object under the source's name.
  in.run({"-H", "-c", "a.c"});
  EXPECT_TRUE(vxtest::file_exists(in.path("a.src")));
  EXPECT_TRUE(vxtest::file_exists(in.path("a.obj")));
  EXPECT_EQ(in.left_in_tmp(), Strings{});
}

// The argument file holds the words of the direct command, one per line.
TEST(DriverRun, ArgumentFileEqualsTheDirectArguments) {
  // Long enough to need an argument file without -Rd; the last part of the test uses it.
  std::string big = "-DV=" + std::string(5000, 'v');
  for (const Strings &defs : {Strings{"-D", "P=$HOME!(x)*y"}, Strings{"-D", "A=a b"},
                              Strings{"-D", "Q=x\"y", "-WF,-q r"}}) {
    Install in;
    Strings direct{"-E"}, viafile{"-E", "-Rd"};
    direct.insert(direct.end(), defs.begin(), defs.end());
    viafile.insert(viafile.end(), defs.begin(), defs.end());
    direct.push_back("a.c");
    viafile.push_back("a.c");
    // Both runs write to the same log, so record 0 is the direct command and record 1 the one with
    // the file.
    in.run(direct);
    in.run(viafile);
    std::vector<Record> recs = in.records();
    ASSERT_EQ(recs.size(), 2u);
    // Leaves out the first three arguments; the others must be the lines of the file, in the same
    // order.
    Strings after_rc(recs[0].args.begin() + 3, recs[0].args.end());
    EXPECT_EQ(recs[1].file, after_rc) << defs[1];
    ASSERT_GE(recs[1].args.size(), 2u);
    // "-d" is the last but one argument, followed by the name of the file.
    EXPECT_EQ(recs[1].args[recs[1].args.size() - 2], "-d");
    EXPECT_EQ(in.left_in_tmp(), Strings{});
  }
  Install in;
  in.run({"-E", big, "a.c"});
  ASSERT_EQ(in.records().size(), 1u);
  EXPECT_EQ(in.records()[0].file, (Strings{"-E", big, "a.c"}));
}

TEST(DriverRun, LibraryScriptOnStandardInput) {
  Install in;
  vxtest::RunResult r = in.run({"-o", "x.lib", "a.c", "b.s", "c.obj"}, {"VXREC_STDIN=1"});
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<Record> recs = in.records();
  ASSERT_EQ(recs.back().name, "vxlib");
  // The librarian gets no arguments at all; its commands come through standard input, which the
  // recorder logs because of VXREC_STDIN.
  EXPECT_EQ(recs.back().args, Strings{});
  EXPECT_EQ(recs.back().input,
            (Strings{"create x.lib", "addmod a.obj", "addmod b.obj", "addmod c.obj", "save",
                     "end"}));
  EXPECT_TRUE(vxtest::file_exists(in.path("x.lib")));
  EXPECT_EQ(in.left_in_tmp(), Strings{});
}

TEST(DriverRun, FailingLibrarianFailsTheRun) {
  Install in;
  vxtest::RunResult r = in.run({"-o", "x.lib", "c.obj"}, {"VXREC_EXIT_vxlib=2"});
  // As with the other tools, a status of 2 becomes 1.
  EXPECT_EQ(r.status, 1);
}

TEST(DriverRun, LibraryWithoutOutputNameTouchesNothing) {
  Install in;
  vxtest::write_file(in.path("a.lib"), "mine");
  // The output is also an input, so -o is dropped and no library name is left. The run ends before
  // any tool starts, and the old content stays.
  vxtest::RunResult r = in.run({"-o", "a.lib", "a.lib"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "(W) output would overwrite \"a.lib\"; -o option ignored\n");
  EXPECT_EQ(vxtest::read_file(in.path("a.lib")), "mine");
  EXPECT_FALSE(vxtest::file_exists(in.log));
}

TEST(DriverRun, LinkedProgramIsNotTheObject) {
  Install in;
  // "a.obj" is also the name of the object made from a.c, so the link falls back to the default
  // name "a.abs".
  vxtest::RunResult r = in.run({"-o", "a.obj", "a.c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "(W) output would overwrite \"a.obj\"; -o option ignored\n");
  EXPECT_TRUE(vxtest::file_exists(in.path("a.abs")));
}

class DriverSignal : public ::testing::TestWithParam<int> {};

// Signals while the front end sleeps: the driver waits for it, runs only clean-up and exits 1.
TEST_P(DriverSignal, InterruptDuringTheFrontEnd) {
  int mode = GetParam();
  Install in;
  std::string marker = in.t.file("started");
  pid_t pid = in.start({"a.c", "b.c"},
                       {"VXREC_STARTED=" + marker, "VXREC_SLEEP_vxfe=1.5"},
                       in.t.file("out"), mode == 2, mode == 3);
  ASSERT_TRUE(rectest::wait_for_file(marker));
  if (mode == 2)
    kill(-pid, SIGINT);
  else
    kill(pid, mode == 1 ? SIGTERM : SIGINT);
  if (mode == 3) {
    // Ignored when the driver started: it stays ignored and the run goes on.
    EXPECT_EQ(rectest::wait_for(pid), 0);
    // Three tools for each of the two sources and one link make 7.
    EXPECT_EQ(in.names().size(), 7u);
  } else {
    EXPECT_EQ(rectest::wait_for(pid), 1);
    // The chain for a.c stops after its first tool, and b.c is not begun.
    EXPECT_EQ(in.names(), Strings{"vxfe"});
  }
  EXPECT_EQ(in.left_in_tmp(), Strings{});
}

// 0 SIGINT, 1 SIGTERM, 2 SIGINT to the process group, 3 SIGINT ignored from the start.
INSTANTIATE_TEST_SUITE_P(Signals, DriverSignal, ::testing::Values(0, 1, 2, 3));

TEST(DriverRun, ConcurrentRunsUseTheirOwnDirectories) {
  Install in;
  std::string m1 = in.t.file("m1");
  // The sleeps make the two runs overlap, so a shared directory would show up as a clash or as
  // equal names.
  pid_t a = in.start({"-c", "a.c"}, {"VXREC_SLEEP_vxfe=0.5"}, in.t.file("o1"));
  pid_t b = in.start({"-c", "b.c"}, {"VXREC_SLEEP_vxfe=0.5"}, in.t.file("o2"));
  EXPECT_EQ(rectest::wait_for(a), 0);
  EXPECT_EQ(rectest::wait_for(b), 0);
  std::vector<Record> recs = in.records();
  Strings dirs;
  for (const Record &r : recs)
    if (r.name == "vxfe") {
      std::string p = ri_path(r);
      // Cuts off the stem and keeps the directory, since different stems alone would not prove
      // separate directories.
      dirs.push_back(p.substr(0, p.rfind('/')));
    }
  ASSERT_EQ(dirs.size(), 2u);
  EXPECT_NE(dirs[0], dirs[1]);
  EXPECT_EQ(in.left_in_tmp(), Strings{});
}

TEST(DriverRun, UnusableTemporaryDirectory) {
  Install in("bin", "tmp");
  // This TMP comes after the harness's own entry and takes its place. The directory is never made,
  // and the driver reports that instead of creating it.
  vxtest::RunResult r = in.run({"a.c"}, {"TMP=" + in.t.file("nowhere")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "(F) cannot create temporary directory in \"" + in.t.file("nowhere") + "\"\n");
  EXPECT_FALSE(vxtest::file_exists(in.log));
}

}  // namespace
