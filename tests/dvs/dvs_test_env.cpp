// Stand-ins for what a program supplies to the description layer, and the fixture trees.
#include "tests/dvs/dvs_test_env.h"

#include "dvs/iset/install.h"
#include "dvs/iset/tables.h"
#include "dvs/query.h"
#include "dvs/reader.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

// Supplies the hooks the description layer calls, recording each bad-data path and turning a fatal
// message into a C++ exception, and builds a temporary bin and dvs tree on which dvs_init is run.
std::vector<std::string> bad_data_paths;
bool bad_data_is_fatal = false;

void fatal_msg(int code) { throw test_fatal{code}; }

void dvs_no_memory() { std::abort(); }

void dvs_bad_data(const char *path) {
  // Recorded before the possible throw, so the path can still be read after a fatal 767; null
  // becomes an empty string.
  bad_data_paths.push_back(path ? path : "");
  if (bad_data_is_fatal) fatal_msg(767);
}

void reset_dvs_state() {
  dvs_query_reset();
  dvs_reader_reset();
  dvs_free_tables();
  dvs_install_reset();
  bad_data_paths.clear();
  bad_data_is_fatal = false;
}

fixture_tree::fixture_tree(const std::string &fixture) {
  bin = dir.file("bin");
  dvs = dir.file("dvs");
  mkdir(bin.c_str(), 0755);
  mkdir(dvs.c_str(), 0755);
  std::string from = std::string(VX_TEST_DATA) + "/fixtures/" + fixture;
  DIR *d = opendir(from.c_str());
  if (d != nullptr) {
    while (struct dirent *e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      vxtest::write_file(dvs + "/" + e->d_name, vxtest::read_file(from + "/" + e->d_name));
    }
    closedir(d);
  }
  // The reset also clears bad_data_is_fatal, so a test that wants it must set it after building
  // the tree.
  reset_dvs_state();
  dvs_init("ppc", (bin + "/vxcasm").c_str());
}

std::string base_name(const char *path) {
  if (path == nullptr) return "";
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}
