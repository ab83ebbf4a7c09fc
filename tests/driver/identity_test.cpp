// The driver's identity: family and mode from the program name, the install directories
// derived from argument 0, the temporary directory and the upgrade script's install root.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "driver/run/driver_state.h"
#include "driver/options/identity.h"
#include "driver/options/upgrade.h"
#include "tests/driver/driver_harness.h"
#include "tests/support/test_support.h"

namespace {

// Second entry of the expected directory lists once \bin or \lib is appended, and the only entry
// where argument 0 gives no directory.
const std::string kHome = "c:\\QTD\\embedded\\Tools\\Varnel\\PowerPC\\3.3";

}  // namespace

// A known family may carry a tail, as in ppc750 or 386o. An empty suffix counts as family 1, while
// an unknown one such as foo, or the incomplete pp, gives 0.
TEST(DriverIdentity, FamilyOfSuffix) {
  struct Row {
    const char *suffix;
    int family;
  } rows[] = {
      {"86", 1}, {"68k", 2}, {"cf", 3}, {"386", 4}, {"386o", 4}, {"ppc", 5}, {"ppc750", 5},
      {"mips", 6}, {"arm", 7}, {"", 1}, {"x", 1}, {"6", 1}, {"foo", 0}, {"pp", 0},
  };
  for (const Row &r : rows) EXPECT_EQ(drv_family_of_suffix(r.suffix), r.family) << r.suffix;
}

// The family directory has to lie above a bin directory, in either case of letters, with a tools
// directory allowed between them. The nearest one wins, so /ppc/arm/bin gives arm, and mips32 is
// reduced to mips.
TEST(DriverIdentity, FamilyFromInstallPath) {
  struct Row {
    const char *path;
    const char *suffix;
  } rows[] = {
      {"c:\\x\\ppc\\bin\\vxc.exe", "ppc"},
      {"/opt/mips32/tools/bin/vxc", "mips"},
      {"/opt/arm/BIN/vxc", "arm"},
      {"/ppc/arm/bin/vxc", "arm"},
      {"/opt/ppc/lib/vxc", ""},
      {"/opt/x/bin/vxc", ""},
      {"ppc/bin/vxc", ""},  // the first component has no separator before it
      {"vxc", ""},
  };
  for (const Row &r : rows) EXPECT_EQ(drv_family_from_path(r.path), r.suffix) << r.path;
}

// The letters vxc select mode 0 and vxk mode 1; what follows, in lower case and without .exe, is
// the target suffix. Digits after ppc stay in the suffix and in the fixed back end option, but the
// family remains 5.
TEST(DriverIdentity, AcceptedNames) {
  struct Row {
    const char *argv0;
    int mode;
    const char *suffix;
    const char *be_fixed;
  } rows[] = {
      {"/opt/vx/bin/vxcppc", 0, "ppc", "-Tvxcppc"},
      {"/opt/vx/bin/vxkppc", 1, "ppc", "-Tvxkppc"},
      {"/x/VXCPPC.EXE", 0, "ppc", "-Tvxcppc"},
      {"/x/VxKpPc.exe", 1, "ppc", "-Tvxkppc"},
      {"/x/vxcppc750", 0, "ppc750", "-Tvxcppc750"},
      {"/x/vxkppc12345", 1, "ppc12345", "-Tvxkppc12345"},
      {"C:\\tools\\vxcppc.exe", 0, "ppc", "-Tvxcppc"},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(drvtest::identify(r.argv0), "") << r.argv0;
    EXPECT_EQ(drv.argv0, r.argv0);
    EXPECT_EQ(drv.mode, r.mode) << r.argv0;
    EXPECT_EQ(drv.family, 5) << r.argv0;
    EXPECT_EQ(drv.target_suffix, r.suffix) << r.argv0;
    EXPECT_EQ(drv.p_text, std::string("-p(") + r.suffix + ")") << r.argv0;
    EXPECT_EQ(drv_row().slots[SLOT_BE].fixed_c, r.be_fixed) << r.argv0;
    EXPECT_EQ(drv_row().slots[SLOT_BE].fixed_cxx, r.be_fixed) << r.argv0;
    // From here to the stop phase the values do not depend on the name, so the table has no
    // columns for them.
    EXPECT_TRUE(drv.combined_fe);
    EXPECT_EQ(drv.desc_flag, 1);
    EXPECT_TRUE(drv.link_without_libs);
    EXPECT_FALSE(drv.older_tools);
    EXPECT_EQ(drv.float_on, 1);
    EXPECT_TRUE(drv.big_endian);
    EXPECT_EQ(drv.stop_phase, 9);
    EXPECT_EQ(drv.dvs_program, r.argv0);
    // The low 15 bits of the process id, at most 32767: process 40000 gives 7232.
    EXPECT_EQ(drv.stem, getpid() & 0x7fff);
    // The combined front end: C sources in C++ mode take the C++ flow, and the C-mode
    // version listing is the C++ one.
    EXPECT_EQ(drv.fe_choice[1][0], 2);
    EXPECT_EQ(drv_row().seqs[SEQ_VERSION_C], drv_row().seqs[SEQ_VERSION_CXX]);
  }
}

