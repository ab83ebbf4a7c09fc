// Identity from the program name, install directories and the temporary directory. Only the
// PowerPC family with the standard tool set is built; the family computation itself covers
// all seven families, and any other name is refused.
#include "driver/options/identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "driver/run/driver_state.h"
#include "driver/options/message.h"
#include "driver/run/scratch_buffer.h"
#include "dvs/program_path.h"

namespace {

// Works out mode and family from the name in argument 0 and fills drv with the directories,
// suffixes and defaults that follow. drv_identify runs the sequence: it reduces the name to a
// lower-case base, matches the suffix against this table, and only for an accepted family computes
// paths and builds the tool row. The path and temporary-directory helpers return their results and
// leave drv alone. Each entry's index equals its number, and entry 0 is the blank one that
// family_info returns for numbers out of range.
const FamilyInfo kFamilies[FAMILY_COUNT] = {
    {0, "", "", "", 0},
    {1, "86", "8086", "2.3", 1987},
    {2, "68k", "68K", "6.0   ", 1989},
    {3, "cf", "ColdFire", "6.0   ", 1997},
    {4, "386", "386/486", "1.3", 1995},
    {5, "ppc", "PowerPC", "3.3", 1995},
    {6, "mips", "MIPS", "3.0", 1999},
    {7, "arm", "ARM", "2.0   ", 2005},
};

const char kDefaultRoot[] = "c:\\QTD\\embedded\\Tools\\Varnel\\";

bool starts_with(const std::string &s, const char *p) { return s.compare(0, strlen(p), p) == 0; }

bool ends_in_bin(const std::string &dir) {
  // Without this guard the unsigned subtraction below would wrap for shorter names.
  if (dir.size() < 3) return false;
  std::string t = dir.substr(dir.size() - 3);
  return t == "bin" || t == "BIN";
}

std::string lowered(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Directory part of a path (before its last "/" or "\\"); a path whose only separator leads
// keeps that separator, so "/x" gives "/".
std::string directory_of(const std::string &path) {
  size_t sep = path.find_last_of("/\\");
  if (sep == std::string::npos) return std::string();
  return sep == 0 ? path.substr(0, 1) : path.substr(0, sep);
}

}  // namespace

const FamilyInfo &family_info(int family) {
  return kFamilies[family >= 1 && family < FAMILY_COUNT ? family : 0];
}

int drv_family_of_suffix(const std::string &suffix) {
  // The search starts at 1 because the empty suffix of entry 0 would match every text. "ppc750"
  // gives 5, "x" gives 1 and "foo" gives 0.
  for (int f = 1; f < FAMILY_COUNT; f++)
    if (starts_with(suffix, kFamilies[f].suffix)) return f;
  return suffix.size() <= 1 ? 1 : 0;
}

std::string drv_family_from_path(const std::string &program_path) {
  size_t last = program_path.find_last_of("/\\");
  if (last == std::string::npos) return std::string();
  std::string dir = program_path.substr(0, last);
  if (!ends_in_bin(dir)) return std::string();
  // Components strictly between two separators, right to left, before the "bin" one.
  size_t end = dir.find_last_of("/\\");
  // For "/opt/ppc/x/bin/vxc" the parts tried are "x" and then "ppc", which matches. The test for
  // end above 0 keeps end - 1 from wrapping.
  while (end != std::string::npos && end > 0) {
    size_t begin = dir.find_last_of("/\\", end - 1);
    if (begin == std::string::npos) break;
    std::string part = dir.substr(begin + 1, end - begin - 1);
    for (int f : {5, 6, 7})
      if (part.compare(0, 3, std::string(kFamilies[f].suffix).substr(0, 3)) == 0)
        return kFamilies[f].suffix;
    end = begin;
  }
  return std::string();
}

InstallDirs install_directories(const std::string &argv0, const std::string &program_path,
                                const FamilyInfo &family) {
  std::string home = std::string(kDefaultRoot) + family.display + "\\" + family.version;
  InstallDirs d{home + "\\bin", home + "\\lib"};
  // A directory typed in argument 0 is put ahead of the default paths, whereas a located program
  // path replaces them.
  if (argv0.find_first_of("/\\") != std::string::npos) {
    std::string dir = directory_of(argv0);
    std::string bin = dir;
    // A bare drive such as "d:" gets a slash, so that it names the root and not the drive's
    // current directory.
    if (!bin.empty() && bin.back() == ':') bin += "/";
    d.bin = bin + "; " + d.bin;
    size_t sep = dir.find_last_of("/\\");
    std::string last = sep == std::string::npos ? dir : dir.substr(sep + 1);
    std::string lib;
    // "/opt/x/bin" gives "/opt/x/lib", "tools" or "./tools" gets "/../lib" appended, and "/opt/x"
    // serves as its own library directory.
    if (last == "bin" || last == "BIN")
      lib = dir.substr(0, dir.size() - 3) + "lib";
    else if (sep == std::string::npos || (sep > 0 && dir[sep - 1] == '.'))
      lib = dir + "/../lib";
    else
      lib = dir;
    d.lib = lib + "; " + d.lib;
  } else if (!program_path.empty()) {
    std::string dir = directory_of(program_path);
    d.bin = dir;
    // If the program is not in a bin directory, the default library path stays.
    if (ends_in_bin(dir)) d.lib = dir.substr(0, dir.size() - 3) + "lib";
  }
  return d;
}

bool dir_writable(const char *dir) {
  struct stat st;
  // Creating a file in a directory takes both write and search permission.
  return stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && access(dir, W_OK | X_OK) == 0;
}

std::string temp_directory(const char *tmp, const char *temp, bool (*usable)(const char *dir)) {
  // An empty TMP counts as unset, so TEMP is tried next.
  const char *value = tmp != nullptr && *tmp != '\0' ? tmp : temp;
  if (value == nullptr || *value == '\0') return usable("/tmp") ? "/tmp" : ".";
  std::string dir = value;
  // Quotes keep a directory with a blank together as one word; a value that already starts with a
  // quote is left as it is.
  if (dir.find(' ') != std::string::npos && dir[0] != '"') dir = "\"" + dir + "\"";
  return dir;
}

int drv_identify(const char *argv0) {
  drv.argv0 = argv0;
  // The mask keeps the stem within 0 to 32767.
  drv.stem = static_cast<int>(getpid() & 0x7fff);

  std::string name = drv.argv0;
  // A backslash is looked for only when there is no slash, and a colon only when there is neither.
  // "C:\bin\VXCPPC.EXE" ends up as "vxcppc", since lowering comes before the ".exe" test.
  size_t cut = name.rfind('/');
  if (cut == std::string::npos) cut = name.rfind('\\');
  if (cut == std::string::npos) cut = name.rfind(':');
  std::string base = lowered(cut == std::string::npos ? name : name.substr(cut + 1));
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && base.compare(dot, std::string::npos, ".exe") == 0)
    base.erase(dot);
  drv.base_name = base;
  drv.program_path = find_program_path(argv0);

