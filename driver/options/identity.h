// Who the driver is: mode, processor family and tool set come from the name it was started
// under ("vxcppc" C, "vxkppc" C++, a family suffix after the prefix). The identity also fixes
// the install directories that the tool search uses and the temporary directory.
#pragma once

#include <string>

struct FamilyInfo {
  int number;
  const char *suffix;     // after "vxc"/"vxk"
  const char *display;    // display name
  const char *version;    // version word; builds the default install directories
  int first_year;         // first year of the notice line
};

const FamilyInfo &family_info(int family);  // 1 to 7

// Family of a target suffix: the first family whose table suffix begins the text; an empty or
// one-character suffix that matches none gives 1; a longer one that matches none gives 0.
int drv_family_of_suffix(const std::string &suffix);

// Target suffix from the install path, for the bare name "vxc": the program must lie in a
// "bin"/"BIN" directory; going leftwards, the first component beginning "ppc", "mip" or "arm"
// gives that family's suffix. Accepts "/" and "\\" as separators. Empty when nothing matches.
std::string drv_family_from_path(const std::string &program_path);

struct InstallDirs {
  std::string bin;
  std::string lib;
};

// Bin and lib search paths from argument 0 (as typed) and the program's full path.
InstallDirs install_directories(const std::string &argv0, const std::string &program_path,
                                const FamilyInfo &family);

// Temporary directory from the values of TMP and TEMP (null or empty: not set); without either,
// "/tmp" when `usable` says so, else ".".
std::string temp_directory(const char *tmp, const char *temp, bool (*usable)(const char *dir));
bool dir_writable(const char *dir);

// Sets every identity setting from argument 0. Returns 0, or on an unusable name prints
// "(F) invalid driver rename" and returns the exit code (-1).
int drv_identify(const char *argv0);