// Suffixes such as 86, 68k and arm are known to drv_family_of_suffix, yet identification refuses
// them. Length matters as well: the eight characters of ppc12345 pass above, the twelve of
// ppc123456789 do not.
TEST(DriverIdentity, RefusedNames) {
  for (const char *name : {"/x/cc", "cc.exe", "/x/vxc", "/x/vxc86", "/x/vxc68k", "/x/vxcarm",
                           "/x/vxcfoo", "/x/vxcp", "/x/vxcppc123456789", "/x/vxkmips"}) {
    // Done by hand because drvtest::identify() does not hand back the result of drv_identify.
    drv_reset();
    std::string &out = drvtest::capture();
    EXPECT_EQ(drv_identify(name), -1) << name;
    EXPECT_EQ(out, std::string("(F) invalid driver rename: \"") + name + "\"\n");
  }
}

// A run starts from the static PowerPC row, whatever the previous run changed in it.
TEST(DriverIdentity, ResetRestoresThePowerPCRow) {
  // These options disturb the state first; the drv_reset inside identify() then has to bring the
  // row back.
  drvtest::parse({"-Ra/x/as", "-Wa,-l", "-Y,/d", "-RLce"});
  drvtest::identify("/opt/vx/bin/vxcppc");
  const FamilyRow &row = drv_row();
  EXPECT_EQ(row.slots[SLOT_AS].prog_c, "vxcasm");
  EXPECT_EQ(row.slots[SLOT_AS].user, "");
  EXPECT_EQ(row.slots[SLOT_AS].dirs, drv.bin_path);
  EXPECT_EQ(row.slots[SLOT_BE].fixed_c, "-Tvxcppc");
  EXPECT_EQ(drv.fe_choice[0][0], 1);
  EXPECT_EQ(row.seqs[SEQ_C_FIRST + 5].size(), 7u);
  EXPECT_EQ(row.seqs[SEQ_LINK_CXX][0],
            "$ld $fixed -o ($first.$exe) $user $st1 $st2 $all $post $lib01 $lib00 $lib1 $lib2");
  // One slot serves both languages, so only the fixed options tell the C and C++ runs of this tool
  // apart.
  EXPECT_EQ(row.slots[SLOT_CXFE].fixed_c, "-jlc");
  EXPECT_EQ(row.slots[SLOT_CXFE].fixed_cxx, "-jlc++");
  EXPECT_EQ(row.roles[ROLE_CPP], SLOT_CPP);
  EXPECT_EQ(row.roles[ROLE_CXX_FE], SLOT_CXFE);
  EXPECT_EQ(row.roles[ROLE_LD], SLOT_LD);
  EXPECT_EQ(row.slots[SLOT_LD].prog_c, "vxlink");
  EXPECT_EQ(row.slots[SLOT_BD].prog_c, "vxlib");
}

// A last component bin becomes lib. Any other absolute directory serves as both, while a relative
// one such as ../x gets /../lib added. With a bare name the directory comes from the program path
// and the home entry is left out, except that it supplies lib when the program's directory is not
// a bin.
TEST(DriverIdentity, InstallDirectories) {
  struct Row {
    const char *argv0;
    const char *program_path;
    std::string bin, lib;
  } rows[] = {
      {"/opt/vx/bin/vxcppc", "", "/opt/vx/bin; " + kHome + "\\bin", "/opt/vx/lib; " + kHome + "\\lib"},
      {"/opt/vx/BIN/vxcppc", "", "/opt/vx/BIN; " + kHome + "\\bin", "/opt/vx/lib; " + kHome + "\\lib"},
      {"/opt/tools/vxcppc", "", "/opt/tools; " + kHome + "\\bin", "/opt/tools; " + kHome + "\\lib"},
      {"./vxcppc", "", ".; " + kHome + "\\bin", "./../lib; " + kHome + "\\lib"},
      {"../x/vxcppc", "", "../x; " + kHome + "\\bin", "../x/../lib; " + kHome + "\\lib"},
      {"bin/vxcppc", "", "bin; " + kHome + "\\bin", "lib; " + kHome + "\\lib"},
      {"x:/vxcppc", "", "x:/; " + kHome + "\\bin", "x:/../lib; " + kHome + "\\lib"},
      {"/vxcppc", "", "/; " + kHome + "\\bin", "/; " + kHome + "\\lib"},
      {"c:\\v\\bin\\vxcppc.exe", "", "c:\\v\\bin; " + kHome + "\\bin", "c:\\v\\lib; " + kHome + "\\lib"},
      {"vxcppc", "/usr/local/bin/vxcppc", "/usr/local/bin", "/usr/local/lib"},
      {"vxcppc", "/opt/tools/vxcppc", "/opt/tools", kHome + "\\lib"},
      {"vxcppc", "", kHome + "\\bin", kHome + "\\lib"},
  };
  for (const Row &r : rows) {
    InstallDirs d = install_directories(r.argv0, r.program_path, family_info(5));
    EXPECT_EQ(d.bin, r.bin) << r.argv0;
    EXPECT_EQ(d.lib, r.lib) << r.argv0;
  }
}