  // The bare prefix "vxc" selects the older tool set, which is not built.
  bool refused = base == "vxc";
  if (starts_with(base, "vxk"))
    drv.mode = 1;
  else if (starts_with(base, "vxc"))
    drv.mode = 0;
  else
    refused = true;
  if (!refused) {
    std::string suffix = base.substr(3);
    // An overlong suffix is emptied, which maps to family 1 and is therefore refused below.
    if (suffix.size() > 8) suffix.clear();
    drv.target_suffix = suffix;
    drv.p_text = "-p(" + suffix + ")";
    drv.family = drv_family_of_suffix(suffix);
    refused = drv.family != FAMILY_PPC;
  }
  if (refused) {
    // Family 0 makes later lookups return the blank entry. The caller masks the -1 to exit code
    // 255.
    drv.family = 0;
    drv_message("(F) invalid driver rename: \"%s\"\n", argv0);
    return -1;
  }

  const FamilyInfo &fam = family_info(drv.family);
  InstallDirs dirs = install_directories(drv.argv0, drv.program_path, fam);
  drv.bin_path = dirs.bin;
  drv.lib_path = dirs.lib;
  // This replaces the row set up by drv_reset, so it needs the final paths and must come before
  // the slot and sequence changes below.
  drv.rows[drv.family] = powerpc_row(drv.bin_path, drv.lib_path);
  reset_suffix_table("src", "s", "obj", "o");
  drv.src_suffix = "src";
  drv.obj_suffix = "obj";
  drv.exe_suffix = "abs";

  drv.stop_phase = STOP_LINK;
  drv.float_on = 1;  // hardware floating point by default
  drv.big_endian = true;
  drv.banner_shown = drv.build_lines = false;

  // Standard tool set: the code generator learns the name the driver was started under.
  ToolSlot &be = drv_row().slots[SLOT_BE];
  // Eleven characters hold the three-letter prefix and the longest accepted suffix of eight.
  std::string tname = "-T" + base.substr(0, 11);
  strvar_append(be.fixed_c, {tname});
  strvar_append(be.fixed_cxx, {tname});
  drv.combined_fe = true;
  drv.desc_flag = 1;
  drv.link_without_libs = true;
  drv.dvs_program = drv.argv0;
  drv_row().seqs[SEQ_VERSION_C] = drv_row().seqs[SEQ_VERSION_CXX];

  drv.temp_dir = temp_directory(getenv("TMP"), getenv("TEMP"), dir_writable);

  // The first index is the mode and the second the source language, C then C++. In C++ mode the
  // combined front end also takes C sources, so combined_fe must be set before this.
  drv.fe_choice[0][0] = 1;
  drv.fe_choice[0][1] = 2;
  drv.fe_choice[1][0] = drv.combined_fe ? 2 : 1;
  drv.fe_choice[1][1] = 2;
  return 0;
}