// No length limit: a directory path far past 4096 characters reaches both lists whole.
TEST(DriverIdentity, LongArgumentZero) {
  // Each round adds 11 characters, so the loop stops at 5006 and the full directory has 5009.
  std::string dir = "/";
  while (dir.size() < 5000) dir += "abcdefghij/";
  dir += "bin";
  std::string argv0 = dir + "/vxcppc";
  EXPECT_EQ(drvtest::identify(argv0.c_str()), "");
  EXPECT_EQ(drv.bin_path, dir + "; " + kHome + "\\bin");
  // Cutting the last three characters removes bin but keeps the separator before it.
  EXPECT_EQ(drv.lib_path, dir.substr(0, dir.size() - 3) + "lib; " + kHome + "\\lib");
  EXPECT_EQ(drv_row().slots[SLOT_AS].dirs, drv.bin_path);
  EXPECT_EQ(drv.program_path, argv0);
}

TEST(DriverIdentity, BareNameIsFoundAlongPath) {
  vxtest::TempDir t;
  std::string bin = t.file("bin");
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  vxtest::write_file(bin + "/vxcppc", "#!/bin/sh\n");
  // The search is for a program, so the file gets its execute bits explicitly.
  ASSERT_EQ(chmod((bin + "/vxcppc").c_str(), 0755), 0);
  const char *old = getenv("PATH");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  // The missing directory and the empty element come first, so the search has to get past both.
  setenv("PATH", ("/nonexistent::" + bin).c_str(), 1);
  drvtest::identify("vxcppc");
  // Put back before the checks, so a failing one cannot leave the altered PATH to later tests.
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(drv.program_path, bin + "/vxcppc");
  EXPECT_EQ(drv.bin_path, bin);
  // The lib directory is never created here: its path is derived from bin without needing to
  // exist.
  EXPECT_EQ(drv.lib_path, t.file("lib"));
}

namespace {
// Fixed answers in place of a real directory check, so the rows do not depend on the machine's
// /tmp.
bool usable_yes(const char *) { return true; }
bool usable_no(const char *) { return false; }
}  // namespace

// TMP goes before TEMP, and an empty value counts as unset. A value that is set is taken even when
// the check says no; the check decides only between /tmp and the current directory. A path with a
// blank gets quotes unless it has them already.
TEST(DriverIdentity, TemporaryDirectory) {
  struct Row {
    const char *tmp, *temp;
    bool (*usable)(const char *);
    const char *dir;
  } rows[] = {
      {"/t", nullptr, usable_no, "/t"},
      {nullptr, "/e", usable_no, "/e"},
      {"/t", "/e", usable_no, "/t"},
      {"", "/e", usable_no, "/e"},
      {"/my tmp", nullptr, usable_no, "\"/my tmp\""},
      {"\"/my tmp\"", nullptr, usable_no, "\"/my tmp\""},
      {nullptr, "/a b", usable_no, "\"/a b\""},
      {nullptr, nullptr, usable_yes, "/tmp"},
      {nullptr, nullptr, usable_no, "."},
      {"", "", usable_no, "."},
  };
  // Streaming a null char pointer is undefined, hence the replacement text.
  for (const Row &r : rows)
    EXPECT_EQ(temp_directory(r.tmp, r.temp, r.usable), r.dir)
        << (r.tmp ? r.tmp : "(unset)") << " " << (r.temp ? r.temp : "(unset)");
}

TEST(DriverIdentity, TemporaryDirectoryFromEnvironment) {
  const char *old = getenv("TMP");
  std::string saved = old ? old : "";
  setenv("TMP", "/my tmp", 1);
  drvtest::identify("/opt/vx/bin/vxcppc");
  EXPECT_EQ(drv.temp_dir, "\"/my tmp\"");
  // An unset TMP must become unset again, not empty.
  if (old)
    setenv("TMP", saved.c_str(), 1);
  else
    unsetenv("TMP");
}

// Drops the program name and then a bin directory in either case of letters. Blanks and semicolons
// stay unquoted, and /bin leaves "/" rather than an empty path.
TEST(DriverIdentity, UpgradeRoot) {
  EXPECT_EQ(upgrade_root("/a/my dir;x/bin/vxcppc"), "/a/my dir;x");
  EXPECT_EQ(upgrade_root("/a/BIN/vxcppc"), "/a");
  EXPECT_EQ(upgrade_root("/a/tools/vxcppc"), "/a/tools");
  EXPECT_EQ(upgrade_root("/bin/vxcppc"), "/");
}
